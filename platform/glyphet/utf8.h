// UTF-8 decoding and encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glyphet {

// The code point at `pos`, advancing `pos` past it by at least one byte. A malformed or
// truncated sequence sets `error` and yields U+FFFD, consuming one byte.
char32_t utf8_decode(std::string_view text, size_t& pos, bool& error);

// Appends the UTF-8 form of one code point; a surrogate or a value beyond U+10FFFF is written as
// U+FFFD.
void utf8_encode(char32_t cp, std::string& out);

}  // namespace glyphet
