/*
 * Translates offsets and ranges of a UTF-8 text between bytes and UTF-16 code units, and replaces
 * invalid bytes. The map's constructor decodes the text once, adding up code units and saving a
 * checkpoint every kStride characters; a conversion then starts from the last checkpoint at or
 * before the offset and decodes on from there. The map holds a view of the text, not a copy, so
 * the text must stay alive and unchanged while the map is used.
 */
#include "ui/kit/utf16.h"

#include <algorithm>

#include "glyphet/utf8.h"

namespace kui {

namespace {

size_t unitsOf(char32_t codePoint) { return codePoint >= 0x10000 ? 2 : 1; }

using Position = Utf16Map::Position;

// Walks characters from `from` until the position after the next character passes the limit;
// returns the start of that character, so that an offset inside a character lands on its start.
template <class Passes>
Position walk(std::string_view text, Position from, Passes passes) {
  Position at = from;
  while (at.byte < text.size()) {
    size_t next = at.byte;
    bool error;
    char32_t cp = glyphet::utf8_decode(text, next, error);
    Position after{next, at.unit + unitsOf(cp)};
    // Stops before the character that would pass the limit. In "a", an emoji, "b" (1, 4 and 1
    // bytes), code unit 2 lies inside the emoji: the count after it is 3, so the walk stays at
    // byte 1, unit 1.
    if (passes(after)) break;
    at = after;
  }
  return at;
}

}  // namespace

size_t utf16Length(std::string_view utf8) { return Utf16Map(utf8).utf16Length(); }

std::optional<size_t> utf16OffsetFromUtf8(std::string_view utf8, size_t byteOffset) {
  return Utf16Map(utf8).utf16Offset(byteOffset);
}

std::optional<size_t> utf8OffsetFromUtf16(std::string_view utf8, size_t unitOffset) {
  return Utf16Map(utf8).utf8Offset(unitOffset);
}

Utf16Map::Utf16Map(std::string_view utf8) : text_(utf8) {
  size_t byte = 0;
  size_t count = 0;
  checkpoints_.push_back({0, 0});
  while (byte < text_.size()) {
    bool error;
    char32_t cp = glyphet::utf8_decode(text_, byte, error);
    units_ += unitsOf(cp);
    // A text of exactly 128 characters gets checkpoints at 0 and 64, none at its end.
    if (++count % kStride == 0 && byte < text_.size()) checkpoints_.push_back({byte, units_});
  }
}

std::optional<size_t> Utf16Map::convert(size_t offset, size_t Position::*from, size_t Position::*to) const {
  Position end{text_.size(), units_};
  if (offset > end.*from) return std::nullopt;
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                [from](size_t value, const Position& c) { return value < c.*from; });
  // The first checkpoint is (0, 0) and no offset is below it, so upper_bound cannot return begin()
  // and `after - 1` exists.
  Position at = walk(text_, *(after - 1), [&](Position p) { return p.*from > offset; });
  return at.*to;
}

std::optional<size_t> Utf16Map::utf16Offset(size_t byteOffset) const {
  return convert(byteOffset, &Position::byte, &Position::unit);
}

std::optional<size_t> Utf16Map::utf8Offset(size_t unitOffset) const {
  return convert(unitOffset, &Position::unit, &Position::byte);
}

std::optional<TextRange> Utf16Map::utf16Range(TextRange bytes) const {
  std::optional<size_t> begin = utf16Offset(bytes.location);
  // The length is checked first because end() may wrap: location 5 with length 2^64 - 3 would end
  // at 2, a valid offset before the start.
  std::optional<size_t> end = bytes.length <= text_.size() ? utf16Offset(bytes.end()) : std::nullopt;
  if (!begin || !end) return std::nullopt;
  return TextRange{*begin, *end - *begin};
}

std::optional<TextRange> Utf16Map::utf8Range(TextRange units) const {
  std::optional<size_t> begin = utf8Offset(units.location);
  std::optional<size_t> end = units.length <= units_ ? utf8Offset(units.end()) : std::nullopt;
  if (!begin || !end) return std::nullopt;
  return TextRange{*begin, *end - *begin};
}

std::string utf8Encode(char32_t codePoint) {
  std::string out;
  glyphet::utf8_encode(codePoint, out);
  return out;
}

std::string withValidUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t start = pos;
    bool error = false;
    glyphet::utf8_decode(utf8, pos, error);
    if (error) {
      glyphet::utf8_encode(0xFFFD, out);
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

char32_t firstCodePoint(std::string_view utf8) {
  if (utf8.empty()) return 0;
  size_t pos = 0;
  bool error;
  return glyphet::utf8_decode(utf8, pos, error);
}

}  // namespace kui
