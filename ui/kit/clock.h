// Time as the UI layer counts it: microseconds since the clock's own start. The program's clock is
// the system's monotonic clock; the headless clock is virtual and moves only when a test says so.
#pragma once

#include <chrono>
#include <cmath>

namespace kui {

using Duration = std::chrono::microseconds;

// A delay given in seconds, as the application counts them (0.27, 0.3), rounded to the nearest
// microsecond; negative and NaN delays are 0, and one too long to count (an "until further
// notice" of a million years or infinity) is the longest duration.
inline Duration seconds(double s) {
  if (!(s > 0)) return Duration{0};
  double micros = s * 1e6;
  if (!(micros < 9.2e18)) return Duration::max();
  return Duration{std::llround(micros)};
}

// `at` moved on by `by` (not negative), held at the longest duration rather than wrapping round:
// a time that far off never falls due.
inline Duration later(Duration at, Duration by) {
  return by > Duration::max() - at ? Duration::max() : at + by;
}

inline double toSeconds(Duration d) { return static_cast<double>(d.count()) / 1e6; }

// Read from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Time since the clock's start; never goes backwards.
  virtual Duration now() const = 0;
};

}  // namespace kui
