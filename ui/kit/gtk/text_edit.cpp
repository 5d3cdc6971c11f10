/*
 * Finds the difference of two UTF-8 texts byte by byte, widened to whole characters, and converts
 * between the three kinds of offset. Bytes are the middle step: a range in UTF-16 units or
 * characters becomes two byte offsets first, and those are counted in the other unit. Each count
 * walks the text from its start.
 */
#include "ui/kit/gtk/text_edit.h"

#include <algorithm>

#include "ui/kit/utf16.h"

namespace kui::gtk {

TextEdit differenceOf(std::string_view before, std::string_view after) {
  size_t limit = std::min(before.size(), after.size());
  // Two characters may share their first bytes: "é" (C3 A9) and "è" (C3 A8) agree on one byte, so
  // the head steps back from 1 to 0 and the whole character is replaced.
  size_t head = 0;
  while (head < limit && before[head] == after[head]) ++head;
  while (head > 0 && head < before.size() && isUtf8Continuation(before[head])) --head;
  // The tail may take only what the head left. From "aa" to "aaa" the head takes 2 and the tail 0,
  // which gives an insertion of "a" at byte 2.
  size_t tail = 0;
  while (tail < limit - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  // The common end starts on a whole character of both texts.
  while (tail > 0 && isUtf8Continuation(before[before.size() - tail])) --tail;
  return {{head, before.size() - head - tail}, std::string(after.substr(head, after.size() - head - tail))};
}

size_t byteOffsetOfCharacter(std::string_view utf8, size_t characters) {
  size_t byte = 0;
  for (size_t counted = 0; byte < utf8.size() && counted < characters; ++counted) {
    ++byte;
    while (byte < utf8.size() && isUtf8Continuation(utf8[byte])) ++byte;
  }
  return byte;
}

size_t characterOffsetOfByte(std::string_view utf8, size_t byteOffset) {
  size_t end = std::min(byteOffset, utf8.size());
  size_t characters = 0;
  for (size_t byte = 0; byte < end; ++byte) {
    if (!isUtf8Continuation(utf8[byte])) ++characters;
  }
  // A character whose first byte is before the offset but whose last is not was not reached.
  if (end < utf8.size() && end > 0 && isUtf8Continuation(utf8[end])) --characters;
  return characters;
}

// In "a😀b" the units {1, 2} are bytes 1 to 5, hence the characters {1, 1}.
TextRange characterRange(std::string_view utf8, TextRange units) {
  size_t total = utf16Length(utf8);
  size_t start = std::min(units.location, total);
  size_t end = std::min(units.end(), total);
  size_t startByte = utf8OffsetFromUtf16(utf8, start).value_or(utf8.size());
  size_t endByte = utf8OffsetFromUtf16(utf8, end).value_or(utf8.size());
  size_t first = characterOffsetOfByte(utf8, startByte);
  return {first, characterOffsetOfByte(utf8, endByte) - first};
}

TextRange utf16Range(std::string_view utf8, TextRange characters) {
  size_t startByte = byteOffsetOfCharacter(utf8, characters.location);
  size_t endByte = byteOffsetOfCharacter(utf8, characters.end());
  size_t start = utf16OffsetFromUtf8(utf8, startByte).value_or(0);
  return {start, utf16OffsetFromUtf8(utf8, endByte).value_or(start) - start};
}

}  // namespace kui::gtk
