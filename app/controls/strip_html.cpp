#include "app/controls/strip_html.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrun {

namespace {

struct OutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// Elements whose content a browser never shows as text: style sheets, scripts, templates and the
// fallback of frames and embeds (which the parser keeps as raw text, tags and all).
bool isHidden(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
      return true;
    default:
      return false;
  }
}

// Walks the tree without recursion, so deep nesting cannot exhaust the stack.
void appendText(const GumboNode* root, std::string& out) {
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        out += node->v.text.text;
        break;
      case GUMBO_NODE_DOCUMENT:
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        if (node->type != GUMBO_NODE_DOCUMENT) {
          if (isHidden(node->v.element.tag)) break;
          if (node->v.element.tag == GUMBO_TAG_BR) {
            out += ' ';
            break;
          }
        }
        for (unsigned i = children.length; i > 0; --i) {
          pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        }
        break;
      }
      case GUMBO_NODE_COMMENT:
        break;
    }
  }
}

bool startsWithLetter(std::string_view text, size_t at) {
  return at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]));
}

bool isVoidElement(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area", "base",  "br",   "col",   "embed",  "hr",    "img",
                                               "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// An upper bound of how deep the elements nest: every start tag of a non-void element opens one,
// every end tag closes one. The parser's time grows with the square of the depth and it frees its
// tree by recursion, so deeper input is not given to it.
constexpr size_t kMaxParsedNesting = 512;

bool nestsTooDeep(std::string_view html) {
  size_t depth = 0;
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (html.substr(at + 1, 1) == "/" && startsWithLetter(html, at + 2)) {
      if (depth > 0) --depth;
    } else if (startsWithLetter(html, at + 1)) {
      size_t end = html.find_first_of(" \t\n\r\f/>", at + 1);
      std::string name(html.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!isVoidElement(name) && ++depth > kMaxParsedNesting) return true;
    }
  }
  return false;
}

// The position of `needle` (lower case) in `text` from `from` on, in any letter case.
size_t findIgnoringCase(std::string_view text, std::string_view needle, size_t from) {
  auto equal = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                           needle.begin(), needle.end(), equal);
  return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

// The text with every tag dropped, for input nested too deeply to parse: a "<" followed by a
// letter, "/" or "!" starts a tag that ends at the next ">"; a <br> gives a space; a hidden
// element (see isHidden) goes whole, up to its end tag in any letter case.
std::string dropTags(std::string_view html) {
  std::string out;
  size_t at = 0;
  while (at < html.size()) {
    char next = at + 1 < html.size() ? html[at + 1] : 0;
    bool tag = html[at] == '<' && (startsWithLetter(html, at + 1) || next == '/' || next == '!');
    if (!tag) {
      out += html[at++];
      continue;
    }
    size_t end = html.find('>', at);
    if (end == std::string_view::npos) break;
    size_t nameEnd = html.find_first_of(" \t\n\r\f/>", at + 1);
    std::string name(html.substr(at + 1, nameEnd - at - 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.starts_with("br")) out += ' ';
    at = end + 1;
    if (!name.empty() && isHidden(gumbo_tag_enum(name.c_str()))) {
      size_t close = findIgnoringCase(html, "</" + name, at);
      size_t closeEnd = close == std::string_view::npos ? close : html.find('>', close);
      at = closeEnd == std::string_view::npos ? html.size() : closeEnd + 1;
    }
  }
  return out;
}

bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view lowerCase) {
  return findIgnoringCase(text.substr(0, at + lowerCase.size()), lowerCase, at) == at;
}

struct TextRange {
  size_t location;
  size_t length;
};

// The next opening tag of an image or attachment at or after `from`, in any letter case: "<kestrun-"
// and "img" or "attach", up to the first ">" on the same line. One pass over the text (a regular
// expression engine that backtracks by recursion overflows the stack on a long tag).
std::optional<TextRange> nextKestrunTag(std::string_view text, size_t from) {
  constexpr std::string_view kPrefix = "<kestrun-";
  for (size_t start = findIgnoringCase(text, kPrefix, from); start != std::string_view::npos;
       start = findIgnoringCase(text, kPrefix, start + 1)) {
    size_t name = start + kPrefix.size();
    if (!startsWithIgnoringCase(text, name, "img") && !startsWithIgnoringCase(text, name, "attach")) continue;
    size_t end = text.find_first_of(">\n\r", name);
    if (end == std::string_view::npos) return std::nullopt;
    if (text[end] == '>') return TextRange{start, end + 1 - start};
    // No tag begun before this line break can end after it.
    start = end;
  }
  return std::nullopt;
}

}  // namespace

std::string stripHTML(const std::string& html) {
  if (nestsTooDeep(html)) return dropTags(html);
  GumboOptions options = kGumboDefaultOptions;
  // Each recorded parse error copies the stack of open elements; the errors are never read.
  options.max_errors = 0;
  std::unique_ptr<GumboOutput, OutputDeleter> output(gumbo_parse_with_options(&options, html.data(), html.size()));
  if (!output) throw std::bad_alloc();
  std::string text;
  appendText(output->document, text);
  return text;
}

std::string removeInnerHTMLInKestrunTagsWithText(const std::string& text) {
  std::string result;
  size_t copied = 0;
  size_t from = 0;
  while (std::optional<TextRange> tag = nextKestrunTag(text, from)) {
    size_t end = tag->location + tag->length;
    std::string_view opening = std::string_view(text).substr(tag->location, tag->length);
    const char* closing = opening.starts_with("<kestrun-img")      ? "</kestrun-img>"
                          : opening.starts_with("<kestrun-attach") ? "</kestrun-attach>"
                                                                   : nullptr;
    size_t close = closing ? text.find(closing, end) : std::string::npos;
    if (close == std::string::npos) {
      from = end;
      continue;
    }
    result.append(text, copied, end - copied);
    copied = close;
    from = close;
  }
  result.append(text, copied, std::string::npos);
  return result;
}

}  // namespace kestrun
