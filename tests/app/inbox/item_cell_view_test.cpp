// The inbox row headless: what it draws into its layers (recorded, fixed text metrics, the bundle's
// images), its clicks through a recording delegate, the swipe display, and the triage and spring
// animations on the virtual clock, over a core whose user is linked (so the auto-swipe preference
// counts) and whose gesture table answers.
//
// The row draws in the kit's top-left coordinates: a rect the row's layout puts at (x, y, w, h)
// from the bottom left of the 96-point content shows at (x, 96 - y - h, w, h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "app/inbox/anim_consts.h"
#include "app/inbox/item_cell_content_layer.h"
#include "app/inbox/item_cell_view.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "text_recorder.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/core_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/render.h"
#include "ui/kit/run_loop.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::GestureType;
using kestrun::ItemCellView;
using kestrun::ItemContext;
using kestrun::PellavineColor;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// These two values go into ItemFields::autoSwipeState, which makeItem casts to the core's rule
// state. The cases below keep them apart: the pill appears for kSuggested and not for kApplied,
// and the rule icons of types 9 to 12 appear for kApplied and not for kSuggested.
constexpr int32_t kSuggested = 20;
constexpr int32_t kApplied = 21;

// Where a rect of the row's layout (from the bottom left, y up) shows.
kui::Rect shown(double x, double y, double width, double height) {
  // Flips the y axis and leaves x and the size alone. The count's box, shown(300, 46, 20, 20),
  // lands at y = 96 - 46 - 20 = 30. A negative y or a height over 96 is allowed and gives a rect
  // that reaches past the row, as the selection runs need.
  return {x, 96 - y - height, width, height};
}

// Builds the text that the recording context writes for this operation. The tests compare whole
// strings, so a difference in rect, radius or colour makes the expected operation missing instead
// of nearly equal.
std::string fill(const kui::Path& path, const kui::Color& color) {
  return "fill " + path.description() + " " + color.hex();
}
// The width is fixed at 1, which is why callers inset a stroked rect by 0.5: the line then lies
// wholly inside the shape it outlines.
std::string stroke(const kui::Path& path, const kui::Color& color) {
  return "stroke " + path.description() + " " + color.hex() + " width 1";
}
kui::Path rounded(const kui::Rect& rect, double radius) {
  return kui::Path::roundedRect(rect, kui::CornerRadii::all(radius));
}
// The source rect takes its size from the destination, so this text matches only an image drawn
// unscaled and at full opacity. Callers must therefore pass a rect of the image's own size.
std::string image(const std::string& name, const kui::Rect& at) {
  return "image " + name + " from " + kui::toString(kui::Rect({0, 0}, at.size)) + " to " + kui::toString(at) +
         " opacity 1";
}

// Keeps the clicks in order of arrival, each with the id that the row displays at that moment. A
// click sent to the wrong callback, sent twice, or sent with the id of a reused row's former item
// therefore shows up as a different list.
class RecordingRowDelegate : public kestrun::ItemCellViewDelegate {
 public:
  void didClickItemCellView(ItemCellView& row) override { calls.push_back("row " + row.displayedItemID()); }
  void didClickAutoSwipeSuggestionPillInItemCellView(ItemCellView& row) override {
    calls.push_back("pill " + row.displayedItemID());
  }
  std::vector<std::string> calls;
};

// What an item of a test holds.
struct ItemFields {
  // The defaults describe a read conversation in the inbox with one e-mail, which draws no count,
  // no left icon, no attachment mark and no pill, so a case names just what it changes. Designated
  // initializers must follow the order of declaration, so moving a field here breaks the cases
  // that name it beside another.
  std::string id = "item-1";
  int32_t state = 2;
  int count = 1;
  bool drafts = false;
  bool attachments = false;
  bool read = true;
  bool deferRead = true;
  int32_t autoSwipeField = 0;
  int32_t autoSwipeItemState = 0;
  int32_t autoSwipeState = 0;
  std::string subject = "Quarterly report";
  std::string preview = "See the attached figures";
};

// Fills the core's own record and wraps it as the bridge does, so the row reads its values through
// the real accessors. The integers are cast unchecked, which lets a case use a value such as 0 for
// "no destination".
kestrun::Item makeItem(const ItemFields& fields) {
  libkestrun::internal::Item row;
  row.set_ITEMID(fields.id);
  row.set_ACCOUNTID("A");
  row.set_STATE(static_cast<libkestrun::ItemState>(fields.state));
  row.set_EMAILCOUNT(fields.count);
  // One id is enough to give the item drafts, and without the flag the field is left unset.
  if (fields.drafts) row.set_DRAFTIDS({"draft-1"});
  row.set_THREADHASATTACHMENTS(fields.attachments);
  row.set_THREADREAD(fields.read);
  row.set_DEFERREAD(fields.deferRead);
  row.set_AUTOSWIPEFIELD(static_cast<libkestrun::AutoSwipeField>(fields.autoSwipeField));
  row.set_AUTOSWIPEITEMSTATE(static_cast<libkestrun::ItemState>(fields.autoSwipeItemState));
  row.set_AUTOSWIPESTATE(static_cast<libkestrun::AutoSwipeRuleState>(fields.autoSwipeState));
  row.set_SUBJECT(fields.subject);
  row.set_THREADPREVIEW(fields.preview);
  return kestrun::Item(std::make_shared<KSItem>(nullptr, row));
}

// Each test gets a fresh core, store and row. The measurer, bundle, Api and animation constants
// are shared by the whole process, so the constructor sets every one of them again and a test may
// change them freely.
class ItemCellViewTest : public ::testing::Test {
 protected:
  ItemCellViewTest() {
    // Drops a measurer left by another test, so that text is measured with the fixed metrics
    // behind the expected widths, such as 7 points a character for the title font.
    kui::TextMeasurer::setCurrent(nullptr);
    useBundle(KESTRUN_BUNDLE_RESOURCES);
    // A linked user: only then does the auto-swipe preference count.
    auto store = std::make_shared<libkestrun::MemoryStore>();
    // The user document is written before the core is built over the same store, so the core finds
    // its user when it starts. Without a user the preference switched on below would not count and
    // the pill tests would see no pill.
    libkestrun::JsonKvStore(store).set_json("pellavine.user.manager.user_doc",
                                            jsonette::Json::object{{"user_id", "harnvik-row"}});
    libkestrun::Overrides overrides;
    overrides.kv_store = store;
    // The order matters from here on: the core is made, then installed in Api, and only then can
    // the preference be set through Api. The row comes last, when the bundle, the core and the
    // constants it may ask for are all in place.
    auto core = newTestCore(dir_.path(), std::move(overrides));
    kestrun::Api::setApi(core);
    kestrun::Api::setAutoSwipeEnabled(true);
    // The constants are a singleton that some tests change, for instance the short swipe threshold
    // to 50. The reset brings back the 70 points that the other tests count on.
    kestrun::AnimConsts::inst().reset();
    row_ = std::make_shared<ItemCellView>();
    row_->setDelegate(&delegate_);
  }

  // The body runs before the members are destroyed, so the core is shut down while its directory
  // still exists. Clearing the main bundle keeps the next test from finding this one's images.
  ~ItemCellViewTest() override {
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  // Only the resources directory matters to these tests; the other fields are fillers. A test may
  // call this again to swap the images, and a later lookup then goes to the new directory.
  static void useBundle(const std::string& resources) {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", resources}));
  }

  // Fills the row as a list would. Calling it twice with the same id and context counts as a live
  // update and keeps a swipe, so a test that wants a row at rest must change one of the two.
  void show(const ItemFields& fields, int32_t selectionState = 0, ItemContext context = ItemContext::Inbox) {
    row_->setItem(makeItem(fields), selectionState, context);
  }

  // Draws the content layer directly, without waiting for a display pass. It also has an effect
  // that tests depend on: drawing is what updates autoSwipePillFrame(), so a test must draw before
  // it reads the pill's frame or clicks on it.
  TextRecorder drawContent() {
    TextRecorder context;
    row_->drawLayer(row_->contentLayer(), context);
    return context;
  }
  // For the row's other layers: row_->layer() draws the mask behind the content, and borderLayer()
  // the outline. The row is the drawer of all of them and picks by the layer it is given.
  std::vector<std::string> drawn(kui::Layer& layer) {
    kui::RecordingDrawContext context;
    row_->drawLayer(layer, context);
    return context.operations();
  }

  void advance(double seconds) { loop_->advance(kui::seconds(seconds)); }
  // Reads the presentation, which is where the content stands on the virtual clock. The layer's
  // own position already holds the final value as soon as an animation starts, so it can't tell
  // whether anything is still moving.
  double contentX() const { return row_->contentLayer().presentation().frame().minX(); }
  double iconX() const { return row_->swipeIcon().layer().presentation().frame().minX(); }
  // The sizes come from the bundle's images, so expected rects follow a changed image. The name
  // must exist in the current bundle, as the result is dereferenced unchecked.
  kui::Size imageSize(const std::string& name) const {
    return kestrun::PellavineImage::imageNamed(name)->size;
  }

  // Members are destroyed from the bottom up: the row goes first, then the delegate it points to,
  // then the directory, and the loop that drives the animations goes last. Moving row_ above the
  // others would break this.
  kui::testing::ScopedMainLoop loop_;
  TempDir dir_;
  RecordingRowDelegate delegate_;
  std::shared_ptr<ItemCellView> row_;
};

// --- Filling and drawing ---

TEST_F(ItemCellViewTest, CountShowsFromTwoEmailsInItsBox) {
  // The box comes out at (300, 30, 20, 20), so its right edge is at 320, where the text area that
  // starts at 32 and is 288 wide ends.
  const kui::Rect box = shown(300, 46, 20, 20);
  struct Case {
    const char* name;
    int count;
    bool drafts;
    std::vector<std::string> shapes;
    std::optional<kui::Color> textColor;
  } cases[] = {
      {"one e-mail", 1, false, {}, std::nullopt},
      {"twelve",
       12,
       false,
       {fill(rounded(box, 2), PellavineColor::kestrunMediumLightGrayColor())},
       kui::Color::white()},
      {"twelve with drafts",
       12,
       true,
       {fill(rounded(box, 2), PellavineColor::inboxCellCountWithDraftsColor()),
        stroke(rounded(box.insetBy(0.5, 0.5), 2), PellavineColor::kestrunBlueColor())},
       PellavineColor::kestrunBlueColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({.count = c.count, .drafts = c.drafts});
    TextRecorder drawing = drawContent();
    for (const std::string& shape : c.shapes) EXPECT_THAT(drawing.operations(), Contains(shape));
    std::optional<TextRecorder::Drawn> count = drawing.find("12");
    // The text is drawn exactly when the case expects a colour. As an assertion it also guards the
    // lines below, which dereference both optionals.
    ASSERT_EQ(count.has_value(), c.textColor.has_value());
    EXPECT_EQ(row_->threadCountString(), c.textColor ? std::optional<std::string>("12") : std::nullopt);
    if (!count) continue;
    EXPECT_EQ(count->rect, box);
    EXPECT_EQ(count->color, *c.textColor);
  }
}

TEST_F(ItemCellViewTest, CountAndAttachmentMarkNarrowTheSubject) {
  // A mark 14 points wide: 288 - (20 + 14 + 5 + 4) = 245.
  TempDir resources;
  {
    // The inner block closes the stream, so the file is complete before the bundle is asked for
    // it. A header without pixel data is enough here: the layout needs the image's size, and the
    // recording context notes the image by name.
    std::ofstream png(resources.file("status_attachment.png"), std::ios::binary);
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                    'I',  'H', 'D', 'R', 0,    0,    0,    14,   0, 0, 0, 14};
    png.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  // From here on the main bundle has this one image, so the case measures with a known width
  // whatever the real resources hold.
  useBundle(resources.path());
  // The subject has 288 points less 4. A count takes 20 more, giving 264; a mark takes its 14 and
  // a gap of 5, giving 265; both together leave 245. The mark stands 19 points left of the edge at
  // 320, at x = 301, and moves to 281 when the count takes the last 20 points.
  struct Case {
    const char* name;
    int count;
    bool attachments;
    double subjectWidth;
    std::optional<kui::Rect> mark;
  } cases[] = {
      {"neither", 1, false, 284, std::nullopt},
      {"count", 3, false, 264, std::nullopt},
      {"mark", 1, true, 265, shown(320 - 19, 49, 14, 14)},
      {"count and mark", 3, true, 245, shown(320 - 20 - 19, 49, 14, 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({.count = c.count, .attachments = c.attachments});
    TextRecorder drawing = drawContent();
    std::optional<TextRecorder::Drawn> subject = drawing.find("Quarterly report");
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->rect, shown(32, 46, c.subjectWidth, 24));
    if (c.mark) {
      EXPECT_THAT(drawing.operations(), Contains(image("status_attachment", *c.mark)));
    }
  }
}

TEST_F(ItemCellViewTest, TextsGoToTheirPlaces) {
  show({});
  TextRecorder drawing = drawContent();
  ASSERT_TRUE(drawing.find("See the attached figures"));
  EXPECT_EQ(drawing.find("See the attached figures")->rect, shown(32, 8, 288, 35));
  EXPECT_EQ(drawing.find("See the attached figures")->color, PellavineColor::kestrunMediumGrayColor());
  EXPECT_EQ(drawing.find(row_->timestampString())->rect, shown(32, 68, 288, 20));
  EXPECT_EQ(drawing.find(row_->nameString())->rect, shown(32, 68, 223, 20));
  EXPECT_EQ(drawing.find("Quarterly report")->color, PellavineColor::kestrunDarkestGrayColor());
  // An unselected row: white, rounded, with its bottom separator across the row's width.
  EXPECT_THAT(drawing.operations(), Contains(fill(rounded(shown(0, 0, 336, 96), 4), kui::Color::white())));
  EXPECT_THAT(drawing.operations(), Contains(fill(kui::Path::rect({0, 95, row_->frame().width(), 1}),
                                                  PellavineColor::kestrunLightGrayColor())));
}

// The same item again in the same place is a live update of its data; another item, or the same
// one in another place (a row reused after a swipe moved its item there), starts unswiped.
TEST_F(ItemCellViewTest, RefillingKeepsTheSwipeOfTheSameItemInTheSamePlaceOnly) {
  // The content is marked as displayed after the swipe, so the needsDisplay() checked after the
  // refill can come from the refill alone. The new data must be drawn while distance, icon and
  // gesture type stay as the drag left them.
  show({.id = "item-1", .count = 4});
  row_->animateToDistance(-80);
  row_->contentLayer().markDisplayed();

  show({.id = "item-1", .count = 1, .subject = "Quarterly report, revised"});
  EXPECT_TRUE(row_->contentLayer().needsDisplay());
  EXPECT_EQ(row_->threadCountString(), std::nullopt);
  EXPECT_TRUE(drawContent().find("Quarterly report, revised"));
  EXPECT_EQ(row_->scrollDistance(), -80);
  EXPECT_EQ(contentX(), -80);
  EXPECT_EQ(row_->prevUncommitedGestureType(), GestureType::ShortNegative);
  ASSERT_TRUE(row_->swipeIcon().image());

  const struct {
    const char* id;
    ItemContext context;
  } fresh[] = {{"item-2", ItemContext::Inbox}, {"item-1", ItemContext::Later}};
  for (const auto& c : fresh) {
    SCOPED_TRACE(std::string(c.id) + " in place " + std::to_string(kestrun::toInt(c.context)));
    // Each round first puts item-1 back in the inbox and swipes it by 80 points, past the
    // threshold of 70. The refill that follows changes either the id or the place, and each alone
    // must be enough to clear the swipe.
    show({.id = "item-1"}, 0, ItemContext::Inbox);
    row_->animateToDistance(-80);
    show({.id = c.id}, 0, c.context);
    EXPECT_EQ(row_->displayedItemID(), c.id);
    EXPECT_EQ(row_->scrollDistance(), 0);
    EXPECT_EQ(contentX(), 0);
    EXPECT_EQ(row_->prevUncommitedGestureType(), GestureType::None);
    EXPECT_EQ(row_->swipeIcon().image(), nullptr);
  }
}

TEST_F(ItemCellViewTest, SnippetLosesItsEscapesButNotALoneSign) {
  // The first text has two escapes that are the two UTF-8 bytes of one letter, so the bytes must
  // be joined before they are read as text. In the others the sign is followed by no two hex
  // digits, and must stay with the text after it uncut.
  struct Case {
    std::string preview;
    std::string shown;
  } cases[] = {{"Caf%C3%A9 at 10", "Caf\u00e9 at 10"}, {"50% off", "50% off"}, {"100%", "100%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preview);
    show({.preview = c.preview});
    std::optional<TextRecorder::Drawn> snippet = drawContent().find(c.shown);
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->rect, shown(32, 8, 288, 35));
  }
}

TEST_F(ItemCellViewTest, LeftIconFollowsTheContextAndTheItem) {
  // As the case names show, item states 1 to 5 are deferred, inbox, archived, trashed and listed.
  // In the inbox unread comes first, as a snooze mark when deferRead is also false. An applied
  // rule is next, if the item is in the state the rule gives or the place is 8. A deferred item
  // whose rule points elsewhere falls through to the clock. Sent and search results go by the
  // item's state, even for an unread item.
  struct Case {
    const char* name;
    int32_t context;
    ItemFields item;
    int32_t type;
    const char* image;
  } cases[] = {
      {"inbox, read", 1, {}, 0, nullptr},
      {"inbox, unread", 1, {.read = false}, 1, "status_unread"},
      {"back from deferral, unread", 1, {.read = false, .deferRead = false}, 3, "status_snooze"},
      {"deferred", 2, {.state = 1}, 2, "status_clock"},
      {"sent, archived", 7, {.state = 3, .read = false}, 6, "status_check"},
      {"sent, trashed", 7, {.state = 4}, 7, "status_trash"},
      {"search, in the inbox", 9, {.state = 2, .deferRead = false}, 5, "status_kestrun"},
      {"search, in a list", 9, {.state = 5}, 8, "status_list"},
      {"search, deferred", 9, {.state = 1}, 2, "status_clock"},
      {"rule to later, item later",
       1,
       {.state = 1, .autoSwipeItemState = 1, .autoSwipeState = kApplied},
       9,
       "status-as-clock"},
      {"rule to archive, item archived",
       3,
       {.state = 3, .autoSwipeItemState = 3, .autoSwipeState = kApplied},
       10,
       "status-as-check"},
      {"rule to trash, auto-swiped place",
       8,
       {.state = 2, .autoSwipeItemState = 4, .autoSwipeState = kApplied},
       11,
       "status-as-delete"},
      {"rule to a list, item listed",
       5,
       {.state = 5, .autoSwipeItemState = 5, .autoSwipeState = kApplied},
       12,
       "status-as-list"},
      {"rule to inbox shows nothing",
       1,
       {.state = 2, .autoSwipeItemState = 2, .autoSwipeState = kApplied},
       0,
       nullptr},
      {"rule elsewhere, item deferred",
       1,
       {.state = 1, .autoSwipeItemState = 3, .autoSwipeState = kApplied},
       2,
       "status_clock"},
      {"suggested rule is no rule",
       1,
       {.state = 3, .autoSwipeItemState = 3, .autoSwipeState = kSuggested},
       0,
       nullptr},
      {"unread comes before a rule",
       1,
       {.state = 3, .read = false, .autoSwipeItemState = 3, .autoSwipeState = kApplied},
       1,
       "status_unread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.item, 0, static_cast<ItemContext>(c.context));
    EXPECT_EQ(row_->leftIconType(), c.type);
    std::vector<std::string> ops = drawContent().operations();
    if (c.image == nullptr) {
      EXPECT_EQ(row_->iconImageForCurrentLeftIconType(), nullptr);
      // The prefix covers both families of names, status_ and status-as-, so no left icon of
      // either kind can slip through.
      EXPECT_THAT(ops, Not(Contains(HasSubstr("image status"))));
      continue;
    }
    const kui::Size size = imageSize(c.image);
    // The icon is centred on x = 16, the middle of the 32 points left of the texts. Rounding up
    // keeps it on whole points: an image 13 wide would start at 9.5 and is put at 10. The vertical
    // rounding happens before the flip, so it moves the icon up and not down.
    const kui::Rect at =
        shown(std::ceil(16 - size.width / 2), std::ceil((96 - size.height) / 2), size.width, size.height);
    EXPECT_THAT(ops, Contains(image(c.image, at)));
  }
}

// --- The suggestion pill ---

TEST_F(ItemCellViewTest, SuggestionPillSurroundsTheSubjectOrTheParticipants) {
  // Fixed metrics: the title font (14) is 7 points a character, 17.5 high with a descender of 3.5,
  // so h = 21, p = 17 and the text starts ceil(-2) = 2 below the pill's top; the participants
  // font (13), 6.5 a character, 16.25 high with 3.25 below: h = 19.5, p = 17, one below.
  struct Case {
    const char* name;
    // Fields 30, 31 and 32 are a rule on the conversation, the sender and the recipient. The first
    // puts the pill around the subject, the others around the participants. The last three cases
    // each take away one condition: the preference, the suggested state or a destination.
    ItemFields item;
    bool preference;
    bool aroundSubject;
    bool aroundParticipants;
  } cases[] = {
      {"conversation",
       {.autoSwipeField = 30, .autoSwipeItemState = 3, .autoSwipeState = kSuggested},
       true,
       true,
       false},
      {"sender",
       {.autoSwipeField = 31, .autoSwipeItemState = 1, .autoSwipeState = kSuggested},
       true,
       false,
       true},
      {"recipient",
       {.autoSwipeField = 32, .autoSwipeItemState = 4, .autoSwipeState = kSuggested},
       true,
       false,
       true},
      {"preference off",
       {.autoSwipeField = 30, .autoSwipeItemState = 3, .autoSwipeState = kSuggested},
       false,
       false,
       false},
      {"applied, not suggested",
       {.autoSwipeField = 30, .autoSwipeItemState = 3, .autoSwipeState = kApplied},
       true,
       false,
       false},
      {"no destination",
       {.autoSwipeField = 30, .autoSwipeItemState = 0, .autoSwipeState = kSuggested},
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun::Api::setAutoSwipeEnabled(c.preference);
    show(c.item);
    TextRecorder drawing = drawContent();
    // The pill's colour tells where the rule would send the item, so it follows the rule's
    // destination and not the state the item is in.
    const kui::Color& pillColor =
        PellavineColor::textColorForString(static_cast<kestrun::ItemState>(c.item.autoSwipeItemState));
    if (c.aroundSubject) {
      // "Quarterly report" has 16 characters, so t = 112 and the pill is 133 wide, from x = 32 to
      // 165. The text runs from 48 to 160, which leaves 16 points for the icon before it and 5
      // after it.
      const double t = 16 * 7;
      const kui::Rect pill = shown(32, 48, t + 21, 17);
      EXPECT_EQ(row_->autoSwipePillFrame(), pill);
      EXPECT_THAT(drawing.operations(), Contains(stroke(rounded(pill.insetBy(0.5, 0.5), 8), pillColor)));
      ASSERT_TRUE(drawing.find("Quarterly report"));
      EXPECT_EQ(drawing.find("Quarterly report")->rect, shown(48, 46, t, 21));
      EXPECT_EQ(drawing.find("Quarterly report")->color, pillColor);
      // The icon stands inside the pill's left end, clear of its text.
      EXPECT_THAT(drawing.operations(), Contains(image("as-pill-check", shown(34, 49, 14, 16))));
    } else if (c.aroundParticipants) {
      // The width of the name is measured instead of counted, since the fixture doesn't set the
      // participants itself. It must be measured in the pill's own font, or the expected frame
      // would be off.
      const double t = kui::TextMeasurer::current()->lineWidth(kestrun::attributedString(
          row_->nameString(), kestrun::PellavineFont::inboxAutoSwipeParticipantFont()));
      const kui::Rect pill = shown(32, 68, t + 21, 17);
      EXPECT_EQ(row_->autoSwipePillFrame(), pill);
      EXPECT_THAT(drawing.operations(), Contains(stroke(rounded(pill.insetBy(0.5, 0.5), 8), pillColor)));
      ASSERT_TRUE(drawing.find(row_->nameString()));
      EXPECT_EQ(drawing.find(row_->nameString())->rect, shown(48, 67, t, 19.5));
      // The subject keeps its ordinary place.
      EXPECT_EQ(drawing.find("Quarterly report")->rect, shown(32, 46, 284, 24));
    } else {
      EXPECT_EQ(row_->autoSwipePillFrame(), kui::Rect());
      // A radius of 8 belongs to the pill among the shapes expected here; the background has 4 and
      // the count's box 2. Its absence therefore shows that no pill was drawn, whatever its place
      // or colour.
      EXPECT_THAT(drawing.operations(), Not(Contains(HasSubstr("radii 8 8 8 8"))));
    }
  }
}

TEST_F(ItemCellViewTest, PillHighlightsUnderThePointerAndStaysOnceClicked) {
  show({.autoSwipeField = 30, .autoSwipeItemState = 3, .autoSwipeState = kSuggested});
  // This draw sets the pill's frame, from which the points below are taken. The inside point is
  // the pill's centre; the outside one, at x = 200, is right of the pill's end at 165.
  drawContent();
  const kui::Rect pill = row_->autoSwipePillFrame();
  const kui::Point inside{pill.midX(), pill.midY()};
  const kui::Point outside{200, 80};

  // Marking the layer as displayed first makes the needsDisplay() below evidence of the highlight:
  // hovering must ask for a redraw, or the pill would keep its old look under the pointer.
  row_->contentLayer().markDisplayed();
  row_->mouseMovedToPoint(inside);
  EXPECT_TRUE(row_->highlightAutoSwipe());
  EXPECT_TRUE(row_->contentLayer().needsDisplay());
  // Highlighted: the pill filled, its text white.
  TextRecorder lit = drawContent();
  EXPECT_THAT(lit.operations(), Contains(fill(rounded(pill, 8), PellavineColor::kestrunGreenColor())));
  EXPECT_EQ(lit.find("Quarterly report")->color, kui::Color::white());
  EXPECT_THAT(lit.operations(), Contains(HasSubstr("image as-pill-check-white from")));

  row_->mouseMovedToPoint(outside);
  EXPECT_FALSE(row_->highlightAutoSwipe());
  // Leaving the row altogether must also end the highlight, because no further move event arrives
  // to report a point outside the pill.
  row_->mouseMovedToPoint(inside);
  row_->mouseExited(kui::Event());
  EXPECT_FALSE(row_->highlightAutoSwipe());

  // The click pins the highlight: moving away and leaving the row, which ended it above, no longer
  // do. A later click beside the pill is still an ordinary row click, and both calls are kept in
  // order.
  row_->mouseDownAtPoint(inside);
  EXPECT_EQ(delegate_.calls, std::vector<std::string>{"pill item-1"});
  row_->mouseMovedToPoint(outside);
  row_->mouseExited(kui::Event());
  EXPECT_TRUE(row_->highlightAutoSwipe());
  row_->mouseDownAtPoint(outside);
  EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"pill item-1", "row item-1"}));

  // The reset clears the click as well as the highlight. If the click were kept, the pill would
  // stay pinned after the row was told to let go.
  row_->resetAutoSwipeSuggestionPillHighlight();
  EXPECT_FALSE(row_->highlightAutoSwipe());
  EXPECT_FALSE(row_->autoSwipePillWasClicked());
}

TEST_F(ItemCellViewTest, WithoutAPillEveryClickIsARowClick) {
  const ItemFields suggested{.autoSwipeField = 30, .autoSwipeItemState = 3, .autoSwipeState = kSuggested};
  show(suggested);
  drawContent();
  const kui::Rect pill = row_->autoSwipePillFrame();
  const kui::Point onPill{pill.midX(), pill.midY()};
  // Without this check an empty pill would let the test pass for the wrong reason, since its
  // centre would be an ordinary point of the row.
  ASSERT_FALSE(pill.isEmpty());

  struct Case {
    const char* name;
    bool preference;
    int32_t context;
    std::string id;
  } cases[] = {
      {"preference off", false, 1, "item-1"},
      // A reused row: the next item shown in the sent list or in search results reads no
      // suggestion and must not show the one before.
      {"reused in the sent list", true, 7, "item-2"},
      {"reused in search results", true, 9, "item-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a row that does show a pill, drawn so that its frame is set. Only then
    // can the refill prove that the old frame and suggestion are dropped and not merely absent.
    kestrun::Api::setAutoSwipeEnabled(true);
    show(suggested);
    drawContent();
    kestrun::Api::setAutoSwipeEnabled(c.preference);
    ItemFields next = suggested;
    next.id = c.id;
    show(next, 0, static_cast<ItemContext>(c.context));
    std::vector<std::string> ops = drawContent().operations();
    EXPECT_EQ(row_->autoSwipePillFrame(), kui::Rect());
    EXPECT_THAT(ops, Not(Contains(HasSubstr("radii 8 8 8 8"))));
    delegate_.calls.clear();
    // The pointer goes to where the pill used to be. A frame kept from the earlier draw would
    // light the highlight here and send the click to the pill's callback.
    row_->mouseMovedToPoint(onPill);
    row_->mouseDownAtPoint(onPill);
    EXPECT_FALSE(row_->highlightAutoSwipe());
    EXPECT_EQ(delegate_.calls, std::vector<std::string>{"row " + c.id});
  }
}

// A pill that is no longer drawn takes no clicks, even before the row is filled again.
TEST_F(ItemCellViewTest, APillNoLongerDrawnTakesNoClicks) {
  show({.autoSwipeField = 31, .autoSwipeItemState = 5, .autoSwipeState = kSuggested});
  drawContent();
  const kui::Rect pill = row_->autoSwipePillFrame();
  ASSERT_FALSE(pill.isEmpty());
  // The preference changes without a new setItem, so the redraw alone must empty the frame. Clicks
  // are tested against what the last draw left, which keeps the clickable area equal to the
  // visible one.
  kestrun::Api::setAutoSwipeEnabled(false);
  drawContent();
  EXPECT_EQ(row_->autoSwipePillFrame(), kui::Rect());
  row_->mouseDownAtPoint({pill.midX(), pill.midY()});
  EXPECT_EQ(delegate_.calls, std::vector<std::string>{"row item-1"});
}

// --- Displacement ---

TEST_F(ItemCellViewTest, DisplacementShowsTheGestureIconAndMask) {
  // The clock's width stands in for the right-hand icons too, so the expected x values hold as
  // long as the white icons are equally wide. A replaced image of another width needs its own
  // value in the table.
  const kui::Size icon = imageSize("sidebar_clock_white");
  // The icon keeps 30 points from the content's edge, but is placed as if the content had moved at
  // least 70. At -35 and -70 it stands at 336 - 70 + 30 = 296, and at -150 it has followed to 216.
  // Below the threshold it fades in with the distance, 0.4 at half way, and jumps to 1 at 70. The
  // expected alpha is float arithmetic on purpose: a double 0.8 would differ by more than
  // EXPECT_DOUBLE_EQ allows.
  struct Case {
    const char* name;
    int32_t context;
    double distance;
    int32_t type;
    const char* image;
    double iconX;
    double alpha;
    kui::Color mask;
  } cases[] = {
      {"half the short distance left", 1, -35, 0, "sidebar_clock_white", 336 - 70 + 30, 0.8f * 35 / 70,
       PellavineColor::kestrunLightGrayColor()},
      {"short distance left", 1, -70, 1, "sidebar_clock_white", 336 - 70 + 30, 1,
       PellavineColor::kestrunYellowColor()},
      {"long distance left", 1, -150, 2, "sidebar_list_white", 336 - 150 + 30, 1,
       PellavineColor::kestrunManillaColor()},
      {"half the short distance right", 1, 35, 0, "sidebar_check_white", 70 - 30 - icon.width, 0.8f * 35 / 70,
       PellavineColor::kestrunLightGrayColor()},
      {"short distance right", 1, 90, 3, "sidebar_check_white", 90 - 30 - icon.width, 1,
       PellavineColor::kestrunGreenColor()},
      {"long distance right", 1, 150, 4, "sidebar_delete_white", 150 - 30 - icon.width, 1,
       PellavineColor::kestrunRedColor()},
      {"trash, short right", 4, 70, 3, "sidebar_delete_white", 70 - 30 - icon.width, 1,
       PellavineColor::kestrunBlackColor()},
      {"archive, short left", 3, -70, 1, "sidebar_kestrun_white", 336 - 70 + 30, 1,
       PellavineColor::kestrunBlueColor()},
      {"at rest", 1, 0, 0, "sidebar_check_white", 70 - 30 - icon.width, 0,
       PellavineColor::kestrunLightGrayColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({}, 0, static_cast<ItemContext>(c.context));
    row_->animateToDistance(c.distance);
    // The type depends on the distance alone, while the icon and the mask's colour also depend on
    // the place: the same short right swipe archives in the inbox and shows the delete icon on
    // black in place 4.
    EXPECT_EQ(static_cast<int32_t>(row_->prevUncommitedGestureType()), c.type);
    ASSERT_TRUE(row_->swipeIcon().image());
    EXPECT_EQ(row_->swipeIcon().image()->name, c.image);
    const kui::Size size = row_->swipeIcon().image()->size;
    EXPECT_EQ(row_->swipeIcon().frame(), kui::Rect(c.iconX, 48 - size.height / 2, size.width, size.height));
    EXPECT_DOUBLE_EQ(row_->swipeIcon().alpha(), c.alpha);
    EXPECT_EQ(row_->maskColor(), c.mask);
    EXPECT_EQ(contentX(), c.distance);
    EXPECT_THAT(drawn(row_->layer()), Contains(fill(rounded(shown(0, 0, 336, 96), 4), c.mask)));
  }
}

TEST_F(ItemCellViewTest, ASwipeMovesTheContentAndRepaintsOnlyTheMask) {
  show({});
  drawContent();
  // All three layers start as displayed, so each needsDisplay() below tells exactly what the drag
  // touched. Redrawing the content on every frame would repeat the text drawing for a mere move.
  row_->contentLayer().markDisplayed();
  row_->borderLayer().markDisplayed();
  row_->layer().markDisplayed();
  for (double d : {-10.0, -40.0, -80.0, -200.0}) row_->animateToDistance(d);
  EXPECT_FALSE(row_->contentLayer().needsDisplay());
  EXPECT_FALSE(row_->borderLayer().needsDisplay());
  EXPECT_TRUE(row_->layer().needsDisplay());
  // A drag sets the position directly. An animation here would make the content lag behind the
  // finger.
  EXPECT_TRUE(row_->contentLayer().animationKeys().empty());
  // The position is the layer's centre: 168 is half of the content's 336 points, so a swipe by
  // -200 puts it at -32.
  EXPECT_EQ(row_->contentLayer().position().x, 168 - 200);

  // Frames within one gesture type keep the mask's colour: nothing is repainted, the content moves.
  row_->layer().markDisplayed();
  // Both distances lie beyond 150 and so keep the long gesture's colour, as the -200 before them
  // did.
  for (double d : {-160.0, -180.0}) row_->animateToDistance(d);
  EXPECT_FALSE(row_->layer().needsDisplay());
  EXPECT_FALSE(row_->contentLayer().needsDisplay());
  EXPECT_EQ(row_->contentLayer().position().x, 168 - 180);
  // Back under the long distance the colour changes, and only the mask is repainted.
  row_->animateToDistance(-75);
  EXPECT_TRUE(row_->layer().needsDisplay());
  EXPECT_FALSE(row_->contentLayer().needsDisplay());
  row_->layer().markDisplayed();
  row_->animateToDistance(-80);
  EXPECT_FALSE(row_->layer().needsDisplay());
}

TEST_F(ItemCellViewTest, ContentStaysWithinOneRowWidth) {
  struct Case {
    // The offset is rounded up to a whole point and held within 336 either way: 10.2 becomes 11
    // and gives 179, -10.7 becomes -10 and gives 158, and 500 is cut to 336. At most the content
    // is just out of its own area, never further.
    double x;
    double positionX;
  } cases[] = {{500, 168 + 336}, {-1000, 168 - 336}, {336, 504}, {10.2, 179}, {-10.7, 158}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    row_->contentLayer().setXPosition(c.x);
    EXPECT_EQ(row_->contentLayer().position().x, c.positionX);
    EXPECT_LE(std::fabs(row_->contentLayer().frame().minX()), 336);
  }
}

TEST_F(ItemCellViewTest, GestureTypeOfADistance) {
  // Both thresholds belong to the longer gesture: 70 is already short and 150 already long.
  // Infinite distances count as long ones, and a NaN, for which every comparison is false, must
  // end as no gesture.
  struct Case {
    double distance;
    int32_t type;
  } cases[] = {{0, 0},
               {-69.9, 0},
               {-70, 1},
               {-149.9, 1},
               {-150, 2},
               {69.9, 0},
               {70, 3},
               {150, 4},
               {400, 4},
               {1e300, 4},
               {-std::numeric_limits<double>::infinity(), 2},
               {std::numeric_limits<double>::infinity(), 4},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int32_t>(row_->gestureTypeFromDistance(c.distance)), c.type) << c.distance;
  // The threshold is read at the time of the call, so a change reaches a row that already exists.
  // The next test's constructor resets it.
  kestrun::AnimConsts::inst().setShortSwipeThreshold(50);
  EXPECT_EQ(row_->gestureTypeFromDistance(-50), GestureType::ShortNegative);
}

// --- Triage ---

TEST_F(ItemCellViewTest, StateZeroSpringsBackAndRunsTheBlockAtOnce) {
  struct Case {
    const char* name;
    std::optional<kui::Spring> constants;  // set into AnimConsts' SPRING_* keys when given
    kui::Spring spring;
  } cases[] = {
      {"default constants", std::nullopt, {.mass = 1, .stiffness = 325, .damping = 22}},
      {"changed constants", kui::Spring{.mass = 2, .stiffness = 150, .damping = 9},
       {.mass = 2, .stiffness = 150, .damping = 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun::AnimConsts::inst().reset();
    if (c.constants) {
      kestrun::AnimConsts::setFloat(c.constants->mass, kestrun::AnimConsts::kSpringMass);
      kestrun::AnimConsts::setFloat(c.constants->stiffness, kestrun::AnimConsts::kSpringStiffness);
      kestrun::AnimConsts::setFloat(c.constants->damping, kestrun::AnimConsts::kSpringDamping);
    }
    // A new row for each case starts without the spring and gesture state of the one before. It is
    // selected with state 7, so the grey checked at the end differs from the unselected mask.
    row_ = std::make_shared<ItemCellView>();
    show({}, 7);
    row_->animateToDistance(-50);
    int runs = 0;
    row_->animateToGestureState(kestrun::GestureState::None, [&] { ++runs; });
    // The block has run before the clock moves: springing back has nothing for the caller to wait
    // for. The count is checked again at the end, so the spring's finish must not run it a second
    // time.
    EXPECT_EQ(runs, 1);
    const kui::Animation* spring = row_->contentLayer().animation("position.x");
    ASSERT_NE(spring, nullptr);
    ASSERT_TRUE(spring->isSpring());
    EXPECT_EQ(*spring->spring, c.spring);
    // The spring starts from where the drag left the content, 168 - 50 = 118, while the layer's
    // own position is already back at 168. Starting from anywhere else would make the row jump.
    EXPECT_EQ(std::get<double>(*spring->from), 118);
    EXPECT_EQ(row_->contentLayer().position().x, 168);
    EXPECT_EQ(row_->swipeIcon().image(), nullptr);
    EXPECT_EQ(row_->scrollDistance(), 0);

    // A second bounce while the spring runs leaves it running.
    row_->resetGestureProgressWithAnimation(true);
    // Comparing the pointers shows that the very same animation is still in place. A restarted
    // spring would begin again at full stiffness and visibly stutter.
    EXPECT_EQ(row_->contentLayer().animation("position.x"), spring);

    // Mid-flight the content is where the kit's spring puts it, 50 points out at the start.
    const double settle = c.spring.settlingDuration();
    advance(0.02);
    // remaining() is the share of the distance still to go, 1 at the start, so the expected offset
    // shrinks from -50 towards 0 and may pass it.
    EXPECT_NEAR(contentX(), -50 * c.spring.remaining(0.02), 1e-9);
    // Goes one millisecond past the settling time, so the end of the animation has been handled
    // and its key removed.
    advance(settle - 0.02 + 0.001);
    EXPECT_EQ(contentX(), 0);
    EXPECT_TRUE(row_->contentLayer().animationKeys().empty());
    // Selected when the spring started: the mask takes the selection's grey; the row went below.
    EXPECT_EQ(row_->maskColor(), PellavineColor::kestrunLightestGrayColor());
    EXPECT_EQ(row_->layer().zPosition(), -1);
    EXPECT_EQ(runs, 1);
  }
}

TEST_F(ItemCellViewTest, TheStateAlreadyShownRunsTheBlockAndMovesNothing) {
  show({});
  // A null block is accepted, which is how callers start a slide that nobody waits for.
  row_->animateToGestureState(kestrun::GestureState::Archive, nullptr);
  advance(0.1);
  const kui::Animation* slide = row_->contentLayer().animation("position.x");
  ASSERT_NE(slide, nullptr);
  const double shownX = contentX();
  const kui::Rect icon = row_->swipeIcon().frame();

  int runs = 0;
  // Asking for the state already shown must not restart the slide, or a repeated key would hold
  // the row in place. The caller still gets its block, at once and not after the slide that is
  // under way, so it isn't left waiting.
  row_->animateToGestureState(kestrun::GestureState::Archive, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(row_->contentLayer().animation("position.x"), slide);
  EXPECT_EQ(contentX(), shownX);
  EXPECT_EQ(row_->swipeIcon().frame(), icon);
}

TEST_F(ItemCellViewTest, AKeyStartedTriageCrossesTheRowAndRunsTheBlockAfterTheSlide) {
  struct Case {
    const char* name;
    int32_t state;
    // The icon crosses the whole row of 352 points, from just outside one side to the other, in
    // the direction in which the content leaves. The content itself travels 336, its own width.
    const char* image;
    double iconFrom;
    double iconTo;
    double contentTo;
    kui::Color mask;
  } cases[] = {
      {"archive leaves to the right", 2, "sidebar_check_white", -30, 352, 336,
       PellavineColor::kestrunGreenColor()},
      {"later leaves to the left", 1, "sidebar_clock_white", 352, -30, -336,
       PellavineColor::kestrunYellowColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is added after its sibling and so starts in front. The triage must move it behind,
    // which puts it first among the subviews, so that the rows closing the gap pass over it.
    auto parent = std::make_shared<kui::View>(kui::Rect(0, 0, 352, 300));
    auto above = std::make_shared<kui::View>(kui::Rect(0, 0, 352, 96));
    auto row = std::make_shared<ItemCellView>(kui::Rect(0, 96, 352, 96));
    parent->addSubview(above);
    parent->addSubview(row);
    row->setItem(makeItem({}), 0, ItemContext::Inbox);

    int runs = 0;
    // The block is dropped once it ran: what it holds (often the row) is not kept alive.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> held = token;
    // The block takes a copy of the token, and the reset below drops the test's own. From then on
    // the token lives exactly as long as the block does.
    row->animateToGestureState(static_cast<kestrun::GestureState>(c.state), [&runs, token] { ++runs; });
    token.reset();
    EXPECT_EQ(parent->subviews().front(), row);
    EXPECT_EQ(static_cast<int32_t>(row->currentGestureState()), c.state);
    EXPECT_EQ(row->maskColor(), c.mask);
    ASSERT_TRUE(row->swipeIcon().image());
    EXPECT_EQ(row->swipeIcon().image()->name, c.image);
    EXPECT_EQ(row->swipeIcon().alpha(), 1);
    auto iconX = [&] { return row->swipeIcon().layer().presentation().frame().minX(); };
    auto content = [&] { return row->contentLayer().presentation().frame().minX(); };
    // The visible icon is at its start while its frame already holds the end, which is the pattern
    // of the row's animations: set the final value, then show the way there.
    EXPECT_EQ(iconX(), c.iconFrom);
    EXPECT_EQ(row->swipeIcon().frame().minX(), c.iconTo);

    // Half of the icon's 0.29 s, so it is midway: (-30 + 352) / 2 = 161 in both cases. The
    // content's slide is linear over 0.27 s and is further along, at about 180 of its 336 points.
    advance(0.145);
    EXPECT_NEAR(iconX(), (c.iconFrom + c.iconTo) / 2, 1e-6);
    EXPECT_NEAR(content(), c.contentTo * 0.145 / 0.27, 1e-6);
    // At 0.265 s the slide is just short of its end: the block is still held and the row is still
    // at its ordinary height. The next 0.005 s reach 0.27, where the block runs and the row drops
    // to -1, although the icon needs another 0.02 s.
    advance(0.12);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(row->layer().zPosition(), 100);
    EXPECT_FALSE(held.expired());
    advance(0.005);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(row->layer().zPosition(), -1);
    EXPECT_EQ(content(), c.contentTo);
    advance(0.02);
    EXPECT_EQ(iconX(), c.iconTo);
    advance(1);
    EXPECT_EQ(runs, 1);
  }
}

TEST_F(ItemCellViewTest, ATriageAfterADragTakesTheIconFromWhereItIs) {
  show({});
  row_->animateToDistance(-80);
  ASSERT_EQ(iconX(), 336 - 80 + 30);
  bool ran = false;
  row_->animateToGestureState(kestrun::GestureState::Defer, [&] { ran = true; });
  EXPECT_EQ(row_->swipeIcon().image()->name, "sidebar_clock_white");
  // The icon goes on from 286, where the drag had it, and not from 352 as a triage started by key
  // does. A jump to the edge would show under the user's finger.
  EXPECT_EQ(iconX(), 286);
  EXPECT_EQ(contentX(), -80);
  advance(0.29);
  EXPECT_EQ(iconX(), -30);
  EXPECT_EQ(contentX(), -336);
  EXPECT_TRUE(ran);
}

TEST_F(ItemCellViewTest, AnInterruptedSlideRunsNothing) {
  show({});
  int runs = 0;
  row_->animateToGestureState(kestrun::GestureState::Trash, [&] { ++runs; });
  advance(0.1);
  // Resetting without animation takes the slide away before it ends. An interrupted triage must
  // not run its block, since the caller would then act on an item that the user kept, and the row
  // must not drop to -1 either.
  row_->resetGestureProgressWithAnimation(false);
  advance(1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(contentX(), 0);
  EXPECT_EQ(row_->layer().zPosition(), 100);
}

TEST_F(ItemCellViewTest, ARowReleasedMidAnimationRunsNothing) {
  for (bool bounce : {false, true}) {
    SCOPED_TRACE(bounce ? "bounce" : "triage");
    auto row = std::make_shared<ItemCellView>();
    row->setItem(makeItem({}), 0, ItemContext::Inbox);
    int runs = 0;
    if (bounce) {
      row->animateToDistance(-50);
      row->resetGestureProgressWithAnimation(true);
    } else {
      row->animateToGestureState(kestrun::GestureState::Archive, [&runs] { ++runs; });
    }
    advance(0.1);
    ASSERT_FALSE(row->contentLayer().animationKeys().empty());
    // The animation is still running when the last owner lets go. That the row is gone at once
    // shows that neither the animation nor its completion keeps it alive, and the second that
    // follows shows that nothing reaches back to it.
    std::weak_ptr<ItemCellView> gone = row;
    row.reset();
    EXPECT_TRUE(gone.expired());
    advance(1);
    EXPECT_EQ(runs, 0);
  }
}

// Already behind its siblings, the row is not taken out and put back, which would cost it the
// keyboard (a row of a list that takes keys, here a subclass).
TEST_F(ItemCellViewTest, ATriageOfARowAtTheBackKeepsItsKeyboard) {
  // The first responder must accept the keyboard, and the subclass says so. Without it
  // makeFirstResponder would have nothing to give and the test would not reach the triage.
  class KeyRow : public ItemCellView {
   public:
    using ItemCellView::ItemCellView;
    bool acceptsFirstResponder() const override { return true; }
  };
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 352, 300), kui::kWindowStyleTitled);
  auto row = std::make_shared<KeyRow>(kui::Rect(0, 0, 352, 96));
  // As the single subview the row is already at the back. Removing a view from its window takes
  // its first responder status away, so the triage must see that there is nothing to reorder.
  window->contentView()->addSubview(row);
  row->setItem(makeItem({}), 0, ItemContext::Inbox);
  ASSERT_TRUE(window->makeFirstResponder(row.get()));
  row->animateToGestureState(kestrun::GestureState::Archive, nullptr);
  EXPECT_EQ(window->firstResponder(), row.get());
  EXPECT_EQ(row->superview(), window->contentView().get());
  advance(0.3);
  EXPECT_EQ(window->firstResponder(), row.get());
}

// --- Selection look ---

TEST_F(ItemCellViewTest, SelectionRunsShapeBackgroundMaskAndOutline) {
  const kui::Color grey = PellavineColor::kestrunLightestGrayColor();
  const kui::Color black = PellavineColor::kestrunBlackColor();
  const kui::Rect row = shown(0, 0, 336, 96);
  // A run is drawn as one shape by letting each row paint past its own edge. This rect covers y 0
  // to 192, so the row shows the two rounded top corners and the lower ones fall outside. The next
  // one covers -96 to 96 and shows just the bottom corners.
  const kui::Rect reachingDown = shown(0, -96, 336, 192);
  const kui::Rect reachingUp = shown(0, 0, 336, 192);
  const std::string footLine = fill(kui::Path::rect({1, 95, 350, 1}), kui::Color::black(0.4));
  struct Case {
    const char* name;
    // The states add up: 1 is selected, 2 the top end of a run and 4 its bottom end. A row alone
    // is both ends, 7; the top of a longer run is 3, the bottom 5, and a row between them 1, with
    // square corners throughout.
    int32_t state;
    std::string background;
    std::string mask;
    std::string outline;
    bool foot;
  } cases[] = {
      {"alone", 7, fill(rounded(row, 4), grey), fill(rounded(row, 4), grey),
       stroke(rounded(row.insetBy(0.5, 0.5), 4), black), false},
      {"top of a run", 3, fill(rounded(reachingDown, 4), grey), fill(rounded(reachingDown, 4), grey),
       stroke(rounded(reachingDown.insetBy(0.5, 0.5), 4), black), true},
      {"bottom of a run", 5, fill(rounded(reachingUp, 4), grey), fill(rounded(reachingUp, 4), grey),
       stroke(rounded(reachingUp.insetBy(0.5, 0.5), 4), black), false},
      {"inside a run", 1, fill(kui::Path::rect(row), grey), fill(kui::Path::rect(row), grey),
       stroke(kui::Path::rect(reachingUp.insetBy(0.5, 0.5)), black), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show({}, c.state);
    // The mask takes the selection's grey when the row springs back, and not when it is filled, so
    // a reset comes before the mask is compared.
    row_->resetGestureProgressWithAnimation(true);
    advance(1);
    ASSERT_EQ(row_->maskColor(), grey);
    EXPECT_THAT(drawContent().operations(), Contains(c.background));
    EXPECT_THAT(drawn(row_->layer()), Contains(c.mask));
    std::vector<std::string> outline = drawn(row_->borderLayer());
    EXPECT_THAT(outline, Contains(c.outline));
    // What reaches past the row is cut at its edges.
    EXPECT_THAT(outline, Contains("clip rect(0, 0, 336, 96)"));
    // The mask is clipped to the full width of 352 and the outline to the content's 336. Without
    // the clips a run's oversized shapes would paint over the neighbouring rows.
    EXPECT_THAT(drawn(row_->layer()), Contains("clip rect(0, 0, 352, 96)"));
    // The line at the foot divides a selected row from the selected one below it, so the rows with
    // a successor in the run have it, exactly once, and the last one has none.
    EXPECT_EQ(std::count(outline.begin(), outline.end(), footLine), c.foot ? 1 : 0);
  }
  show({}, 0);
  EXPECT_THAT(drawn(row_->borderLayer()), Not(Contains(HasSubstr("stroke"))));
  EXPECT_EQ(row_->borderLayer().opacity(), 0.15);
}

TEST_F(ItemCellViewTest, LayersStandInTheirOrder) {
  // The heights are a step apart so that drawing follows them and not the order in which the
  // layers were added. The gutter is on top and white, which hides content that slides into the
  // last 16 points.
  EXPECT_EQ(row_->layer().zPosition(), 100);
  EXPECT_EQ(row_->swipeIcon().layer().zPosition(), 101);
  EXPECT_EQ(row_->contentLayer().zPosition(), 102);
  EXPECT_EQ(row_->contentLayer().frame(), kui::Rect(0, 0, 336, 96));
  EXPECT_EQ(row_->borderLayer().zPosition(), 103);
  EXPECT_EQ(row_->borderLayer().frame(), kui::Rect(0, 0, 336, 96));
  EXPECT_EQ(row_->gutterMask().zPosition(), 104);
  EXPECT_EQ(row_->gutterMask().frame(), kui::Rect(336, 0, 16, 96));
  EXPECT_EQ(row_->gutterMask().backgroundColor(), kui::Color::white());

  // Drawn as a tree: the mask, the icon, the content, the outline, the gutter.
  show({}, 7);
  row_->animateToDistance(-80);
  kui::RecordingDrawContext context;
  kui::renderLayer(row_->layer(), context);
  const std::vector<std::string>& ops = context.operations();
  auto at = [&](const std::string& op) {
    // An operation that isn't found gives ops.size(). The chain of strict comparisons at the end,
    // closed by the gutter being below that size, therefore also proves that all five were drawn.
    return static_cast<size_t>(std::find(ops.begin(), ops.end(), op) - ops.begin());
  };
  const size_t mask = at(fill(rounded(shown(0, 0, 336, 96), 4), PellavineColor::kestrunYellowColor()));
  // Operations are recorded in the coordinates of the layer that draws, so the icon and the gutter
  // are expected at their own origins and not at their places in the row.
  const size_t icon = at(image("sidebar_clock_white", kui::Rect({0, 0}, imageSize("sidebar_clock_white"))));
  const size_t content =
      at(fill(rounded(shown(0, 0, 336, 96), 4), PellavineColor::kestrunLightestGrayColor()));
  // The outline's layer has an opacity of 0.15 and is drawn as a group, so the start of that group
  // marks its turn. The fill expected for the content is the selection's grey, which keeps it
  // apart from the yellow mask of the same shape.
  const size_t outline = at("beginGroup(0.15)");
  const size_t gutter = at("fill rect(0, 0, 16, 96) #FFFFFFFF");
  EXPECT_LT(mask, icon);
  EXPECT_LT(icon, content);
  EXPECT_LT(content, outline);
  EXPECT_LT(outline, gutter);
  EXPECT_LT(gutter, ops.size());
}

}  // namespace
}  // namespace kestrun_test
