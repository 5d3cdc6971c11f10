// The conversation's bound on a body's HTML: a body within it shows whole; a longer one shows the
// notice and its beginning, cut within the bound where no tag, entity or character is open.
#include "app/conversation/body_size_bound.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrun {
namespace {

TEST(BodySizeBoundTest, ALongBodyIsCutWithinTheBoundWhereNothingIsOpen) {
  const std::string noticeEnd = "</div>";
  struct Case {
    const char* name;
    std::string html;
    size_t maxBytes;
    std::string kept;  // what follows the notice; the whole html when nothing is cut
    bool cut;
  };
  const std::string longWord(100 * 1024, 'x');
  const Case cases[] = {
      {"within the bound", "<p>Hello</p>", 12, "<p>Hello</p>", false},
      {"no bound", "<p>Hello</p>", 0, "<p>Hello</p>", false},
      {"after the last tag's end", "<p>One</p><p>Two &amp; three</p>", 20, "<p>One</p><p>", true},
      {"not inside a tag", "<p>One</p><a href=\"https://example.org/\">x</a>", 24, "<p>One</p>", true},
      {"far from a tag, at a space", "<p>" + longWord + " tail " + longWord, 3 + longWord.size() + 3,
       "<p>" + longWord, true},
      {"one long word, not inside a character", "\xc3\xa9\xc3\xa9\xc3\xa9", 3, "\xc3\xa9", true},
      {"before a tag far longer than the search, not at a space in it",
       "<p>One</p><img alt=\"a picture\" src=\"data:image/png;base64," + longWord + "\">", longWord.size(),
       "<p>One</p>", true},
      {"at the end of a tag, not at a space inside one before it", "<p class=\"a b\">" + longWord, longWord.size(),
       "<p class=\"a b\">", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool cut = !c.cut;
    const std::string shown = boundedBodyHTML(c.html, c.maxBytes, &cut);
    EXPECT_EQ(cut, c.cut);
    if (!c.cut) {
      EXPECT_EQ(shown, c.html);
      continue;
    }
    const size_t noticeAt = shown.find(kCutBodyNotice);
    ASSERT_NE(noticeAt, std::string::npos);
    const size_t bodyAt = shown.find(noticeEnd, noticeAt) + noticeEnd.size();
    EXPECT_EQ(shown.substr(bodyAt), c.kept);
    EXPECT_LE(shown.size() - bodyAt, c.maxBytes);
  }
}

}  // namespace
}  // namespace kestrun
