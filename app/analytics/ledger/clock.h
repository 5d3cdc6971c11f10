// The ledger's time: the wall clock (for the model's last rotation time and the names of closed
// files), the monotonic clock (for every deadline) and the timed waits on the two threads'
// condition variables. The library reads time only through a `Clock`, so that tests can move it
// by hand; the one exception is the writer's real-time pause of a millisecond that lets a burst
// gather (log_file_writer.h), which no test needs to move.
//
// Threads: any. `wait` is called with `lock` held and returns with it held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace libledger {

class Clock {
 public:
  // A deadline that never falls due: `wait` then waits for a notification alone.
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  virtual ~Clock() = default;
  // Milliseconds since 1970 UTC.
  virtual int64_t wall_ms() = 0;
  // Nanoseconds of a clock that never goes back.
  virtual int64_t monotonic_ns() = 0;
  // Waits on `cv` until it is notified or the monotonic clock reaches `deadline_ns`; may also
  // return early, so callers recheck their condition and the time.
  virtual void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline_ns) = 0;
};

// The system's clocks and the condition variable's own timed wait.
class SystemClock final : public Clock {
 public:
  int64_t wall_ms() override;
  int64_t monotonic_ns() override;
  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline_ns) override;
};

// `clock`, or the system's clocks when it is null.
std::shared_ptr<Clock> clock_or_system(std::shared_ptr<Clock> clock);

}  // namespace libledger
