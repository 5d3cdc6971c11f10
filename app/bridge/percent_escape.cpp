#include "app/bridge/percent_escape.h"

namespace kestrun {

namespace {

// By ASCII class, not std::isalnum: under a single-byte locale that takes letters such as 0xE9 for
// alphanumeric, they would go out unescaped (and an OAuth signature would not match).
bool isUrlCharacter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c == '-' || c == '.' || c == '_' || c == '~') return true;
  return kReservedEscapes.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string percentEscape(std::string_view text, std::string_view alsoEscape) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (isUrlCharacter(c) && alsoEscape.find(ch) == std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    }
  }
  return out;
}

}  // namespace kestrun
