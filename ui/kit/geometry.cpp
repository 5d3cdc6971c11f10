/*
 * Works out how rectangles overlap, join and shrink, and writes geometry values as text.
 * intersects() rests on intersection(), and the stream operators on toString(), which passes its
 * numbers through formatNumber().
 */
#include "ui/kit/geometry.h"

#include <algorithm>
#include <charconv>
#include <ostream>

namespace kui {

bool Rect::contains(Point p) const {
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
  return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

Rect Rect::intersection(const Rect& other) const {
  double x0 = std::max(minX(), other.minX());
  double y0 = std::max(minY(), other.minY());
  double x1 = std::min(maxX(), other.maxX());
  double y1 = std::min(maxY(), other.maxY());
  // Rectangles that merely touch share no area: spans 0 to 10 and 10 to 20 give x0 = x1 = 10, so
  // the result is the zero rectangle and intersects() is false.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
  // An empty rectangle must not stretch the result to its origin. When both are empty, this one is
  // returned.
  if (other.isEmpty()) return *this;
  if (isEmpty()) return other;
  double x0 = std::min(minX(), other.minX());
  double y0 = std::min(minY(), other.minY());
  return {x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0};
}

// Nothing is clamped: a width of 10 with insets of 6 left and right becomes -2, which isEmpty()
// counts as empty.
Rect Rect::inset(const EdgeInsets& insets) const {
  return {origin.x + insets.left, origin.y + insets.top, size.width - insets.left - insets.right,
          size.height - insets.top - insets.bottom};
}

std::string formatNumber(double value) {
  if (value == 0) return "0";  // also -0
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string toString(Point p) { return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ")"; }

std::string toString(Size s) { return "(" + formatNumber(s.width) + " x " + formatNumber(s.height) + ")"; }

std::string toString(const Rect& r) {
  return "(" + formatNumber(r.origin.x) + ", " + formatNumber(r.origin.y) + ", " + formatNumber(r.size.width) +
         ", " + formatNumber(r.size.height) + ")";
}

std::ostream& operator<<(std::ostream& out, Point p) { return out << toString(p); }
std::ostream& operator<<(std::ostream& out, Size s) { return out << toString(s); }
std::ostream& operator<<(std::ostream& out, const Rect& r) { return out << toString(r); }

}  // namespace kui
