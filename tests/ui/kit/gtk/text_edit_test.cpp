// A native field's new text as the kit's replacement of a range, on whole characters, and the
// conversions between GTK's character offsets and the kit's bytes and UTF-16 units.
#include "ui/kit/gtk/text_edit.h"

#include <gtest/gtest.h>

namespace kui::gtk {
namespace {

TEST(TextEditTest, TheDifferenceIsTheSmallestReplacementOnWholeCharacters) {
  struct Case {
    const char* before;
    const char* after;
    TextEdit edit;
  };
  const Case cases[] = {
      {"", "", {{0, 0}, ""}},
      {"abc", "abc", {{3, 0}, ""}},
      {"", "e", {{0, 0}, "e"}},
      {"hello", "hello!", {{5, 0}, "!"}},
      {"hello", "jello", {{0, 1}, "j"}},
      {"hello", "helo", {{3, 1}, ""}},  // one "l" of two went: the later one
      {"abcdef", "abXYef", {{2, 2}, "XY"}},
      {"caf\xC3\xA9", "caf\xC3\xA8", {{3, 2}, "\xC3\xA8"}},          // é to è share their first byte
      {"a\xF0\x9F\x98\x80" "b", "ab", {{1, 4}, ""}},                 // an emoji deleted
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9\xC3\xA9", {{2, 1}, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    TextEdit edit = differenceOf(c.before, c.after);
    EXPECT_EQ(edit, c.edit);
    std::string rebuilt = c.before;
    rebuilt.replace(edit.replaced.location, edit.replaced.length, edit.inserted);
    EXPECT_EQ(rebuilt, c.after);
  }
}

TEST(TextEditTest, OffsetsBetweenCharactersBytesAndUnits) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z: bytes 1, 2, 4, 1; units 1, 1, 2, 1
  EXPECT_EQ(byteOffsetOfCharacter(text, 0), 0u);
  EXPECT_EQ(byteOffsetOfCharacter(text, 2), 3u);
  EXPECT_EQ(byteOffsetOfCharacter(text, 3), 7u);
  EXPECT_EQ(byteOffsetOfCharacter(text, 99), text.size());
  EXPECT_EQ(characterOffsetOfByte(text, 3), 2u);
  EXPECT_EQ(characterOffsetOfByte(text, 5), 2u);  // inside the emoji: not reached
  EXPECT_EQ(characterOffsetOfByte(text, 99), 4u);
  EXPECT_EQ(characterRange(text, {2, 2}), (TextRange{2, 1}));  // the emoji's two units
  EXPECT_EQ(characterRange(text, {1, 99}), (TextRange{1, 3}));
  EXPECT_EQ(utf16Range(text, {2, 2}), (TextRange{2, 3}));
  EXPECT_EQ(utf16Range(text, {0, 0}), (TextRange{0, 0}));
}

}  // namespace
}  // namespace kui::gtk
