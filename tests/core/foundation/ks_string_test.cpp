/*
 * Pins the exact results of the string helpers, mostly through tables of inputs and expected
 * outputs that each test runs in a loop. The tables lean on edge cases: empty text, embedded NULs,
 * malformed UTF-8, unclosed tags and patterns that match nothing. Some helpers return a new string
 * while others edit their argument in place, so those tests pass a variable or a copy.
 */
#include "core/foundation/ks_string.h"

#include <gtest/gtest.h>

#include <string>

namespace libkestrun {
namespace {

using namespace std::string_literals;

TEST(KSString, IsValidEmailJudgesTheWholeTextInAnyCase) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"john@example.com", true},
      {"John@Example.COM", true},
      {"first.last+tag@mail.example.co.uk", true},
      {"o'neil_{x}~@a-b.example", true},
      {"x John@Example.COM y", false},
      {"john@example.com ", false},
      {"john@example.com\n", false},
      {"john@localhost", false},
      {"john@@example.com", false},
      {"john..doe@example.com", false},
      {".john@example.com", false},
      {"john@-example.com", false},
      {"john@example-.com", false},
      {"jo\\hn@example.com", false},
      {"john@example.com\0evil"s, false},
      {"@example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(KSString::is_valid_email(c.text), c.valid) << c.text;
}

TEST(KSString, ContainsLowerCaseEmailFindsAnAddressAnywhereInLowerCase) {
  struct Case {
    std::string text;
    bool found;
  } cases[] = {
      {"john@example.com", true},
      {"Bob <bob@example.co>", true},
      {"write to john@example.com today", true},
      {"John@example.com", true},  // "ohn@example.com" stands in it
      {"JOHN@EXAMPLE.COM", false},
      {"john@Example.COM", false},
      {"jo\\hn@example.com", true},
      {"john@localhost", false},
      {"x\0john@example.com"s, true},
      {"@example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(KSString::contains_lower_case_email(c.text), c.found) << c.text;
}

// In "aaa" the first "aa" is used up and the single "a" left over stays, giving "ba". Replacing
// "a" with "aa" ends only because inserted text is not searched again. An empty needle changes
// nothing.
TEST(KSString, ReplaceAllScansLeftToRightWithoutRescanningReplacements) {
  struct Case {
    std::string text, needle, replacement, expected;
  } cases[] = {
      {"a-b-c", "-", "+", "a+b+c"}, {"aaa", "aa", "b", "ba"},
      {"ab", "a", "aa", "aab"},     {"{{name}} and {{name}}", "{{name}}", "Ann", "Ann and Ann"},
      {"abc", "x", "y", "abc"},     {"", "a", "b", ""},
      {"abc", "", "y", "abc"},
  };
  // Copied for each case, because replace_all edits the text in place.
  for (auto c : cases) {
    KSString::replace_all(c.text, c.needle, c.replacement);
    EXPECT_EQ(c.text, c.expected) << c.needle;
  }
}

// An empty match must still move on by one character or the loop would never end. With "b*" on
// "abba": an empty match before the first "a" gives "-a", "bb" gives "-", an empty match before
// the last "a" gives "-a", and one at the end gives "-", so "-a--a-".
TEST(KSString, RegexReplaceAllReplacesEveryMatchAndAlwaysEnds) {
  struct Case {
    const char* pattern;
    std::string text, replacement, expected;
  } cases[] = {
      {"  +", "My   list  name ", " ", "My list name "},
      {"  +", "a\0   b"s, " ", "a\0 b"s},
      {"  +", "", " ", ""},
      {"^x", "xxy", "-", "--y"},  // each search starts as at the beginning of a text
      {"x*", "abc", "-", "-a-b-c-"},
      {"b*", "abba", "-", "-a--a-"},
  };
  for (const auto& c : cases) {
    regex_t pattern;
    ASSERT_EQ(regcomp(&pattern, c.pattern, REG_EXTENDED), 0);
    EXPECT_EQ(KSString::regex_replace_all(c.text, pattern, c.replacement), c.expected) << c.pattern;
    // regcomp allocates memory inside the pattern, so each pass must free its own.
    regfree(&pattern);
  }
}

// Escaping the ampersand later would turn a fresh "&lt;" into "&amp;lt;". Text that is already
// escaped is escaped again, as "&amp;" shows.
TEST(KSString, EscapeXmlEscapesAmpersandFirst) {
  EXPECT_EQ(KSString::escape_xml("<a href=\"x\">Tom & Jerry's &amp;</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s &amp;amp;&lt;/a&gt;");
  EXPECT_EQ(KSString::escape_xml("plain"), "plain");
}

// Neighbouring elements are emptied one by one, not from the first opening tag to the last closing
// one. A closing tag of another name does not end an element.
TEST(KSString, EmptyKestrunTagsDropsContentAndKeepsTags) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"a<kestrun-img src=\"cid:1\">data</kestrun-img>b", "a<kestrun-img src=\"cid:1\"></kestrun-img>b"},
      {"<kestrun-attach id=\"7\" name=\"r.pdf\">r.pdf 2 MB</kestrun-attach>",
       "<kestrun-attach id=\"7\" name=\"r.pdf\"></kestrun-attach>"},
      {"<p>no inline tags</p>", "<p>no inline tags</p>"},
      {"<kestrun-img>1</kestrun-img><kestrun-img>2</kestrun-img>",
       "<kestrun-img></kestrun-img><kestrun-img></kestrun-img>"},
      // The first closing tag of the same name ends the element, other inline tags included.
      {"<kestrun-attach>x<kestrun-img>y</kestrun-img>z</kestrun-attach>!",
       "<kestrun-attach></kestrun-attach>!"},
      // A backslash inside the tag keeps it from matching.
      {"<kestrun-img a=\"\\\">x</kestrun-img>", "<kestrun-img a=\"\\\">x</kestrun-img>"},
      // Unclosed: nothing is dropped, and later elements are still emptied.
      {"<kestrun-img>tail", "<kestrun-img>tail"},
      {"<kestrun-img src=\"a", "<kestrun-img src=\"a"},
      {"<kestrun-img>x<kestrun-attach>y</kestrun-attach>", "<kestrun-img>x<kestrun-attach></kestrun-attach>"},
      {"<kestrun-img>x</kestrun-attach>", "<kestrun-img>x</kestrun-attach>"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KSString::empty_kestrun_tags(c.text), c.expected) << c.text;
}

// A single comma with a name after it turns the order round. With two commas, or nothing after the
// comma, the first word is taken with its comma still on. A leading title or "the" is skipped only
// if another word follows, so "Dr " gives "Dr"; "Doctor" is not treated as a title.
TEST(KSString, ShortNameGivesTheGivenName) {
  struct Case {
    std::string full, expected;
  } cases[] = {
      {"Smith, Jane", "Jane"},
      {"Dr. Jane Smith", "Jane"},
      {"Mrs Ann Lee", "Ann"},
      {"the Beatles Fan Club", "Beatles"},
      {"Dr ", "Dr"},
      {"Smith, Jane, Jr", "Smith,"},
      {"Smith, ", "Smith,"},
      {"Madonna", "Madonna"},
      {"Jane Q Public", "Jane"},
      {"Doctor Who", "Doctor"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KSString::short_name(c.full), c.expected) << c.full;
}

// The literals are split because a hex escape takes in every hex digit after it: "\x80B" would be
// read as one escape. Bytes from 0x80 up pass through unchanged, even a stray 0xFF or a sequence
// cut short.
TEST(KSString, LoweringTouchesAsciiLettersOnly) {
  EXPECT_EQ(KSString::to_lower_utf8("\xC3\x89TIENNE \xC3\x80"
                                    "B"),
            "\xC3\x89tienne \xC3\x80"
            "b");
  EXPECT_EQ(KSString::to_lower_utf8("\xFF"
                                    "A\xE2\x82"),
            "\xFF"
            "a\xE2\x82");
  std::string text = "MiXeD \xC3\x89\xC3\x80 TEXT";
  KSString::to_lower(text);
  EXPECT_EQ(text, "mixed \xC3\x89\xC3\x80 text");
}

TEST(KSString, SuffixTests) {
  EXPECT_TRUE(KSString::ends_with("photo.jpg", ".jpg"));
  EXPECT_TRUE(KSString::ends_with("x", ""));
  // A text shorter than the suffix is simply no match.
  EXPECT_FALSE(KSString::ends_with("pg", ".jpg"));
  EXPECT_FALSE(KSString::ends_with("photo.JPG", ".jpg"));
  EXPECT_TRUE(KSString::ends_with_ignore_case("PHOTO.JPG", ".jpg"));
  EXPECT_TRUE(KSString::ends_with_ignore_case("photo.jpg", ".JPG"));
  EXPECT_FALSE(KSString::ends_with_ignore_case("photo.jpg.txt", ".jpg"));
}

// The two helpers share tabs and line breaks but differ in the rest: the first also drops quotes
// and backslashes and keeps "-" and "_", the second does the reverse.
TEST(KSString, StrippingKeepsTheOrderOfOtherBytes) {
  std::string quoted = "\"a\tb\\c\r\nd-e_f\"";
  KSString::strip_quotes_and_breaks(quoted);
  EXPECT_EQ(quoted, "abcd-e_f");
  std::string separated = "a-b_c\td\ne\rf\"g\\";
  KSString::strip_separators(separated);
  EXPECT_EQ(separated, "abcdef\"g\\");
}

}  // namespace
}  // namespace libkestrun
