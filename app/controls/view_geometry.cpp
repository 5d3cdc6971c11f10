/*
 * Draws borders, backgrounds and separators for a view, sets up its constraints, pictures it into
 * an image and reads or changes its frame. The drawing variants narrow down to a few functions
 * that do the work: one builds the inset rounded path, one strokes it and one fills the separator
 * line. The constraint shortcuts likewise end in a single call on the view. Frame setters read the
 * current frame, so each call builds on the result of the one before. Picturing a view changes its
 * layer for a moment, and the order of its steps matters.
 */
#include "app/controls/view_geometry.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/controls/bezier_paths.h"
#include "app/controls/palette.h"
#include "ui/kit/layer.h"
#include "ui/kit/render.h"
#include "ui/kit/responder.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr double kDefaultCornerRadius = 4;
// Half a point: a one-point stroke centred on the inset edge covers whole pixels.
constexpr double kHairlineInset = 0.5;

// A path's line width belongs to the path on the platform, so stroking leaves the context's alone.
void strokeOnePointWide(kui::DrawContext& context, const kui::Path& path) {
  const double lineWidth = context.lineWidth();
  context.setLineWidth(1);
  context.strokePath(path);
  context.setLineWidth(lineWidth);
}

// Sets the view's frame as `change` leaves a copy of it.
template <class Change>
void changeFrame(kui::View& view, Change change) {
  // The callback edits a copy, so the view sees nothing until the single setFrame call with the
  // finished frame.
  kui::Rect frame = view.frame();
  change(frame);
  view.setFrame(frame);
}

}  // namespace

kui::Path KestrunView::defaultRoundedPath(const kui::View& view) {
  return roundedRectWithRadiusWithInset(view, kDefaultCornerRadius, true);
}

void KestrunView::drawRoundedBorder(const kui::View& view, kui::DrawContext& context) {
  context.setColor(PellavineColor::kestrunMediumLightGrayColor());
  strokeOnePointWide(context, defaultRoundedPath(view));
}

void KestrunView::drawRoundedBorderWithColor(const kui::View& view, kui::DrawContext& context,
                                             const kui::Color& color) {
  context.setStrokeColor(color);
  strokeOnePointWide(context, defaultRoundedPath(view));
}

void KestrunView::drawRoundedBackgroundWithColor(const kui::View& view, kui::DrawContext& context,
                                                 const kui::Color& color) {
  context.setColor(color);
  // The fill uses the same inset path as the border, so a background and a border drawn on one
  // view share their outline.
  context.fillPath(defaultRoundedPath(view));
}

kui::Path KestrunView::roundedRectWithRadiusWithInset(const kui::View& view, double radius, bool inset) {
  kui::Rect rect = view.bounds();
  // In a view 100 points wide the edges move to 0.5 and 99.5; a one-point stroke then covers 0 to
  // 1 and 99 to 100 and stays within the bounds.
  if (inset) rect = rect.insetBy(kHairlineInset, kHairlineInset);
  return kui::Path::roundedRect(rect, kui::CornerRadii::all(radius));
}

kui::Path KestrunView::roundedRectWithRadiusHasRoundedTopHasRoundedBottomWithInset(
    const kui::View& view, double radius, bool roundedTop, bool roundedBottom, bool inset) {
  // The full bounds go in here, since the inset is left to the called function; insetting them
  // first would apply it twice.
  return KestrunBezierPath::bezierPathWithRoundedRect(view.bounds(), radius, radius, roundedTop,
                                                      roundedBottom, inset);
}

void KestrunView::drawTopSeparator(const kui::View& view, kui::DrawContext& context) {
  drawSeparatorAtTop(view, context, true, 0, true);
}

void KestrunView::drawBottomSeparator(const kui::View& view, kui::DrawContext& context) {
  drawSeparatorAtTop(view, context, false, 0, true);
}

void KestrunView::drawTopSeparatorWithMargin(const kui::View& view, kui::DrawContext& context,
                                             double margin) {
  drawSeparatorAtTop(view, context, true, margin, true);
}

void KestrunView::drawBottomSeparatorWithMargin(const kui::View& view, kui::DrawContext& context,
                                                double margin) {
  drawSeparatorAtTop(view, context, false, margin, true);
}

void KestrunView::drawTopSeparatorWithMarginUsePresetColor(const kui::View& view, kui::DrawContext& context,
                                                           double margin, bool usePresetColor) {
  // With usePresetColor false the caller must have set the fill colour beforehand, as the line is
  // drawn in whatever the context holds.
  drawSeparatorAtTop(view, context, true, margin, usePresetColor);
}

void KestrunView::drawBottomSeparatorWithMarginUsePresetColor(const kui::View& view,
                                                              kui::DrawContext& context, double margin,
                                                              bool usePresetColor) {
  drawSeparatorAtTop(view, context, false, margin, usePresetColor);
}

void KestrunView::drawSeparatorAtTop(const kui::View& view, kui::DrawContext& context, bool atTop,
                                     double margin, bool usePresetColor) {
  const kui::Rect frame = view.frame();
  // The first row of the drawing coordinates is the top of a flipped view, the bottom otherwise.
  const bool onFirstRow = atTop == view.isFlipped();
  // In an unflipped view 50 points high the top line gets y = 49 and the bottom line y = 0; in a
  // flipped view the two swap. Subtracting 1 keeps the whole line inside the view.
  const double y = onFirstRow ? 0 : frame.height() - 1;
  if (usePresetColor) context.setColor(PellavineColor::kestrunLightGrayColor());
  // The margin is taken off twice, once for each side: a width of 200 with a margin of 10 gives a
  // line from 10 to 190.
  context.fillRect({margin, y, frame.width() - 2 * margin, 1});
}

void KestrunView::addSubviews(kui::View& view, const std::vector<std::shared_ptr<kui::View>>& subviews) {
  for (const std::shared_ptr<kui::View>& subview : subviews) view.addSubview(subview);
}

void KestrunView::centerAndResizeSelf(kui::View& view) {
  const kui::Size intrinsic = view.intrinsicContentSize();
  kui::Size size = view.frame().size;
  // The two axes are tested separately, because a view may have an intrinsic length in one axis
  // only. The sentinel must not reach the frame as a length.
  if (intrinsic.width != kui::kNoIntrinsicMetric) size.width = intrinsic.width;
  if (intrinsic.height != kui::kNoIntrinsicMetric) size.height = intrinsic.height;
  const kui::Size container = view.superview() != nullptr ? view.superview()->bounds().size : kui::Size{};
  // A view 41 wide in a container 100 wide lands at x = 29.5. A view larger than its container
  // gets a negative origin and overhangs equally on both sides.
  view.setFrame(
      {(container.width - size.width) / 2, (container.height - size.height) / 2, size.width, size.height});
}

std::vector<kui::ConstraintRef> KestrunView::addVisualConstraintViews(kui::View& view,
                                                                      std::string_view format,
                                                                      const Views& views) {
  // The metrics are empty here, so a format that refers to a metric by name needs one of the
  // variants that take them.
  return addVisualConstraintOptionsMetricsViews(view, format, 0, {}, views);
}

std::vector<kui::ConstraintRef> KestrunView::addVisualConstraintMetricsViews(kui::View& view,
                                                                             std::string_view format,
                                                                             const Metrics& metrics,
                                                                             const Views& views) {
  return addVisualConstraintOptionsMetricsViews(view, format, 0, metrics, views);
}

std::vector<kui::ConstraintRef> KestrunView::addVisualConstraintOptionsMetricsViews(
    kui::View& view, std::string_view format, uint32_t options, const Metrics& metrics, const Views& views) {
  return view.addVisualConstraints(format, options, metrics, views);
}

kui::ConstraintRef KestrunView::matchAttribute(kui::View& view, kui::LayoutAttribute attribute,
                                               kui::View* first, kui::View* second) {
  // The same attribute is used on both sides, so this can tie height to height but not height to
  // width.
  kui::ConstraintRef constraint =
      kui::Constraint::make(first, attribute, kui::LayoutRelation::kEqual, second, attribute, 1, 0);
  view.addConstraint(constraint);
  return constraint;
}

kui::ConstraintRef KestrunView::maximizeHeightOfSubview(kui::View& view, kui::View* subview) {
  // The parent view plays two parts: it holds the constraint and is also the second item that the
  // subview is measured against.
  return matchAttribute(view, kui::LayoutAttribute::kHeight, subview, &view);
}

kui::ConstraintRef KestrunView::maximizeWidthOfSubview(kui::View& view, kui::View* subview) {
  return matchAttribute(view, kui::LayoutAttribute::kWidth, subview, &view);
}

kui::ConstraintRef KestrunView::clampHeightOfSubview(kui::View& view, kui::View* subview) {
  // This is only an upper limit. The subview may be shorter, so its actual height has to follow
  // from something else, such as its content or another constraint.
  kui::ConstraintRef constraint =
      kui::Constraint::make(subview, kui::LayoutAttribute::kHeight, kui::LayoutRelation::kLessThanOrEqual,
                            &view, kui::LayoutAttribute::kHeight, 1, 0);
  view.addConstraint(constraint);
  return constraint;
}

void KestrunView::replaceSubviewKeepingConstraints(kui::View& view, const kui::View* old,
                                                   std::shared_ptr<kui::View> replacement) {
  view.replaceSubviewKeepingConstraints(old, std::move(replacement));
}

void KestrunView::propagateInvalidateIntrinsicContentSize(kui::View& view) {
  // The walk starts at the view itself and goes up, since an ancestor's own intrinsic size may be
  // derived from that of its descendants.
  for (kui::View* v = &view; v != nullptr; v = v->superview()) v->invalidateIntrinsicContentSize();
}

bool KestrunView::hasFirstResponder(const kui::View& view) {
  if (view.window() == nullptr) return false;
  // The search climbs from the first responder rather than down from the view. If a text field
  // inside the view has the focus, the chain passes through its parents and meets the view on the
  // way; if the view has it, the first step already matches.
  for (const kui::Responder* r = view.window()->firstResponder(); r != nullptr; r = r->nextResponder()) {
    if (r == &view) return true;
  }
  return false;
}

namespace {

// The layers of the subtree that wait to be drawn on screen.
void collectNeedingDisplay(kui::Layer& layer, std::vector<kui::Layer*>& out) {
  // A layer is listed before its sublayers, and the recursion covers the whole subtree. The
  // pointers do not own the layers, so the list may be used only while the tree keeps them alive.
  if (layer.needsDisplay()) out.push_back(&layer);
  for (const std::shared_ptr<kui::Layer>& sub : layer.sublayers()) collectNeedingDisplay(*sub, out);
}

}  // namespace

void KestrunView::imageRepresentation(kui::View& view, kui::DrawContext& image) {
  // Every view has a layer here; only the hidden flag needs lifting while it draws.
  kui::Layer& layer = view.layer();
  // The old flag is kept so that a view which was hidden before the picture is hidden again
  // afterwards.
  const bool hidden = layer.isHidden();
  layer.setHidden(false);
  // Rendering marks what it draws as displayed, but the window has not drawn it yet: a picture
  // must not keep changed content off the screen.
  std::vector<kui::Layer*> pending;
  // This has to run before the rendering, which clears the marks it collects.
  collectNeedingDisplay(layer, pending);

  // The renderer places the layer as it shows now, moved, turned and scaled about its anchor
  // point; undo that placement so the bounds come out upright at the image's origin.
  const kui::LayerState shown = layer.presentation();
  // Pairs with the restore below, so the caller's context gets its own transform back.
  image.save();
  if (shown.rotation == 0 && shown.scale == 1) {
    const kui::Rect frame = shown.frame();
    // A layer whose frame starts at (30, 20) is shifted by (-30, -20), which puts its corner at
    // the origin.
    image.translate(-frame.minX(), -frame.minY());
  } else {
    const kui::Size size = shown.bounds.size;
    // The calls stand in the reverse of the order in which they act on a point: the position moves
    // to the origin first, then rotation and scale are undone, then the anchor offset is added.
    // For bounds of 100 by 40 with the anchor at (0.5, 0.5), the centre goes to (0, 0) and from
    // there to (50, 20).
    image.translate(shown.anchorPoint.x * size.width, shown.anchorPoint.y * size.height);
    // A layer scaled to nothing has no inverse; it pictures as the nothing it shows.
    if (shown.scale != 0) image.scale(1 / shown.scale, 1 / shown.scale);
    image.rotate(-shown.rotation);
    image.translate(-shown.position.x, -shown.position.y);
  }
  kui::renderLayer(layer, image);
  image.restore();

  // Only the layers that were waiting before are marked again, so the others are not redrawn for
  // the sake of the picture.
  for (kui::Layer* waiting : pending) waiting->setNeedsDisplay();
  layer.setHidden(hidden);
}

// Each value is rounded on its own, so they need not add up: x = 10.2 and width = 30.5 give left
// 11, width 31 and right 41, not 42.
double DimensionsView::left(const kui::View& view) { return std::ceil(view.frame().minX()); }
double DimensionsView::top(const kui::View& view) { return std::ceil(view.frame().minY()); }
double DimensionsView::right(const kui::View& view) { return std::ceil(view.frame().maxX()); }
double DimensionsView::bottom(const kui::View& view) { return std::ceil(view.frame().maxY()); }
double DimensionsView::width(const kui::View& view) { return std::ceil(view.frame().width()); }
double DimensionsView::height(const kui::View& view) { return std::ceil(view.frame().height()); }
double DimensionsView::centerX(const kui::View& view) { return std::ceil(view.frame().midX()); }
double DimensionsView::centerY(const kui::View& view) { return std::ceil(view.frame().midY()); }
kui::Point DimensionsView::center(const kui::View& view) { return {centerX(view), centerY(view)}; }
kui::Point DimensionsView::origin(const kui::View& view) { return view.frame().origin; }
kui::Size DimensionsView::size(const kui::View& view) { return view.frame().size; }

void DimensionsView::setLeft(kui::View& view, double left) {
  changeFrame(view, [&](kui::Rect& f) { f.origin.x = left; });
}
void DimensionsView::setTop(kui::View& view, double top) {
  changeFrame(view, [&](kui::Rect& f) { f.origin.y = top; });
}

// The unrounded width is used here, so the right edge lands exactly on the given value: right =
// 100 with a width of 30.5 sets x to 69.5.
void DimensionsView::setRight(kui::View& view, double right) { setLeft(view, right - view.frame().width()); }
void DimensionsView::setBottom(kui::View& view, double bottom) {
  setTop(view, bottom - view.frame().height());
}

void DimensionsView::setWidth(kui::View& view, double width) {
  changeFrame(view, [&](kui::Rect& f) { f.size.width = width; });
}
void DimensionsView::setHeight(kui::View& view, double height) {
  changeFrame(view, [&](kui::Rect& f) { f.size.height = height; });
}

// Each axis is placed on its own: going through the rounded centre of the other axis would move
// a view of odd size by a point in that axis at every call.
void DimensionsView::setCenterX(kui::View& view, double centerX) {
  // For a width of 41 and a centre of 50 this gives ceil(50 - 20.5) = 30, so the true centre ends
  // up at 50.5. The origin is always a whole point, at the cost of up to one point of drift from
  // the requested centre.
  setLeft(view, std::ceil(centerX - width(view) / 2));
}

void DimensionsView::setCenterY(kui::View& view, double centerY) {
  setTop(view, std::ceil(centerY - height(view) / 2));
}

void DimensionsView::setCenter(kui::View& view, kui::Point center) {
  // Both axes go into one origin change, computed from the size alone; the old position plays no
  // part, so repeating the call gives the same result.
  setOrigin(view, {std::ceil(center.x - width(view) / 2), std::ceil(center.y - height(view) / 2)});
}

void DimensionsView::setOrigin(kui::View& view, kui::Point origin) { view.setFrameOrigin(origin); }
void DimensionsView::setSize(kui::View& view, kui::Size size) { view.setFrameSize(size); }

void DimensionsView::animateToTop(kui::View& view, double y) {
  // The rounded values are written back, not just read: a frame with x = 10.2 and width = 30.5
  // becomes x = 11 and width = 31. After that, further calls leave those values unchanged.
  view.setFrame({left(view), y, width(view), height(view)});
}

void DimensionsView::animateToLeft(kui::View& view, double x) {
  // Here the vertical position is the one that gets rounded up, while x is stored exactly as
  // given.
  view.setFrame({x, top(view), width(view), height(view)});
}

}  // namespace kestrun
