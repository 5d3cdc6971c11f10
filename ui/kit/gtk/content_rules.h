// A web view's sub-resource rules (web_view.h) as a content-blocker rule list of the web engine
// (JSON): the first rules block every load of a page but its own document (images, styles,
// scripts, fonts, media, fetches, frames and the rest), and after them rules that let through the
// URLs beginning with an allowed scheme prefix or folder URL ("/" at its end), and a file's URL
// itself (alone, or followed by "/", "?" or "#"; no sibling whose name begins the same). A prefix is
// matched as written (its characters are escaped), at the start of the URL, and, as the engine
// matches, without regard to case.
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
