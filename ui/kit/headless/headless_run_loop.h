// The run loop of tests: its clock is virtual and stands still until the test moves it, so what
// runs, and when, is exact.
//
//   advance(80ms)  runs exactly the work that falls due within the next 80 ms, in time order (ties
//                  in posting order), with the clock set to each item's due time while it runs;
//                  work that the work posts or schedules runs in the same call when it falls due
//                  within the window. The clock then reads the end of the window.
//   drain()        runs what is due now, without moving the clock.
//
// Threads: as RunLoop. advance() and drain() are the main thread's runDue(); other threads may
// post meanwhile, and their posts are due at the clock's reading when they arrive.
#pragma once

#include <atomic>
#include <memory>

#include "ui/kit/run_loop.h"

namespace kui {

class VirtualClock : public Clock {
 public:
  Duration now() const override { return Duration{micros_.load()}; }
  // Moves the clock to `time`; never backwards.
  void moveTo(Duration time);

 private:
  std::atomic<int64_t> micros_{0};
};

class HeadlessRunLoop : public RunLoop {
 public:
  static std::shared_ptr<HeadlessRunLoop> create();

  // Returns how many work items ran.
  size_t advance(Duration by);
  size_t drain() { return runDue(); }

 private:
  explicit HeadlessRunLoop(std::shared_ptr<VirtualClock> clock);

  std::shared_ptr<VirtualClock> virtualClock_;
};

}  // namespace kui
