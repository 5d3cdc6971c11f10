/*
 * Converts between UTF-8 bytes and code points, one code point at a time. Decoding works out the
 * length and the minimum value from the lead byte, gathers six bits from each continuation byte,
 * then checks the result; encoding splits the value back into the same groups. Neither keeps state
 * between calls: the caller carries the position and the output string.
 */
#include "glyphet/utf8.h"

namespace glyphet {

char32_t utf8_decode(std::string_view text, size_t& pos, bool& error) {
  error = false;
  if (pos >= text.size()) {
    error = true;
    ++pos;
    return U'\uFFFD';
  }
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  size_t length;
  char32_t cp;
  char32_t min;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    error = true;
    ++pos;
    return U'\uFFFD';
  }
  // A failed sequence costs one byte, so the next call retries at the following one: E2 41 gives
  // U+FFFD, then 'A'.
  if (pos + length > text.size()) {
    error = true;
    ++pos;
    return U'\uFFFD';
  }
  for (size_t i = 1; i < length; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      error = true;
      ++pos;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // The bound min refuses overlong forms: C0 80 gathers to 0, below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    error = true;
    ++pos;
    return U'\uFFFD';
  }
  pos += length;
  return cp;
}

void utf8_encode(char32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace glyphet
