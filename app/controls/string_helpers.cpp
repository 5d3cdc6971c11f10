/*
 * Converts and checks UTF-8 strings with free functions that hand back new values, except for the
 * line-break replacement, which rewrites its argument. Both MIME lookups read one table, filled
 * from the system file at the first lookup and constant from then on. The white space functions
 * build on each other: lineBreakLength feeds whiteSpaceLength, which drives the trimming, which in
 * turn comes first in cleaning a contact name. Parsers work on views into the caller's string and
 * copy only what they return, and input that does not fit gives an empty optional, false or a
 * length of 0.
 */
#include "app/controls/string_helpers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "app/controls/md5_digest.h"
#include "app/controls/url_escaping.h"

namespace kestrun {

namespace {

// Keys and values of both maps are in lower case; lookUp relies on it, as it lowers only the key
// it is asked for.
struct MimeTable {
  std::unordered_map<std::string, std::string> extensionOfType;
  std::unordered_map<std::string, std::string> typeOfExtension;
};

std::string lowerCased(std::string text) {
  // The cast matters: std::tolower is undefined for a negative value other than EOF, which a byte
  // above 0x7F is where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Lines "type ext ext ..."; the first extension of a type is its preferred one, and the first type
// that lists an extension is the extension's.
MimeTable readMimeTable(const char* path) {
  MimeTable table;
  // When the file cannot be opened the loop ends at once and the table stays empty, so every
  // lookup finds nothing.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string type, extension;
    if (!(words >> type) || type[0] == '#') continue;
    type = lowerCased(type);
    while (words >> extension) {
      extension = lowerCased(extension);
      // emplace leaves an existing entry alone, which is what makes the first one win. "image/jpeg
      // jpeg jpg" maps the type to "jpeg" and both extensions to the type; a type listed without
      // extensions never enters the table.
      table.extensionOfType.emplace(type, extension);
      table.typeOfExtension.emplace(extension, type);
    }
  }
  return table;
}

const MimeTable& mimeTable() {
  // Initialised once, even with several threads calling; later changes to the file are not seen by
  // a running process.
  static const MimeTable table = readMimeTable("/etc/mime.types");
  return table;
}

std::optional<std::string> lookUp(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
  auto found = map.find(lowerCased(key));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// The bytes of the line break character at `at`, or 0.
size_t lineBreakLength(std::string_view text, size_t at) {
  static constexpr std::string_view kWide[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  // 0x0A to 0x0D: line feed, vertical tab, form feed and carriage return. The index is not checked
  // here, so `at` must lie below text.size().
  if (text[at] >= '\n' && text[at] <= '\r') return 1;
  for (std::string_view wide : kWide) {
    // substr stops at the end of the text, so a sequence cut short there compares unequal.
    if (text.substr(at, wide.size()) == wide) return wide.size();
  }
  return 0;
}

}  // namespace

std::map<std::string, std::string> dictionaryFromURLQuery(const std::string& query) {
  std::map<std::string, std::string> result;
  size_t start = 0;
  while (true) {
    size_t end = query.find('&', start);
    // With no further "&" the count stays npos and the part runs to the end. After a trailing "&"
    // `start` equals the size, which substr allows, and the last part is empty.
    std::string_view part = std::string_view(query).substr(start, end == std::string::npos ? end : end - start);
    size_t equals = part.find('=');
    std::optional<std::string> key = percentUnescape(part.substr(0, equals));
    // A part without "=" is all key and gets an empty value: "a&b=2" gives a: "" and b: "2".
    std::optional<std::string> value =
        equals == std::string_view::npos ? std::string() : percentUnescape(part.substr(equals + 1));
    if (key && value) result[*key] = *value;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

std::string encodedAsURLQueryValue(const std::string& value) {
  // "+" has to be escaped here, before spaces turn into "+", or the two could not be told apart:
  // "a b+c" becomes "a%20b%2Bc", then "a+b%2Bc".
  std::string escaped = percentEscape(value, "#&+[]");
  // A "%" of the value is escaped itself, so every "%20" left is a space.
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped.compare(i, 3, "%20") == 0) {
      out += '+';
      // Together with the loop's own step this passes the three bytes of the escape.
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string encodedURLParameterString(const std::string& value) {
  return percentEscape(value, kReservedEscapes);
}

std::string decodeHTMLString(const std::string& text) { return percentDecodeLeniently(text); }

std::optional<std::string> fileExtensionForMimeType(const std::string& mimeType) {
  return lookUp(mimeTable().extensionOfType, mimeType);
}

std::optional<std::string> mimeTypeForFileExtension(const std::string& extension) {
  return lookUp(mimeTable().typeOfExtension, extension);
}

bool stringIsValidEmailAddress(const std::string& string) {
  // Checked part by part in one pass; a regular expression engine that backtracks by recursion
  // overflows the stack on a long paste.
  size_t at = string.find('@');
  if (at == std::string::npos) return false;
  // The split is at the first "@"; a second one lands in the domain, where no label accepts it.
  std::string_view local = std::string_view(string).substr(0, at);
  std::string_view domain = std::string_view(string).substr(at + 1);
  // The high-bit test keeps the answer to ASCII whatever the locale counts as a letter.
  auto isAlnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 && (c & 0x80) == 0; };
  auto isAtomCharacter = [&](char c) {
    return isAlnum(c) || std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
  };
  auto isLabel = [&](std::string_view label) {
    return !label.empty() && isAlnum(label.front()) && isAlnum(label.back()) &&
           std::all_of(label.begin(), label.end(), [&](char c) { return isAlnum(c) || c == '-'; });
  };
  // The local part: atoms joined by single dots.
  for (std::string_view rest = local;;) {
    size_t dot = rest.find('.');
    std::string_view atom = rest.substr(0, dot);
    // An empty atom stands for a leading, trailing or doubled dot, or for nothing before the "@".
    if (atom.empty() || !std::all_of(atom.begin(), atom.end(), isAtomCharacter)) return false;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // The domain: at least two labels joined by dots.
  size_t labels = 0;
  for (std::string_view rest = domain;;) {
    size_t dot = rest.find('.');
    if (!isLabel(rest.substr(0, dot))) return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return labels >= 2;
}

std::optional<std::string> urlScheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return std::nullopt;
  }
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += static_cast<char>(std::tolower(u));
  }
  return scheme;
}

bool hasMailtoScheme(std::string_view url) {
  constexpr std::string_view kMailto = "mailto:";
  if (url.size() < kMailto.size()) return false;
  for (size_t i = 0; i < kMailto.size(); ++i) {
    // The colon is part of the comparison, so "mailtox:" does not match.
    if (std::tolower(static_cast<unsigned char>(url[i])) != kMailto[i]) return false;
  }
  return true;
}

size_t whiteSpaceLength(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (size_t length = lineBreakLength(text, at); length > 0) return length;
  // Reads past the end give 0, which equals no continuation byte, so a character cut off at the
  // end of the text counts as no white space.
  const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0; };
  const unsigned char lead = byte(0);
  if (lead == ' ' || lead == '\t') return 1;
  if (lead == 0xC2) return byte(1) == 0xA0 ? 2 : 0;                      // U+00A0
  if (lead == 0xE1) return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;  // U+1680
  // U+2028 and U+2029 share this prefix but were already taken by lineBreakLength.
  if (lead == 0xE2 && byte(1) == 0x80) {
    // U+2000 to U+200A and U+202F.
    const unsigned char last = byte(2);
    // The range ends at 0x8A because 0x8B would be the zero-width space.
    return (last >= 0x80 && last <= 0x8A) || last == 0xAF ? 3 : 0;
  }
  if (lead == 0xE2) return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
  if (lead == 0xE3) return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

std::string trimmedOfWhiteSpaceAndLineBreaks(std::string_view text) {
  // From the first to the end of the last character that is not blank. Only a lead byte can
  // start a blank, so stepping a byte at a time over the other characters finds no false one.
  size_t start = text.size();
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    if (size_t blank = whiteSpaceLength(text, i); blank > 0) {
      i += blank;
      continue;
    }
    if (start == text.size()) start = i;
    // `end` moves only past non-blank bytes, so inner blanks stay and trailing ones fall off: "  a
    // b " gives start 2, end 5 and "a b".
    end = ++i;
  }
  return start < end ? std::string(text.substr(start, end - start)) : std::string();
}

std::string sanitizedContactNameString(const std::string& name) {
  std::string out;
  for (char c : trimmedOfWhiteSpaceAndLineBreaks(name)) {
    // Comparing single bytes cannot split a character, since every byte of a multi-byte UTF-8
    // character is 0x80 or above.
    if (c != '\\' && c != '"') out += c;
  }
  return out;
}

std::string md5(const std::string& string) {
  // Building the view from c_str() is what ends the input at the first zero byte.
  return md5Hex(md5Digest(std::string_view(string.c_str())));
}

void replaceNewlineWithHTMLBreaks(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = lineBreakLength(text, i);
    if (length > 0) {
      out += "<br />";
      i += length;
    } else {
      out += text[i++];
    }
  }
  text = std::move(out);
}

double doubleClickTime(const kui::Defaults& defaults) {
  // The default of 0 sends a missing setting down the same path as a zero or negative one.
  double threshold = defaults.doubleForKey("com.apple.mouse.doubleClickThreshold", 0);
  return threshold > 0 ? threshold : 0.3;
}

}  // namespace kestrun
