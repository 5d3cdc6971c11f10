// A colour in sRGB with alpha, each component in 0..1. Plain value; any thread.
#pragma once

#include <iosfwd>
#include <string>

namespace kui {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // Components in 0..255, as palettes are usually written.
  static Color rgb255(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
  }
  static Color white(double white = 1, double alpha = 1) { return {white, white, white, alpha}; }
  static Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
  static Color clear() { return {0, 0, 0, 0}; }

  Color withAlpha(double a) const { return {red, green, blue, a}; }
  // "#RRGGBBAA", each component rounded to 0..255.
  std::string hex() const;

  bool operator==(const Color&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Color& color);

}  // namespace kui
