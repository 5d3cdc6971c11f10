/*
 * Flattens a JSON object into name and value pairs, and joins such pairs into one percent-encoded
 * text for a query or a form body.
 */
#include "app/bridge/form_fields.h"

#include <curl/curl.h>

#include <cstdlib>

#include "app/bridge/curl_handles.h"

namespace kestrun_host {
namespace {

std::string value_text(json_t* value) {
  // The length is passed so that a string with a zero byte inside is kept whole.
  if (json_is_string(value)) return std::string(json_string_value(value), json_string_length(value));
  char* text = json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY);
  if (!text) return "";
  std::string result(text);
  free(text);
  return result;
}

std::string escaped(const std::string& text) {
  CurlText result(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
  return result ? std::string(result.get()) : std::string();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> form_fields(json_t* params) {
  std::vector<std::pair<std::string, std::string>> fields;
  if (!json_is_object(params)) return fields;
  const char* key;
  json_t* value;
  json_object_foreach(params, key, value) { fields.emplace_back(key, value_text(value)); }
  return fields;
}

std::string url_encoded(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    // After the first field the text holds at least "=", so the separator is right even when that
    // field's name and value are empty.
    if (!text.empty()) text += '&';
    text += escaped(name) + '=' + escaped(value);
  }
  return text;
}

}  // namespace kestrun_host
