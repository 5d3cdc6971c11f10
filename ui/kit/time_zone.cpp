#include "ui/kit/time_zone.h"

#include <ctime>

namespace kui {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

int TimeZone::offsetAt(int64_t seconds) const {
  if (fixed_) return *fixed_;
  std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  tzset();  // follow a zone changed while the program runs
  if (localtime_r(&when, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

int64_t TimeZone::instantOfWallTime(int64_t wallSeconds, std::optional<int> preferredOffset) const {
  if (fixed_) return wallSeconds - *fixed_;
  // Offsets are under a day: these two instants lie either side of a change near the wall time.
  int before = offsetAt(wallSeconds - kSecondsPerDay);
  int after = offsetAt(wallSeconds + kSecondsPerDay);
  std::optional<int64_t> chosen;
  for (int offset : {before, after}) {
    int64_t instant = wallSeconds - offset;
    if (offsetAt(instant) != offset) continue;  // the wall time does not occur with this offset
    if (preferredOffset == offset) return instant;
    if (!chosen || instant < *chosen) chosen = instant;
  }
  return chosen ? *chosen : wallSeconds - before;
}

}  // namespace kui
