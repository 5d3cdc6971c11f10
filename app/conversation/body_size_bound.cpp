#include "app/conversation/body_size_bound.h"

#include <algorithm>

namespace kestrun {

namespace {

// How far back from the bound a cut looks for the end of a tag before it settles for a space.
constexpr size_t kTagSearch = 64 * 1024;

// The notice in markup of its own that a body's styles hardly reach.
std::string notice() {
  return std::string("<div style=\"all:initial;display:block;margin:0 0 12px;padding:8px 12px;border-radius:4px;"
                     "background:#fff4d6;color:#333;font:13px/1.4 sans-serif\">") +
         kCutBodyNotice + "</div>";
}

// The length of the part of `html` kept within `maxBytes`.
size_t cutLength(const std::string& html, size_t maxBytes) {
  // After a '>' no tag is open; before a space or a line's end in the text no entity and no
  // character is.
  const size_t tagEnd = html.rfind('>', maxBytes - 1);
  if (tagEnd != std::string::npos && maxBytes - tagEnd <= kTagSearch) return tagEnd + 1;
  // A tag opened since (a picture's data of megabytes in its source) goes whole; a space inside it
  // is no place to cut.
  const size_t tagStart = html.rfind('<', maxBytes - 1);
  if (tagStart != std::string::npos && (tagEnd == std::string::npos || tagStart > tagEnd)) return tagStart;
  const size_t space = html.find_last_of(" \t\r\n", maxBytes - 1);
  if (space != std::string::npos && (tagEnd == std::string::npos || space > tagEnd)) return space;
  if (tagEnd != std::string::npos) return tagEnd + 1;
  // One word of megabytes: cut where no character's bytes continue.
  size_t length = maxBytes;
  while (length > 0 && (static_cast<unsigned char>(html[length]) & 0xC0) == 0x80) --length;
  return length;
}

}  // namespace

std::string boundedBodyHTML(const std::string& html, size_t maxBytes, bool* cut) {
  const bool cuts = html.size() > maxBytes && maxBytes > 0;
  if (cut != nullptr) *cut = cuts;
  if (!cuts) return html;
  return notice() + html.substr(0, cutLength(html, maxBytes));
}

}  // namespace kestrun
