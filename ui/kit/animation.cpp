/*
 * Works out how far an animation has come at a given time and turns that into a property value.
 * Animation::valueAt takes a fraction from the timing curve, or one minus the spring's remaining
 * distance, and interpolate applies it to the two end values. activeDuration sets the end in both
 * cases, and from then on the exact target is returned. Nothing here changes an animation once it
 * is built, so the same time gives the same value.
 */
#include "ui/kit/animation.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kui {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with control values a and b, at parameter t.
double bezier(double a, double b, double t) {
  double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// The derivative of bezier with respect to t, which Newton's method in valueAt divides by.
double bezierSlope(double a, double b, double t) {
  double u = 1 - t;
  return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

// Damping ratios this close to 1 are treated as critical, where the other forms lose precision.
bool isCritical(double zeta) { return std::fabs(zeta - 1) < 1e-6; }

}  // namespace

TimingFunction TimingFunction::cubic(double x1, double y1, double x2, double y2) {
  // The y values stay free, so a curve may overshoot: between its ends valueAt can return less
  // than 0 or more than 1.
  return {std::clamp(x1, 0.0, 1.0), y1, std::clamp(x2, 0.0, 1.0), y2};
}

double TimingFunction::valueAt(double x) const {
  // Written as a negation so that a NaN time also gives 0.
  if (!(x > 0)) return 0;
  if (x >= 1) return 1;
  // On the diagonal the curve is time itself; exactly so, without the solver's rounding.
  if (x1_ == y1_ && x2_ == y2_) return x;
  // The curve's parameter for time x: Newton's method, then bisection where it stalls. x(t) is
  // monotonic because the control x values are within 0..1.
  double t = x;
  for (int i = 0; i < 8; ++i) {
    double error = bezier(x1_, x2_, t) - x;
    if (std::fabs(error) < 1e-12) return bezier(y1_, y2_, t);
    double slope = bezierSlope(x1_, x2_, t);
    // A nearly flat curve would make the next step huge, and a step outside 0..1 leaves the curve;
    // both go on to bisection.
    if (std::fabs(slope) < 1e-9) break;
    t -= error / slope;
    if (t < 0 || t > 1) break;
  }
  // The root stays between lo and hi, since x(0) = 0 and x(1) = 1 enclose every x that gets here.
  // The search restarts from t = x because Newton's last t may lie outside that range.
  double lo = 0, hi = 1;
  t = x;
  for (int i = 0; i < 100; ++i) {
    double value = bezier(x1_, x2_, t);
    if (std::fabs(value - x) < 1e-12) break;
    (value < x ? lo : hi) = t;
    t = (lo + hi) / 2;
  }
  return bezier(y1_, y2_, t);
}

bool Spring::isValid() const {
  return std::isfinite(mass) && std::isfinite(stiffness) && std::isfinite(damping) && std::isfinite(initialVelocity) &&
         mass > 0 && stiffness > 0 && damping > 0;
}

// Solves the spring's equation in closed form, in one of three forms chosen by the damping ratio
// zeta. Each starts at 1 with slope -v0, as a velocity towards the target shrinks the distance
// left. The default spring has w0 = 10 and zeta = 0.5, so it oscillates, and the result turns
// negative while the value is past its target.
double Spring::remaining(double t) const {
  if (!isValid()) return 0;
  double w0 = std::sqrt(stiffness / mass);
  double zeta = damping / (2 * std::sqrt(stiffness * mass));
  double v0 = initialVelocity;
  if (isCritical(zeta)) return std::exp(-w0 * t) * (1 + (w0 - v0) * t);
  if (zeta < 1) {
    double wd = w0 * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * w0 * t) * (std::cos(wd * t) + (zeta * w0 - v0) / wd * std::sin(wd * t));
  }
  double root = std::sqrt(zeta * zeta - 1);
  double r1 = -w0 * (zeta - root);
  double r2 = -w0 * (zeta + root);
  // Follows from the two starting conditions: the coefficients add up to 1, and c1 * r1 + c2 * r2
  // equals -v0.
  double c2 = (-v0 - r1) / (r2 - r1);
  return (1 - c2) * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double Spring::settlingDuration() const {
  if (!isValid()) return 0;
  double w0 = std::sqrt(stiffness / mass);
  double zeta = damping / (2 * std::sqrt(stiffness * mass));
  double v0 = initialVelocity;
  if (zeta < 1 && !isCritical(zeta)) {
    // |x| <= A e^(-zeta w0 t), with A the amplitude of the cosine and sine terms.
    double wd = w0 * std::sqrt(1 - zeta * zeta);
    double b = (zeta * w0 - v0) / wd;
    double amplitude = std::sqrt(1 + b * b);
    // For the default spring the amplitude is about 1.155 and the decay rate 5, so ln(1155) / 5
    // gives about 1.41 seconds.
    return std::max(0.0, std::log(amplitude / kSettleTolerance) / (zeta * w0));
  }
  // Critically damped or overdamped: a bound made of the terms' magnitudes, decreasing from `lo`.
  std::function<double(double)> envelope;
  double lo = 0;
  if (isCritical(zeta)) {
    double a = std::fabs(w0 - v0);
    envelope = [w0, a](double t) { return (1 + a * t) * std::exp(-w0 * t); };
    // With a above w0 the envelope first rises, and it peaks at 1/w0 - 1/a. Searching from the
    // peak keeps it decreasing, which the bisection relies on.
    if (a > 0) lo = std::max(0.0, 1 / w0 - 1 / a);
  } else {
    double root = std::sqrt(zeta * zeta - 1);
    double r1 = -w0 * (zeta - root);
    double r2 = -w0 * (zeta + root);
    double c2 = (-v0 - r1) / (r2 - r1);
    double c1 = 1 - c2;
    envelope = [=](double t) { return std::fabs(c1) * std::exp(r1 * t) + std::fabs(c2) * std::exp(r2 * t); };
  }
  if (envelope(lo) <= kSettleTolerance) return lo;
  // Doubles the distance from lo (1, 2, 4 and so on) until hi lies on the settled side.
  double hi = lo + 1;
  while (envelope(hi) > kSettleTolerance) hi = lo + 2 * (hi - lo);
  // Throughout, the envelope is above the tolerance at lo and within it at hi, so returning hi
  // errs on the late side. The count ends the loop where doubles are too coarse for a gap of 1e-9.
  for (int i = 0; i < 200 && hi - lo > 1e-9; ++i) {
    double mid = (lo + hi) / 2;
    (envelope(mid) > kSettleTolerance ? lo : hi) = mid;
  }
  return hi;
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double f) {
  // Besides choosing the result, this check guarantees that the std::get calls on `to` below find
  // the kind held by `from`.
  if (from.index() != to.index()) return to;
  // The fraction is not clamped, so overshoot carries through: from 0 to 10 with f = 1.1 gives 11.
  auto mix = [f](double a, double b) { return a + (b - a) * f; };
  if (const double* a = std::get_if<double>(&from)) return mix(*a, std::get<double>(to));
  if (const Point* a = std::get_if<Point>(&from)) {
    const Point& b = std::get<Point>(to);
    return Point{mix(a->x, b.x), mix(a->y, b.y)};
  }
  const Rect& a = std::get<Rect>(from);
  const Rect& b = std::get<Rect>(to);
  return Rect(mix(a.minX(), b.minX()), mix(a.minY(), b.minY()), mix(a.width(), b.width()),
              mix(a.height(), b.height()));
}

std::string toString(const AnimationValue& value) {
  if (const double* d = std::get_if<double>(&value)) return formatNumber(*d);
  if (const Point* p = std::get_if<Point>(&value)) return toString(*p);
  return toString(std::get<Rect>(value));
}

Animation Animation::basic(std::string keyPath, std::optional<AnimationValue> from, AnimationValue to,
                           double duration, TimingFunction timing) {
  Animation animation;
  animation.keyPath = std::move(keyPath);
  animation.from = std::move(from);
  animation.to = std::move(to);
  animation.duration = duration;
  animation.timing = timing;
  return animation;
}

Animation Animation::springing(std::string keyPath, std::optional<AnimationValue> from, AnimationValue to,
                               Spring spring) {
  Animation animation;
  animation.keyPath = std::move(keyPath);
  animation.from = std::move(from);
  animation.to = std::move(to);
  animation.spring = spring;
  return animation;
}

double Animation::activeDuration() const {
  if (spring) return spring->settlingDuration();
  // A negative, infinite or NaN duration counts as 0, which makes valueAt return the target at
  // once.
  return std::isfinite(duration) ? std::max(0.0, duration) : 0;
}

AnimationValue Animation::valueAt(double seconds) const {
  double total = activeDuration();
  // Also covers a total of 0, so the division below never has a zero divisor, and a NaN time. A
  // spring makes its last small step onto the exact target here.
  if (!(seconds < total)) return *to;
  if (spring) return interpolate(*from, *to, 1 - spring->remaining(std::max(0.0, seconds)));
  return interpolate(*from, *to, timing.valueAt(seconds / total));
}

}  // namespace kui
