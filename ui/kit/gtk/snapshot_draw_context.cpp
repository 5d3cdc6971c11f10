/*
 * Draws the kit's drawing calls as GTK render nodes: plain rectangles, rounded rectangles,
 * straight lines, shadows and cached text lines become native nodes, and the rest goes through
 * cairo nodes. state_ mirrors the snapshot's transform and clip, so mayShow can drop what lies
 * outside before a node is made; it must change together with the snapshot. doSave and doRestore
 * nest the clips and opacity groups pushed between them. While a masked group is open, capture_ is
 * set and calls go to its cairo context, leaving the snapshot alone until the outermost group
 * ends.
 */
#include "ui/kit/gtk/snapshot_draw_context.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "ui/kit/gtk/cairo_draw_context.h"

namespace kui::gtk {

namespace {

graphene_rect_t grapheneRect(const Rect& r) {
  return GRAPHENE_RECT_INIT(static_cast<float>(r.minX()), static_cast<float>(r.minY()), static_cast<float>(r.width()),
                            static_cast<float>(r.height()));
}

GdkRGBA rgba(const Color& color) {
  return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
          static_cast<float>(color.alpha)};
}

GskRoundedRect roundedRect(const Rect& r, const CornerRadii& radii) {
  auto size = [](double radius) {
    return GRAPHENE_SIZE_INIT(static_cast<float>(radius), static_cast<float>(radius));
  };
  graphene_rect_t bounds = grapheneRect(r);
  graphene_size_t topLeft = size(radii.topLeft), topRight = size(radii.topRight);
  graphene_size_t bottomRight = size(radii.bottomRight), bottomLeft = size(radii.bottomLeft);
  GskRoundedRect rounded;
  gsk_rounded_rect_init(&rounded, &bounds, &topLeft, &topRight, &bottomRight, &bottomLeft);
  return rounded;
}

// The one rectangle or rounded rectangle a path is, if it is one.
const Path::RectShape* asRect(const Path& path) {
  return path.elements().size() == 1 ? std::get_if<Path::RectShape>(&path.elements()[0]) : nullptr;
}
const Path::RoundedRectShape* asRoundedRect(const Path& path) {
  return path.elements().size() == 1 ? std::get_if<Path::RoundedRectShape>(&path.elements()[0]) : nullptr;
}

// The rectangle a stroke of half width `half` covers along a path that is one horizontal or
// vertical segment.
std::optional<Rect> straightLine(const Path& path, double half) {
  // The ends are cut flush with the points: from (10, 5) to (30, 5) with half 1 gives x 10 to 30,
  // y 4 to 6. A slanted segment gives none.
  const std::vector<Path::Element>& elements = path.elements();
  if (elements.size() != 2) return std::nullopt;
  const auto* from = std::get_if<Path::MoveTo>(&elements[0]);
  const auto* to = std::get_if<Path::LineTo>(&elements[1]);
  if (from == nullptr || to == nullptr) return std::nullopt;
  Point a = from->to, b = to->to;
  if (a.y == b.y) return Rect(std::min(a.x, b.x), a.y - half, std::abs(b.x - a.x), 2 * half);
  if (a.x == b.x) return Rect(a.x - half, std::min(a.y, b.y), 2 * half, std::abs(b.y - a.y));
  return std::nullopt;
}

bool hasAttachment(const AttributedText& text) {
  return std::any_of(text.runs().begin(), text.runs().end(),
                     [](const TextRun& run) { return run.attributes.attachment.has_value(); });
}

}  // namespace

// The clip is in the snapshot's coordinates as they stand here, and state_ keeps it so through
// later moves and scales. Without a cache from the caller, the context makes its own, so lines_ is
// never null.
SnapshotDrawContext::SnapshotDrawContext(GtkSnapshot* snapshot, const Rect& clip, ImageStore& images,
                                         std::shared_ptr<const TextMeasurer> measurer, TextNodeCache* lines)
    : snapshot_(snapshot),
      images_(images),
      measurer_(std::move(measurer)),
      ownLines_(lines == nullptr ? std::make_unique<TextNodeCache>(0) : nullptr),
      lines_(lines != nullptr ? lines : ownLines_.get()) {
  state_.clip = clip;
}

// Closes whatever the caller left open, innermost first. The masked group must go before the
// saves: while capture_ is set, doRestore goes to its context, so saved_ would not shrink and the
// loop would not end. The last loop pops clips pushed outside any save.
SnapshotDrawContext::~SnapshotDrawContext() {
  while (capture_) doEndMaskedGroup();
  while (!saved_.empty()) doRestore();
  for (; state_.pushes > 0; --state_.pushes) gtk_snapshot_pop(snapshot_);
}

void SnapshotDrawContext::doSave() {
  if (capture_) return capture_->context->save();
  gtk_snapshot_save(snapshot_);
  // The saved copy keeps the outer count of pushes and the new level starts at zero, so a restore
  // pops only its own: with two clips before the save and one after, it pops one and brings back
  // the count of two.
  saved_.push_back(state_);
  state_.pushes = 0;
}

void SnapshotDrawContext::doRestore() {
  if (capture_) return capture_->context->restore();
  if (saved_.empty()) return;
  for (; state_.pushes > 0; --state_.pushes) gtk_snapshot_pop(snapshot_);
  gtk_snapshot_restore(snapshot_);
  state_ = saved_.back();
  saved_.pop_back();
}

void SnapshotDrawContext::doTranslate(double dx, double dy) {
  if (capture_) return capture_->context->translate(dx, dy);
  graphene_point_t by = GRAPHENE_POINT_INIT(static_cast<float>(dx), static_cast<float>(dy));
  gtk_snapshot_translate(snapshot_, &by);
  // A point (x, y) lands at (sx * x + kx * y + tx, ky * x + sy * y + ty). The move is in the
  // current user space: under a scale of 2, a translation by 10 adds 20 to tx.
  state_.tx += state_.sx * dx + state_.kx * dy;
  state_.ty += state_.ky * dx + state_.sy * dy;
}

void SnapshotDrawContext::doScale(double sx, double sy) {
  if (capture_) return capture_->context->scale(sx, sy);
  gtk_snapshot_scale(snapshot_, static_cast<float>(sx), static_cast<float>(sy));
  // The new scale applies before the transform already there, so sx scales the x column (sx, ky)
  // and sy the y column (kx, sy); tx and ty stay.
  state_.sx *= sx;
  state_.ky *= sx;
  state_.kx *= sy;
  state_.sy *= sy;
}

void SnapshotDrawContext::doRotate(double radians) {
  if (capture_) return capture_->context->rotate(radians);
  gtk_snapshot_rotate(snapshot_, static_cast<float>(radians * 180 / M_PI));
  const double cs = std::cos(radians), sn = std::sin(radians);
  // All four sums need the old values, hence the copy. A quarter turn of the identity gives sx 0,
  // ky 1, kx -1, sy 0: the point (1, 0) goes to (0, 1). The rotated flag stays set until a
  // restore, even after a turn back.
  const State was = state_;
  state_.sx = was.sx * cs + was.kx * sn;
  state_.ky = was.ky * cs + was.sy * sn;
  state_.kx = was.kx * cs - was.sx * sn;
  state_.sy = was.sy * cs - was.ky * sn;
  state_.rotated = true;
}

// Leaves out kx and ky, so it holds only while nothing is rotated; both callers check that first.
// The minimum and absolute value serve mirrored scales: with sx -1 and tx 0, x from 10 to 30
// becomes -30 to -10, width 20.
Rect SnapshotDrawContext::placed(const Rect& rect) const {
  double x0 = state_.tx + state_.sx * rect.minX(), x1 = state_.tx + state_.sx * rect.maxX();
  double y0 = state_.ty + state_.sy * rect.minY(), y1 = state_.ty + state_.sy * rect.maxY();
  return Rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

bool SnapshotDrawContext::mayShow(const Rect& rect) const {
  // The group's moves and clips went to its own context, whose clip starts as the group's box.
  if (capture_) return capture_->context->mayShow(rect);
  if (state_.rotated) return true;
  Rect at = placed(rect);
  // Text ink may pass its box, so the rectangle is widened by the overhang, scaled as the box is.
  // The answer errs towards drawing: what counts as showing may still be clipped away.
  double reachX = kTextOverhang * std::abs(state_.sx), reachY = kTextOverhang * std::abs(state_.sy);
  const Rect& clip = state_.clip;
  return at.maxX() + reachX > clip.minX() && at.minX() - reachX < clip.maxX() && at.maxY() + reachY > clip.minY() &&
         at.minY() - reachY < clip.maxY();
}

void SnapshotDrawContext::doClip(const Path& path) {
  if (capture_) return capture_->context->clipToPath(path);
  Rect bounds = path.bounds();
  if (const Path::RoundedRectShape* rounded = asRoundedRect(path)) {
    GskRoundedRect clip = roundedRect(rounded->rect, rounded->radii);
    gtk_snapshot_push_rounded_clip(snapshot_, &clip);
  } else {
    // Every clip the views make is a rectangle or a rounded one; another shape clips to its box.
    graphene_rect_t clip = grapheneRect(bounds);
    gtk_snapshot_push_clip(snapshot_, &clip);
  }
  push();
  // Within a level the clip only shrinks. Under a rotation the box cannot be placed, so the wider
  // clip stays, which still holds all that can show.
  if (!state_.rotated) state_.clip = state_.clip.intersection(placed(bounds));
}

void SnapshotDrawContext::doBeginGroup(double opacity) {
  if (capture_) return capture_->context->beginTransparencyGroup(opacity);
  // As cairo's groups, a group keeps the state it began with: its end brings it back.
  doSave();
  // Pushed after the save, so the opacity belongs to the new level and the restore in doEndGroup
  // pops it together with the clips the group added.
  gtk_snapshot_push_opacity(snapshot_, opacity);
  push();
}

void SnapshotDrawContext::doEndGroup() {
  if (capture_) return capture_->context->endTransparencyGroup();
  doRestore();
}

// GTK has no mask node before 4.10: a masked group is drawn whole by the cairo backend into a
// recording in the user space it began in, then placed as one cairo node over the clip it began
// under (a rotated one: a wide box about the origin).
void SnapshotDrawContext::doBeginMaskedGroup() {
  // Only the outermost masked group makes a recording; one nested inside it raises depth and is
  // drawn into the same context.
  if (!capture_) {
    capture_ = std::make_unique<Capture>();
    // What may show of it: the clip, brought back into user space (cairo cannot tell the ink of
    // an unbounded recording of groups and masks).
    // Under a rotation the clip is the one before it, which holds all that may show. A transform
    // that flattens everything leaves nothing to show.
    Rect box;
    const State& s = state_;
    const double det = s.sx * s.sy - s.kx * s.ky;
    if (det != 0) {
      const Rect& clip = state_.clip;
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const Point& corner : {clip.origin, Point(clip.maxX(), clip.minY()), Point(clip.minX(), clip.maxY()),
                                  Point(clip.maxX(), clip.maxY())}) {
        // The inverse of the transform, applied to each corner of the clip. Under a scale of 2
        // moved by 10, a clip from 0 to 100 becomes -5 to 45 in user space.
        const double dx = corner.x - s.tx, dy = corner.y - s.ty;
        const double x = (s.sy * dx - s.kx * dy) / det, y = (s.sx * dy - s.ky * dx) / det;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      box = Rect(std::floor(x0), std::floor(y0), 0, 0);
      box.size = {std::ceil(x1) - box.minX(), std::ceil(y1) - box.minY()};
    }
    capture_->box = box;
    cairo_rectangle_t extents{box.minX(), box.minY(), box.width(), box.height()};
    capture_->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    capture_->cr = cairo_create(capture_->surface);
    capture_->context = std::make_unique<CairoDrawContext>(capture_->cr, images_, measurer_);
  }
  ++capture_->depth;
  capture_->context->beginMaskedGroup();
}

void SnapshotDrawContext::doBeginMask() {
  if (capture_) capture_->context->beginMask();
}

void SnapshotDrawContext::doEndMaskedGroup() {
  if (!capture_) return;
  capture_->context->endMaskedGroup();
  if (--capture_->depth > 0) return;
  // Taking capture_ away sends later calls to the snapshot again. The context goes before the
  // cairo_t it draws with, and the surface stays until it has been painted into the node.
  std::unique_ptr<Capture> done = std::move(capture_);
  done->context.reset();
  cairo_destroy(done->cr);
  const Rect& box = done->box;
  if (!box.isEmpty()) {
    graphene_rect_t area = grapheneRect(box);
    GskRenderNode* node = gsk_cairo_node_new(&area);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    // The recording and the node share the same user space, so the surface goes in at the origin,
    // not at the box's corner.
    cairo_set_source_surface(cr, done->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    gtk_snapshot_append_node(snapshot_, node);
    gsk_render_node_unref(node);
  }
  cairo_surface_destroy(done->surface);
}

// Runs draw on a cairo context whose coordinates are the current user space. Bounds are rounded
// outwards, so 10.4 to 20.2 gives a box from 10 to 21. Ink outside the box is lost, so callers
// must pass bounds that hold it all.
template <typename Draw>
void SnapshotDrawContext::drawWithCairo(const Rect& bounds, Draw draw) {
  Rect box(std::floor(bounds.minX()), std::floor(bounds.minY()), 0, 0);
  box.size = {std::ceil(bounds.maxX()) - box.minX(), std::ceil(bounds.maxY()) - box.minY()};
  if (box.isEmpty()) return;
  // The node is made in user space and placed by the snapshot's transform as any other node:
  // GTK's own cairo node under a scale puts the drawing's origin at the translation scaled again.
  graphene_rect_t area = grapheneRect(box);
  GskRenderNode* node = gsk_cairo_node_new(&area);
  cairo_t* cr = gsk_cairo_node_get_draw_context(node);
  {
    CairoDrawContext context(cr, images_, measurer_);
    draw(context);
  }
  cairo_destroy(cr);
  gtk_snapshot_append_node(snapshot_, node);
  gsk_render_node_unref(node);
}

void SnapshotDrawContext::doFill(const Path& path, const Color& color) {
  if (capture_) {
    capture_->context->setFillColor(color);
    return capture_->context->fillPath(path);
  }
  if (color.alpha <= 0 || !mayShow(path.bounds())) return;
  GdkRGBA fill = rgba(color);
  if (const Path::RectShape* rect = asRect(path)) {
    graphene_rect_t area = grapheneRect(rect->rect);
    gtk_snapshot_append_color(snapshot_, &fill, &area);
  } else if (const Path::RoundedRectShape* rounded = asRoundedRect(path)) {
    GskRoundedRect clip = roundedRect(rounded->rect, rounded->radii);
    graphene_rect_t area = grapheneRect(rounded->rect);
    // Popped again just below, so this clip is not counted in state_.pushes.
    gtk_snapshot_push_rounded_clip(snapshot_, &clip);
    gtk_snapshot_append_color(snapshot_, &fill, &area);
    gtk_snapshot_pop(snapshot_);
  } else {
    drawWithCairo(path.bounds(), [&](CairoDrawContext& context) {
      context.setFillColor(color);
      context.fillPath(path);
    });
  }
}

void SnapshotDrawContext::doShadow(const Path& outline, const Color& color, Size offset, double blurRadius) {
  if (capture_) return capture_->context->drawShadow(outline, color, offset, blurRadius);
  const Rect bounds = outline.bounds();
  // The shadow is tested where it falls, not where the outline is: moved by the offset and grown
  // by the blur.
  if (color.alpha <= 0 || !mayShow(bounds.offsetBy(offset.width, offset.height).insetBy(-blurRadius, -blurRadius))) return;
  const Path::RoundedRectShape* rounded = asRoundedRect(outline);
  // An outline that is not a rounded rectangle casts the shadow of its bounding box.
  GskRoundedRect shape = rounded != nullptr ? roundedRect(rounded->rect, rounded->radii) : roundedRect(bounds, CornerRadii{});
  GdkRGBA shade = rgba(color);
  gtk_snapshot_append_outset_shadow(snapshot_, &shape, &shade, static_cast<float>(offset.width),
                                    static_cast<float>(offset.height), 0, static_cast<float>(blurRadius));
}

void SnapshotDrawContext::doStroke(const Path& path, const Color& color, double lineWidth) {
  if (capture_) {
    capture_->context->setStrokeColor(color);
    capture_->context->setLineWidth(lineWidth);
    return capture_->context->strokePath(path);
  }
  Rect reach = path.bounds().insetBy(-lineWidth, -lineWidth);
  if (color.alpha <= 0 || lineWidth <= 0 || !mayShow(reach)) return;
  // A stroke is centred on its path: around a rectangle it is a border of the rectangle grown by
  // half the width; along a straight horizontal or vertical line, a thin rectangle.
  const double half = lineWidth / 2;
  std::optional<GskRoundedRect> outline;
  if (const Path::RectShape* rect = asRect(path)) {
    // The border is painted inward from this outline: a rectangle from 10 to 30 stroked 4 wide
    // gives an outline from 8 to 32 and a left side from 8 to 12, centred on 10.
    outline = roundedRect(rect->rect.insetBy(-half, -half), CornerRadii{});
  } else if (const Path::RoundedRectShape* rounded = asRoundedRect(path)) {
    CornerRadii radii = rounded->radii;
    for (double* r : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft}) {
      // A square corner stays square; a radius of 6 with a width of 2 becomes 7 on the outside.
      if (*r > 0) *r += half;
    }
    outline = roundedRect(rounded->rect.insetBy(-half, -half), radii);
  }
  if (outline) {
    const float widths[4] = {static_cast<float>(lineWidth), static_cast<float>(lineWidth),
                             static_cast<float>(lineWidth), static_cast<float>(lineWidth)};
    const GdkRGBA colors[4] = {rgba(color), rgba(color), rgba(color), rgba(color)};
    gtk_snapshot_append_border(snapshot_, &*outline, widths, colors);
    return;
  }
  if (std::optional<Rect> line = straightLine(path, half)) {
    GdkRGBA fill = rgba(color);
    graphene_rect_t area = grapheneRect(*line);
    gtk_snapshot_append_color(snapshot_, &fill, &area);
    return;
  }
  drawWithCairo(reach, [&](CairoDrawContext& context) {
    context.setStrokeColor(color);
    context.setLineWidth(lineWidth);
    context.strokePath(path);
  });
}

void SnapshotDrawContext::doGradient(const Path& area, const Gradient& gradient, Point start, Point end) {
  if (capture_) return capture_->context->fillGradient(area, gradient, start, end);
  if (!mayShow(area.bounds())) return;
  drawWithCairo(area.bounds(), [&](CairoDrawContext& context) { context.fillGradient(area, gradient, start, end); });
}

void SnapshotDrawContext::doImage(const Image& image, const Rect& source, const Rect& destination, double opacity) {
  if (capture_) return capture_->context->drawImage(image, source, destination, opacity);
  if (!mayShow(destination)) return;
  drawWithCairo(destination,
                [&](CairoDrawContext& context) { context.drawImage(image, source, destination, opacity); });
}

void SnapshotDrawContext::doText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options) {
  if (capture_) return capture_->context->drawText(text, rect, options);
  if (text.isEmpty() || !mayShow(rect)) return;
  if (hasAttachment(text)) {
    // Pictures in the text are drawn by the cairo backend, which knows them.
    drawWithCairo(rect.insetBy(-kTextOverhang, -kTextOverhang),
                  [&](CairoDrawContext& context) { context.drawText(text, rect, options); });
    return;
  }
  TextLayout layout = measurer_->layout(text, layoutOptionsFor(rect, options));
  // Line boxes are relative to rect. Lines outside the clip are skipped before their node is
  // looked up, so a long text costs nodes only for the lines that may show.
  for (const TextLine& line : layout.lines) {
    Rect box = line.rect.offsetBy(rect.minX(), rect.minY());
    if (line.text.empty() || !mayShow(box)) continue;
    TextNodeCache::Line shown = lines_->line(CairoDrawContext::shownText(text, line));
    if (!shown.node) continue;
    // Brings the node's baseline onto the line's: with rect at y 100, line.baseline 14 and
    // shown.baseline 12, the node starts at y 102.
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(box.minX()),
                                              static_cast<float>(rect.minY() + line.baseline - shown.baseline));
    gtk_snapshot_save(snapshot_);
    gtk_snapshot_translate(snapshot_, &at);
    gtk_snapshot_append_node(snapshot_, shown.node.get());
    gtk_snapshot_restore(snapshot_);
  }
}

}  // namespace kui::gtk
