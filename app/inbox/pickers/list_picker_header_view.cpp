/*
 * Sets up a search field and translates its events into calls on the header delegate. Text changes
 * and the end of editing arrive through the field's delegate link, set in the constructor and
 * undone in the destructor; the arrows arrive through performKeyEquivalent. With no header
 * delegate set, the events are dropped.
 */
#include "app/inbox/pickers/list_picker_header_view.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/constraint.h"

namespace kestrun {

ListPickerHeaderView::ListPickerHeaderView() : ListPickerHeaderView(kui::Rect()) {}

ListPickerHeaderView::ListPickerHeaderView(const kui::Rect& frame)
    : kui::View(frame), textField_(std::make_shared<kui::TextField>()) {
  textField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  textField_->setFont(PellavineFont::h3());
  textField_->setTextColor(PellavineColor::kestrunDarkGrayColor());
  textField_->setDrawsBackground(false);
  textField_->setBezeled(false);
  kui::TextAttributes placeholder;
  placeholder.font = PellavineFont::h3();
  placeholder.foregroundColor = PellavineColor::kestrunMediumLightGrayColor();
  textField_->setPlaceholderAttributedString(kui::AttributedText(kPlaceholder, placeholder));
  textField_->setDelegate(this);
  addSubview(textField_);

  addVisualConstraints("H:|-(inset)-[_textField]|", 0, {{"inset", kFieldLeftInset}},
                       {{"_textField", textField_.get()}});
  // In a header 30 points high the centre is at 15, so the field's centre lands at 14.
  addConstraint(kui::Constraint::make(textField_.get(), kui::LayoutAttribute::kCenterY,
                                      kui::LayoutRelation::kEqual, this, kui::LayoutAttribute::kCenterY, 1,
                                      -kFieldRaise));

  layer().setBorderWidth(kBorderWidth);
  layer().setBorderColor(PellavineColor::kestrunTransparentBlackColor());
  layer().setCornerRadius(kCornerRadius);
}

ListPickerHeaderView::~ListPickerHeaderView() {
  // textField() hands the field out, so it may outlive the header or have been given another
  // delegate, which is left in place.
  if (textField_->delegate() == this) textField_->setDelegate(nullptr);
}

void ListPickerHeaderView::controlTextDidChange(kui::TextField& field) {
  if (headerDelegate_) headerDelegate_->searchStringDidChange(field.stringValue());
}

void ListPickerHeaderView::controlTextDidEndEditing(kui::TextField& /*field*/, kui::TextMovement movement) {
  if (movement == kui::TextMovement::kReturn && headerDelegate_) headerDelegate_->returnKeyDidPress();
}

bool ListPickerHeaderView::performKeyEquivalent(const kui::Event& event) {
  // The modifier flags are not consulted, so an arrow held with Shift, for example, is taken too.
  if (event.charactersIgnoringModifiers == kui::utf8Encode(kui::kDownArrowCharacter)) {
    if (headerDelegate_) headerDelegate_->downArrowKeyDidPress();
    // The arrow counts as handled even without a header delegate, so it does not go on to the base
    // class.
    return true;
  }
  if (event.charactersIgnoringModifiers == kui::utf8Encode(kui::kUpArrowCharacter)) {
    if (headerDelegate_) headerDelegate_->upArrowKeyDidPress();
    return true;
  }
  return kui::View::performKeyEquivalent(event);
}

}  // namespace kestrun
