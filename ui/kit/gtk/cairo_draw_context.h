// The program's drawing backend: draws with cairo in a user space of points, flipped (origin top
// left); the surface's device scale turns points into the pixels of a HiDPI screen.
//
// Text is laid out by the measurer's rules (text_measurer.h) and each line is drawn with Pango in
// the fonts of fonts.h, without kerning or ligatures, as the measurer measures it; a line cut with
// "…" keeps the attributes of the text on either side of the cut. Attachments draw their picture
// in the box they take. Pictures come from the image store (image_store.h).
//
// Work that falls wholly outside the clip is skipped before it starts (text is not even laid
// out), so that redrawing a small dirty rectangle of a large tree costs little.
//
// Threads: the main thread, while views draw.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>

#include "ui/kit/draw_context.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/image_store.h"

namespace kui::gtk {

// How far glyphs may reach beyond their line's box: what a text's drawing may touch, and so what
// a text's dirty area takes in, in both draw contexts.
inline constexpr double kTextOverhang = 2;

class CairoDrawContext : public DrawContext {
 public:
  // Draws into `cr`, which the caller owns and keeps for the context's life.
  CairoDrawContext(cairo_t* cr, ImageStore& images,
                   std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current());

  // The text a line shows, with the attributes of the source text it shows (a cut line's
  // ellipsis takes those of the character beside it).
  static AttributedText shownText(const AttributedText& source, const TextLine& line);
  // A layout of one line of shown text in `context`, with the fonts and attributes this backend
  // draws it with.
  static GObjectRef<PangoLayout> lineLayout(PangoContext* context, const AttributedText& shown);

  bool mayShow(const Rect& rect) const override;

 protected:
  void doSave() override { cairo_save(cr_); }
  void doRestore() override { cairo_restore(cr_); }
  void doTranslate(double dx, double dy) override { cairo_translate(cr_, dx, dy); }
  void doScale(double sx, double sy) override { cairo_scale(cr_, sx, sy); }
  void doRotate(double radians) override { cairo_rotate(cr_, radians); }
  void doClip(const Path& path) override;
  void doBeginGroup(double opacity) override;
  void doEndGroup() override;
  void doBeginMaskedGroup() override;
  void doBeginMask() override;
  void doEndMaskedGroup() override;
  void doFill(const Path& path, const Color& color) override;
  void doStroke(const Path& path, const Color& color, double lineWidth) override;
  void doShadow(const Path& outline, const Color& color, Size offset, double blurRadius) override;
  void doGradient(const Path& area, const Gradient& gradient, Point start, Point end) override;
  void doImage(const Image& image, const Rect& source, const Rect& destination, double opacity) override;
  void doText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options) override;

 private:
  void addPath(const Path& path);
  void drawLine(const AttributedText& shown, double x, double baseline);
  static void drawShape(cairo_t* cr, PangoAttrShape* shape, gboolean doPath, gpointer data);

  cairo_t* const cr_;
  ImageStore& images_;
  const std::shared_ptr<const TextMeasurer> measurer_;
  GObjectRef<PangoContext> pango_;
  std::vector<double> groupOpacities_;
  // The content of each open masked group, once its mask has begun (null before).
  std::vector<cairo_pattern_t*> maskedContents_;
};

}  // namespace kui::gtk
