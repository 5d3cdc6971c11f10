// The time zone in which the UI shows dates: the process's local zone, whose offset from UTC
// follows the zone's rules for each instant (daylight saving), or a fixed offset.
//
// The local zone is the process's (TZ), read again at each use so that a zone changed while the
// program runs is followed.
//
// Wall-clock times: a time that the zone skips (the hour lost in spring) counts with the offset in
// force before the change, so it lands as much later as the zone skipped (02:30 becomes 03:30); a
// time that the zone repeats (the hour gained in autumn) is the one with the preferred offset when
// that is one of the two, else the first.
//
// Threads: main thread only (the local zone reads and resets the C library's zone state).
#pragma once

#include <cstdint>
#include <optional>

namespace kui {

class TimeZone {
 public:
  static TimeZone local() { return TimeZone(std::nullopt); }
  static TimeZone fixed(int secondsEastOfUtc) { return TimeZone(secondsEastOfUtc); }

  bool isLocal() const { return !fixed_; }
  // Seconds east of UTC in force at `seconds` since 1970.
  int offsetAt(int64_t seconds) const;
  // The instant (seconds since 1970) of a wall-clock time of the zone, given as seconds since 1970
  // counted as if the zone were UTC.
  int64_t instantOfWallTime(int64_t wallSeconds, std::optional<int> preferredOffset = std::nullopt) const;

  bool operator==(const TimeZone&) const = default;

 private:
  explicit TimeZone(std::optional<int> fixed) : fixed_(fixed) {}

  std::optional<int> fixed_;
};

}  // namespace kui
