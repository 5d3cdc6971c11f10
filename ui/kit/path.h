// A path to fill, stroke or clip with: moves, lines, cubic curves and closes, plus whole rectangles,
// rounded rectangles (a radius per corner) and ovals, which are kept as such so that a backend
// draws them with its own primitives and a recording reads as the drawing code wrote it. A rounded
// rectangle's radii are cut to half its shorter side, as the platform draws them. Plain value; any
// thread.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ui/kit/geometry.h"

namespace kui {

class Path {
 public:
  struct MoveTo {
    Point to;
    bool operator==(const MoveTo&) const = default;
  };
  struct LineTo {
    Point to;
    bool operator==(const LineTo&) const = default;
  };
  struct CurveTo {
    Point control1;
    Point control2;
    Point to;
    bool operator==(const CurveTo&) const = default;
  };
  struct Close {
    bool operator==(const Close&) const = default;
  };
  struct RectShape {
    Rect rect;
    bool operator==(const RectShape&) const = default;
  };
  struct RoundedRectShape {
    Rect rect;
    CornerRadii radii;
    bool operator==(const RoundedRectShape&) const = default;
  };
  struct OvalShape {
    Rect rect;
    bool operator==(const OvalShape&) const = default;
  };
  using Element = std::variant<MoveTo, LineTo, CurveTo, Close, RectShape, RoundedRectShape, OvalShape>;

  static Path rect(const Rect& r) { return Path().addRect(r); }
  static Path roundedRect(const Rect& r, const CornerRadii& radii) { return Path().addRoundedRect(r, radii); }
  static Path oval(const Rect& r) { return Path().addOval(r); }
  static Path line(Point from, Point to) { return Path().moveTo(from).lineTo(to); }

  Path& moveTo(Point p);
  Path& lineTo(Point p);
  Path& curveTo(Point control1, Point control2, Point to);
  Path& close();
  Path& addRect(const Rect& r);
  Path& addRoundedRect(const Rect& r, const CornerRadii& radii);
  Path& addOval(const Rect& r);

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The smallest rectangle holding every point of the path (control points included).
  Rect bounds() const;

  // "rect(0, 0, 10, 10)", "roundedRect((0, 0, 100, 40) radii 4 4 0 4)", "M(0, 0) L(10, 0) Z".
  std::string description() const;

  bool operator==(const Path&) const = default;

 private:
  std::vector<Element> elements_;
};

}  // namespace kui
