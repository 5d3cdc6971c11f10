// Decoding of UTF-8 data that repairs broken byte sequences, as text from mail servers and files
// sometimes holds. Plain functions; any thread.
//
// The repair walks the bytes once:
// - an ASCII byte is kept;
// - a lead byte announces a sequence of L bytes (2 to 6 by its high bits). When the data ends
//   before the sequence would, the walk stops there: the lead byte and what follows are dropped.
//   A sequence whose L - 1 following bytes are continuation bytes and which is valid UTF-8 on its
//   own is kept; any other becomes one U+FFFD. Either way the walk moves on by L bytes, so in
//   C3 41 the 41 goes with the broken lead;
// - any other byte (a stray continuation byte, FE, FF) becomes one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

std::string dataByHealingUTF8Stream(std::string_view bytes);
// The bytes as text: unchanged when they are UTF-8, else repaired.
std::string UTF8String(std::string_view bytes);

}  // namespace kestrun
