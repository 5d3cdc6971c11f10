// A web view's rules as the engine's rule list: everything but the page's own document is blocked,
// then the allowed prefixes let their URLs through, matched as written.
#include "ui/kit/gtk/content_rules.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "jsonette/json.h"

namespace kui::gtk {
namespace {

TEST(ContentRulesTest, BlockEverythingThenLetTheAllowedPrefixesThrough) {
  std::string error;
  jsonette::Json rules = jsonette::Json::parse(
      contentRuleList({{"kestrun", "http"}, {"file:///var/cache/kestrun/a+b.d/"}}), error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(rules.array_items().size(), 5u);
  EXPECT_EQ(rules[0]["action"]["type"].string_value(), "block");
  EXPECT_EQ(rules[0]["trigger"]["url-filter"].string_value(), ".*");
  for (const jsonette::Json& type : rules[0]["trigger"]["resource-type"].array_items()) {
    EXPECT_NE(type.string_value(), "document") << "the page's own document loads";
  }
  EXPECT_EQ(rules[1]["trigger"]["resource-type"][0].string_value(), "document");
  EXPECT_EQ(rules[1]["trigger"]["load-context"][0].string_value(), "child-frame");
  const char* filters[] = {"^kestrun", "^http", "^file:///var/cache/kestrun/a\\+b\\.d/"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rules[i + 2]["trigger"]["url-filter"].string_value(), filters[i]);
    EXPECT_EQ(rules[i + 2]["action"]["type"].string_value(), "ignore-previous-rules");
  }
  // No rule lets anything through by default.
  EXPECT_EQ(jsonette::Json::parse(contentRuleList({}), error).array_items().size(), 2u);
  EXPECT_EQ(prefixFilter("a.b*c?(d)[e]{f}|g\\h^i$"), "^a\\.b\\*c\\?\\(d\\)\\[e\\]\\{f\\}\\|g\\\\h\\^i\\$");
}

// A file's URL admits that file (with a query or fragment) and nothing beside it; a folder's
// admits what lies in it. The URLs go through the allowing filters as the engine reads them:
// regular expressions, without regard to case.
TEST(ContentRulesTest, AFileLetsThatFileThroughAndNoSiblingWhoseNameBeginsTheSame) {
  std::string error;
  const jsonette::Json rules = jsonette::Json::parse(
      contentRuleList({{}, {"file:///cache/Attachments/a.png", "file:///cache/msg12", "file:///cache/Uploads/"}}), error);
  ASSERT_TRUE(error.empty()) << error;
  const auto allowed = [&](const std::string& url) {
    for (const jsonette::Json& rule : rules.array_items()) {
      if (rule["action"]["type"].string_value() != "ignore-previous-rules") continue;
      const std::regex filter(rule["trigger"]["url-filter"].string_value(), std::regex::icase);
      if (std::regex_search(url, filter)) return true;
    }
    return false;
  };
  const std::pair<const char*, bool> cases[] = {
      {"file:///cache/Attachments/a.png", true},      {"file:///cache/Attachments/a.png?v=2", true},
      {"file:///cache/Attachments/a.png#x", true},    {"file:///cache/Attachments/a.png.bak", false},
      {"file:///cache/Attachments/a.pngx", false},    {"file:///cache/Attachments/b.png", false},
      {"file:///cache/msg12/part.jpg", true},         {"file:///cache/msg123/part.jpg", false},
      {"file:///cache/Uploads/any.gif", true},        {"file:///cache/Uploadsx/any.gif", false},
      {"file:///other/file:///cache/msg12", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(allowed(url), expected) << url;
}

}  // namespace
}  // namespace kui::gtk
