// How a native text widget's change is told to the kit's editing model: the two texts are compared
// and the change is the part between their common start and common end, on whole characters, so
// that typing one character in the middle of a long text is one small replacement. Offsets of GTK
// (characters) and of the kit (bytes, UTF-16 units) are converted here.
//
// Plain functions. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "ui/kit/utf16.h"

namespace kui::gtk {

struct TextEdit {
  TextRange replaced;  // bytes of the old text
  std::string inserted;

  bool operator==(const TextEdit&) const = default;
};

// The smallest replacement that makes `after` from `before`; an empty one when they are equal.
TextEdit differenceOf(std::string_view before, std::string_view after);

// Between a count of characters (code points) from the start of the text and a byte offset. A
// count beyond the text is its end; a byte offset inside a character counts that character as
// not reached.
size_t byteOffsetOfCharacter(std::string_view utf8, size_t characters);
size_t characterOffsetOfByte(std::string_view utf8, size_t byteOffset);

// A UTF-16 range of the kit as characters, and back; a range beyond the text is cut at its end.
TextRange characterRange(std::string_view utf8, TextRange units);
TextRange utf16Range(std::string_view utf8, TextRange characters);

}  // namespace kui::gtk
