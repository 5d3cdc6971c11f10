/*
 * Extends a text field with a search glass, a cancel button and a spinner, laid out from the edges
 * of the bounds inwards. The rect methods build on each other, and drawing, clicks and the
 * spinner's frame all use them, so a change to one moves everything that depends on it. A click on
 * the cancel button either sends its own action or empties the field and sends the field's action.
 */
#include "ui/kit/search_field.h"

#include <algorithm>

#include "ui/kit/application.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/window.h"

namespace kui {

SearchField::SearchField() : SearchField(Rect()) {}

SearchField::SearchField(const Rect& frame) : TextField(frame), spinner_(std::make_shared<Spinner>()) {
  setLineBreakMode(LineBreakMode::kTruncatingTail);
  setVerticallyCentered(true);
}

void SearchField::setCancelAction(std::string action, Responder* target) {
  cancelAction_ = std::move(action);
  cancelTarget_ = target;
}

Rect SearchField::searchButtonRect() const {
  Rect b = bounds();
  return Rect(b.minX() + kMargin, b.midY() - kButtonSize / 2, kButtonSize, kButtonSize);
}

Rect SearchField::cancelButtonRect() const {
  Rect b = bounds();
  return Rect(b.maxX() - kMargin - kButtonSize, b.midY() - kButtonSize / 2, kButtonSize, kButtonSize);
}

Rect SearchField::spinnerRect() const {
  Rect cancel = cancelButtonRect();
  return Rect(cancel.minX() - kMargin - kSpinnerSize, bounds().midY() - kSpinnerSize / 2, kSpinnerSize,
              kSpinnerSize);
}

Rect SearchField::searchTextRect() const {
  Rect b = bounds();
  double left = searchButtonRect().maxX() + kMargin;
  // Measured from the spinner's place even while no spinner shows, so the text doesn't shift when
  // it appears.
  double right = spinnerRect().minX() - kMargin;
  return Rect(left, b.minY() + kBezelInset, std::max(0.0, right - left), std::max(0.0, b.height() - 2 * kBezelInset));
}

void SearchField::cancelButtonClicked() {
  // A cancel action replaces the clearing: the text is left alone here and the field's own action
  // isn't sent.
  if (!cancelAction_.empty()) {
    Application::shared().sendAction(cancelAction_, cancelTarget_, this);
    return;
  }
  // As the user emptying the field.
  if (isEditing()) {
    // During editing the text is emptied through editing commands, as typed input would be.
    // Otherwise the value is set directly and the delegate is told here.
    doCommandBySelector("selectAll");
    doCommandBySelector("deleteBackward");
  } else {
    setStringValue("");
    if (delegate() != nullptr) delegate()->controlTextDidChange(*this);
  }
  sendAction();
}

void SearchField::setShowsSpinner(bool shows) {
  // Keeps a repeated call from adding the spinner or starting its animation twice.
  if (shows == showsSpinner()) return;
  if (shows) {
    spinner_->setFrame(spinnerRect());
    addSubview(spinner_);
    spinner_->startAnimation();
  } else {
    spinner_->stopAnimation();
    spinner_->removeFromSuperview();
  }
}

void SearchField::mouseDown(const Event& event) {
  // The button's rect is in this view's coordinates, so the window location is converted before
  // the test.
  Point at = convertPointFromView(event.locationInWindow, nullptr);
  if (showsCancelButton() && cancelButtonRect().contains(at)) {
    cancelButtonClicked();
    return;
  }
  TextField::mouseDown(event);
}

void SearchField::setFrame(const Rect& frame) {
  TextField::setFrame(frame);
  // Done even while the spinner is not shown. When it is shown, it has to follow the right edge of
  // the resized field.
  spinner_->setFrame(spinnerRect());
}

void SearchField::drawRect(DrawContext& context, const Rect&) {
  Rect b = bounds();
  context.setFillColor(Color::white());
  Path box = Path::roundedRect(b.insetBy(0.5, 0.5), CornerRadii::all(4));
  context.fillPath(box);
  context.setStrokeColor(Color::white(0.75));
  context.strokePath(box);
  Rect glass = searchButtonRect();
  context.setStrokeColor(Color::white(0.5));
  context.strokePath(Path::oval(Rect(glass.minX() + 2, glass.minY() + 2, 9, 9)));
  context.strokeLine({glass.minX() + 10, glass.minY() + 10}, {glass.maxX() - 2, glass.maxY() - 2});
  Rect text = searchTextRect();
  context.save();
  context.clipToRect(text);
  // The inherited drawing starts at textRect(), so it is shifted sideways to start at
  // searchTextRect(). If those began at 2 and 24, the shift would be 22.
  context.translate(text.minX() - textRect().minX(), 0);
  drawTextOrPlaceholder(context);
  // Ends the clip and the shift before the cancel button is drawn, since the button lies outside
  // the text's rect and would be cut off.
  context.restore();
  if (showsCancelButton()) {
    Rect cancel = cancelButtonRect();
    context.setFillColor(Color::white(0.7));
    context.fillPath(Path::oval(cancel));
    context.setStrokeColor(Color::white());
    context.strokeLine({cancel.minX() + 5, cancel.minY() + 5}, {cancel.maxX() - 5, cancel.maxY() - 5});
    context.strokeLine({cancel.maxX() - 5, cancel.minY() + 5}, {cancel.minX() + 5, cancel.maxY() - 5});
  }
}

}  // namespace kui
