// Offsets between UTF-8 bytes and the UTF-16 code units in which the application counts ranges.
#include "ui/kit/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kui::TextRange;
using kui::Utf16Map;

// "a" 1 byte 1 unit, "é" 2 bytes 1 unit, "中" 3 bytes 1 unit, "😀" 4 bytes 2 units, "b".
const std::string kMixed = "a\u00e9\u4e2d\U0001F600b";

TEST(Utf16Test, MapsOffsetsAcrossAsciiAccentsCjkAndASurrogatePair) {
  ASSERT_EQ(kMixed.size(), 11u);
  EXPECT_EQ(kui::utf16Length(kMixed), 6u);
  const std::pair<size_t, size_t> characterStarts[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {10, 5}, {11, 6}};
  for (const auto& [byte, unit] : characterStarts) {
    EXPECT_EQ(kui::utf16OffsetFromUtf8(kMixed, byte), unit) << "byte " << byte;
    EXPECT_EQ(kui::utf8OffsetFromUtf16(kMixed, unit), byte) << "unit " << unit;
  }
  // Inside a character: back to its start, on either side.
  EXPECT_EQ(kui::utf16OffsetFromUtf8(kMixed, 2), 1u);
  EXPECT_EQ(kui::utf16OffsetFromUtf8(kMixed, 5), 2u);
  EXPECT_EQ(kui::utf16OffsetFromUtf8(kMixed, 9), 3u);
  EXPECT_EQ(kui::utf8OffsetFromUtf16(kMixed, 4), 6u);  // between the halves of the pair
  // Beyond the end: refused.
  EXPECT_EQ(kui::utf16OffsetFromUtf8(kMixed, 12), std::nullopt);
  EXPECT_EQ(kui::utf8OffsetFromUtf16(kMixed, 7), std::nullopt);

  Utf16Map map(kMixed);
  EXPECT_EQ(map.utf8Range(TextRange{3, 2}), (TextRange{6, 4}));    // the emoji
  EXPECT_EQ(map.utf16Range(TextRange{1, 9}), (TextRange{1, 4}));   // é中😀
  EXPECT_EQ(map.utf8Range(TextRange{5, 2}), std::nullopt);
  EXPECT_EQ(map.utf16Range(TextRange{0, SIZE_MAX}), std::nullopt);
}

TEST(Utf16Test, ALongTextMapsThroughItsCheckpoints) {
  // Each piece is 7 bytes and 4 units: piece k starts at byte 7k and unit 4k.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\u00e9\U0001F600x";
  Utf16Map map(text);
  EXPECT_EQ(map.utf16Length(), 800u);
  for (size_t k : {0, 15, 16, 17, 63, 64, 150, 199}) {
    EXPECT_EQ(map.utf16Offset(7 * k), 4 * k) << k;
    EXPECT_EQ(map.utf8Offset(4 * k), 7 * k) << k;
    EXPECT_EQ(map.utf16Offset(7 * k + 2), 4 * k + 1) << k;  // the emoji
    EXPECT_EQ(map.utf16Offset(7 * k + 4), 4 * k + 1) << k;  // inside it
    EXPECT_EQ(map.utf8Offset(4 * k + 2), 7 * k + 2) << k;   // its second half
    EXPECT_EQ(map.utf8Offset(4 * k + 3), 7 * k + 6) << k;   // the x
  }
  EXPECT_EQ(map.utf8Offset(800), text.size());
}

TEST(Utf16Test, AnInvalidByteIsOneCharacter) {
  std::string text = "a\xff" "b";
  EXPECT_EQ(kui::utf16Length(text), 3u);
  EXPECT_EQ(kui::utf16OffsetFromUtf8(text, 2), 2u);
  EXPECT_EQ(kui::utf8OffsetFromUtf16(text, 2), 2u);
}

TEST(Utf16Test, EncodesAndDecodesSingleCharacters) {
  EXPECT_EQ(kui::utf8Encode(0xF700), "\xEF\x9C\x80");  // the up arrow key's character
  EXPECT_EQ(kui::utf8Encode(0x1F600), "\U0001F600");
  EXPECT_EQ(kui::utf8Encode(0xD800), "\uFFFD");
  EXPECT_EQ(kui::firstCodePoint("\xEF\x9C\x83x"), 0xF703u);
  EXPECT_EQ(kui::firstCodePoint(""), 0u);
}

}  // namespace
