// Paths the views draw with beyond kui::Path's own shapes: a rounded rectangle with only some of
// its corners rounded (KestrunBezierPath), and a copy of a path with its last subpath closed, as
// the drawing backend takes shapes to fill (BezierPathQuartzUtilities).
//
// Corners are circular: kui::Path rounds a corner with one radius, so where the two radii differ
// the smaller one rounds it, keeping the corner inside both.
//
// Plain functions of values; any thread.
#pragma once

#include <optional>

#include "ui/kit/geometry.h"
#include "ui/kit/path.h"

namespace kestrun {

class KestrunBezierPath {
 public:
  // A rounded rectangle whose unrounded end is pushed out of `rect` (read flipped, y downwards),
  // so that a clip to `rect` shows only the rounded corners: only the top rounded, the height
  // doubles; only the bottom, the rectangle starts one height higher and doubles; neither, it
  // starts one height higher and triples. With `inset`, the result is then inset by 0.5 on every
  // side. (0, 0, 100, 40) rounded at the top only and inset gives (0.5, 0.5, 99, 79).
  static kui::Path bezierPathWithRoundedRect(const kui::Rect& rect, double xRadius, double yRadius,
                                             bool roundedTop, bool roundedBottom, bool inset);
};

class BezierPathQuartzUtilities {
 public:
  // The path's elements in order, with a close added when the last line or curve was not followed
  // by one (rectangles, rounded rectangles and ovals are closed already); none for a path without
  // elements. The caller owns the copy.
  static std::optional<kui::Path> newQuartzPath(const kui::Path& path);
};

}  // namespace kestrun
