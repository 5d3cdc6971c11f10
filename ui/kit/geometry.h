// Points, sizes and rectangles in points (double precision), in flipped coordinates: the origin is
// the top left corner and y grows downwards. Plain values; any thread.
#pragma once

#include <iosfwd>
#include <string>

namespace kui {

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;

  bool operator==(const Size&) const = default;
};

// Distances inward from each edge of a rectangle.
struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;

  bool operator==(const EdgeInsets&) const = default;
};

// The radius of each corner of a rounded rectangle; 0 is a square corner.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;

  static CornerRadii all(double radius) { return {radius, radius, radius, radius}; }
  bool isZero() const { return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0; }
  bool operator==(const CornerRadii&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  double minX() const { return origin.x; }
  double midX() const { return origin.x + size.width / 2; }
  double maxX() const { return origin.x + size.width; }
  double minY() const { return origin.y; }
  double midY() const { return origin.y + size.height / 2; }
  double maxY() const { return origin.y + size.height; }
  double width() const { return size.width; }
  double height() const { return size.height; }

  // A rectangle without a positive width and height.
  bool isEmpty() const { return !(size.width > 0 && size.height > 0); }
  // The minimum edges are inside, the maximum edges outside, so that adjacent rectangles never
  // both contain a point.
  bool contains(Point p) const;
  bool contains(const Rect& other) const;
  bool intersects(const Rect& other) const;
  // The common part; the zero rectangle when there is none.
  Rect intersection(const Rect& other) const;
  // The smallest rectangle holding both; an empty rectangle does not count.
  Rect unionWith(const Rect& other) const;
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  Rect inset(const EdgeInsets& insets) const;

  bool operator==(const Rect&) const = default;
};

// The shortest text that reads back as the same double ("0.5", "1280", "0.30000000000000004").
std::string formatNumber(double value);
// "(x, y)", "(w x h)" and "(x, y, w, h)".
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);

std::ostream& operator<<(std::ostream& out, Point p);
std::ostream& operator<<(std::ostream& out, Size s);
std::ostream& operator<<(std::ostream& out, const Rect& r);

}  // namespace kui
