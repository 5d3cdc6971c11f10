#include "app/bridge/percent_escape.h"

#include <gtest/gtest.h>

namespace {

// Each set of extra escapes against every character class: unreserved, each reserved character,
// "%", a space, a control, a quote and bytes beyond ASCII.
TEST(PercentEscapeTest, EachSetKeepsItsCharacters) {
  const std::string text = std::string("aZ09-._~:/?#[]@!$&'()*+,;=% \t\"\xc3\xa9", 32);
  const struct {
    std::string_view alsoEscape;
    std::string escaped;
  } cases[] = {
      {{}, "aZ09-._~:/?#[]@!$&'()*+,;=%25%20%09%22%C3%A9"},
      {kestrun::kPathEscapes, "aZ09-._~:/%3F%23%5B%5D@!$&'()*+,;=%25%20%09%22%C3%A9"},
      {kestrun::kReservedEscapes,
       "aZ09-._~%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25%20%09%22%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(kestrun::percentEscape(text, c.alsoEscape), c.escaped) << c.alsoEscape;
}

}  // namespace
