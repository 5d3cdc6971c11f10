#include "app/bridge/value_helpers.h"

#include <cmath>

namespace kestrun {

double millisecondsSince1970(double date) { return std::ceil(date * 1000.0); }

double dateWithMillisecondsSince1970(double milliseconds) { return milliseconds / 1000.0; }

std::optional<jsonette::Json> JSONObjectFromString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string error;
  jsonette::Json value = jsonette::Json::parse(*text, error);
  if (!error.empty() || !(value.is_object() || value.is_array())) return std::nullopt;
  return value;
}

std::optional<std::string> dataWithJSONObject(const std::optional<jsonette::Json>& value) {
  if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
  return value->dump();
}

}  // namespace kestrun
