/*
 * Writes a font on one line, as in "Sans 12 w5 italic"; "bold" follows the trait alone, not the
 * weight.
 */
#include "ui/kit/font.h"

#include <ostream>

#include "ui/kit/geometry.h"

namespace kui {

std::ostream& operator<<(std::ostream& out, const Font& font) {
  out << font.family << " " << formatNumber(font.size) << " w" << font.weight;
  if (font.isItalic()) out << " italic";
  if ((font.traits & kBoldFontMask) != 0) out << " bold";
  return out;
}

}  // namespace kui
