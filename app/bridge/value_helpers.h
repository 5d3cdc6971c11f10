// Dates and JSON as the bridge, the value classes and the views exchange them.
//
// A date of the application is a double of seconds since 1970, fractions kept; the core counts
// milliseconds since 1970. Parsed JSON is a jsonette::Json whose top level is an object or an array,
// as the platform's parser and writer accept without options; a parse that fails or gives any
// other top level is nullopt, and its error is dropped.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jsonette/json.h"

namespace kestrun {

// The date's milliseconds since 1970, rounded up: 1.0001 s gives 1001.
double millisecondsSince1970(double date);
// The date `milliseconds` after 1970, fractions of a second kept.
double dateWithMillisecondsSince1970(double milliseconds);
// The core's time of a date: millisecondsSince1970 as a whole number. 0 for nullopt (no date) and
// for a date that is not a number; a date beyond the 64-bit range gives that end of it.
int64_t coreTimeFromDate(std::optional<double> date);
// A count or limit in the core's 32 bits, held at the nearer end: wrapping would turn it into
// another valid value (2^32 + 1 into 1).
int32_t coreInt32(int64_t value);

// nullopt for nullopt or ""; otherwise the object or array the text holds, or nullopt.
std::optional<jsonette::Json> JSONObjectFromString(const std::optional<std::string>& text);
// nullopt for nullopt or a value other than an object or an array; otherwise its compact text.
std::optional<std::string> dataWithJSONObject(const std::optional<jsonette::Json>& value);

}  // namespace kestrun
