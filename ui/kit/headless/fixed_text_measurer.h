// The headless text measurer: every character has a fixed advance, so text geometry in tests is
// exact and easy to work out by hand. With em = the font's size in points:
//
//   character                                                     advance
//   most characters, the space and the ellipsis "…"               0.5 em
//   wide characters: CJK ideographs and symbols, kana, hangul,    1 em
//     fullwidth forms, emoji (U+1F300-1F64F, U+1F900-1F9FF)
//   combining marks (U+0300-036F), zero-width characters          0
//     (U+200B-200F, U+2060, U+FEFF), variation selectors (U+FE00-FE0F), hard breaks
//   an attachment (U+FFFC with an attachment)                     the attachment's width
//
//   ascender 1 em, descender -0.25 em, line height 1.25 em; a line with an attachment is at least
//   as high as the attachment, which stands on the baseline.
//
// Weight and traits change nothing. The layout rules are those of text_measurer.h
// (internal/character_layout.h).
#pragma once

#include "ui/kit/internal/character_layout.h"

namespace kui {

class FixedTextMeasurer : public CharacterMeasurer {
 public:
  FontMetrics metrics(const Font& font) const override;
  double characterAdvance(char32_t character, const Font& font) const override;

  // The advance of one character in the font.
  static double advance(char32_t character, const Font& font);
};

}  // namespace kui
