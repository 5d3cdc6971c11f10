/*
 * Computes scroll momentum in closed form from the time since the gesture ended, so the distance
 * covered does not depend on the frame rate.
 */
#include "ui/kit/gtk/scroll_momentum.h"

#include <cmath>

namespace kui::gtk {

double ScrollMomentum::travelled(double speed, double elapsed) {
  // The integral of the decaying speed: it nears speed * kTimeConstant, so 1000 points per second
  // carry less than 325 points.
  return speed * kTimeConstant * (1 - std::exp(-elapsed / kTimeConstant));
}

bool ScrollMomentum::start(double vx, double vy, double time) {
  running_ = std::hypot(vx, vy) >= kMinimumStartSpeed;
  began_ = false;
  vx_ = vx;
  vy_ = vy;
  start_ = time;
  lastElapsed_ = 0;
  return running_;
}

std::optional<ScrollMomentum::Step> ScrollMomentum::step(double time) {
  if (!running_) return std::nullopt;
  // A clock that steps back counts as no time passed, so the content does not move backwards.
  double elapsed = std::max(time - start_, lastElapsed_);
  double speed = std::hypot(vx_, vy_) * std::exp(-elapsed / kTimeConstant);
  Step step;
  if (speed < kStopSpeed) {
    running_ = false;
    step.phase = EventPhase::kEnded;
    return step;
  }
  step.dx = travelled(vx_, elapsed) - travelled(vx_, lastElapsed_);
  step.dy = travelled(vy_, elapsed) - travelled(vy_, lastElapsed_);
  step.phase = began_ ? EventPhase::kChanged : EventPhase::kBegan;
  began_ = true;
  lastElapsed_ = elapsed;
  return step;
}

}  // namespace kui::gtk
