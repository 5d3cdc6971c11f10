/*
 * Checks bytes for strict UTF-8 and repairs those that fail. Both walks take a length from the
 * lead byte and let the same sequence test decide; the check gives up at the first failure, while
 * the repair writes a replacement character and goes on. Lengths 5 and 6 are recognised but never
 * valid, so the repair replaces such a sequence as a whole.
 */
#include "app/controls/utf8_healing.h"

#include <cstdint>

#include "ui/kit/utf16.h"

namespace kestrun {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length a lead byte announces, or 0 for a byte that cannot begin a sequence.
size_t sequenceLength(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  if ((lead & 0xFC) == 0xF8) return 5;
  if ((lead & 0xFE) == 0xFC) return 6;
  return 0;
}

// Whether the `length` bytes at `p` are one valid UTF-8 character of at least two bytes.
bool isValidSequence(const uint8_t* p, size_t length) {
  if (length < 2 || length > 4) return false;
  for (size_t i = 1; i < length; ++i) {
    if (!kui::isUtf8Continuation(p[i])) return false;
  }
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. C3 A9
  // gives 3, then (3 << 6) | 0x29 = 0xE9.
  uint32_t code = p[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (p[i] & 0x3F);
  // Indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes need.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length]) return false;  // overlong
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  return code <= 0x10FFFF;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = bytes.size();
  for (size_t i = 0; i < size;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t length = sequenceLength(p[i]);
    if (length == 0 || i + length > size || !isValidSequence(p + i, length)) return false;
    i += length;
  }
  return true;
}

std::string dataByHealingUTF8Stream(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = bytes.size();
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size;) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i]);
      ++i;
      continue;
    }
    size_t length = sequenceLength(p[i]);
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // This also keeps isValidSequence from reading past the end of the data.
    if (i + length - 1 >= size) break;
    if (isValidSequence(p + i, length)) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += length;
  }
  return out;
}

std::string UTF8String(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return dataByHealingUTF8Stream(bytes);
}

}  // namespace kestrun
