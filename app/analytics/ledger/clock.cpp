/*
 * Backs `Clock` with the standard library: the system clock gives wall time, the steady clock
 * serves deadlines and waits.
 */
#include "app/analytics/ledger/clock.h"

#include <chrono>

namespace libledger {

int64_t SystemClock::wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::monotonic_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline_ns) {
  if (deadline_ns == kNever) {
    cv.wait(lock);
    return;
  }
  using namespace std::chrono;
  // The count is taken from the steady clock's own epoch, as in `monotonic_ns`, so a value from
  // there plus a delay is a valid deadline.
  cv.wait_until(lock, steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(deadline_ns))));
}

std::shared_ptr<Clock> clock_or_system(std::shared_ptr<Clock> clock) {
  return clock ? std::move(clock) : std::make_shared<SystemClock>();
}

}  // namespace libledger
