/*
 * Lays out preference rows by adding views and visual-format constraints to them. In the label and
 * button rows a fill method first stores the text, controls and flags, then calls redraw(), which
 * picks the constraints from style(); whatever redraw() reads must therefore be set before it
 * runs. The plain row's fillWithSubview() adds its constraints directly and ignores the style.
 * Labels and separators join the row in the constructors, while controls, buttons and descriptions
 * join it during layout.
 */
#include "app/preferences/preferences_table_cells.h"

#include <initializer_list>
#include <map>
#include <string_view>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/constraint.h"

namespace kestrun {
namespace {

using Views = std::map<std::string, kui::View*>;

// The rows' formats name their insets: "side" and "trailing".
void constrain(kui::View& row, std::string_view format, const Views& views) {
  // Built once and shared by all rows; a format writes (side) for 16 points and (trailing) for 20.
  static const std::map<std::string, double> insets{
      {"side", KTPreferencesTableViewCell::kSideInset},
      {"trailing", KTPreferencesTableViewLabelCell::kTrailingControlInset}};
  row.addVisualConstraints(format, 0, insets, views);
}

// Sets only the centre, so the view keeps its own height. The centre is that of the whole row,
// separator included: 24 points down in a row 48 high.
void centreVertically(kui::View& row, kui::View& view) {
  row.addConstraint(kui::Constraint::make(&view, kui::LayoutAttribute::kCenterY, kui::LayoutRelation::kEqual,
                                          &row, kui::LayoutAttribute::kCenterY));
}

// Every view placed by a format has to pass through here; otherwise constraints derived from its
// frame would compete with those of the format.
void useConstraints(std::initializer_list<kui::View*> views) {
  for (kui::View* view : views) view->setTranslatesAutoresizingMaskIntoConstraints(false);
}

std::shared_ptr<KTLabel> makeRowLabel() {
  auto label = std::make_shared<KTLabel>();
  label->setVCentered(true);
  label->setFont(PellavineFont::h3());
  label->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  // As high as its text where a row leaves it room (above a description), as text fields hug.
  label->setContentHuggingPriority(kui::kLayoutPriorityDefaultHigh, kui::Axis::kVertical);
  return label;
}

// Paragraphs wrap at their width, as many lines as they need.
void wrapLines(kui::TextField& field) {
  field.setUsesSingleLineMode(false);
  field.setMaximumNumberOfLines(0);
  field.setLineBreakMode(kui::LineBreakMode::kWordWrapping);
}

}  // namespace

// The text carries its own font and colour, so callers need not set either on the label that shows
// it.
kui::AttributedText preferencesParagraphText(const std::string& text) {
  kui::ParagraphStyle style;
  style.lineSpacing = 4;
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::h3();
  attributes.paragraphStyle = style;
  attributes.foregroundColor = PellavineColor::kestrunMediumGrayColor();
  return kui::AttributedText(text, attributes);
}

KTPreferencesTableView::KTPreferencesTableView() {
  setColumnWidth(kWidth);
  setRowHeight(kRowHeight);
  // Without spacing, rows meet edge to edge: three rows of the default height take exactly 144
  // points.
  setIntercellSpacing({0, 0});
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

KTPreferencesTableViewCell::KTPreferencesTableViewCell(int32_t style, const std::string& reusableIdentifier)
    : KSView(kui::Rect(0, 0, KTPreferencesTableView::kWidth, KTPreferencesTableView::kRowHeight)),
      style_(style),
      separator_(std::make_shared<KTSeparatorView>()) {
  setIdentifier(reusableIdentifier);
  addSubview(separator_);
}

void KTPreferencesTableViewCell::setDrawSeparator(bool draw) {
  drawSeparator_ = draw;
  separator_->setHidden(!draw);
}

// The row's height follows from the view: one 60 high needs 12 + 60 + 16 + 1 = 89 points, which
// the pane must answer as the row height. An earlier view is not removed, so a row is meant to
// hold one view for its lifetime.
void KTPreferencesTableViewCell::fillWithSubview(const std::shared_ptr<kui::View>& view) {
  addSubview(view);
  useConstraints({view.get(), separator_.get()});
  const Views views{{"view", view.get()}, {"_separator", separator_.get()}};
  constrain(*this, "H:|-(side)-[view]-(side)-|", views);
  constrain(*this, "H:|[_separator]|", views);
  constrain(*this, "V:|-(12)-[view]-(16)-[_separator(==1)]|", views);
}

KTPreferencesTableViewLabelCell::KTPreferencesTableViewLabelCell(int32_t style,
                                                                 const std::string& reusableIdentifier)
    : KTPreferencesTableViewCell(style, reusableIdentifier), label_(makeRowLabel()) {
  addSubview(label_);
}

// The other fill methods do not set the label's font and colour back, so a row filled once as a
// header keeps that look when it is reused with fillWithLabel().
void KTPreferencesTableViewLabelCell::fillWithHeaderLabel(const std::string& text) {
  label_->setFont(PellavineFont::titleFont());
  label_->setTextColor(PellavineColor::kestrunDarkGrayColor());
  label_->setStringValue(text);
  redraw();
}

void KTPreferencesTableViewLabelCell::fillWithHeaderLabelControlDrawSeparator(
    const std::string& text, const std::shared_ptr<kui::View>& control, bool drawSeparator) {
  // Stored first because fillWithHeaderLabel() ends in redraw(), which lays nothing out for a
  // one-control row without a control. The alignment stays as it was, right unless changed.
  controls_ = {control};
  setDrawSeparator(drawSeparator);
  fillWithHeaderLabel(text);
}

// The alignment matters only to the one-control style; the header and text styles keep the
// controls without showing them.
void KTPreferencesTableViewLabelCell::fillWithLabel(const std::string& text,
                                                    std::vector<std::shared_ptr<kui::View>> controls,
                                                    bool isRightAligned, bool drawSeparator) {
  label_->setStringValue(text);
  isRightAligned_ = isRightAligned;
  setDrawSeparator(drawSeparator);
  controls_ = std::move(controls);
  redraw();
}

void KTPreferencesTableViewLabelCell::fillWithAttributedLabel(
    const kui::AttributedText& text, std::vector<std::shared_ptr<kui::View>> controls, bool isRightAligned,
    bool drawSeparator) {
  label_->setAttributedStringValue(text);
  isRightAligned_ = isRightAligned;
  setDrawSeparator(drawSeparator);
  controls_ = std::move(controls);
  redraw();
}

void KTPreferencesTableViewLabelCell::fillWithText(const std::string& text) {
  // A centred label would leave equal space above and below a short paragraph; this one starts at
  // the top.
  label_->setVCentered(false);
  wrapLines(*label_);
  label_->setAttributedStringValue(preferencesParagraphText(text));
  redraw();
}

// The vertical formats of the control styles add up to the standard row: 12 + a label of 24 + 11 +
// a separator of 1 = 48. The header's 8 and 7 leave its larger title 32 points in the same height.
void KTPreferencesTableViewLabelCell::redraw() {
  kui::View* separator = this->separator().get();
  switch (style()) {
    case KTPreferencesCellStyleHeader: {
      useConstraints({label_.get(), separator});
      const Views views{{"_label", label_.get()}, {"_separator", separator}};
      constrain(*this, "H:|-(side)-[_label]-(side)-|", views);
      constrain(*this, "H:|[_separator]|", views);
      constrain(*this, "V:|-(8)-[_label]-(7)-[_separator(==1)]|", views);
      break;
    }
    case KTPreferencesCellStyleOneControl: {
      // Returns before any constraint is added, so the label and separator are not laid out
      // either. Controls after the first are ignored.
      if (controls_.empty()) return;
      control1_ = controls_[0];
      addSubview(control1_);
      useConstraints({label_.get(), control1_.get(), separator});
      const Views views{{"_label", label_.get()}, {"_control1", control1_.get()}, {"_separator", separator}};
      constrain(*this, "V:|-(12)-[_label]-(11)-[_separator(==1)]|", views);
      centreVertically(*this, *control1_);
      constrain(*this, "H:|[_separator]|", views);
      if (isRightAligned_) {
        // The control ends 16 points from the right edge and the label fills what is left: in a
        // row 448 wide, a control 100 wide spans 332 to 432.
        constrain(*this, "H:|-(side)-[_label][_control1]-(side)-|", views);
      } else {
        // Here the label runs to the row's right edge and the control starts at a fixed 112, over
        // the label's area. Controls in successive rows thus line up whatever their labels say,
        // and the text has 112 - 16 = 96 points before it reaches the control.
        constrain(*this, "H:|-(side)-[_label]|", views);
        constrain(*this, "H:|-(112)-[_control1]", views);
      }
      break;
    }
    case KTPreferencesCellStyleTwoControls: {
      if (controls_.size() < 2) return;
      control1_ = controls_[0];
      control2_ = controls_[1];
      addSubview(control1_);
      addSubview(control2_);
      useConstraints({label_.get(), control1_.get(), control2_.get(), separator});
      const Views views{{"_label", label_.get()},
                        {"_control1", control1_.get()},
                        {"_control2", control2_.get()},
                        {"_separator", separator}};
      constrain(*this, "V:|-(12)-[_label]-(11)-[_separator(==1)]|", views);
      centreVertically(*this, *control1_);
      centreVertically(*this, *control2_);
      // Read from the right in a row 448 wide: a second control 60 wide spans 368 to 428, and the
      // first ends 16 points before it, at 352.
      constrain(*this, "H:|-(side)-[_label][_control1]-(side)-[_control2]-(trailing)-|", views);
      constrain(*this, "H:|[_separator]|", views);
      break;
    }
    case KTPreferencesCellStyleText: {
      // The separator stays without constraints and size: a paragraph shows no line.
      useConstraints({label_.get()});
      const Views views{{"_label", label_.get()}};
      constrain(*this, "H:|-(side)-[_label]-(side)-|", views);
      // With no separator to leave room for, the lower inset runs to the row's edge: a paragraph
      // 40 high needs a row of 68.
      constrain(*this, "V:|-(12)-[_label]-(16)-|", views);
      break;
    }
    default:
      // The plain and button styles end here: the text and controls are stored, but no constraints
      // are added.
      break;
  }
}

KTPreferencesTableViewButtonCell::KTPreferencesTableViewButtonCell(int32_t style,
                                                                   const std::string& reusableIdentifier)
    : KTPreferencesTableViewCell(style, reusableIdentifier), label_(makeRowLabel()) {
  addSubview(label_);
}

void KTPreferencesTableViewButtonCell::fillWithButton(const std::shared_ptr<kui::View>& button,
                                                      const std::string& label, bool drawSeparator) {
  button_ = button;
  label_->setStringValue(label);
  setDrawSeparator(drawSeparator);
  redraw();
}

void KTPreferencesTableViewButtonCell::fillWithButtonLabelDescriptionDrawSeparator(
    const std::shared_ptr<kui::View>& button, const std::string& label, const std::string& description,
    bool drawSeparator) {
  // Made before fillWithButton() because that call runs redraw(), which lays out the description
  // style only when a description exists.
  description_ = std::make_shared<kui::Label>();
  description_->setBordered(false);
  description_->setEditable(false);
  // A wrapping label needs a width to work out its height. This one matches the layout in
  // redraw(): 448 - 48 on the left - 16 on the right = 384.
  description_->setPreferredMaxLayoutWidth(kDescriptionWidth);
  wrapLines(*description_);
  description_->setAttributedStringValue(preferencesParagraphText(description));
  fillWithButton(button, label, drawSeparator);
}

void KTPreferencesTableViewButtonCell::redraw() {
  // The cast drops the decimals that std::to_string() would print for a double, giving "16" in the
  // format. With a button 16 wide the label starts at 16 + 16 + 16 = 48, and its fixed 400 points
  // end at the row's edge, 448.
  const std::string inset = std::to_string(static_cast<int>(kButtonInset));
  const std::string buttonAndLabel = "H:|-(" + inset + ")-[_button]-(" + inset + ")-[_label(==400)]";
  kui::View* separator = this->separator().get();
  if (!button_) return;
  if (style() == KTPreferencesCellStyleButton) {
    addSubview(button_);
    useConstraints({label_.get(), button_.get(), separator});
    const Views views{{"_label", label_.get()}, {"_button", button_.get()}, {"_separator", separator}};
    constrain(*this, buttonAndLabel, views);
    constrain(*this, "H:|[_separator]|", views);
    // This row has a single line of text, so the button can follow the row's centre.
    centreVertically(*this, *button_);
    constrain(*this, "V:|-(12)-[_label]-(11)-[_separator(==1)]|", views);
  } else if (style() == KTPreferencesCellStyleButtonWithDescription && description_) {
    addSubview(button_);
    addSubview(description_);
    useConstraints({label_.get(), button_.get(), description_.get(), separator});
    const Views views{{"_label", label_.get()},
                      {"_button", button_.get()},
                      {"_description", description_.get()},
                      {"_separator", separator}};
    constrain(*this, buttonAndLabel, views);
    // 48 is where the label starts beside a button 16 wide, so the description lines up under it.
    constrain(*this, "H:|-(48)-[_description]-(16)-|", views);
    constrain(*this, "H:|[_separator]|", views);
    // Pinned to the top, not centred, because the row grows with the description and the button
    // must stay beside the label. A button 16 high has its middle at 24, as does a label 24 high
    // that starts at 12.
    constrain(*this, "V:|-(16)-[_button]", views);
    // The description follows the label without a gap. With a label of 24 and a description of 40,
    // the row needs 12 + 24 + 40 + 16 + 1 = 93 points.
    constrain(*this, "V:|-(12)-[_label]-(0)-[_description]-(16)-[_separator(==1)]|", views);
  }
}

}  // namespace kestrun
