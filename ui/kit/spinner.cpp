/*
 * Draws a progress bar or a wheel of fading spokes, and keeps the state behind both.
 * startAnimation sets up a repeating timer that moves step_ on and asks for a redraw; drawRect
 * then works out each spoke's alpha from its distance behind step_. The bar does not use the
 * timer: it draws value_, which the setters keep within min_ and max_.
 */
#include "ui/kit/spinner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/kit/draw_context.h"

namespace kui {

void Spinner::setStyle(SpinnerStyle style) {
  style_ = style;
  setNeedsDisplay();
}

void Spinner::setDisplayedWhenStopped(bool displayed) {
  displayedWhenStopped_ = displayed;
  setNeedsDisplay();
}

void Spinner::setColor(const Color& color) {
  color_ = color;
  setNeedsDisplay();
}

void Spinner::startAnimation() {
  if (animating_) return;
  animating_ = true;
  // Integer division gives 83333 for 12 steps a second.
  timer_ = Timer::scheduled(Duration(1000000 / kStepsPerSecond), true, [this] {
    step_ = (step_ + 1) % kSteps;
    setNeedsDisplay();
  });
  setNeedsDisplay();
}

void Spinner::stopAnimation() {
  if (!animating_) return;
  animating_ = false;
  timer_.invalidate();
  setNeedsDisplay();
}

void Spinner::setDoubleValue(double value) {
  value_ = std::clamp(value, min_, std::max(min_, max_));
  setNeedsDisplay();
}

void Spinner::setRange(double min, double max) {
  min_ = min;
  max_ = std::max(min, max);
  // The old value is clamped to the new range: 50 becomes 60 when the range turns to 60 to 80.
  setDoubleValue(value_);
}

void Spinner::drawRect(DrawContext& context, const Rect&) {
  Rect b = bounds();
  if (style_ == SpinnerStyle::kBar) {
    context.setFillColor(Color::white(0.9));
    context.fillPath(Path::roundedRect(b, CornerRadii::all(b.height() / 2)));
    // An empty range draws no fill instead of dividing by zero.
    double share = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    context.setFillColor(color_);
    context.fillPath(Path::roundedRect(Rect(b.minX(), b.minY(), b.width() * share, b.height()),
                                       CornerRadii::all(b.height() / 2)));
    return;
  }
  if (!animating_ && !displayedWhenStopped_) return;
  double radius = std::min(b.width(), b.height()) / 2;
  Point centre{b.midX(), b.midY()};
  context.setLineWidth(std::max(1.0, radius / 5));
  for (int spoke = 0; spoke < kSteps; ++spoke) {
    double angle = 2 * std::numbers::pi * spoke / kSteps;
    // The brightest spoke is the current step; the others fade behind it.
    int behind = (step_ - spoke + kSteps) % kSteps;
    // Alpha falls evenly from full at the current step to a quarter at the spoke 11 steps behind.
    // With step_ 3, spoke 5 is (3 - 5 + 12) % 12 = 10 behind and gets about 0.32.
    context.setStrokeColor(color_.withAlpha(color_.alpha * (1.0 - 0.75 * behind / (kSteps - 1))));
    context.strokeLine({centre.x + std::cos(angle) * radius * 0.5, centre.y + std::sin(angle) * radius * 0.5},
                       {centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius});
  }
}

}  // namespace kui
