#include "app/controls/link_detector.h"

#include <cctype>
#include <optional>
#include <string>
#include <utility>

namespace kestrun {
namespace {

constexpr size_t kNone = std::string_view::npos;

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSchemeCharacter(unsigned char c) { return isLetter(c) || isDigit(c) || c == '+' || c == '-'; }

// Non-ASCII characters that end a link: spaces and separators, quotation marks, the punctuation
// and symbol blocks, emoji, and U+FFFD, which an invalid byte decodes to.
bool endsLink(char32_t cp) {
  return cp < 0xA1 || cp == 0xAB || cp == 0xBB || (cp >= 0x2000 && cp <= 0x2BFF) ||
         (cp >= 0x3000 && cp <= 0x303F) || cp == 0xFEFF || (cp >= 0xFF00 && cp <= 0xFF65) ||
         (cp >= 0xFFF0 && cp <= 0xFFFF) || cp >= 0x1F000;
}

size_t utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// A link found, in bytes.
struct Match {
  size_t begin;
  size_t end;
  std::string url;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<Match> run();

 private:
  unsigned char at(size_t i) const { return static_cast<unsigned char>(text_[i]); }

  // The length in bytes of the non-ASCII character at `i` when it may stand in a link, else 0.
  size_t wideLength(size_t i) const {
    const char32_t cp = kui::firstCodePoint(text_.substr(i));
    return endsLink(cp) ? 0 : utf8Length(cp);
  }
  // The length of the character at `i` when it may stand in a URL, else 0.
  size_t urlCharacterLength(size_t i) const {
    const unsigned char c = at(i);
    if (c >= 0x80) return wideLength(i);
    static constexpr std::string_view kStops = "<>\"`|\\^{}";
    return c > ' ' && c < 0x7F && kStops.find(static_cast<char>(c)) == kNone ? 1 : 0;
  }
  // The same for a label of a host name: letters, digits, "-" and non-ASCII letters.
  size_t labelCharacterLength(size_t i) const {
    const unsigned char c = at(i);
    if (c >= 0x80) return wideLength(i);
    return isLetter(c) || isDigit(c) || c == '-' ? 1 : 0;
  }
  // The same for the part of an e-mail address before the "@", scanning backwards from `end`.
  size_t localCharacterLengthBefore(size_t end) const;

  std::optional<Match> schemeURLAt(size_t colon) const;
  std::optional<Match> wwwHostAt(size_t start) const;
  std::optional<Match> emailAddressAt(size_t atSign) const;

  // The end of the host name that starts at `start` (a trailing "." left out), or kNone when it is
  // not one: labels that neither start nor end with "-", at least `minLabels` of them, the last
  // one a top-level domain.
  size_t hostEnd(size_t start, int minLabels) const;
  // The end of a URL's text that goes on at `start`, trimmed of what more likely belongs to the
  // sentence around it; never before `minEnd`.
  size_t urlEnd(size_t start, size_t minEnd) const;
  bool startsWww(size_t i) const;
  bool standsAlone(size_t i) const;

  std::string_view text_;
  size_t lastEnd_ = 0;  // no match reaches back before the end of the previous one
};

size_t Scanner::localCharacterLengthBefore(size_t end) const {
  const unsigned char c = at(end - 1);
  if (c < 0x80) return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '+' || c == '-' ? 1 : 0;
  size_t start = end - 1;
  while (start > lastEnd_ && end - start < 4 && (at(start) & 0xC0) == 0x80) --start;
  return wideLength(start) == end - start ? end - start : 0;
}

bool Scanner::startsWww(size_t i) const {
  if (text_.size() - i < 4 || text_[i + 3] != '.') return false;
  for (size_t k = i; k < i + 3; ++k) {
    if (at(k) != 'w' && at(k) != 'W') return false;
  }
  return true;
}

// Whether a host name at `i` is a word of its own, not the tail of a longer name, address or path.
bool Scanner::standsAlone(size_t i) const {
  if (i == 0) return true;
  const unsigned char c = at(i - 1);
  if (c >= 0x80) return localCharacterLengthBefore(i) == 0;
  static constexpr std::string_view kJoiners = "._-+@/:%&=~#\\";
  return !isLetter(c) && !isDigit(c) && kJoiners.find(static_cast<char>(c)) == kNone;
}

size_t Scanner::hostEnd(size_t start, int minLabels) const {
  int labels = 0;
  size_t lastLabel = start;
  size_t end = start;
  for (size_t label = start;;) {
    size_t k = label;
    while (k < text_.size()) {
      const size_t length = labelCharacterLength(k);
      if (length == 0) break;
      k += length;
    }
    if (k == label) break;  // nothing after a "."
    if (text_[label] == '-' || text_[k - 1] == '-') return kNone;
    ++labels;
    lastLabel = label;
    end = k;
    if (k == text_.size() || text_[k] != '.') break;
    label = k + 1;
  }
  if (labels < minLabels) return kNone;
  const std::string_view tld = text_.substr(lastLabel, end - lastLabel);
  bool letters = tld.size() >= 2;
  for (char c : tld) letters = letters && (isLetter(static_cast<unsigned char>(c)) || (c & 0x80) != 0);
  const bool punycode = tld.size() > 4 && (tld[0] | 0x20) == 'x' && (tld[1] | 0x20) == 'n' && tld.substr(2, 2) == "--";
  return letters || punycode ? end : kNone;
}

size_t Scanner::urlEnd(size_t start, size_t minEnd) const {
  size_t end = start;
  int parens = 0;    // open minus closed
  int brackets = 0;  // likewise
  int quotes = 0;
  while (end < text_.size()) {
    const size_t length = urlCharacterLength(end);
    if (length == 0) break;
    switch (text_[end]) {
      case '(': ++parens; break;
      case ')': --parens; break;
      case '[': ++brackets; break;
      case ']': --brackets; break;
      case '\'': ++quotes; break;
      default: break;
    }
    end += length;
  }
  static constexpr std::string_view kSentencePunctuation = ".,;:!?";
  while (end > minEnd) {
    const char c = text_[end - 1];
    const bool trailing = kSentencePunctuation.find(c) != kNone || (c == ')' && parens < 0) ||
                          (c == ']' && brackets < 0) || (c == '\'' && quotes % 2 == 1);
    if (!trailing) break;
    if (c == ')') ++parens;
    if (c == ']') ++brackets;
    if (c == '\'') --quotes;
    --end;
  }
  return end;
}

std::optional<Match> Scanner::schemeURLAt(size_t colon) const {
  size_t start = colon;
  while (start > lastEnd_ && isSchemeCharacter(at(start - 1))) --start;
  while (start < colon && !isLetter(at(start))) ++start;
  if (start == colon) return std::nullopt;
  // The scheme in lower case, as the rest of the application compares it.
  std::string url(text_.substr(start, colon - start));
  for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t bodyStart;
  if (url == "mailto") {
    bodyStart = colon + 1;
  } else if (text_.substr(colon + 1, 2) == "//") {
    bodyStart = colon + 3;
  } else {
    return std::nullopt;
  }
  const size_t end = urlEnd(bodyStart, bodyStart);
  if (end == bodyStart) return std::nullopt;
  url += text_.substr(colon, end - colon);
  return Match{start, end, std::move(url)};
}

std::optional<Match> Scanner::wwwHostAt(size_t start) const {
  const size_t host = hostEnd(start, 3);
  if (host == kNone) return std::nullopt;
  size_t end = host;
  if (end < text_.size() && text_[end] == ':') {
    size_t port = end + 1;
    while (port < text_.size() && isDigit(at(port))) ++port;
    if (port > end + 1) end = port;
  }
  if (end < text_.size() && (text_[end] == '/' || text_[end] == '?' || text_[end] == '#')) end = urlEnd(end, end);
  return Match{start, end, "http://" + std::string(text_.substr(start, end - start))};
}

std::optional<Match> Scanner::emailAddressAt(size_t atSign) const {
  size_t start = atSign;
  while (start > lastEnd_) {
    const size_t length = localCharacterLengthBefore(start);
    if (length == 0) break;
    start -= length;
  }
  // Part of "x@y@z" is no address.
  if (start > 0 && text_[start - 1] == '@') return std::nullopt;
  if (start == atSign || text_[atSign - 1] == '.') return std::nullopt;
  // Dots join atoms: the address starts after "..", and never with a dot.
  for (size_t k = atSign - 1; k > start; --k) {
    if (text_[k] == '.' && text_[k - 1] == '.') {
      start = k + 1;
      break;
    }
  }
  while (text_[start] == '.') ++start;
  const size_t end = hostEnd(atSign + 1, 2);
  if (end == kNone) return std::nullopt;
  return Match{start, end, "mailto:" + std::string(text_.substr(start, end - start))};
}

std::vector<Match> Scanner::run() {
  std::vector<Match> matches;
  for (size_t i = 0; i < text_.size();) {
    std::optional<Match> match;
    switch (text_[i]) {
      case ':': match = schemeURLAt(i); break;
      case '@': match = emailAddressAt(i); break;
      case 'w':
      case 'W':
        if (startsWww(i) && standsAlone(i)) match = wwwHostAt(i);
        break;
      default: break;
    }
    if (match) {
      i = lastEnd_ = match->end;
      matches.push_back(std::move(*match));
    } else {
      ++i;
    }
  }
  return matches;
}

}  // namespace

std::vector<DetectedLink> detectLinks(std::string_view utf8) {
  std::vector<DetectedLink> links;
  std::vector<Match> matches = Scanner(utf8).run();
  if (matches.empty()) return links;
  const kui::Utf16Map map(utf8);
  links.reserve(matches.size());
  for (Match& match : matches) {
    // Matches start and end on character boundaries inside the text, so the range converts.
    links.push_back({*map.utf16Range({match.begin, match.end - match.begin}), std::move(match.url)});
  }
  return links;
}

}  // namespace kestrun
