/*
 * Turns percent escapes back into bytes and converts between paths and file URLs. One decoding
 * loop serves a strict and a lenient caller, which differ in how they treat bad escapes and bytes
 * that are not UTF-8. File URLs are read back through the strict one.
 */
#include "app/controls/url_escaping.h"

#include <cctype>

#include "app/controls/utf8_healing.h"

namespace kestrun {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces the escapes of `text` into `out`. A bad escape fails when `strict`, else stays as it is.
bool decodeEscapes(std::string_view text, bool strict, std::string& out) {
  // The output cannot outgrow the input, since an escape turns three characters into one.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (text[i] == '%' && low < 0 && strict) return false;
    // Only this one character is kept and the scan resumes right after it, so "%%41" gives "%A".
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>((high << 4) | low);
    i += 2;
  }
  return true;
}

}  // namespace

std::optional<std::string> percentUnescape(std::string_view text) {
  std::string out;
  // UTF-8 is tested after decoding because one character may span several escapes, as in "%C3%A9".
  if (!decodeEscapes(text, true, out) || !isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string percentDecodeLeniently(std::string_view text) {
  std::string out;
  decodeEscapes(text, false, out);
  return UTF8String(out);
}

std::string fileURLWithPath(std::string_view path, bool isDirectory) {
  std::string url = "file://" + percentEscape(path, kPathEscapes);
  if (isDirectory && (url.empty() || url.back() != '/')) url += '/';
  return url;
}

std::optional<std::string> pathFromFileURL(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  size_t slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = url.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = url.substr(slash);
  // The cut comes before unescaping, so an escaped "%3F" stays in the path as a question mark.
  path = path.substr(0, path.find_first_of("?#"));
  return percentUnescape(path);
}

}  // namespace kestrun
