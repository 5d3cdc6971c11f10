// A time of day as the preferences hold it (a working day's start and end, a weekend day's
// start): only an hour and a minute, nothing of a date. The core exchanges a calendar record of
// which it reads and fills only these two fields.
//
// Threads: a plain value.
#pragma once

#include <cstdint>

namespace kestrun {

struct TimeOfDay {
  int64_t hour = 0;
  int64_t minute = 0;

  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

}  // namespace kestrun
