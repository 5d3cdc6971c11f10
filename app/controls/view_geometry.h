// Small extensions of kui::View that the application's views use for drawing and layout: rounded
// borders and backgrounds, one-point separator lines, constraint shortcuts, replacing a subview
// without losing its constraints, the first-responder test, a picture of a view (KestrunView), and
// frame accessors in whole points (ViewDimensions).
//
// Form: each group is a class of static functions named after what it extends, as the drawing
// tables are (PellavineColor, PellavineFont); the view they act on comes first, then the drawing
// context where they draw. They keep no state. Where two functions share a first word, the longer
// names carry their further arguments (drawTopSeparatorWithMarginUsePresetColor).
//
// Drawing functions draw in the view's own drawing coordinates, as drawRect() sees them: an
// unflipped view's y axis points up from its bottom edge. A colour they set stays set in the
// context, as the platform's colour "set" does; the line width they stroke with does not.
//
// Threads: main thread only, like every view.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/color.h"
#include "ui/kit/constraint.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/geometry.h"
#include "ui/kit/path.h"
#include "ui/kit/view.h"

namespace kestrun {

class KestrunView {
 public:
  using Views = std::map<std::string, kui::View*>;
  using Metrics = std::map<std::string, double>;

  // The view's bounds inset by 0.5 on every side (so a one-point stroke lies on whole pixels),
  // corner radius 4.
  static kui::Path defaultRoundedPath(const kui::View& view);
  // Strokes defaultRoundedPath one point wide in kestrunMediumLightGrayColor, which is set as both
  // fill and stroke colour.
  static void drawRoundedBorder(const kui::View& view, kui::DrawContext& context);
  // The same in `color`, set as the stroke colour only.
  static void drawRoundedBorderWithColor(const kui::View& view, kui::DrawContext& context,
                                         const kui::Color& color);
  // Sets `color` (fill and stroke) and fills defaultRoundedPath.
  static void drawRoundedBackgroundWithColor(const kui::View& view, kui::DrawContext& context,
                                             const kui::Color& color);
  // The bounds, inset by 0.5 on every side when `inset`, all corners of `radius`.
  static kui::Path roundedRectWithRadius(const kui::View& view, double radius, bool inset);
  // The bounds with only the named ends rounded (KestrunBezierPath::bezierPathWithRoundedRect).
  static kui::Path roundedRectWithRadiusHasRoundedTopHasRoundedBottomWithInset(const kui::View& view,
                                                                               double radius, bool roundedTop,
                                                                               bool roundedBottom,
                                                                               bool inset);

  // One-point separator lines across the view's frame width, `margin` in from both sides, in
  // kestrunLightGrayColor unless told to keep the context's fill colour.
  static void drawTopSeparator(const kui::View& view, kui::DrawContext& context);
  static void drawBottomSeparator(const kui::View& view, kui::DrawContext& context);
  static void drawTopSeparatorWithMargin(const kui::View& view, kui::DrawContext& context, double margin);
  static void drawBottomSeparatorWithMargin(const kui::View& view, kui::DrawContext& context, double margin);
  static void drawTopSeparatorWithMarginUsePresetColor(const kui::View& view, kui::DrawContext& context,
                                                       double margin, bool usePresetColor);
  static void drawBottomSeparatorWithMarginUsePresetColor(const kui::View& view, kui::DrawContext& context,
                                                          double margin, bool usePresetColor);
  // What the six above draw: the rectangle (margin, y, width - 2 * margin, 1), where y is 0 for the
  // top line of a flipped view or the bottom line of an unflipped one, and height - 1 otherwise.
  static void drawSeparatorAtTop(const kui::View& view, kui::DrawContext& context, bool atTop, double margin,
                                 bool usePresetColor);

  // Adds each view as a subview of `view`, in order.
  static void addSubviews(kui::View& view, const std::vector<std::shared_ptr<kui::View>>& subviews);
  // Gives the view its intrinsic content size, centred in its superview's bounds size (zero without
  // a superview), not rounded. An axis without an intrinsic size keeps the frame's length.
  static void centerAndResizeSelf(kui::View& view);

  // Makes the constraints of a visual format (ui/kit/visual_format.h), adds them to `view` and
  // returns them; a malformed format adds none.
  static std::vector<kui::ConstraintRef> addVisualConstraint(kui::View& view, std::string_view format,
                                                             const Views& views);
  static std::vector<kui::ConstraintRef> addVisualConstraintMetrics(kui::View& view, std::string_view format,
                                                                    const Metrics& metrics,
                                                                    const Views& views);
  static std::vector<kui::ConstraintRef> addVisualConstraintOptionsMetrics(
      kui::View& view, std::string_view format, uint32_t options, const Metrics& metrics, const Views& views);
  // Adds to `view` and returns first.attribute == second.attribute * 1 + 0.
  static kui::ConstraintRef matchAttribute(kui::View& view, kui::LayoutAttribute attribute, kui::View* first,
                                           kui::View* second);
  // subview.height == view.height, subview.width == view.width, subview.height <= view.height;
  // each added to `view` and returned.
  static kui::ConstraintRef maximizeHeightOfSubview(kui::View& view, kui::View* subview);
  static kui::ConstraintRef maximizeWidthOfSubview(kui::View& view, kui::View* subview);
  static kui::ConstraintRef clampHeightOfSubview(kui::View& view, kui::View* subview);
  // Puts `replacement` in the place of the subview `old`; the constraints `view` holds on `old`
  // are made again on `replacement`, with their priorities. Nothing happens when both are the
  // same view.
  static void replaceSubviewKeepingConstraints(kui::View& view, const kui::View* old,
                                               std::shared_ptr<kui::View> replacement);
  // Invalidates the intrinsic content size of the view and of every ancestor, up to the top.
  static void propagateInvalidateIntrinsicContentSize(kui::View& view);
  // Whether the window's first responder is the view or reaches it through its next responders
  // (a subview being edited); false without a window or a first responder.
  static bool hasFirstResponder(const kui::View& view);
  // Draws a picture of the view into `image`: a drawing context over an image of the bounds' size
  // that the caller made with its drawing backend. The view draws with its bounds at the image's
  // origin, even while it is hidden, and is left as it was.
  static void imageRepresentation(kui::View& view, kui::DrawContext& image);
};

// Frame accessors. Getters round up to whole points; setters change one part of the frame and keep
// the rest. Top and bottom are flipped, as the frame is: top is y, bottom is y + height.
class ViewDimensions {
 public:
  static double left(const kui::View& view);     // ceil(x)
  static double top(const kui::View& view);      // ceil(y)
  static double right(const kui::View& view);    // ceil(x + width)
  static double bottom(const kui::View& view);   // ceil(y + height)
  static double width(const kui::View& view);    // ceil(width)
  static double height(const kui::View& view);   // ceil(height)
  static double centerX(const kui::View& view);  // ceil(x + width / 2)
  static double centerY(const kui::View& view);  // ceil(y + height / 2)
  static kui::Point center(const kui::View& view);
  static kui::Point origin(const kui::View& view);  // not rounded
  static kui::Size size(const kui::View& view);     // not rounded

  static void setLeft(kui::View& view, double left);
  static void setTop(kui::View& view, double top);
  static void setRight(kui::View& view, double right);    // x = right - width
  static void setBottom(kui::View& view, double bottom);  // y = bottom - height
  static void setWidth(kui::View& view, double width);
  static void setHeight(kui::View& view, double height);
  // Origin (ceil(x - width / 2), ceil(y - height / 2)) with the rounded width and height;
  // setCenterX and setCenterY place their own axis only.
  static void setCenter(kui::View& view, kui::Point center);
  static void setCenterX(kui::View& view, double centerX);
  static void setCenterY(kui::View& view, double centerY);
  static void setOrigin(kui::View& view, kui::Point origin);
  static void setSize(kui::View& view, kui::Size size);

  // Moves the view to (left, y) or (x, top), keeping its rounded size. Inside an animating
  // kui::Transaction the move animates with the transaction's duration and timing.
  static void animateToTop(kui::View& view, double y);
  static void animateToLeft(kui::View& view, double x);
};

}  // namespace kestrun
