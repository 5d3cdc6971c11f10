// Text laid out by the rules of text_measurer.h from two measures that a measurer gives: the
// advance of each character alone in its font, and each font's vertical metrics (metrics()). The
// headless measurer's fixed advances and the GTK backend's measured ones go through this one
// layout, so that both keep the rules alike.
//
// Characters are measured one at a time, without kerning or shaping between them; a backend that
// draws the lines draws them the same way, so that what is measured is what shows.
//
// Threads: a measurer is immutable and may be used from any thread.
#pragma once

#include "ui/kit/text_measurer.h"

namespace kui {

class CharacterMeasurer : public TextMeasurer {
 public:
  TextLayout layout(const AttributedText& text, const TextLayoutOptions& options) const override;
  // The advance of a character alone in the font; hard breaks are never asked about.
  virtual double characterAdvance(char32_t character, const Font& font) const = 0;
};

// CJK ideographs and symbols, kana, hangul, fullwidth forms and emoji, on either side of which a
// line may break.
bool isWideCharacter(char32_t c);
// The characters that end a paragraph: "\n", "\r", U+2028, U+2029.
bool isHardBreak(char32_t c);

}  // namespace kui
