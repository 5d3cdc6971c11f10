/*
 * Builds a path as one list of elements in call order, each adding method returning the path
 * itself so that calls chain. Bounds and description are worked out anew on each call by visiting
 * that list, so nothing has to be kept in step with it.
 */
#include "ui/kit/path.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace kui {

Path& Path::moveTo(Point p) {
  elements_.push_back(MoveTo{p});
  return *this;
}

Path& Path::lineTo(Point p) {
  elements_.push_back(LineTo{p});
  return *this;
}

Path& Path::curveTo(Point control1, Point control2, Point to) {
  elements_.push_back(CurveTo{control1, control2, to});
  return *this;
}

Path& Path::close() {
  elements_.push_back(Close{});
  return *this;
}

Path& Path::addRect(const Rect& r) {
  elements_.push_back(RectShape{r});
  return *this;
}

Path& Path::addRoundedRect(const Rect& r, const CornerRadii& radii) {
  // For a 100 by 40 rectangle the limit is 20: a radius of 30 becomes 20 and one of -1 becomes 0.
  // The outer max matters for a rectangle of negative width or height, because std::clamp needs an
  // upper bound not below its lower one.
  double limit = std::max(0.0, std::min(r.width(), r.height()) / 2);
  auto cut = [limit](double radius) { return std::clamp(radius, 0.0, limit); };
  elements_.push_back(RoundedRectShape{
      r, {cut(radii.topLeft), cut(radii.topRight), cut(radii.bottomRight), cut(radii.bottomLeft)}});
  return *this;
}

Path& Path::addOval(const Rect& r) {
  elements_.push_back(OvalShape{r});
  return *this;
}

Rect Path::bounds() const {
  // The box starts inside out, so the first point sets all four sides.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  auto point = [&](Point p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  };
  auto rect = [&](const Rect& r) { point(r.origin), point({r.maxX(), r.maxY()}); };
  for (const Element& element : elements_) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MoveTo> || std::is_same_v<E, LineTo>) {
            point(e.to);
          } else if constexpr (std::is_same_v<E, CurveTo>) {
            // A cubic curve stays within the hull of its ends and control points, so the box may
            // be larger than the curve drawn but does not cut it.
            point(e.control1), point(e.control2), point(e.to);
          } else if constexpr (!std::is_same_v<E, Close>) {
            // What is left are the three shapes, each with a rect; an element type added without
            // one would not compile here.
            rect(e.rect);
          }
        },
        element);
  }
  // Still inside out: the path is empty or holds nothing but closes. A single point passes this
  // test and gives a rectangle of no size at that point.
  if (x0 > x1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string Path::description() const {
  std::string text;
  for (const Element& element : elements_) {
    if (!text.empty()) text += " ";
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MoveTo>) {
            text += "M" + toString(e.to);
          } else if constexpr (std::is_same_v<E, LineTo>) {
            text += "L" + toString(e.to);
          } else if constexpr (std::is_same_v<E, CurveTo>) {
            text += "C" + toString(e.control1) + toString(e.control2) + toString(e.to);
          } else if constexpr (std::is_same_v<E, Close>) {
            text += "Z";
          } else if constexpr (std::is_same_v<E, RectShape>) {
            text += "rect" + toString(e.rect);
          } else if constexpr (std::is_same_v<E, RoundedRectShape>) {
            text += "roundedRect(" + toString(e.rect) + " radii " + formatNumber(e.radii.topLeft) + " " +
                    formatNumber(e.radii.topRight) + " " + formatNumber(e.radii.bottomRight) + " " +
                    formatNumber(e.radii.bottomLeft) + ")";
          } else {
            // Reached by ovals alone now; a new element type with a rect would also be written as
            // an oval unless it gets a branch above.
            text += "oval" + toString(e.rect);
          }
        },
        element);
  }
  return text;
}

}  // namespace kui
