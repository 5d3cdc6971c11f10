/*
 * Writes a colour as hexadecimal text, for strings and streams.
 */
#include "ui/kit/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace kui {

namespace {

// Clamped before scaling, so out-of-range components still give two digits; 0.5 becomes 127.5,
// rounded to 128.
int byte(double component) { return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }

}  // namespace

std::string Color::hex() const {
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(red), byte(green), byte(blue), byte(alpha));
  return text;
}

std::ostream& operator<<(std::ostream& out, const Color& color) { return out << color.hex(); }

}  // namespace kui
