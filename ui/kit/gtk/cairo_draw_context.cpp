/*
 * Draws shapes, pictures and text by turning the drawing calls into cairo and Pango calls. Shapes
 * become cairo paths in addPath(), and the methods that paint first ask mayShow() whether the clip
 * leaves them anything to do. For text the measurer decides the lines; shownText() then finds the
 * attributes of what a line shows, lineLayout() makes a Pango layout of it and drawLine() sets it
 * on the measured baseline. Pictures inside text come back through drawShape(). Groups keep their
 * state on two stacks, so begin and end calls must nest.
 */
#include "ui/kit/gtk/cairo_draw_context.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "ui/kit/gtk/fonts.h"
#include "ui/kit/gtk/pango_text_measurer.h"

namespace kui::gtk {

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

// Pango's colour channels have 16 bits: 0.5 becomes 32768. The clamp keeps a component outside 0
// to 1 from wrapping round in the conversion.
guint16 channel(double component) {
  return static_cast<guint16>(std::lround(std::clamp(component, 0.0, 1.0) * 65535));
}

void setSource(cairo_t* cr, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

// With y growing downwards the angles run clockwise, from the top right corner round to the top
// left. Cairo joins each arc to the one before with a straight line, which makes the edges, and a
// radius of 0 leaves just the corner point. The new sub-path keeps the first arc from being joined
// to an earlier point.
void addRoundedRect(cairo_t* cr, const Rect& r, const CornerRadii& radii) {
  const double quarter = M_PI / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - radii.topRight, r.minY() + radii.topRight, radii.topRight, -quarter, 0);
  cairo_arc(cr, r.maxX() - radii.bottomRight, r.maxY() - radii.bottomRight, radii.bottomRight, 0, quarter);
  cairo_arc(cr, r.minX() + radii.bottomLeft, r.maxY() - radii.bottomLeft, radii.bottomLeft, quarter, 2 * quarter);
  cairo_arc(cr, r.minX() + radii.topLeft, r.minY() + radii.topLeft, radii.topLeft, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

void addOval(cairo_t* cr, const Rect& r) {
  // Scaling by zero would put the cairo context into an error state, after which it draws nothing
  // more.
  if (r.width() <= 0 || r.height() <= 0) return;
  // The oval is a unit circle under a stretched matrix. Restoring the matrix does not touch the
  // path already built, so a later stroke has an even width all round.
  cairo_save(cr);
  cairo_translate(cr, r.midX(), r.midY());
  cairo_scale(cr, r.width() / 2, r.height() / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// An attachment's picture, carried by its Pango shape.
gpointer copyImage(gconstpointer image) { return new Image(*static_cast<const Image*>(image)); }
void freeImage(gpointer image) { delete static_cast<Image*>(image); }

// Whether the run's text is drawn with a transparency of its own (text without a colour is black).
bool translucent(const TextRun& run) { return run.attributes.foregroundColor.value_or(Color::black()).alpha < 1; }

// The caller owns the returned list and must unref it. Ranges are byte offsets into the UTF-8
// text, as Pango counts them, and the list takes ownership of the attributes inserted.
PangoAttrList* pangoAttributes(const AttributedText& text) {
  PangoAttrList* list = pango_attr_list_new();
  auto add = [list](PangoAttribute* attribute, const TextRange& range) {
    attribute->start_index = static_cast<guint>(range.location);
    attribute->end_index = static_cast<guint>(range.end());
    pango_attr_list_insert(list, attribute);
  };
  add(pango_attr_font_features_new("kern 0, liga 0, clig 0"), {0, text.length()});
  for (const TextRun& run : text.runs()) {
    FontDescription font = fontDescription(run.attributes.font.value_or(Font::defaultFont()));
    add(pango_attr_font_desc_new(font.get()), run.range);
    Color color = run.attributes.foregroundColor.value_or(Color::black());
    add(pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)), run.range);
    // Pango reads an alpha of 0 as none given, that is opaque; the least above it draws nothing.
    if (translucent(run)) add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(color.alpha))), run.range);
    // Pango draws the line in the run's colour.
    if (run.attributes.underlineStyle.value_or(0) != 0) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run.range);
    if (const std::optional<TextAttachment>& attachment = run.attributes.attachment) {
      // Pango counts 1024 units to a point, so a picture 16 points high gets a box of 16384 units.
      int width = static_cast<int>(std::lround(attachment->size.width * PANGO_SCALE));
      int height = static_cast<int>(std::lround(attachment->size.height * PANGO_SCALE));
      PangoRectangle box{0, -height, width, height};  // standing on the baseline
      // The attribute carries its own Image on the heap, copied when Pango copies the attribute
      // and deleted with it, so the drawing does not depend on how long the source text lives.
      add(pango_attr_shape_new_with_data(&box, &box, copyImage(&attachment->image), copyImage, freeImage), run.range);
    }
  }
  return list;
}

// Where `tail` stands at the end of a paragraph of `text`, at or after `from`.
size_t paragraphTail(const std::string& text, const std::string& tail, size_t from) {
  // A match inside a paragraph is passed over: for the tail "ab" in "ab cd ab" the match at 0 is
  // followed by a space, so the answer is 6.
  for (size_t at = text.find(tail, from); at != std::string::npos; at = text.find(tail, at + 1)) {
    size_t end = at + tail.size();
    if (end == text.size() || text[end] == '\n' || text[end] == '\r' ||
        text.compare(end, 3, "\xE2\x80\xA8") == 0 || text.compare(end, 3, "\xE2\x80\xA9") == 0) {
      return at;
    }
  }
  return std::string::npos;
}

}  // namespace

CairoDrawContext::CairoDrawContext(cairo_t* cr, ImageStore& images, std::shared_ptr<const TextMeasurer> measurer)
    : cr_(cr),
      images_(images),
      measurer_(std::move(measurer)),
      pango_(GObjectRef<PangoContext>::adopt(pango_font_map_create_context(fontMap()))) {
  configureContext(pango_.get());
  // Pango keeps the bare this pointer and hands it to drawShape(), so the object must stay at its
  // address while this context is drawn with.
  pango_cairo_context_set_shape_renderer(pango_.get(), &CairoDrawContext::drawShape, this, nullptr);
}

// Gives a laid-out line its attributes back by finding its text in the source. An unshortened line
// is a plain substring. A shortened one is split at its ellipsis into a head, which must stand at
// the line's start, and a tail, which must end a paragraph: "abcdefgh" shown as "ab…gh" yields the
// source's "ab" and "gh" with an ellipsis between. If no split fits, the whole line takes the
// line's own attributes.
AttributedText CairoDrawContext::shownText(const AttributedText& source, const TextLine& line) {
  const std::string& text = source.text();
  const size_t at = line.range.location;
  if (text.compare(at, line.text.size(), line.text) == 0) return source.substring({at, line.text.size()});
  // The text may hold ellipses of its own, so each one in the line is tried as the cut until both
  // sides fit the source.
  for (size_t cut = line.text.find(kEllipsis); cut != std::string::npos; cut = line.text.find(kEllipsis, cut + 1)) {
    std::string head = line.text.substr(0, cut);
    std::string tail = line.text.substr(cut + kEllipsis.size());
    if (text.compare(at, head.size(), head) != 0) continue;
    // An empty tail means the line was cut at its end. Otherwise the search starts after the head,
    // so the two parts cannot overlap.
    size_t tailAt = tail.empty() ? at + head.size() : paragraphTail(text, tail, at + head.size());
    if (tailAt == std::string::npos) continue;
    AttributedText shown = source.substring({at, head.size()});
    // The ellipsis looks like the text just before it, or like the start of the tail when the line
    // begins with the ellipsis.
    size_t beside = head.empty() ? tailAt : at + head.size() - 1;
    shown.append(kEllipsis, source.attributesAt(beside));
    shown.append(source.substring({tailAt, tail.size()}));
    return shown;
  }
  return AttributedText(line.text, line.attributes);
}

void CairoDrawContext::addPath(const Path& path) {
  // Cairo keeps one current path, so what an earlier call left there must go, or it would be
  // painted along with this one.
  cairo_new_path(cr_);
  for (const Path::Element& element : path.elements()) {
    std::visit(
        [this](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, Path::MoveTo>) {
            cairo_move_to(cr_, e.to.x, e.to.y);
          } else if constexpr (std::is_same_v<E, Path::LineTo>) {
            cairo_line_to(cr_, e.to.x, e.to.y);
          } else if constexpr (std::is_same_v<E, Path::CurveTo>) {
            cairo_curve_to(cr_, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.to.x, e.to.y);
          } else if constexpr (std::is_same_v<E, Path::Close>) {
            cairo_close_path(cr_);
          } else if constexpr (std::is_same_v<E, Path::RectShape>) {
            cairo_rectangle(cr_, e.rect.minX(), e.rect.minY(), e.rect.width(), e.rect.height());
          } else if constexpr (std::is_same_v<E, Path::RoundedRectShape>) {
            addRoundedRect(cr_, e.rect, e.radii);
          } else {
            // The last branch takes whatever kind is not named above, so a new element type with a
            // rect would be drawn as an oval until it gets its own branch.
            addOval(cr_, e.rect);
          }
        },
        element);
  }
}

// Tests against the bounding box of the clip, in the same coordinates as the rectangle. The answer
// may be true for something a clip of another shape hides, but the margin keeps glyphs that reach
// beyond their box from being dropped.
bool CairoDrawContext::mayShow(const Rect& rect) const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  Rect wide = rect.insetBy(-kTextOverhang, -kTextOverhang);
  return wide.maxX() > x1 && wide.minX() < x2 && wide.maxY() > y1 && wide.minY() < y2;
}

void CairoDrawContext::doClip(const Path& path) {
  addPath(path);
  // Cairo intersects the new clip with the present one, so clips can only shrink until a saved
  // state is restored.
  cairo_clip(cr_);
}

void CairoDrawContext::doBeginGroup(double opacity) {
  // The contents go to a surface of their own and are faded once as a whole, so two overlapping
  // shapes at 0.5 do not show through each other.
  cairo_push_group(cr_);
  groupOpacities_.push_back(opacity);
}

void CairoDrawContext::doEndGroup() {
  // Popping a group that was never pushed would put the cairo context into an error state, so an
  // unmatched end is ignored.
  if (groupOpacities_.empty()) return;
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, groupOpacities_.back());
  groupOpacities_.pop_back();
}

void CairoDrawContext::doBeginMaskedGroup() {
  cairo_push_group(cr_);
  // Null marks a group whose content is still being drawn; doBeginMask() puts the finished content
  // in its place and opens a second group for the mask.
  maskedContents_.push_back(nullptr);
}

void CairoDrawContext::doBeginMask() {
  if (maskedContents_.empty() || maskedContents_.back() != nullptr) return;
  maskedContents_.back() = cairo_pop_group(cr_);
  cairo_push_group(cr_);
}

void CairoDrawContext::doEndMaskedGroup() {
  if (maskedContents_.empty()) return;
  cairo_pattern_t* content = maskedContents_.back();
  maskedContents_.pop_back();
  // A group closed without its mask shows nothing, as an empty mask would.
  cairo_pattern_t* mask = cairo_pop_group(cr_);
  if (content != nullptr) {
    cairo_set_source(cr_, content);
    // The mask's alpha decides how much of the content shows: where it is 0.25, the content
    // appears at a quarter of its strength.
    cairo_mask(cr_, mask);
    // The context took its own reference when the source was set, so the one received from the
    // popped group is released here.
    cairo_pattern_destroy(content);
  }
  cairo_pattern_destroy(mask);
}

void CairoDrawContext::doFill(const Path& path, const Color& color) {
  if (color.alpha <= 0 || !mayShow(path.bounds())) return;
  addPath(path);
  setSource(cr_, color);
  cairo_fill(cr_);
}

// Cairo has no blur: the shadow is the outline moved and filled, its hard edge the only difference.
void CairoDrawContext::doShadow(const Path& outline, const Color& color, Size offset, double blurRadius) {
  // The test runs before the translation below, so the offset has to be added to the box by hand.
  const Rect box = outline.bounds().offsetBy(offset.width, offset.height).insetBy(-blurRadius, -blurRadius);
  if (color.alpha <= 0 || !mayShow(box)) return;
  cairo_save(cr_);
  cairo_translate(cr_, offset.width, offset.height);
  addPath(outline);
  setSource(cr_, color);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoDrawContext::doStroke(const Path& path, const Color& color, double lineWidth) {
  // A stroke reaches half its width beyond the path, so growing the bounds by the full width
  // leaves room to spare.
  if (color.alpha <= 0 || lineWidth <= 0 || !mayShow(path.bounds().insetBy(-lineWidth, -lineWidth))) return;
  addPath(path);
  setSource(cr_, color);
  cairo_set_line_width(cr_, lineWidth);
  cairo_stroke(cr_);
}

void CairoDrawContext::doGradient(const Path& area, const Gradient& gradient, Point start, Point end) {
  if (!mayShow(area.bounds())) return;
  // Cairo extends a linear gradient with its end colours, so parts of the area before start or
  // after end are filled too.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  for (const Gradient::Stop& stop : gradient.stops) {
    cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green, stop.color.blue,
                                      stop.color.alpha);
  }
  addPath(area);
  cairo_set_source(cr_, pattern);
  cairo_fill(cr_);
  cairo_pattern_destroy(pattern);
}

void CairoDrawContext::doImage(const Image& image, const Rect& source, const Rect& destination, double opacity) {
  if (source.width() <= 0 || source.height() <= 0 || !mayShow(destination)) return;
  cairo_surface_t* pixels = images_.surface(image);
  if (pixels == nullptr) return;
  double pixelWidth = cairo_image_surface_get_width(pixels);
  double pixelHeight = cairo_image_surface_get_height(pixels);
  // Pixels per point of the picture.
  double sx = image.size.width > 0 ? pixelWidth / image.size.width : 1;
  // A picture 200 pixels and 100 points high gives 2. Without a height a pixel counts as a point,
  // which avoids dividing by zero.
  double sy = image.size.height > 0 ? pixelHeight / image.size.height : 1;
  cairo_save(cr_);
  // The whole surface is placed below, so without this clip the parts outside the source rectangle
  // would spill over the destination's edges.
  cairo_rectangle(cr_, destination.minX(), destination.minY(), destination.width(), destination.height());
  cairo_clip(cr_);
  cairo_translate(cr_, destination.minX(), destination.minY());
  // From here one unit is a pixel of the picture. With 2 pixels per point, a source 50 points wide
  // at x 10 drawn 25 wide scales by 25 / 100 = 0.25, and the surface is shifted by -20 to bring
  // the source's left edge to the destination's.
  cairo_scale(cr_, destination.width() / (source.width() * sx), destination.height() / (source.height() * sy));
  cairo_set_source_surface(cr_, pixels, -source.minX() * sx, -source.minY() * sy);
  // The filter belongs to the source pattern, so it has to be set after the surface became the
  // source.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr_, opacity);
  cairo_restore(cr_);
}

void CairoDrawContext::doText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options) {
  if (text.isEmpty() || !mayShow(rect)) return;
  TextLayout layout = measurer_->layout(text, layoutOptionsFor(rect, options));
  for (const TextLine& line : layout.lines) {
    // The layout's rectangles and baselines count from the corner of the text's own rectangle.
    // Testing each line again spares the shaping of lines that are scrolled out of view.
    Rect box = line.rect.offsetBy(rect.minX(), rect.minY());
    if (line.text.empty() || !mayShow(box)) continue;
    drawLine(shownText(text, line), box.minX(), rect.minY() + line.baseline);
  }
}

GObjectRef<PangoLayout> CairoDrawContext::lineLayout(PangoContext* context, const AttributedText& shown) {
  GObjectRef<PangoLayout> layout = GObjectRef<PangoLayout>::adopt(pango_layout_new(context));
  // No width is set, so Pango does not wrap the text: where lines break has already been decided
  // by the measurer.
  pango_layout_set_text(layout.get(), shown.text().data(), static_cast<int>(shown.length()));
  PangoAttrList* attributes = pangoAttributes(shown);
  pango_layout_set_attributes(layout.get(), attributes);
  // The layout holds its own reference to the list.
  pango_attr_list_unref(attributes);
  return layout;
}

void CairoDrawContext::drawLine(const AttributedText& shown, double x, double baseline) {
  // Takes over the target's current transformation and font options, which must happen before the
  // layout is shaped.
  pango_cairo_update_context(cr_, pango_.get());
  GObjectRef<PangoLayout> layout = lineLayout(pango_.get(), shown);
  double ownBaseline = pango_layout_get_baseline(layout.get()) / static_cast<double>(PANGO_SCALE);
  // Pango places a layout by its top left corner. With the line's baseline at 132 and the layout's
  // own at 12, the top goes to 120, so the measured baseline is kept whatever fonts the layout
  // uses.
  cairo_move_to(cr_, x, baseline - ownBaseline);
  pango_cairo_show_layout(cr_, layout.get());
  // Pango draws through one renderer that the whole process shares, which keeps the last run's
  // transparency and lends it to the next glyphs drawn through it, GTK's text nodes among them
  // (a fading row's text would show opaque). A run of plain text takes it back.
  if (std::any_of(shown.runs().begin(), shown.runs().end(), translucent)) {
    GObjectRef<PangoLayout> plain = GObjectRef<PangoLayout>::adopt(pango_layout_new(pango_.get()));
    // A space leaves no ink but still sends a run without transparency through the renderer.
    pango_layout_set_text(plain.get(), " ", 1);
    pango_cairo_show_layout(cr_, plain.get());
  }
}

void CairoDrawContext::drawShape(cairo_t* cr, PangoAttrShape* shape, gboolean doPath, gpointer data) {
  // Pango sets doPath when it wants an outline instead of a drawing, and a picture has none to
  // give.
  if (doPath || shape->data == nullptr) return;
  auto* self = static_cast<CairoDrawContext*>(data);
  const auto* image = static_cast<const Image*>(shape->data);
  cairo_surface_t* pixels = self->images_.surface(*image);
  if (pixels == nullptr) return;
  // The current point is the shape's origin on the baseline; the box stands above it.
  double x, y;
  cairo_get_current_point(cr, &x, &y);
  double width = shape->logical_rect.width / static_cast<double>(PANGO_SCALE);
  double height = shape->logical_rect.height / static_cast<double>(PANGO_SCALE);
  cairo_save(cr);
  cairo_translate(cr, x, y - height);
  // Stretches the pixels to the box reserved in the line: 32 pixels in a box 16 points wide scale
  // by 0.5.
  cairo_scale(cr, width / cairo_image_surface_get_width(pixels), height / cairo_image_surface_get_height(pixels));
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace kui::gtk
