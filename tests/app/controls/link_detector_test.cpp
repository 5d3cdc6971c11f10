// Links found in plain text: what counts as one, where it ends, what it opens and where it stands
// in UTF-16 code units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls/link_detector.h"

namespace kestrun_test {
namespace {

using kestrun::DetectedLink;
using kestrun::detectLinks;

// A link as the test names it: its text, found in an ASCII text to give its range, and its URL.
struct Link {
  std::string text;
  std::string url;
};

std::vector<DetectedLink> expectedLinks(const std::string& text, const std::vector<Link>& links) {
  std::vector<DetectedLink> result;
  size_t from = 0;
  for (const Link& link : links) {
    const size_t at = text.find(link.text, from);
    // ASSERT_NE can't be used here, because it returns without a value and this function returns a
    // vector. A mistyped link is therefore reported and the loop goes on with a meaningless range.
    EXPECT_NE(at, std::string::npos) << link.text;
    result.push_back({{at, link.text.size()}, link.url});
    from = at + link.text.size();
  }
  return result;
}

TEST(LinkDetectorTest, FindsURLsHostsAndAddresses) {
  struct Case {
    std::string text;
    std::vector<Link> links;
  };
  for (const Case& c : std::vector<Case>{
           {"see https://example.com/path?q=1&r=2#frag now",
            {{"https://example.com/path?q=1&r=2#frag", "https://example.com/path?q=1&r=2#frag"}}},
           {"http://x.org", {{"http://x.org", "http://x.org"}}},
           {"ftp://files.example.org/pub/file.tar.gz.", {{"ftp://files.example.org/pub/file.tar.gz", "ftp://files.example.org/pub/file.tar.gz"}}},
           {"svn+ssh://host/repo and HTTPS://Example.com/A",
            {{"svn+ssh://host/repo", "svn+ssh://host/repo"}, {"HTTPS://Example.com/A", "https://Example.com/A"}}},
           {"Visit www.example.com.", {{"www.example.com", "http://www.example.com"}}},
           {"WWW.Example.COM/a?b=c", {{"WWW.Example.COM/a?b=c", "http://WWW.Example.COM/a?b=c"}}},
           {"www.x.org:8080/a, then www.y.org: done",
            {{"www.x.org:8080/a", "http://www.x.org:8080/a"}, {"www.y.org", "http://www.y.org"}}},
           {"mail anna.b+tag@mail.example.co.uk, thanks",
            {{"anna.b+tag@mail.example.co.uk", "mailto:anna.b+tag@mail.example.co.uk"}}},
           {"user@example.com.", {{"user@example.com", "mailto:user@example.com"}}},
           {"mailto:anna@example.com?subject=Hi%20there",
            {{"mailto:anna@example.com?subject=Hi%20there", "mailto:anna@example.com?subject=Hi%20there"}}},
           {"MAILTO:Anna@Example.com", {{"MAILTO:Anna@Example.com", "mailto:Anna@Example.com"}}},
           {"a@x.org and www.y.org and https://z.org",
            {{"a@x.org", "mailto:a@x.org"}, {"www.y.org", "http://www.y.org"}, {"https://z.org", "https://z.org"}}},
           // What a URL or an address holds is not found again inside it.
           {"http://user@host.org/p?www.x.org", {{"http://user@host.org/p?www.x.org", "http://user@host.org/p?www.x.org"}}},
           {"foo@www.example.com", {{"foo@www.example.com", "mailto:foo@www.example.com"}}},
           {"www.example.com/u@x.org", {{"www.example.com/u@x.org", "http://www.example.com/u@x.org"}}},
           // A scheme starts a word of its own.
           {"Time 10:30, Re: hi, note:http://x.org e.g.http://y.org",
            {{"http://x.org", "http://x.org"}, {"http://y.org", "http://y.org"}}},
           {"a..b@x.org", {{"b@x.org", "mailto:b@x.org"}}},
           {"a@example.xn--p1ai", {{"a@example.xn--p1ai", "mailto:a@example.xn--p1ai"}}},
       }) {
    SCOPED_TRACE(c.text);
    // Compares the whole lists, so a link too many, one missing or a changed order fails as well
    // as a wrong range or URL.
    EXPECT_EQ(detectLinks(c.text), expectedLinks(c.text, c.links));
  }
}

TEST(LinkDetectorTest, LeavesTheSentenceAroundALinkOutOfIt) {
  struct Case {
    std::string text;
    std::string link;  // a URL with a scheme, linking itself
  };
  for (const Case& c : std::vector<Case>{
           {"(see https://x.org/a).", "https://x.org/a"},
           {"(https://en.wikipedia.org/wiki/Foo_(bar))", "https://en.wikipedia.org/wiki/Foo_(bar)"},
           {"[https://x.org/a]", "https://x.org/a"},
           {"https://x.org/a[1]", "https://x.org/a[1]"},
           {"<https://x.org/a>", "https://x.org/a"},
           {"<https://x.org/a b>", "https://x.org/a"},
           {"'https://x.org/a'", "https://x.org/a"},
           {"https://x.org/O'Brien", "https://x.org/O'Brien"},
           {"\"https://x.org/a\"", "https://x.org/a"},
           {"Really?! https://x.org/?!", "https://x.org/"},
           {"At https://x.org/a:", "https://x.org/a"},
           {"https://x.org/a;b=c, next", "https://x.org/a;b=c"},
           {"https://x.org/a|b", "https://x.org/a"},
       }) {
    SCOPED_TRACE(c.text);
    const std::vector<DetectedLink> links = detectLinks(c.text);
    // Stops this test before links[0] is read from an empty list.
    ASSERT_FALSE(links.empty());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(links[0], (DetectedLink{{c.text.find(c.link), c.link.size()}, c.link}));
  }
}

TEST(LinkDetectorTest, TextThatOnlyLooksLikeALinkIsNone) {
  for (const char* text : {"a.b", "file.txt and v1.2.3", "foo@", "foo@bar", "@example.com", "a@b.c",
                           "x@1.2.3.4", "x@y@z.org", "anna.@x.org", "a@-x.org", "a@x-.org", "a@x..org",
                           "http://", "http:// x", "http://).", "mailto:", "mailto: ",
                           "Re: hi", "10:30", "note:x", "wwwexample.com", "www.example", "foo.www.example.com",
                           "x/www.example.com", "www..example.com", "...", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(detectLinks(text), std::vector<DetectedLink>{});
  }
}

TEST(LinkDetectorTest, RangesCountUTF16CodeUnits) {
  struct Case {
    std::string text;
    std::vector<DetectedLink> links;
  };
  for (const Case& c : std::vector<Case>{
           // An emoji is two code units, "é" and "日" one each.
           {"😀 https://x.org", {{{3, 13}, "https://x.org"}}},
           {"日本語 a@x.org", {{{4, 7}, "mailto:a@x.org"}}},
           {"é😀é www.x.org/ü 😀 b@y.org", {{{5, 11}, "http://www.x.org/ü"}, {{20, 7}, "mailto:b@y.org"}}},
           // Non-ASCII letters belong to links, quotation marks, spaces and emoji end them.
           {"Besuche www.bücher.de heute", {{{8, 13}, "http://www.bücher.de"}}},
           {"jörg@bücher.de", {{{0, 14}, "mailto:jörg@bücher.de"}}},
           {"https://de.wikipedia.org/wiki/Straße.", {{{0, 36}, "https://de.wikipedia.org/wiki/Straße"}}},
           {"“https://x.org/a”", {{{1, 15}, "https://x.org/a"}}},
           {"https://x.org/a\u00A0next", {{{0, 15}, "https://x.org/a"}}},
           {"https://x.org/a😀", {{{0, 15}, "https://x.org/a"}}},
           // An invalid byte is one code unit and ends a link.
           {"\xff https://x.org/a\xffz", {{{2, 15}, "https://x.org/a"}}},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detectLinks(c.text), c.links);
  }
}

// Each of these megabyte texts takes a scanner that steps back or rescans per character for ever.
TEST(LinkDetectorTest, LongTextsAreScannedOnce) {
  constexpr size_t kSize = 1 << 20;
  // Adds whole parts until the text has at least kSize bytes, so it may run past that by up to one
  // byte less than a part.
  auto repeated = [](const std::string& part) {
    std::string text;
    while (text.size() < kSize) text += part;
    return text;
  };
  struct Case {
    std::string name;
    std::string text;
    size_t links;
  };
  for (const Case& c : std::vector<Case>{
           {"a long address", std::string(kSize, 'a') + "@x.org", 1},
           {"a long URL", "https://x.org/" + std::string(kSize, 'a'), 1},
           {"a@", repeated("a@"), 0},
           {"a.", repeated("a."), 0},
           {"a:", repeated("a:"), 0},
           {"a@b.", repeated("a@b."), 0},
           {"x.a@", repeated("x.a@"), 0},
           {"www.", repeated("www."), 1},
           {"www.a ", repeated("www.a "), 0},
           {"http://", repeated("http://"), 1},
           {"http:// dots", "http://" + std::string(kSize, '.'), 0},
           {"http:// closers", "http://" + std::string(kSize, ')'), 0},
           {"a@b.co ", repeated("a@b.co "), kSize / 7 + 1},
       }) {
    // Traces the name, since the text would put a megabyte into each failure message.
    SCOPED_TRACE(c.name);
    const std::vector<DetectedLink> links = detectLinks(c.text);
    EXPECT_EQ(links.size(), c.links);
  }
}

}  // namespace
}  // namespace kestrun_test
