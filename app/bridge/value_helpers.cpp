/*
 * Converts dates, counts and JSON between the application's forms and the core's; input that does
 * not fit becomes a bound, zero or nullopt.
 */
#include "app/bridge/value_helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrun {

double millisecondsSince1970(double date) { return std::ceil(date * 1000.0); }

double dateWithMillisecondsSince1970(double milliseconds) { return milliseconds / 1000.0; }

int64_t coreTimeFromDate(std::optional<double> date) {
  if (!date || std::isnan(*date)) return 0;
  // 2^63 is exact as a double; converting a value outside [-2^63, 2^63) is undefined.
  const double limit = 9223372036854775808.0;
  const double milliseconds = millisecondsSince1970(*date);
  // Equality counts as too large because 2^63 is one past the largest int64_t, whereas -2^63
  // itself fits and goes on to the cast.
  if (milliseconds >= limit) return std::numeric_limits<int64_t>::max();
  if (milliseconds < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(milliseconds);
}

int32_t coreInt32(int64_t value) {
  // The clamp works in 64 bits before the cast, so 2^32 + 1 becomes 2147483647.
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::optional<jsonette::Json> JSONObjectFromString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string error;
  jsonette::Json value = jsonette::Json::parse(*text, error);
  // A bare 42 can parse without an error, so the top level needs its own check.
  if (!error.empty() || !(value.is_object() || value.is_array())) return std::nullopt;
  return value;
}

std::optional<std::string> dataWithJSONObject(const std::optional<jsonette::Json>& value) {
  if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
  return value->dump();
}

}  // namespace kestrun
