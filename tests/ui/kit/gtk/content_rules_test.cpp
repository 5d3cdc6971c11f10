// A web view's rules as the engine's rule list: everything but the page's own document is blocked,
// then the allowed prefixes let their URLs through, matched as written.
#include "ui/kit/gtk/content_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kui::gtk
