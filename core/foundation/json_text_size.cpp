#include "core/foundation/json_text_size.h"

#include <string>

namespace libkestrun {

namespace {

// A quoted string as the writer escapes it: the quote and the backslash, and the control bytes
// with a short escape, take two characters; any other control byte takes six (\u00XX).
size_t quoted_size(const std::string& text) {
  size_t size = 2;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      size += 2;
    } else if (byte >= 0x20) {
      size += 1;
    } else if (byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t') {
      size += 2;
    } else {
      size += 6;
    }
  }
  return size;
}

}  // namespace

size_t json_text_size(const jsonette::Json& value) {
  switch (value.type()) {
    case jsonette::Json::NUL:
      return 4;
    case jsonette::Json::BOOL:
      return value.bool_value() ? 4 : 5;
    case jsonette::Json::NUMBER:
      // The writer's rules for numbers (shortest round trip, a kept sign of zero) stay its own.
      return value.dump().size();
    case jsonette::Json::STRING:
      return quoted_size(value.string_value());
    case jsonette::Json::ARRAY: {
      const jsonette::Json::array& items = value.array_items();
      size_t size = 2 + (items.empty() ? 0 : items.size() - 1);
      for (const jsonette::Json& item : items) size += json_text_size(item);
      return size;
    }
    case jsonette::Json::OBJECT: {
      const jsonette::Json::object& members = value.object_items();
      // Each member adds its key, a colon and, after the first, a comma.
      size_t size = 2 + (members.empty() ? 0 : members.size() - 1);
      for (const auto& [key, member] : members) size += quoted_size(key) + 1 + json_text_size(member);
      return size;
    }
  }
  return 0;
}

}  // namespace libkestrun
