// A one-shot or repeating timer on a run loop (the main loop unless given), owned by the object
// that made it: destroying or invalidating the Timer cancels it, so a timer never fires into an
// object that has gone. Move-only.
//
// Threads: made, invalidated and destroyed on the main thread; its work runs there.
#pragma once

#include <memory>

#include "ui/kit/run_loop.h"

namespace kui {

class Timer {
 public:
  Timer() = default;
  // A timer that fires after `interval`, and with `repeats` every `interval` after that. Without a
  // run loop the timer is not valid and never fires.
  static Timer scheduled(Duration interval, bool repeats, Work work,
                         std::shared_ptr<RunLoop> loop = RunLoop::main());

  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  ~Timer() { invalidate(); }

  void invalidate();
  // True while the timer will still fire: a one-shot timer until it fires, a repeating one until it
  // is invalidated.
  bool isValid() const;

 private:
  Timer(std::weak_ptr<RunLoop> loop, TimerId id) : loop_(std::move(loop)), id_(id) {}

  std::weak_ptr<RunLoop> loop_;
  TimerId id_ = 0;
};

}  // namespace kui
