#include "core/foundation/json_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace patch {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when there is none.
size_t utf8_sequence_length(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return continuation(1) ? 2 : 0;
  if (lead < 0xF0) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead < 0xF5) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// How many bytes at the start of `s` are well-formed UTF-8: all of them, nearly always.
size_t valid_utf8_prefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Mail is mostly ASCII: eight such bytes at a time.
    uint64_t word = 0;
    while (i + sizeof word <= s.size()) {
      std::memcpy(&word, s.data() + i, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      i += sizeof word;
    }
    if (i == s.size()) break;
    const size_t n = utf8_sequence_length(s.substr(i));
    if (n == 0) break;
    i += n;
  }
  return i;
}

// `s` without the bytes that do not start a well-formed sequence; the first `valid` bytes are
// known to be well formed.
std::string mended_utf8(std::string_view s, size_t valid) {
  std::string out(s.substr(0, valid));
  for (size_t i = valid; i < s.size();) {
    const size_t n = utf8_sequence_length(s.substr(i));
    if (n == 0) {
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// A jansson string of `s`, mended only when it must be: a well-formed text is not copied first.
json_t* jansson_string(const std::string& s) {
  const size_t valid = valid_utf8_prefix(s);
  if (valid == s.size()) return json_stringn_nocheck(s.data(), s.size());
  const std::string text = mended_utf8(s, valid);
  return json_stringn_nocheck(text.data(), text.size());
}

// Sets member `name` of `object` to `member` (a new reference), the name mended like a string.
void set_member(json_t* object, const std::string& name, json_t* member) {
  const size_t valid = valid_utf8_prefix(name);
  if (valid == name.size()) {
    json_object_setn_new_nocheck(object, name.data(), name.size(), member);
    return;
  }
  const std::string mended = mended_utf8(name, valid);
  json_object_setn_new_nocheck(object, mended.data(), mended.size(), member);
}

// jansson reads a number written without fraction or exponent as an integer, so a real whose
// text is plain digits (3.0 is written "3") arrives as one, when it fits 64 bits.
json_t* number_as_jansson(const jsonette::Json& value) {
  const std::string text = value.dump();
  if (text.find_first_of(".eE") == std::string::npos) {
    json_int_t integer = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
    if (error == std::errc() && end == text.data() + text.size()) return json_integer(integer);
  }
  return json_real(value.number_value());
}

}  // namespace

jsonette::Json json_from_jansson(const json_t* value) {
  if (!value) return jsonette::Json();
  switch (json_typeof(value)) {
    case JSON_OBJECT: {
      jsonette::Json::object members;
      auto* object = const_cast<json_t*>(value);
      for (void* it = json_object_iter(object); it; it = json_object_iter_next(object, it)) {
        members[std::string(json_object_iter_key(it), json_object_iter_key_len(it))] =
            json_from_jansson(json_object_iter_value(it));
      }
      return jsonette::Json(std::move(members));
    }
    case JSON_ARRAY: {
      jsonette::Json::array items;
      items.reserve(json_array_size(value));
      for (size_t i = 0; i < json_array_size(value); ++i)
        items.push_back(json_from_jansson(json_array_get(value, i)));
      return jsonette::Json(std::move(items));
    }
    case JSON_STRING:
      return jsonette::Json(std::string(json_string_value(value), json_string_length(value)));
    case JSON_INTEGER:
      return jsonette::Json(static_cast<long long>(json_integer_value(value)));
    case JSON_REAL:
      return jsonette::Json(json_real_value(value));
    case JSON_TRUE:
      return jsonette::Json(true);
    case JSON_FALSE:
      return jsonette::Json(false);
    case JSON_NULL:
      break;
  }
  return jsonette::Json();
}

namespace {

// Appends `s` quoted and escaped as jansson writes it: only the quote, the backslash and control
// characters are escaped. False, with `out` half written, when `s` is not UTF-8.
bool append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      if (c < 0x80) {
        ++i;
        continue;
      }
      const size_t n = utf8_sequence_length(s.substr(i));
      if (n == 0) return false;
      i += n;
    }
    out.append(s.substr(start, i - start));
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i++]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static const char kHex[] = "0123456789ABCDEF";
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      }
    }
  }
  out.push_back('"');
  return true;
}

// append_compact_text for `value` inside `depth` containers. The depth bound keeps the recursion
// short and ends it on a value that holds itself, which json_dumps then finds and refuses.
bool append_compact(std::string& out, const json_t* value, int depth) {
  switch (json_typeof(value)) {
    case JSON_OBJECT: {
      if (depth == kCompactTextDepth) return false;
      out.push_back('{');
      auto* object = const_cast<json_t*>(value);
      bool first = true;
      for (void* it = json_object_iter(object); it; it = json_object_iter_next(object, it)) {
        if (!first) out.push_back(',');
        first = false;
        if (!append_quoted(out, std::string_view(json_object_iter_key(it), json_object_iter_key_len(it))))
          return false;
        out.push_back(':');
        if (!append_compact(out, json_object_iter_value(it), depth + 1)) return false;
      }
      out.push_back('}');
      return true;
    }
    case JSON_ARRAY: {
      if (depth == kCompactTextDepth) return false;
      out.push_back('[');
      for (size_t i = 0; i < json_array_size(value); ++i) {
        if (i > 0) out.push_back(',');
        if (!append_compact(out, json_array_get(value, i), depth + 1)) return false;
      }
      out.push_back(']');
      return true;
    }
    case JSON_STRING:
      return append_quoted(out, std::string_view(json_string_value(value), json_string_length(value)));
    case JSON_INTEGER: {
      char digits[24];
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, json_integer_value(value));
      out.append(digits, end);
      return error == std::errc();
    }
    case JSON_TRUE:
      out += "true";
      return true;
    case JSON_FALSE:
      out += "false";
      return true;
    case JSON_NULL:
      out += "null";
      return true;
    case JSON_REAL:
      break;
  }
  return false;
}

}  // namespace

bool append_compact_text(std::string& out, const json_t* value) { return append_compact(out, value, 0); }

// Written here first rather than by json_dumps: a conversation's participants are written once for
// each change of its people, and json_dumps, with its loop check on every container and its
// growing buffer copied at the end, spent over three times the instructions (a 10,000-conversation
// snapshot under callgrind: 1.08e9 against 0.30e9).
std::string compact_text(const json_t* value) {
  if (value == nullptr) return "";
  std::string written;
  if (append_compact_text(written, value)) return written;
  char* text = json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY);
  if (text == nullptr) return "";
  std::string result(text);
  std::free(text);
  return result;
}

json_t* jansson_from_json(const jsonette::Json& value) {
  switch (value.type()) {
    case jsonette::Json::NUL:
      return json_null();
    case jsonette::Json::BOOL:
      return json_boolean(value.bool_value());
    case jsonette::Json::NUMBER:
      if (value.is_integer()) return json_integer(value.int64_value());
      if (!std::isfinite(value.number_value())) return json_null();
      return number_as_jansson(value);
    case jsonette::Json::STRING:
      return jansson_string(value.string_value());
    case jsonette::Json::ARRAY: {
      json_t* array = json_array();
      for (const auto& item : value.array_items()) json_array_append_new(array, jansson_from_json(item));
      return array;
    }
    case jsonette::Json::OBJECT: {
      json_t* object = json_object();
      for (const auto& [key, member] : value.object_items())
        set_member(object, key, jansson_from_json(member));
      return object;
    }
  }
  return json_null();
}

}  // namespace patch
