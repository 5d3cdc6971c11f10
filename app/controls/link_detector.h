// Finds links in plain text, as the plain-text body view shows them: URLs with a scheme
// ("https://...", "ftp://...", "mailto:..." and any other "scheme://..."), host names that start
// with "www." and bare e-mail addresses.
//
// Trailing sentence punctuation (".,;:!?") and closing brackets or quotes without their opening
// partner inside the link are left out of it, so "(see https://x.org/a)." links "https://x.org/a";
// a URL written inside "<...>" ends at the ">".
//
// One hand-written pass over the text, linear in its length (bodies run to megabytes). Plain
// functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/utf16.h"

namespace kestrun {

struct DetectedLink {
  // Where the link stands in the text, in UTF-16 code units.
  kui::TextRange range;
  // The URL to open: the link's text with its scheme in lower case for a URL with a scheme,
  // "http://" and the text for a "www." host, "mailto:" and the text for a bare e-mail address.
  std::string url;

  bool operator==(const DetectedLink&) const = default;
};

// The links of UTF-8 text in the order they appear; they never overlap. Invalid UTF-8 bytes
// count as one code unit each, as Utf16Map counts them.
std::vector<DetectedLink> detectLinks(std::string_view utf8);

}  // namespace kestrun
