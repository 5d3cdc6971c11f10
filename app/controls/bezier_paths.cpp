/*
 * Builds and copies path values without keeping any state. The rounded rectangle is made by
 * stretching the shape past the ends that must look square, which leaves the corner rounding
 * itself to kui::Path. The copy walks the elements once, tracking whether the last drawn piece
 * still needs a close.
 */
#include "app/controls/bezier_paths.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace kestrun {

kui::Path KestrunBezierPath::bezierPathWithRoundedRect(const kui::Rect& rect, double xRadius, double yRadius,
                                                       bool roundedTop, bool roundedBottom, bool inset) {
  kui::Rect shape = rect;
  const double h = rect.height();
  if (roundedTop && !roundedBottom) {
    shape.size.height = 2 * h;
  } else if (!roundedTop && roundedBottom) {
    // For (0, 0, 100, 40) the shape runs from y -40 to 40, so its rounded top corners lie above
    // the rect.
    shape.origin.y -= h;
    shape.size.height = 2 * h;
  } else if (!roundedTop && !roundedBottom) {
    // The same rect gives y -40 to 80, with both pairs of corners outside.
    shape.origin.y -= h;
    shape.size.height = 3 * h;
  }
  if (inset) shape = shape.insetBy(0.5, 0.5);
  return kui::Path::roundedRect(shape, kui::CornerRadii::all(std::min(xRadius, yRadius)));
}

std::optional<kui::Path> BezierPathQuartzUtilities::newQuartzPath(const kui::Path& path) {
  if (path.isEmpty()) return std::nullopt;
  kui::Path copy;
  // A move leaves this flag as it is, so a path made only of moves gets no close, while a move and
  // a line do.
  bool closed = true;
  for (const kui::Path::Element& element : path.elements()) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, kui::Path::MoveTo>) {
            copy.moveTo(e.to);
          } else if constexpr (std::is_same_v<E, kui::Path::LineTo>) {
            copy.lineTo(e.to);
            closed = false;
          } else if constexpr (std::is_same_v<E, kui::Path::CurveTo>) {
            copy.curveTo(e.control1, e.control2, e.to);
            closed = false;
          } else if constexpr (std::is_same_v<E, kui::Path::Close>) {
            copy.close();
            closed = true;
          } else if constexpr (std::is_same_v<E, kui::Path::RectShape>) {
            copy.addRect(e.rect);
            closed = true;
          } else if constexpr (std::is_same_v<E, kui::Path::RoundedRectShape>) {
            copy.addRoundedRect(e.rect, e.radii);
            closed = true;
          } else {
            // An element type not handled above stops the build here instead of being taken for an
            // oval.
            static_assert(std::is_same_v<E, kui::Path::OvalShape>, "every element is copied");
            copy.addOval(e.rect);
            closed = true;
          }
        },
        element);
  }
  if (!closed) copy.close();
  return copy;
}

}  // namespace kestrun
