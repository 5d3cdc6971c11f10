/*
 * Draws a scroll bar from two numbers between 0 and 1, the knob's position and its share of the
 * slot. The setters clamp what they are given and ask for a redraw; drawRect() then paints the
 * slot and, if the proportion is below 1, the knob, whose place comes from rectForPart().
 */
#include "ui/kit/scroller.h"

#include <algorithm>

#include "ui/kit/draw_context.h"

namespace kui {

void Scroller::setDoubleValue(double value) {
  // Clamped before the comparison, so repeated values past the same end cause no redraw.
  value = std::clamp(value, 0.0, 1.0);
  if (value == value_) return;
  value_ = value;
  setNeedsDisplay();
}

void Scroller::setKnobProportion(double proportion) {
  proportion = std::clamp(proportion, 0.0, 1.0);
  if (proportion == proportion_) return;
  proportion_ = proportion;
  setNeedsDisplay();
}

void Scroller::setKnobStyle(ScrollerKnobStyle style) {
  knobStyle_ = style;
  setNeedsDisplay();
}

void Scroller::setScrollerStyle(ScrollerStyle style) {
  style_ = style;
  setNeedsDisplay();
}

Rect Scroller::rectForPart(ScrollerPart part) const {
  Rect slot = bounds();
  if (part == ScrollerPart::kKnobSlot) return slot;
  if (part != ScrollerPart::kKnob || proportion_ >= 1) return Rect();
  double length = isVertical() ? slot.height() : slot.width();
  // In a slot of 200, proportion 0.05 gives 10, raised to 20; value 0.5 then puts the knob at (200
  // - 20) * 0.5 = 90. The outer minimum keeps the knob inside a slot shorter than 20.
  double knob = std::min(length, std::max(kMinimumKnobLength, length * proportion_));
  double offset = (length - knob) * value_;
  return isVertical() ? Rect(slot.minX(), slot.minY() + offset, slot.width(), knob)
                      : Rect(slot.minX() + offset, slot.minY(), knob, slot.height());
}

void Scroller::drawRect(DrawContext& context, const Rect&) {
  drawKnobSlotInRect(context, rectForPart(ScrollerPart::kKnobSlot), false);
  if (proportion_ < 1) drawKnob(context);
}

void Scroller::drawKnobSlotInRect(DrawContext& context, const Rect& slot, bool) {
  if (style_ == ScrollerStyle::kOverlay) return;  // overlay scrollers have no track
  context.setFillColor(Color::white(0.98));
  context.fillRect(slot);
}

void Scroller::drawKnob(DrawContext& context) {
  Rect knob = rectForPart(ScrollerPart::kKnob).insetBy(2, 2);
  context.setFillColor(knobStyle_ == ScrollerKnobStyle::kLight ? Color::white(1, 0.5) : Color::black(0.5));
  // Half the shorter side, which makes the knob's ends round.
  double radius = std::min(knob.width(), knob.height()) / 2;
  context.fillPath(Path::roundedRect(knob, CornerRadii::all(radius)));
}

}  // namespace kui
