// The application's pop-up button: its bezel, arrow and title drawn 5 points narrower and at the
// preferred height, the arrow that stays "dropdown", its size, and the option menus it builds.
#include "app/controls/pop_up_buttons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "click_recorder.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/menu.h"

namespace kestrun {
namespace {

class PopUpButtonsTest : public ::testing::Test {
 protected:
  PopUpButtonsTest() {
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  }
  ~PopUpButtonsTest() override { kui::Bundle::setMain(nullptr); }
};

TEST_F(PopUpButtonsTest, DrawsNarrowerAndAtThePreferredHeight) {
  auto popUp = std::make_shared<KSPopUpButton>(kui::Rect(0, 0, 100, 30));
  KSPopUpButton::setupPopUpButton(*popUp, {"Mon", "Tue"}, 0);
  const std::string lightGrey = kui::Color::white(2.0 / 3).hex();
  const std::string mediumGrey = PellavineColor::kestrunMediumGrayColor().hex();
  struct Case {
    double preferredHeight;
    std::vector<std::string> expected;
  };
  // The "dropdown" arrow is 10 x 10; h3 is 14 points: "Mon" is 21 wide, 17.5 high. Both are
  // centred on the drawn height.
  for (const Case& c : {
           Case{24,
                {"save", "stroke roundedRect((0.5, 0.5, 94, 23) radii 5 5 5 5) " + lightGrey + " width 1",
                 "image dropdown from (0, 0, 10, 10) to (70, 7, 10, 10) opacity 1", "restore",
                 "text \"Mon\" at (8, 3, 21, 17.5) Helvetica Neue 14 w5 " + mediumGrey}},
           Case{0,
                {"save", "stroke roundedRect((0.5, 0.5, 94, 29) radii 5 5 5 5) " + lightGrey + " width 1",
                 "image dropdown from (0, 0, 10, 10) to (70, 10, 10, 10) opacity 1", "restore",
                 "text \"Mon\" at (8, 6, 21, 17.5) Helvetica Neue 14 w5 " + mediumGrey}},
       }) {
    popUp->setPreferredHeight(c.preferredHeight);
    kui::RecordingDrawContext context;
    popUp->drawRect(context, kui::Rect(0, 0, 10, 10));  // a part to redraw still draws the whole bezel
    EXPECT_EQ(context.operations(), c.expected) << c.preferredHeight;
  }
}

TEST_F(PopUpButtonsTest, TheFirstArrowStays) {
  auto popUp = std::make_shared<KSPopUpButton>();
  EXPECT_EQ(popUp->arrowImage().name, "dropdown");
  popUp->setArrowImage({"other", {8, 8}});
  EXPECT_EQ(popUp->arrowImage().name, "dropdown");
  EXPECT_EQ(popUp->cell().arrowImage().name, "dropdown");

  kui::Bundle::setMain(nullptr);  // no picture to start from: the first one given stays
  KSPopUpButtonCell cell;
  EXPECT_FALSE(cell.arrowImage().isValid());
  cell.setArrowImage({"first", {8, 8}});
  cell.setArrowImage({"second", {8, 8}});
  EXPECT_EQ(cell.arrowImage().name, "first");
}

TEST_F(PopUpButtonsTest, IsSeventeenPointsWiderThanThePlatformPopUp) {
  auto popUp = std::make_shared<KSPopUpButton>();
  KSPopUpButton::setupPopUpButton(*popUp, {"1 hour", "12 hours"}, 0);
  popUp->setPreferredHeight(25);
  kui::Size platform = popUp->kui::PopUpButton::intrinsicContentSize();
  EXPECT_EQ(popUp->intrinsicContentSize(), kui::Size(platform.width + 17, platform.height));
}

TEST_F(PopUpButtonsTest, OptionsBecomeAMenuWithoutActionsAndTheIndexIsSelected) {
  auto popUp = std::make_shared<KSPopUpButton>();
  ClickRecorder recorder;
  recorder.listen("changed");
  popUp->setTarget(&recorder);
  popUp->setAction("changed");
  popUp->addItemWithTitle("old");

  KSPopUpButton::setupPopUpButton(*popUp, {"Monday", "Tuesday", "Wednesday"}, 1);
  ASSERT_EQ(popUp->numberOfItems(), 3u);
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  EXPECT_EQ(popUp->titleOfSelectedItem(), "Tuesday");
  const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunMediumGrayColor());
  for (size_t i = 0; i < 3; ++i) {
    std::shared_ptr<kui::MenuItem> item = popUp->itemAtIndex(i);
    EXPECT_EQ(item->action(), "");
    EXPECT_EQ(item->keyEquivalent(), "");
    EXPECT_EQ(item->attributedTitle(), kui::AttributedText(item->title(), attributes));
  }
  EXPECT_TRUE(recorder.heard.empty());

  // Choosing an option selects it and sends the button's action, as any pop-up does.
  popUp->chooseItemAtIndex(2);
  EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"changed"}));

  // An index outside the options selects none.
  KSPopUpButton::setupPopUpButton(*popUp, {"a", "b"}, 5);
  EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
}

}  // namespace
}  // namespace kestrun
