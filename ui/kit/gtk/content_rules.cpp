#include "ui/kit/gtk/content_rules.h"

namespace kui::gtk {

std::string prefixFilter(const std::string& prefix) {
  std::string filter = "^";
  for (char c : prefix) {
    if (std::string_view(".*+?[](){}|\\^$").find(c) != std::string_view::npos) filter += '\\';
    filter += c;
  }
  return filter;
}

std::string contentRuleList(const SubresourceRules& rules) {
  using jsonette::Json;
  Json::array list;
  auto block = [](Json::object trigger) {
    trigger["url-filter"] = ".*";
    return Json(Json::object{{"trigger", trigger}, {"action", Json::object{{"type", "block"}}}});
  };
  list.push_back(block({{"resource-type", Json::array{"image", "style-sheet", "script", "font", "raw", "svg-document",
                                                       "media", "popup", "ping", "fetch", "websocket", "other"}}}));
  list.push_back(block({{"resource-type", Json::array{"document"}}, {"load-context", Json::array{"child-frame"}}}));
  auto allow = [&list](const std::string& filter) {
    list.push_back(Json::object{{"trigger", Json::object{{"url-filter", filter}}},
                                {"action", Json::object{{"type", "ignore-previous-rules"}}}});
  };
  for (const std::string& prefix : rules.allowedSchemePrefixes) {
    if (!prefix.empty()) allow(prefixFilter(prefix));
  }
  // A URL prefix that does not end in "/" names a file (or a folder given without its slash): it
  // takes itself and what follows it after a "/", "?" or "#", never a sibling whose name merely
  // begins the same ("a.png.bak"). The engine's filters have no alternation: two rules.
  for (const std::string& prefix : rules.allowedURLPrefixes) {
    if (prefix.empty()) continue;
    if (prefix.back() == '/') {
      allow(prefixFilter(prefix));
    } else {
      allow(prefixFilter(prefix) + "$");
      allow(prefixFilter(prefix) + "[/?#]");
    }
  }
  return Json(list).dump();
}

}  // namespace kui::gtk
