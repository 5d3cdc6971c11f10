// Text is UTF-8 throughout the UI layer, but the application counts text ranges (selections,
// styled ranges, link ranges) in UTF-16 code units. These helpers convert offsets between the two.
//
// A character outside the Basic Multilingual Plane (most emoji) is 4 bytes and 2 code units (a
// surrogate pair); an invalid byte counts as one character (U+FFFD), 1 byte and 1 code unit.
// An offset that falls inside a character, including between the two halves of a surrogate pair,
// moves back to the start of that character. An offset beyond the end is refused (nullopt).
//
// For many conversions over one long text, build a Utf16Map once: its conversions cost a binary
// search and a scan of at most kStride characters. Plain values; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kui {

// Whether the byte continues a UTF-8 character rather than starting one (10xxxxxx).
constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A range of bytes or of code units: [location, location + length).
struct TextRange {
  size_t location = 0;
  size_t length = 0;

  size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

size_t utf16Length(std::string_view utf8);
std::optional<size_t> utf16OffsetFromUtf8(std::string_view utf8, size_t byteOffset);
std::optional<size_t> utf8OffsetFromUtf16(std::string_view utf8, size_t unitOffset);

class Utf16Map {
 public:
  static constexpr size_t kStride = 64;

  // A place in the text in both counts.
  struct Position {
    size_t byte;
    size_t unit;
  };

  explicit Utf16Map(std::string_view utf8);

  size_t utf16Length() const { return units_; }
  std::optional<size_t> utf16Offset(size_t byteOffset) const;
  std::optional<size_t> utf8Offset(size_t unitOffset) const;
  std::optional<TextRange> utf16Range(TextRange bytes) const;
  std::optional<TextRange> utf8Range(TextRange units) const;

 private:
  // The offset, counted in the member `to`, of the character that holds `offset` counted in `from`.
  std::optional<size_t> convert(size_t offset, size_t Position::*from, size_t Position::*to) const;

  std::string_view text_;
  size_t units_ = 0;
  std::vector<Position> checkpoints_;  // every kStride characters, from (0, 0)
};

// The UTF-8 form of one code point; U+FFFD for a surrogate or a value beyond U+10FFFF.
std::string utf8Encode(char32_t codePoint);
// The first code point of the text; 0 for empty text.
char32_t firstCodePoint(std::string_view utf8);

// The text with every byte that is not part of a valid character replaced by U+FFFD, as the
// conversions above count it: offsets in code units are the same in both texts.
std::string withValidUtf8(std::string_view utf8);

}  // namespace kui
