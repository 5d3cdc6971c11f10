// A progress indicator: a spinning wheel (the default) or a bar. The wheel turns while animating:
// a repeating timer on the main run loop steps it kSteps times a turn, kStepsPerSecond steps a
// second, and redraws it; stopped, it shows only when displayedWhenStopped. The bar fills the
// share of its value between its minimum and maximum.
//
// Threads: main thread only.
#pragma once

#include "ui/kit/color.h"
#include "ui/kit/timer.h"
#include "ui/kit/view.h"

namespace kui {

enum class SpinnerStyle : int { kBar = 0, kSpinning = 1 };

class Spinner : public View {
 public:
  static constexpr int kSteps = 12;
  static constexpr int kStepsPerSecond = 12;

  using View::View;

  SpinnerStyle style() const { return style_; }
  void setStyle(SpinnerStyle style);
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool displayed);
  const Color& color() const { return color_; }
  void setColor(const Color& color);

  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return animating_; }
  // Which spoke of the wheel is brightest now, 0 to kSteps - 1.
  int step() const { return step_; }

  double doubleValue() const { return value_; }
  void setDoubleValue(double value);
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setRange(double min, double max);

  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 private:
  SpinnerStyle style_ = SpinnerStyle::kSpinning;
  bool displayedWhenStopped_ = true;
  Color color_ = Color::black();
  bool animating_ = false;
  int step_ = 0;
  Timer timer_;
  double value_ = 0;
  double min_ = 0;
  double max_ = 100;
};

}  // namespace kui
