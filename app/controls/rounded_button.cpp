/*
 * Paints a button on a coloured plate. drawRect hands the cell the bounds and the highlight state;
 * the cell fills the plate, then calls back into kui::Button to draw the title over it. The colour
 * setters change the cell and ask for a redraw, while the size setters store a number and
 * invalidate the intrinsic size, so that intrinsicContentSize is asked again.
 */
#include "app/controls/rounded_button.h"

#include "app/controls/typography.h"
#include "ui/kit/draw_context.h"

namespace kestrun {

void KTTextButtonCell::drawWithFrame(kui::DrawContext& context, const kui::Rect& frame, bool highlighted,
                                     const std::function<void()>& drawInterior) const {
  // The alternate colour counts only when there is a background too; with an alternate alone, a
  // pressed button gets no plate.
  if (background_) {
    context.setFillColor(highlighted && alternate_ ? *alternate_ : *background_);
    context.fillPath(kui::Path::roundedRect(frame, kui::CornerRadii::all(kCornerRadius)));
  }
  // Comes last so that the title lands on the plate, and runs even when there is none.
  drawInterior();
}

KTRoundedButton::KTRoundedButton(const kui::Rect& frame) : kui::Button(frame) {
  setBordered(false);
  setButtonType(kui::ButtonType::kMomentaryChange);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setAlignment(kui::TextAlignment::kCenter);
}

const kui::TextAttributes& KTRoundedButton::titleAttributes() {
  static const kui::TextAttributes attributes = [] {
    kui::TextAttributes built;
    built.font = PellavineFont::roundedButtonFont();
    built.foregroundColor = kui::Color::white();
    built.paragraphStyle = PellavineParagraphStyle::centeredStyle();
    return built;
  }();
  return attributes;
}

void KTRoundedButton::setTitle(std::string title) {
  setAttributedTitle(kui::AttributedText(std::move(title), titleAttributes()));
}

void KTRoundedButton::setBackgroundColor(const kui::Color& color) {
  cell_.setBackgroundColor(color);
  setNeedsDisplay();
}

void KTRoundedButton::setAlternateBackgroundColor(const kui::Color& color) {
  cell_.setAlternateBackgroundColor(color);
  setNeedsDisplay();
}

void KTRoundedButton::setWidth(double width) {
  width_ = width;
  invalidateIntrinsicContentSize();
}

void KTRoundedButton::setHeight(double height) {
  height_ = height;
  invalidateIntrinsicContentSize();
}

kui::Size KTRoundedButton::intrinsicContentSize() const {
  // Each dimension is settled on its own: with width 0, height 40 and a base width of 50, the size
  // is 82 by 40. A negative value counts as unset.
  return {width_ > 0 ? width_ : kui::Button::intrinsicContentSize().width + kTitlePadding,
          height_ > 0 ? height_ : kDefaultHeight};
}

void KTRoundedButton::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  cell_.drawWithFrame(context, bounds(), isHighlighted(), [&] { kui::Button::drawRect(context, dirtyRect); });
}

}  // namespace kestrun
