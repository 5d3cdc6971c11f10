// A font as the application asks for it: a family, a size in points, a weight on the 0-15 scale of
// the platform's font manager (5 regular, 9 bold) and the font manager's trait masks. Which face
// draws it is the text backend's business (text_measurer.h). Plain value; any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kui {

enum FontTrait : uint32_t {
  kItalicFontMask = 1,
  kBoldFontMask = 2,
  kUnboldFontMask = 4,
};

struct Font {
  static constexpr int kRegularWeight = 5;
  static constexpr int kBoldWeight = 9;

  std::string family;
  double size = 12;
  int weight = kRegularWeight;
  uint32_t traits = 0;

  // The font of text that names none.
  static Font defaultFont() { return Font{"Helvetica Neue", 12, kRegularWeight, 0}; }

  // A positive size and a weight within 0-15.
  bool isValid() const { return size > 0 && weight >= 0 && weight <= 15; }
  bool isBold() const { return (traits & kBoldFontMask) != 0 || weight >= kBoldWeight; }
  bool isItalic() const { return (traits & kItalicFontMask) != 0; }

  bool operator==(const Font&) const = default;
};

// Vertical measures of a font in points; the descender is negative (below the baseline).
struct FontMetrics {
  double ascender = 0;
  double descender = 0;
  // The default distance between the baselines of two lines.
  double lineHeight = 0;

  bool operator==(const FontMetrics&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Font& font);

}  // namespace kui
