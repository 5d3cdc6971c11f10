// What an animation of a layer property is: the property's key path, where it runs from and to,
// and how it gets there, on a timing curve over a duration or on a spring that settles by its own
// equation. The layer's Animator (animator.h) runs it. Plain values; any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "ui/kit/geometry.h"

namespace kui {

// The pace of an animation: a cubic Bézier from (0, 0) to (1, 1) through two control points, as
// the platform names them.
class TimingFunction {
 public:
  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
  // The pace of implicit animations.
  static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }
  // Control points' x values are held within 0..1 so that the curve is a function of time.
  static TimingFunction cubic(double x1, double y1, double x2, double y2);

  // The animated fraction at a fraction of the duration (both 0..1; outside, the ends).
  double valueAt(double timeFraction) const;

  bool operator==(const TimingFunction&) const = default;

 private:
  TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

  double x1_, y1_, x2_, y2_;
};

// A damped spring pulling the value to its target: m x'' + c x' + k x = 0, with x the part of the
// distance still to go (1 at the start) and the initial velocity in distances per second towards
// the target (negative: away from it).
struct Spring {
  // Settled: within this part of the distance from the target, for good.
  static constexpr double kSettleTolerance = 0.001;

  double mass = 1;
  double stiffness = 100;
  double damping = 10;
  double initialVelocity = 0;

  // Finite, with positive mass, stiffness and damping (an undamped spring never settles).
  bool isValid() const;
  // x at `seconds` after the start.
  double remaining(double seconds) const;
  // The time from which x stays within kSettleTolerance: found from the envelope of the equation's
  // solution, which bounds |x|. 0 for a spring that is not valid.
  double settlingDuration() const;

  bool operator==(const Spring&) const = default;
};

// A property value: a number (opacity, rotation, scale, position.x), a point (position) or a
// rectangle (bounds).
using AnimationValue = std::variant<double, Point, Rect>;

// from + (to - from) * fraction, component by component; `to` when the kinds differ.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction);
std::string toString(const AnimationValue& value);

struct Animation {
  // "position", "position.x", "position.y", "bounds", "opacity", "transform.rotation" (radians),
  // "transform.scale".
  std::string keyPath;
  // Unset: the presentation value when the animation is added.
  std::optional<AnimationValue> from;
  // Unset: the model value when the animation is added.
  std::optional<AnimationValue> to;
  double duration = 0.25;  // seconds; ignored for a spring
  TimingFunction timing = TimingFunction::defaultTiming();
  std::optional<Spring> spring;
  // Runs once: with true when the animation ran to its end, false when it was replaced or removed.
  std::function<void(bool finished)> completion;

  static Animation basic(std::string keyPath, std::optional<AnimationValue> from, AnimationValue to, double duration,
                         TimingFunction timing = TimingFunction::defaultTiming());
  static Animation springing(std::string keyPath, std::optional<AnimationValue> from, AnimationValue to,
                             Spring spring);

  bool isSpring() const { return spring.has_value(); }
  // The duration, or the spring's settling duration.
  double activeDuration() const;
  // The value `seconds` after the start; `from` and `to` must be set.
  AnimationValue valueAt(double seconds) const;
};

}  // namespace kui
