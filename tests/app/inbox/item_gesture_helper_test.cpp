/*
 * Checks the look and direction of inbox row gestures against fixed tables of expected colours,
 * images and sides. A gesture type and a place go through the core's gesture table to a state, and
 * the state picks the colour and image; a second path goes back from a state and a place to the
 * side the row leaves on. The fixture supplies what both paths lean on, a main bundle for images
 * and a core in the bridge, which are process-wide and so are set up and taken down around each
 * test. One test walks the table itself, so the two paths cannot drift apart unnoticed.
 */
#include "app/inbox/item_gesture_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/core_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun {
namespace {

// Gesture types and places as the tests name them.
constexpr GestureType kShortLeft = GestureType::ShortNegative;
constexpr GestureType kLongLeft = GestureType::LongNegative;
constexpr GestureType kShortRight = GestureType::ShortPositive;
constexpr GestureType kLongRight = GestureType::LongPositive;
constexpr int32_t kInbox = 1;
constexpr int32_t kArchive = 3;
constexpr int32_t kTrash = 4;

// The place of a number, named or not: the tables below list places by number, the ones the type
// does not name included.
ItemContext place(int32_t number) { return static_cast<ItemContext>(number); }

// The bundle's images as built, and a core installed in the bridge for its gesture table.
class ItemGestureHelperTest : public ::testing::Test {
 protected:
  // Both members are already built when this body runs, so the core can be given the path of the
  // temporary directory.
  ItemGestureHelperTest() {
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    std::unique_ptr<libkestrun::Api> core = kestrun_test::newTestCore(dir_.path());
    Api::setApi(core);
  }
  // Runs before the members are destroyed, so the core is shut down while its directory and the
  // main loop still exist. A test may have shut the core down already, so this can be the second
  // call.
  ~ItemGestureHelperTest() override {
    Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  // Turns a null image into text, so a table row can expect a missing image and a failure prints
  // names.
  static std::string imageName(const ImageRef& image) { return image ? image->name : "(none)"; }

  kui::testing::ScopedMainLoop loop_;
  kestrun_test::TempDir dir_;
};

// States 0 to 6 have a colour, while 7 and -1 lie outside the range and must give an empty
// optional and no image. State 0 has a colour but no image. States 3 and 6 share an image, so only
// the colour tells them apart.
TEST_F(ItemGestureHelperTest, EachStateHasItsColourAndImage) {
  struct Case {
    int32_t state;
    std::optional<kui::Color> color;
    const char* image;
  };
  const Case cases[] = {
      {0, PellavineColor::kestrunLightGrayColor(), "(none)"},
      {1, PellavineColor::kestrunYellowColor(), "sidebar_clock_white"},
      {2, PellavineColor::kestrunGreenColor(), "sidebar_check_white"},
      {3, PellavineColor::kestrunRedColor(), "sidebar_delete_white"},
      {4, PellavineColor::kestrunBlueColor(), "sidebar_kestrun_white"},
      {5, PellavineColor::kestrunManillaColor(), "sidebar_list_white"},
      {6, PellavineColor::kestrunBlackColor(), "sidebar_delete_white"},
      {7, std::nullopt, "(none)"},
      {-1, std::nullopt, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const auto state = static_cast<GestureState>(c.state);
    EXPECT_EQ(ItemGestureHelper::colorForGestureState(state), c.color);
    ImageRef image = ItemGestureHelper::imageForGestureState(state);
    EXPECT_EQ(imageName(image), c.image);
    // The size can only be read from a real image; states without one stop at the name check.
    if (image) {
      EXPECT_EQ(image->size, kui::Size(20, 20));
      EXPECT_EQ(image, ItemGestureHelper::imageForGestureState(state));  // cached
    }
  }
}

// A type in a place takes the look of its state in the core's gesture table.
TEST_F(ItemGestureHelperTest, ATypeInAPlaceLooksLikeItsState) {
  struct Case {
    const char* what;
    GestureType type;
    int32_t context;
    kui::Color color;
    const char* image;
  };
  const Case cases[] = {
      {"inbox, short right: archive", kShortRight, kInbox, PellavineColor::kestrunGreenColor(),
       "sidebar_check_white"},
      {"inbox, long right: trash", kLongRight, kInbox, PellavineColor::kestrunRedColor(),
       "sidebar_delete_white"},
      {"inbox, short left: later", kShortLeft, kInbox, PellavineColor::kestrunYellowColor(),
       "sidebar_clock_white"},
      {"inbox, long left: list", kLongLeft, kInbox, PellavineColor::kestrunManillaColor(),
       "sidebar_list_white"},
      {"trash, short right: delete for good", kShortRight, kTrash, PellavineColor::kestrunBlackColor(),
       "sidebar_delete_white"},
      {"trash, long right: delete for good", kLongRight, kTrash, PellavineColor::kestrunBlackColor(),
       "sidebar_delete_white"},
      {"no gesture", GestureType::None, kInbox, PellavineColor::kestrunLightGrayColor(), "(none)"},
      {"sent has no gestures", kShortRight, 7, PellavineColor::kestrunLightGrayColor(), "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ItemGestureHelper::colorForGestureType(c.type, place(c.context)), c.color);
    EXPECT_EQ(imageName(ItemGestureHelper::imageForGestureType(c.type, place(c.context))), c.image);
  }

  // Without a core every type reads as state 0, the bridge's empty answer.
  Api::shutDown();
  EXPECT_EQ(ItemGestureHelper::colorForGestureType(GestureType::None, place(kInbox)),
            PellavineColor::kestrunLightGrayColor());
  EXPECT_EQ(ItemGestureHelper::imageForGestureType(GestureType::None, place(kInbox)), nullptr);
  // With the core this pair gave green and a check image, so light gray here shows that the
  // earlier answer is not kept.
  EXPECT_EQ(ItemGestureHelper::colorForGestureType(kShortRight, place(kInbox)),
            PellavineColor::kestrunLightGrayColor());
  EXPECT_EQ(ItemGestureHelper::imageForGestureType(kShortRight, place(kInbox)), nullptr);
}

// The side depends on state and place together: state 4 leaves to the right from the inbox but to
// the left from the archive, and state 2 goes right from the inbox and archive but left from the
// trash. The expected answer is a short type in every row, as only the side matters.
TEST_F(ItemGestureHelperTest, ARowLeavesOnTheSideOfItsState) {
  struct Case {
    int32_t state;
    int32_t context;
    GestureType type;
  };
  const Case cases[] = {
      {4, kArchive, kShortLeft},  {4, kTrash, kShortLeft},  {2, kTrash, kShortLeft},
      {2, 10, kShortLeft},        {4, 10, kShortLeft},      {1, 7, kShortLeft},
      {5, 0, kShortLeft},         {4, kInbox, kShortRight}, {2, kInbox, kShortRight},
      {2, kArchive, kShortRight}, {6, kTrash, kShortRight}, {3, kTrash, kShortRight},
      {0, kInbox, kShortRight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        ItemGestureHelper::gestureTypeForGestureState(static_cast<GestureState>(c.state), place(c.context)),
        c.type)
        << "state " << c.state << " context " << c.context;
  }
}

// A triage by key or button leaves the row on the side of the swipe that does the same.
TEST_F(ItemGestureHelperTest, TheSideAgreesWithTheGestureTable) {
  // Counts the pairs compared, since a table that answered None throughout would skip every check
  // and pass.
  int checked = 0;
  for (int32_t context = 1; context <= 11; ++context) {
    for (const GestureType type : {kShortLeft, kLongLeft, kShortRight, kLongRight}) {
      const GestureState state = LibKestrun::gestureStateForGestureType(type, place(context));
      if (state == GestureState::None) continue;
      ++checked;
      // Relies on the enum's order, with both left types at or below kLongLeft and both right
      // types above it. Long right in the inbox gives the red state 3, so the side is kShortRight,
      // and the helper must return that for state 3 in the inbox. It returns one type per state
      // and place, so a table with the same state on both sides of one place would fail here.
      const GestureType side = type <= kLongLeft ? kShortLeft : kShortRight;
      EXPECT_EQ(ItemGestureHelper::gestureTypeForGestureState(state, place(context)), side)
          << "context " << context << " type " << static_cast<int32_t>(type) << " state "
          << static_cast<int32_t>(state);
    }
  }
  EXPECT_GT(checked, 0);  // the table answered
}

// Places 1 to 6 and 10 animate. The gap at 7 to 9 means a plain range test would not do, and
// numbers beyond the ends, such as -1 and 12, must give false.
TEST_F(ItemGestureHelperTest, PlacesWhoseRowsFollowThePointer) {
  for (int32_t context : {1, 2, 3, 4, 5, 6, 10})
    EXPECT_TRUE(ItemGestureHelper::useGestureAnimation(place(context))) << context;
  for (int32_t context : {0, 7, 8, 9, 11, 12, -1})
    EXPECT_FALSE(ItemGestureHelper::useGestureAnimation(place(context))) << context;
}

}  // namespace
}  // namespace kestrun
