/*
 * Folds letter case and writes bytes as hexadecimal, one byte at a time and with no shared state.
 */
#include "tools/sync_server/ascii.h"

#include <cctype>

namespace sync_server {

std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string hex_text(const std::string& bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The high nibble comes first, so the byte 0x2f gives "2f".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace sync_server
