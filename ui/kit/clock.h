// Time as the UI layer counts it: microseconds since the clock's own start. The program's clock is
// the system's monotonic clock; the headless clock is virtual and moves only when a test says so.
#pragma once

#include <chrono>
#include <cmath>

namespace kui {

using Duration = std::chrono::microseconds;

// A delay given in seconds, as the application counts them (0.27, 0.3), rounded to the nearest
// microsecond; negative and NaN delays are 0.
inline Duration seconds(double s) {
  if (!(s > 0)) return Duration{0};
  return Duration{std::llround(s * 1e6)};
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
