// The momentum that follows a scroll gesture: when the fingers lift with speed, the content goes
// on moving and slows down. GTK reports the speed at the end of a touchpad gesture but sends no
// further events, so the backend makes them: each frame asks step() for the distance moved since
// the last one, which the backend sends as a scroll event with momentum phase began (the first),
// changed, and ended (the last, with no distance). The speed falls by friction, exponentially
// with time constant kTimeConstant, and the momentum ends when it drops below kStopSpeed.
//
// Plain value, driven by the caller's clock (seconds). Main thread.
#pragma once

#include <optional>

#include "ui/kit/event.h"

namespace kui::gtk {

class ScrollMomentum {
 public:
  static constexpr double kTimeConstant = 0.325;  // seconds
  static constexpr double kStopSpeed = 20;        // points per second
  static constexpr double kMinimumStartSpeed = 60;

  struct Step {
    double dx = 0;
    double dy = 0;
    EventPhase phase = EventPhase::kChanged;
  };

  // Starts momentum at `time` with the speed the gesture ended with (points per second, signed as
  // the events' deltas); false, starting nothing, when the speed is too low to carry on.
  bool start(double vx, double vy, double time);
  // Stops the momentum at once (a new gesture began): no ended event follows.
  void cancel() { running_ = false; }
  bool isRunning() const { return running_; }
  // The movement from the last step to `time`; none when not running.
  std::optional<Step> step(double time);

 private:
  // Distance travelled from the start to `elapsed` seconds along one axis.
  static double travelled(double speed, double elapsed);

  bool running_ = false;
  bool began_ = false;
  double vx_ = 0;
  double vy_ = 0;
  double start_ = 0;
  double lastElapsed_ = 0;
};

}  // namespace kui::gtk
