// One sidebar row headless: what each cell type shows, and where the row draws its plate, icon,
// digit, title and count, in recorded drawing with the fixed text metrics.
#include "app/inbox/sidebar/sidebar_view_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/discoverable_button.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "tests/app/inbox/text_recorder.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/fixed_text_measurer.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {
namespace {

namespace cell = sidebar_cell;
using kestrun_test::TextRecorder;

// Drives a single SidebarViewCell without a window: fillWithType() gives it a type, title, count
// and selected flag, and the tests then read its accessors or the operations recorded by draw().
// The fixture sets the text measurer and the main bundle before it makes the cell, so icons
// resolve and expected rectangles can be written as plain numbers. Within a test the same cell is
// filled again and again, so a value left over from the previous type shows up as a failure.
class SidebarViewCellTest : public ::testing::Test {
 protected:
  SidebarViewCellTest() {
    // The current measurer is static state that another test may have replaced, so it is reset
    // before anything is measured. current() still yields a measurer after this, as countWidth()
    // uses it without a check.
    kui::TextMeasurer::setCurrent(nullptr);
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    cell_ = std::make_shared<SidebarViewCell>();
    cell_->setFrame(kui::Rect(0, 0, 192, SidebarViewCell::kHeight));
  }
  ~SidebarViewCellTest() override { kui::Bundle::setMain(nullptr); }

  // A new recorder for each call keeps the operations of an earlier look out of the result, so a
  // has() that finds nothing speaks for this draw alone.
  TextRecorder draw() {
    TextRecorder context;
    cell_->drawRect(context, cell_->bounds());
    return context;
  }
  // A null image becomes "", which lets the table's empty icon names be compared like the others.
  static std::string name(const ImageRef& image) { return image ? image->name : ""; }
  // The width of the count as the row measures it.
  static double countWidth(const std::string& count) {
    // Rounded up to a whole point, as the title's expected width depends on it: 136 less this
    // width and a gap of 5.
    return std::ceil(kui::TextMeasurer::current()->lineWidth(
        kui::AttributedText(count, KestrunTextAttributes::dictionaryWithFont(PellavineFont::sidebarRegularFont(),
                                                                            kui::TextAlignment::kRight,
                                                                            kui::Color::white()))));
  }

  // Declared before cell_, so the loop exists before the cell is made and is destroyed after it.
  kui::testing::ScopedMainLoop loop_;
  std::shared_ptr<SidebarViewCell> cell_;
};

TEST_F(SidebarViewCellTest, EachTypeShowsItsPlace) {
  struct Case {
    int32_t type;
    std::string text;
    std::optional<std::string> count;  // for a count of 0
    bool header;
    const kui::Color& color;
    std::string icon;  // the coloured one; "" for none
    std::string hint;
  };
  const Case cases[] = {
      {cell::kInbox, "Kestrun", "0", true, PellavineColor::kestrunBlueColor(), "sidebar_kestrun", "1"},
      {cell::kAccount, "maya@example.com", "0", false, PellavineColor::kestrunBlueColor(), "", ""},
      {cell::kLater, "Later", "0", true, PellavineColor::kestrunYellowColor(), "sidebar_clock", "2"},
      {cell::kLists, "Lists", std::nullopt, true, PellavineColor::kestrunManillaColor(), "sidebar_list", "3"},
      {cell::kList, "maya@example.com", "0", false, PellavineColor::kestrunManillaColor(), "", ""},
      {cell::kArchive, "Archive", std::nullopt, true, PellavineColor::kestrunGreenColor(), "sidebar_check", "4"},
      {cell::kTrash, "Trash", std::nullopt, true, PellavineColor::kestrunRedColor(), "sidebar_delete", "5"},
      {cell::kSpam, "Spam", std::nullopt, false, PellavineColor::kestrunRedColor(), "", ""},
      {cell::kSent, "Sent", std::nullopt, true, PellavineColor::kestrunMediumGrayColor(), "sidebar_sent", "6"},
      {cell::kDrafts, "Drafts", std::nullopt, true, PellavineColor::kestrunMediumGrayColor(), "sidebar_draft", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Every type is handed the same address, but only accounts and lists show it; the other types
    // must answer with their fixed titles. Later alone is filled as selected, so the next case,
    // Lists, also proves that the flag goes back to false.
    cell_->fillWithType(c.type, "maya@example.com", 0, c.type == cell::kLater);
    EXPECT_EQ(cell_->text(), c.text);
    EXPECT_EQ(cell_->count(), c.count) << "0 shows as a digit where the place counts";
    EXPECT_EQ(cell_->isHeader(), c.header);
    EXPECT_EQ(cell_->highlightColor(), c.color);
    // A type without a digit has an empty hint, not a missing one: nullopt would not equal "".
    EXPECT_EQ(cell_->hotkeyHint(), c.hint);
    EXPECT_EQ(cell_->hasHotkeysToShow(), !c.hint.empty());
    EXPECT_EQ(name(cell_->icon()), c.icon.empty() ? "" : c.icon + "_colored");
    EXPECT_EQ(name(cell_->altIcon()), c.icon.empty() ? "" : c.icon + "_white");
    if (!c.icon.empty()) {
      // Stops the test before the size checks dereference a null image.
      ASSERT_TRUE(cell_->icon() && cell_->altIcon()) << "drawn into the bundle";
      EXPECT_EQ(cell_->icon()->size, kui::Size(20, 20));
      EXPECT_EQ(cell_->altIcon()->size, kui::Size(20, 20)) << "the selected row's icon as big as the other";
    }
    EXPECT_EQ(cell_->isSelected(), c.type == cell::kLater);
  }
  cell_->fillWithType(cell::kList, "Receipts", 1234, false);
  // Four digits are shown without a thousands separator.
  EXPECT_EQ(cell_->count(), "1234");
}

TEST_F(SidebarViewCellTest, TypeNoneClearsTheRowAndUnknownTypesChangeNothing) {
  kui::testing::LogCapture log;
  cell_->fillWithType(cell::kLater, "", 3, false);
  // 11 is no known type: the title, count and icon of the Later fill stay, though the arguments
  // carry others.
  cell_->fillWithType(11, "Other", 9, true);
  EXPECT_EQ(cell_->text(), "Later");
  EXPECT_EQ(cell_->count(), "3");
  EXPECT_EQ(name(cell_->icon()), "sidebar_clock_colored");
  // The hint is the exception: Later's "2" does not survive the unknown type.
  EXPECT_EQ(cell_->hotkeyHint(), std::nullopt);
  EXPECT_TRUE(cell_->isSelected()) << "the selection flag is always taken";

  cell_->fillWithType(cell::kNone, "Other", 9, false);
  EXPECT_EQ(cell_->text(), "");
  EXPECT_EQ(cell_->count(), std::nullopt);
  EXPECT_EQ(cell_->icon(), nullptr);
  EXPECT_EQ(cell_->altIcon(), nullptr);
  // The whole list is compared, so the Later fill must log nothing and the two bad fills one error
  // each, in this order.
  EXPECT_EQ(log.messages(kui::LogLevel::kError),
            (std::vector<std::string>{SidebarViewCell::kUnknownTypeError, SidebarViewCell::kNoneTypeError}));
  const TextRecorder drawn = draw();
  EXPECT_FALSE(drawn.has("image")) << "nothing but the white ground and empty texts";
}

// Rects in the kit's flipped coordinates of a 32-point row: the row's bottom-up y 6 of a 20-point
// icon is 6 from the top, the text's -4 of 32 points is 4.
TEST_F(SidebarViewCellTest, RowDrawsIconTitleAndCountInPlace) {
  cell_->fillWithType(cell::kInbox, "", 12, false);
  TextRecorder plain = draw();
  // The ground has to be the first operation, since a fill made later would cover the icon and
  // texts.
  EXPECT_EQ(plain.operations().front(), "fill rect(0, 0, 192, 32) #FFFFFFFF");
  EXPECT_TRUE(plain.has("image sidebar_kestrun_colored from (0, 0, 20, 20) to (6, 6, 20, 20) opacity 1"));
  std::optional<TextRecorder::Drawn> title = plain.find("Kestrun");
  std::optional<TextRecorder::Drawn> count = plain.find("12");
  ASSERT_TRUE(title && count);
  // The title starts at 32 and, without a count, could reach 32 + 136 = 168, where the
  // right-aligned count ends. Taking off the count's width and 5 leaves a 5-point gap between the
  // two.
  EXPECT_EQ(title->rect, kui::Rect(32, 4, 136 - (countWidth("12") + 5), 32));
  EXPECT_EQ(title->color, PellavineColor::kestrunDarkestGrayColor()) << "a header row";
  EXPECT_EQ(count->rect, kui::Rect(0, 4, 168, 32));
  EXPECT_EQ(count->alignment, kui::TextAlignment::kRight) << "so the count ends 168 from the left";
  EXPECT_EQ(count->color, PellavineColor::kestrunMediumGrayColor());
  EXPECT_FALSE(plain.has("fill roundedRect"));

  // select() changes only the look: the title, count and icon box of the fill above stay, while
  // the plate appears and the texts and icon turn white.
  cell_->select();
  TextRecorder selected = draw();
  EXPECT_TRUE(selected.has("fill roundedRect((0, 0, 176, 32) radii 4 4 4 4) " +
                           PellavineColor::kestrunBlueColor().hex()));
  EXPECT_TRUE(selected.has("image sidebar_kestrun_white from (0, 0, 20, 20) to (6, 6, 20, 20) opacity 1"));
  ASSERT_TRUE(selected.find("Kestrun") && selected.find("12"));
  EXPECT_EQ(selected.find("Kestrun")->color, kui::Color::white());
  EXPECT_EQ(selected.find("12")->color, kui::Color::white());

  // A row without an icon keeps the 20-point box; a row without a count gives the title its room.
  cell_->fillWithType(cell::kSpam, "", 0, false);
  TextRecorder spam = draw();
  EXPECT_FALSE(spam.has("image"));
  ASSERT_TRUE(spam.find("Spam"));
  // With no count its width is 0 but the gap of 5 is still taken off: 136 - (0 + 5) = 131.
  EXPECT_EQ(spam.find("Spam")->rect, kui::Rect(32, 4, 131, 32));
  EXPECT_EQ(spam.find("Spam")->color, PellavineColor::kestrunMediumGrayColor());
}

// The real fonts' lines are shorter than the fixed measurer's 17.5 points at the sidebar's size: at
// 16 points two lines fit the 32-point title rectangle, and a title that wrapped would draw its
// second line over the row below.
class SixteenPointLines : public kui::FixedTextMeasurer {
 public:
  // Only the vertical metrics change, and they agree with each other: 12.8 above the baseline and
  // 3.2 below make 16. Two such lines take exactly 32 points, where two of 17.5 would need 35.
  kui::FontMetrics metrics(const kui::Font& font) const override {
    kui::FontMetrics sixteen = kui::FixedTextMeasurer::metrics(font);
    sixteen.lineHeight = 16;
    sixteen.ascender = 12.8;
    sixteen.descender = -3.2;
    return sixteen;
  }
};

TEST_F(SidebarViewCellTest, TitlesStayOnOneLineCutAtTheEnd) {
  kui::TextMeasurer::setCurrent(std::make_shared<SixteenPointLines>());
  // The lines the row draws but its count's.
  auto titleLines = [&](const std::string& count) {
    std::vector<std::string> lines;
    const TextRecorder drawn = draw();
    for (const std::string& operation : drawn.operations()) {
      // The closing quote is part of the match, so with a count of "3" a title that merely begins
      // with 3 is still kept.
      if (operation.starts_with("text \"") && !operation.starts_with("text \"" + count + "\""))
        lines.push_back(operation);
    }
    return lines;
  };
  struct Case {
    int32_t type;
    bool selected;
  };
  for (const Case& c : {Case{cell::kAccount, false}, Case{cell::kAccount, true}, Case{cell::kList, false},
                        Case{cell::kList, true}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.selected ? " selected" : ""));
    cell_->fillWithType(c.type, "maya.lind.of.the.northern.office@example-company.com", 3, c.selected);
    const std::vector<std::string> lines = titleLines("3");
    // Must hold before lines[0] is read below.
    ASSERT_EQ(lines.size(), 1u) << "the title wrapped";
    EXPECT_TRUE(lines[0].starts_with("text \"maya.lind")) << lines[0];
    // The ellipsis has to stand directly before the closing quote, so a title shortened in the
    // middle would fail.
    EXPECT_NE(lines[0].find("\u2026\" at"), std::string::npos) << "not cut at the end: " << lines[0];
  }
  // A header's fixed title keeps to one line too, in a row a long count narrows.
  cell_->fillWithType(cell::kLater, "", 123456789012345, false);
  // The argument must equal the drawn count exactly, or the count itself would be taken for a
  // second title line.
  EXPECT_EQ(titleLines("123456789012345").size(), 1u) << "the header's title wrapped";
  kui::TextMeasurer::setCurrent(nullptr);
}

TEST_F(SidebarViewCellTest, HeldCommandShowsTheDigitInPlaceOfTheIcon) {
  cell_->fillWithType(cell::kArchive, "", 0, false);
  // The cell hears this through the default center and has changed by the time post() returns, as
  // the next line checks without running the loop.
  kui::NotificationCenter::defaultCenter().post(KTShowHotkeyNotification);
  EXPECT_TRUE(cell_->showHotkeys());
  TextRecorder shown = draw();
  EXPECT_FALSE(shown.has("image"));
  ASSERT_TRUE(shown.find("4"));
  // Traced from that box: x is 6 + (20 - 7) / 2 = 12.5 and y is 5 + (20 - 21) / 2 = 4.5.
  const kui::Rect digit = shown.find("4")->rect;
  // Centred in the icon box moved up a point, (6, 5, 20, 20): h3 is 14 points, so the digit is 7
  // wide and its line 17.5 high, centred as 21 without the 3.5 below the baseline.
  EXPECT_EQ(digit, kui::Rect(12.5, 4.5, 7, 17.5));
  EXPECT_EQ(shown.find("4")->color, PellavineColor::kestrunGreenColor());
  // The frame is the icon's own box (6, 6, 20, 20) drawn in by half a point on each side; unlike
  // the digit, it is not moved up.
  EXPECT_TRUE(shown.has("stroke roundedRect((6.5, 6.5, 19, 19) radii 2 2 2 2) " +
                        PellavineColor::kestrunGreenColor().hex()));

  cell_->select();
  TextRecorder selected = draw();
  ASSERT_TRUE(selected.find("4"));
  EXPECT_EQ(selected.find("4")->color, kui::Color::white());
  EXPECT_TRUE(selected.has("stroke roundedRect((6.5, 6.5, 19, 19) radii 2 2 2 2) #FFFFFFFF"));

  // Hiding the digits leaves the selection made above alone, so it is the white icon that comes
  // back.
  kui::NotificationCenter::defaultCenter().post(KTHideHotkeyNotification);
  EXPECT_FALSE(cell_->showHotkeys());
  TextRecorder hidden = draw();
  EXPECT_FALSE(hidden.find("4"));
  EXPECT_TRUE(hidden.has("image sidebar_check_white"));
}

}  // namespace
}  // namespace kestrun
