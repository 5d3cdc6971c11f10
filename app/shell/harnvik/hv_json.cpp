/*
 * Parses a reply's text and reads its members by name, where a missing member or one of another
 * type is an ordinary result and not an error.
 */
#include "app/shell/harnvik/hv_json.h"

#include <jansson.h>

namespace harnvik {

std::optional<HVJsonObject> HVJsonObject::parse(const std::string& text) {
  // Copies of the object share this one parsed tree, and the last one to go releases it.
  std::shared_ptr<json_t> value(json_loadb(text.data(), text.size(), 0, nullptr),
                                [](json_t* v) { json_decref(v); });
  if (!value || !json_is_object(value.get())) return std::nullopt;
  return HVJsonObject(std::move(value));
}

std::optional<std::string> HVJsonObject::string(const char* name) const {
  const json_t* member = json_object_get(object_.get(), name);
  if (!json_is_string(member)) return std::nullopt;
  return std::string(json_string_value(member), json_string_length(member));
}

bool HVJsonObject::boolean(const char* name) const {
  return json_is_true(json_object_get(object_.get(), name));
}

std::optional<std::string> HVJsonObject::stringValue(const char* name) const {
  const json_t* member = json_object_get(object_.get(), name);
  // The integer 42 gives "42"; a real number such as 4.5 falls through to string() and gives none.
  if (json_is_integer(member)) return std::to_string(json_integer_value(member));
  return string(name);
}

}  // namespace harnvik
