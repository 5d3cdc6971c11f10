/*
 * Derives every advance and line metric from the font's size alone, with the virtual override
 * forwarding to the static function.
 */
#include "ui/kit/headless/fixed_text_measurer.h"

namespace kui {

namespace {

bool isZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF ||
         (c >= 0xFE00 && c <= 0xFE0F);
}

FontMetrics fixedMetrics(const Font& font) { return FontMetrics{font.size, -font.size / 4, font.size * 1.25}; }

}  // namespace

double FixedTextMeasurer::advance(char32_t character, const Font& font) {
  // Tested before width, so a zero-width character never reaches the wide test. At size 12 a wide
  // character gives 12, others 6.
  if (isZeroWidth(character) || isHardBreak(character)) return 0;
  return isWideCharacter(character) ? font.size : font.size / 2;
}

FontMetrics FixedTextMeasurer::metrics(const Font& font) const {
  return fixedMetrics(font);
}

double FixedTextMeasurer::characterAdvance(char32_t character, const Font& font) const {
  return advance(character, font);
}

}  // namespace kui
