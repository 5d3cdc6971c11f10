// The preference rows: their size and separator, where each style puts its label and controls, the
// paragraph and description texts, the radio button's drawing, and the compact rows and account
// details of the account editor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/checkbox_button.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/radio_button_cell.h"
#include "app/preferences/sub_table.h"
#include "preferences_ui_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::KTPreferencesTableViewButtonCell;
using kestrun::KTPreferencesTableViewCell;
using kestrun::KTPreferencesTableViewLabelCell;
using kui::Rect;

// A control of a fixed size.
class Control : public kui::View {
 public:
  explicit Control(kui::Size size) : size_(size) {}
  kui::Size intrinsicContentSize() const override { return size_; }

 private:
  kui::Size size_;
};

// The default 80 by 24 is what the placement tests count on: centred in a 48 high row, a 24 high
// control starts at (48 - 24) / 2 = 12.
std::shared_ptr<Control> control(double width = 80, double height = 24) {
  return std::make_shared<Control>(kui::Size{width, height});
}

class PreferenceRowsTest : public PreferencesUiTest {
 protected:
  // Gives the row the pane's full width of 448 at the origin and runs layout at once, without a
  // window, so the frames read afterwards are the constraints' results. Fill the row first: the
  // fill methods decide which constraints there are to solve. Rows that are not 48 high pass their
  // own height.
  template <class Row>
  static std::shared_ptr<Row> laidOut(std::shared_ptr<Row> row, double height = 48) {
    row->setFrame(Rect(0, 0, 448, height));
    row->layoutSubtreeIfNeeded();
    return row;
  }
};

// Hiding the separator must not move anything. Both passes expect the line at y 47, the last of
// the 48 points, and the label at 12 with a height of 24, which leaves 12 above and below.
TEST_F(PreferenceRowsTest, ARowIs448By48AndAHiddenSeparatorKeepsItsPlace) {
  for (bool shown : {true, false}) {
    auto row =
        std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleOneControl, "id");
    // Read before any fill or layout: the size comes from the constructor, as does the wish for a
    // separator checked below.
    EXPECT_EQ(row->frame(), Rect(0, 0, 448, 48));
    EXPECT_EQ(row->identifier(), "id");
    EXPECT_TRUE(row->drawSeparator());
    row->fillWithLabel("Later Today", {control()}, true, shown);
    laidOut(row);
    EXPECT_EQ(row->separator()->isHidden(), !shown);
    EXPECT_EQ(row->separator()->frame(), Rect(0, 47, 448, 1));
    EXPECT_EQ(row->label()->frame().minY(), 12);
    EXPECT_EQ(row->label()->frame().height(), 24);
  }
}

// A control that is not right aligned starts at 112 however long the label is, so controls of
// stacked rows line up. A right aligned one ends 16 before the edge: 448 - 16 - 80 = 352. The long
// labels are there to show that the text moves neither the control nor its own start at 16.
TEST_F(PreferenceRowsTest, AOneControlRowPlacesItsControlByAlignment) {
  const struct {
    bool rightAligned;
    const char* label;
    double controlX;
  } cases[] = {
      {false, "A", 112},
      {false, "A label far longer than the room before the control", 112},
      {true, "A", 448 - 16 - 80},
      {true, "Start my day at...", 448 - 16 - 80},
  };
  for (const auto& c : cases) {
    auto row = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleOneControl);
    auto picker = control();
    row->fillWithLabel(c.label, {picker}, c.rightAligned, true);
    laidOut(row);
    EXPECT_EQ(picker->frame(), Rect(c.controlX, 12, 80, 24)) << c.label << " right " << c.rightAligned;
    EXPECT_EQ(row->label()->frame().minX(), 16) << c.label;
    EXPECT_EQ(row->control1(), picker);
  }
}

TEST_F(PreferenceRowsTest, HeadersTwoControlsAndParagraphs) {
  auto header = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleOneControl);
  auto button = control(40, 20);
  header->fillWithHeaderLabelControlDrawSeparator("Snoozes", button, false);
  laidOut(header);
  EXPECT_EQ(header->label()->font(), kestrun::PellavineFont::titleFont());
  EXPECT_EQ(header->label()->textColor(), kestrun::PellavineColor::kestrunDarkGrayColor());
  // The 20 high button is centred in 48 at (48 - 20) / 2 = 14 and ends at the 16 margin, though
  // nothing in the call asks for right alignment.
  EXPECT_EQ(button->frame(), Rect(448 - 16 - 40, 14, 40, 20));
  EXPECT_TRUE(header->separator()->isHidden());

  auto plainHeader = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleHeader);
  plainHeader->fillWithHeaderLabel("General");
  laidOut(plainHeader);
  EXPECT_EQ(plainHeader->label()->frame(), Rect(16, 8, 416, 32));

  auto two = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleTwoControls);
  auto first = control(60, 20), second = control(30, 20);
  two->fillWithLabel("Two", {first, second}, false, true);
  laidOut(two);
  // Two controls are placed from the right edge inwards, even with right alignment passed as
  // false, and the margin here is 20, not 16. The second starts at 448 - 20 - 30 = 398, and the
  // first ends 16 before that, starting at 398 - 16 - 60 = 322.
  EXPECT_EQ(second->frame(), Rect(448 - 20 - 30, 14, 30, 20));
  EXPECT_EQ(first->frame(), Rect(448 - 20 - 30 - 16 - 60, 14, 60, 20));

  auto text = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleText);
  text->fillWithText("By default, your badge counts total conversations.");
  laidOut(text, 96);
  // The paragraph starts at the top of its frame, where the other labels may be centred. Its
  // colour and line spacing are read from the attributed string, since they are set on the text.
  EXPECT_FALSE(text->label()->vCentered());
  const kui::TextAttributes attributes = text->label()->attributedStringValue().attributesAt(0);
  EXPECT_EQ(attributes.foregroundColor, kestrun::PellavineColor::kestrunMediumGrayColor());
  ASSERT_TRUE(attributes.paragraphStyle);
  EXPECT_EQ(attributes.paragraphStyle->lineSpacing, 4);
  // The label fills the row between margins of 16 at the sides, 12 above and 16 below: 448 - 32 =
  // 416 wide and 96 - 12 - 16 = 68 high.
  EXPECT_EQ(text->label()->frame(), Rect(16, 12, 416, 68));
  EXPECT_EQ(text->separator()->frame().size, (kui::Size{0, 0}));  // no line
}

// Each row lacks something its style needs: no control for one, one control for two, a null
// button, or a style the button cell's fill does not lay out. The fill must then return without
// adding constraints and without failing on the null.
TEST_F(PreferenceRowsTest, RowsMissingTheirControlsLayNothingOut) {
  auto none = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleOneControl);
  none->fillWithLabel("Alone", {}, true, true);
  auto one = std::make_shared<KTPreferencesTableViewLabelCell>(kestrun::KTPreferencesCellStyleTwoControls);
  one->fillWithLabel("One", {control()}, true, true);
  auto buttonless = std::make_shared<KTPreferencesTableViewButtonCell>(kestrun::KTPreferencesCellStyleButton);
  buttonless->fillWithButton(nullptr, "No box", true);
  auto wrongStyle =
      std::make_shared<KTPreferencesTableViewButtonCell>(kestrun::KTPreferencesCellStyleOneControl);
  wrongStyle->fillWithButton(control(16, 16), "Other style", true);
  // The rows are held by their base class so both cell classes go through one check. No layout
  // pass is run, because the constraints themselves are what is tested.
  for (const std::shared_ptr<KTPreferencesTableViewCell>& row :
       std::vector<std::shared_ptr<KTPreferencesTableViewCell>>{none, one, buttonless, wrongStyle}) {
    EXPECT_TRUE(row->constraints().empty());
  }
}

TEST_F(PreferenceRowsTest, CheckBoxRowsWithAndWithoutDescription) {
  auto box = std::make_shared<kestrun::KTCheckboxButton>();
  auto plain = std::make_shared<KTPreferencesTableViewButtonCell>(kestrun::KTPreferencesCellStyleButton);
  plain->fillWithButton(box, "For new messages", true);
  laidOut(plain);
  // The box's size comes from its own drawing, so the expected frames are computed from it and
  // stay right if the picture changes. The label follows 16 after the box.
  const kui::Size boxSize = box->intrinsicContentSize();
  EXPECT_EQ(box->frame(), Rect(16, (48 - boxSize.height) / 2, boxSize.width, boxSize.height));
  EXPECT_EQ(plain->label()->frame(), Rect(16 + boxSize.width + 16, 12, 400, 24));

  auto described = std::make_shared<KTPreferencesTableViewButtonCell>(
      kestrun::KTPreferencesCellStyleButtonWithDescription);
  auto other = std::make_shared<kestrun::KTCheckboxButton>();
  described->fillWithButtonLabelDescriptionDrawSeparator(
      other, "Mark swipes as read",
      "Unread items will be marked read when moved to Later, Lists, Archive, or Trash", true);
  laidOut(described, 96);
  EXPECT_EQ(other->frame().minY(), 16);
  EXPECT_EQ(described->label()->frame().minY(), 12);
  ASSERT_TRUE(described->description());
  EXPECT_EQ(described->description()->frame().minX(), 48);
  // The wrapping width has to match the room from 48 to the right margin, 448 - 48 - 16 = 384. The
  // text's height is worked out from this width, so a different one would give a row height that
  // does not fit the wrapped lines.
  EXPECT_EQ(described->description()->preferredMaxLayoutWidth(), 384);
  EXPECT_GT(described->description()->intrinsicContentSize().height, 30) << "wraps onto a second line";
  EXPECT_EQ(described->label()->frame().height(), 18) << "the label as high as its line";
  EXPECT_FALSE(described->description()->isEditable());
  // The description is held from below: it ends 16 above the 1 high separator, at y 79.
  EXPECT_EQ(described->description()->frame().maxY(), 96 - 1 - 16);
}

// The cell shifts what it is given: the picture from y 20 to 21, the title from x 10 to 26. The
// title's rectangle keeps its width of 400, so it ends 16 further right than the frame passed in.
TEST_F(PreferenceRowsTest, TheRadioButtonDrawsItsPictureOneDownAndItsTitleSixteenRight) {
  auto radio = std::make_shared<kestrun::KTRadioButtonCell>();
  EXPECT_EQ(radio->buttonType(), kui::ButtonType::kRadio);
  EXPECT_EQ(radio->image().name, "settings-radio-unselected");
  EXPECT_EQ(radio->alternateImage().name, "settings-radio-selected");
  kui::RecordingDrawContext context;
  radio->drawImageWithFrame(context, radio->image(), Rect(10, 20, 400, 18));
  const Rect title = radio->drawTitleWithFrame(context, kui::AttributedText("Show"), Rect(10, 20, 400, 18));
  EXPECT_EQ(title, Rect(26, 20, 400, 18));
  ASSERT_EQ(context.operations().size(), 2u);
  EXPECT_NE(context.operations()[0].find("(10, 21, 18, 18)"), std::string::npos) << context.operations()[0];
  // The text searched for stops after the y, so the test does not depend on the drawn title's
  // size.
  EXPECT_NE(context.operations()[1].find("\"Show\" at (26, 20,"), std::string::npos)
      << context.operations()[1];
}

TEST_F(PreferenceRowsTest, CompactRowsPlaceTheValueFrom112) {
  auto row = std::make_shared<kestrun::SubTableCellView>();
  auto value = control(100, 20);
  row->fillWithLabel("Name", value, nullptr, true);
  laidOut(row, 32);
  EXPECT_EQ(row->label()->textColor(), kestrun::PellavineColor::kestrunMediumGrayColor());
  // The value is stretched, not kept at its own 100 by 20: it takes the 320 between 112 and the
  // right margin, and from y 3 its 28 reach exactly to the separator at 31. The separator starts
  // at 112 as well, under the value only.
  EXPECT_EQ(value->frame(), Rect(112, 3, 448 - 112 - 16, 28));
  EXPECT_EQ(row->separator()->frame(), Rect(112, 31, 448 - 112 - 16, 1));
  EXPECT_EQ(row->label()->frame().minY(), 3);

  auto withButton = std::make_shared<kestrun::SubTableCellView>();
  auto field = control(300, 20), remove = control(24, 20);
  withButton->fillWithLabel("Alias", field, remove, false);
  laidOut(withButton, 32);
  EXPECT_TRUE(withButton->separator()->isHidden());
  EXPECT_EQ(remove->frame().maxX(), 448 - 16);
  // The field gives way to the button. From 112 its own 300 would reach 412, but a 24 wide button
  // ending at 432 starts at 408, so the two edges meet only if the field shrinks.
  EXPECT_EQ(field->frame().maxX(), remove->frame().minX());
  EXPECT_EQ(field->frame().minY(), remove->frame().minY());

  // A compact row needs both a caption and a value. With either one missing, the fill stops before
  // the layout and leaves no text field to ask for.
  for (auto [caption, view] :
       {std::pair<std::optional<std::string>, std::shared_ptr<kui::View>>{"Caption", nullptr},
        {std::nullopt, control()}}) {
    auto empty = std::make_shared<kestrun::SubTableCellView>();
    empty->fillWithLabel(caption, view, nullptr, true);
    EXPECT_EQ(empty->subviews().size(), 1u);  // the caption alone, not laid out
    EXPECT_TRUE(empty->constraints().empty());
    EXPECT_FALSE(empty->textField());
  }
}

}  // namespace
}  // namespace kestrun_test
