// A web view's sub-resource rules (web_view.h) as a content-blocker rule list of the web engine
// (JSON): the first rules block every load of a page but its own document (images, styles,
// scripts, fonts, media, fetches, frames and the rest), and after them one rule per allowed scheme
// prefix or URL prefix lets the URLs that begin with it through. A prefix is matched as written
// (its characters are escaped), at the start of the URL, and, as the engine matches, without
// regard to case.
//
// Plain function. Any thread.
#pragma once

#include <string>

#include "ui/kit/web_view.h"

namespace kui::gtk {

std::string contentRuleList(const SubresourceRules& rules);
// The prefix as a pattern of the engine's URL filters: "^" and the prefix, its special characters
// escaped.
std::string prefixFilter(const std::string& prefix);

}  // namespace kui::gtk
