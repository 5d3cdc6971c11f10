/*
 * Pins down the text helpers by input and expected result, from URL queries, MIME types and
 * addresses to white space, line breaks and the repair of broken UTF-8. The tests call the helpers
 * directly; only the double-click time needs a defaults store, which lives in a temporary
 * directory. The helpers work on UTF-8 bytes, so several inputs break off inside a character, and
 * these must get a defined answer too.
 */
#include "app/controls/string_helpers.h"

#include <gtest/gtest.h>

#include "app/controls/utf8_healing.h"
#include "support/temp_dir.h"

namespace kestrun {
namespace {

using Query = std::map<std::string, std::string>;

TEST(StringHelpersTest, QueriesParseIntoDictionaries) {
  // Only the first = separates name from value, a name without one gets an empty value, and the
  // last of a repeated name wins. An empty query still counts as one part, hence the entry with an
  // empty name.
  EXPECT_EQ(dictionaryFromURLQuery("a=1&b=&c"), (Query{{"a", "1"}, {"b", ""}, {"c", ""}}));
  EXPECT_EQ(dictionaryFromURLQuery("x=1=2"), (Query{{"x", "1=2"}}));
  EXPECT_EQ(dictionaryFromURLQuery("a=1&a=2"), (Query{{"a", "2"}}));
  EXPECT_EQ(dictionaryFromURLQuery(""), (Query{{"", ""}}));
  EXPECT_EQ(dictionaryFromURLQuery("oauth_token=a%2Fb%20c&n=caf%C3%A9"), (Query{{"oauth_token", "a/b c"}, {"n", "café"}}));
  // A part that cannot be unescaped is left out; the others stay.
  EXPECT_EQ(dictionaryFromURLQuery("bad=%zz&worse%C3=1&ok=1"), (Query{{"ok", "1"}}));
}

TEST(StringHelpersTest, ValuesAreEscapedForQueriesAndParameters) {
  // A space becomes +, so a real + has to be written %2B to stay distinct from it.
  EXPECT_EQ(encodedAsURLQueryValue("a b+c"), "a+b%2Bc");
  // =, / and ? pass through in a query value. Text that is already escaped isn't recognised: the %
  // of %20 is escaped again, giving %2520.
  EXPECT_EQ(encodedAsURLQueryValue("x#&[]=/?%20é"), "x%23%26%5B%5D=/?%2520%C3%A9");
  // Stricter than the query form: =, / and ? are escaped too and a space becomes %20. Of the
  // punctuation here only ~, -, . and _ stay.
  EXPECT_EQ(encodedURLParameterString("a:b/c=d,e!f$g&h'i\"j(k)l*m+n;o[p]q@r#s?t u~v-w.x_y"),
            "a%3Ab%2Fc%3Dd%2Ce%21f%24g%26h%27i%22j%28k%29l%2Am%2Bn%3Bo%5Bp%5Dq%40r%23s%3Ft%20u~v-w.x_y");
  EXPECT_EQ(decodeHTMLString("a%20b%2Bc%C3%A9"), "a b+cé");
  EXPECT_EQ(decodeHTMLString("100%"), "100%");
  // A malformed escape stays as text and doesn't stop the decoding: %zz is kept and %41 after it
  // still becomes A.
  EXPECT_EQ(decodeHTMLString("%zz%41"), "%zzA");
  EXPECT_EQ(decodeHTMLString("%C3"), "");  // a broken byte sequence at the end is dropped
}

TEST(StringHelpersTest, MimeTypesComeFromTheSystemTable) {
  EXPECT_EQ(mimeTypeForFileExtension("pdf"), "application/pdf");
  // Lookups ignore case, here for the extension and below for the MIME type.
  EXPECT_EQ(mimeTypeForFileExtension("PNG"), "image/png");
  EXPECT_EQ(fileExtensionForMimeType("image/jpeg"), "jpeg");
  EXPECT_EQ(fileExtensionForMimeType("Text/Plain"), "txt");
  EXPECT_EQ(mimeTypeForFileExtension("nosuchext"), std::nullopt);
  EXPECT_EQ(fileExtensionForMimeType("application/x-no-such-type"), std::nullopt);
}

TEST(StringHelpersTest, AddressesMustBeWholeMatches) {
  for (const char* good : {"user@example.com", "USER.Name+tag@Example.CO.uk", "a!#$%&'*+/=?^_`{|}~-b@x.io"}) {
    EXPECT_TRUE(stringIsValidEmailAddress(good)) << good;
  }
  for (const char* bad :
       {"", " user@example.com", "user@example.com ", "user@example", "user@-example.com", "user@example.com>",
        "a..b@example.com", "user@@example.com", "first last@example.com"}) {
    EXPECT_FALSE(stringIsValidEmailAddress(bad)) << bad;
  }
  // Dots may only stand between parts, a domain label can't end in a hyphen, and the underscore
  // that is allowed before the @ is refused after it.
  for (const char* bad : {"user.@example.com", ".user@example.com", "user@example.com.", "user@example-.com",
                          "us\xC3\xA9r@example.com", "user@exa_mple.com"}) {
    EXPECT_FALSE(stringIsValidEmailAddress(bad)) << bad;
  }
  EXPECT_TRUE(stringIsValidEmailAddress("a@b-c.d1"));
  // A long paste into an address field is answered, not a crash.
  std::string longLocal(200000, 'a');
  // There is no limit on length, and a matcher that recursed once per character could run out of
  // stack on input like this.
  EXPECT_TRUE(stringIsValidEmailAddress(longLocal + "@example.com"));
  EXPECT_FALSE(stringIsValidEmailAddress(longLocal));
  EXPECT_TRUE(stringIsValidEmailAddress("u@" + std::string(200000, 'b') + ".com"));
}

TEST(StringHelpersTest, ContactNamesAndDigests) {
  // White space goes from both ends, including the no-break space C2 A0, and the quotes and
  // backslashes go wherever they stand.
  EXPECT_EQ(sanitizedContactNameString(" \t\"Smith, \\\"Jo\\\"\"\n\xC2\xA0"), "Smith, Jo");
  EXPECT_EQ(sanitizedContactNameString("  \n "), "");
  EXPECT_EQ(sanitizedContactNameString("Zoë\xE2\x80\xA8"), "Zoë");
  EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  // Seven bytes are passed, but the digest covers only those before the first zero byte.
  EXPECT_EQ(md5(std::string("abc\0def", 7)), md5("abc"));
}

// Every white space character of Unicode, and its neighbours that are not.
TEST(StringHelpersTest, WhiteSpaceIsUnicodes) {
  const struct {
    const char* character;
    // Bytes taken by the white space character at the given index, or 0 if none starts there.
    size_t length;
  } cases[] = {
      {" ", 1},           {"\t", 1},          {"\n", 1},           {"\r", 1},           {"\v", 1},
      {"\f", 1},          {"\xC2\x85", 2},     {"\xC2\xA0", 2},      {"\xE1\x9A\x80", 3},  {"\xE2\x80\x80", 3},
      {"\xE2\x80\x8A", 3}, {"\xE2\x80\xA8", 3}, {"\xE2\x80\xA9", 3}, {"\xE2\x80\xAF", 3}, {"\xE2\x81\x9F", 3},
      {"\xE3\x80\x80", 3}, {"a", 0},            {"\xC2\xA9", 0},      {"\xE2\x80\x8B", 0},  // zero-width space
      {"\xEF\xBB\xBF", 0},                                                        // byte-order mark
      {"\xE2\x80", 0},                                                            // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.character)));
    EXPECT_EQ(whiteSpaceLength(c.character, 0), c.length);
    EXPECT_EQ(whiteSpaceLength(std::string("x") + c.character, 1), c.length) << "inside a text";
    // The character stands at both ends, so trimming at the back has to remove all bytes of a
    // multi-byte character, and must leave one that isn't white space whole.
    EXPECT_EQ(trimmedOfWhiteSpaceAndLineBreaks(std::string(c.character) + "Zoë" + c.character),
              c.length > 0 ? "Zoë" : std::string(c.character) + "Zoë" + c.character);
  }
  EXPECT_EQ(whiteSpaceLength("ab", 2), 0u) << "past the end";
  EXPECT_EQ(trimmedOfWhiteSpaceAndLineBreaks("\xE3\x80\x80 \xC2\xA0"), "");
  EXPECT_EQ(trimmedOfWhiteSpaceAndLineBreaks(" a\xC2\xA0" "b "), "a\xC2\xA0" "b") << "inner blanks stay";
}

TEST(StringHelpersTest, LineBreaksBecomeHTMLBreaks) {
  std::string text = "no breaks here";
  replaceNewlineWithHTMLBreaks(text);
  EXPECT_EQ(text, "no breaks here");
  text = "a\nb\r\nc\xE2\x80\xA8" "d\re";
  replaceNewlineWithHTMLBreaks(text);
  // CR and LF are replaced one by one, so the pair gives two breaks; the three bytes of the line
  // separator E2 80 A8 give one.
  EXPECT_EQ(text, "a<br />b<br /><br />c<br />d<br />e");
}

TEST(StringHelpersTest, HealingRepairsBrokenSequences) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xC3\x41", "\xEF\xBF\xBD"},
      {"\x80" "A", "\xEF\xBF\xBD" "A"},
      {"\x41\xE2\x82", "\x41"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\x80x", "\xEF\xBF\xBDx"},                      // overlong
      {"\xED\xA0\x80x", "\xEF\xBF\xBDx"},                  // a surrogate
      {"\xF8\x88\x80\x80\x80x", "\xEF\xBF\xBDx"},          // five bytes never pass
      {"\xF0\x9F\x98\x80" "ok", "\xF0\x9F\x98\x80" "ok"},  // four bytes pass
  };
  // A broken sequence is replaced as a whole: C3 41 becomes one EF BF BD and the 41 goes with it,
  // while FF and FE each get their own. E2 82 at the end is merely unfinished, so it is dropped
  // without a replacement.
  for (const Case& c : cases) {
    EXPECT_EQ(dataByHealingUTF8Stream(c.in), c.out) << testing::PrintToString(c.in);
  }
  std::string longText(3000, 'a');
  longText += "\x80";
  EXPECT_EQ(dataByHealingUTF8Stream(longText), std::string(3000, 'a') + "\xEF\xBF\xBD");
  EXPECT_EQ(UTF8String("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(UTF8String("caf\xC3"), "caf");
}

TEST(StringHelpersTest, DoubleClickTimeFallsBackWhenUnset) {
  kestrun_test::TempDir dir;
  kui::Defaults defaults(dir.path());
  // A missing value and a stored 0 both give 0.3; a threshold of 0 would leave no time for a
  // second click.
  EXPECT_EQ(doubleClickTime(defaults), 0.3);
  // setDouble's result is false when the value was stored, hence ASSERT_FALSE.
  ASSERT_FALSE(defaults.setDouble("com.apple.mouse.doubleClickThreshold", 0));
  EXPECT_EQ(doubleClickTime(defaults), 0.3);
  ASSERT_FALSE(defaults.setDouble("com.apple.mouse.doubleClickThreshold", 0.5));
  EXPECT_EQ(doubleClickTime(defaults), 0.5);
}

}  // namespace
}  // namespace kestrun
