// The canvas's drawing backend: builds GTK render nodes of what views draw, so that GTK's renderer
// draws them as it draws its own widgets. Fills of rectangles (rounded or not) become colour
// nodes, lines of text text nodes, clips, transforms and transparency groups GTK's own; what GTK
// has no node for (strokes, other shapes, gradients, pictures, text with attachments) is drawn by
// the cairo backend (cairo_draw_context.h) into a cairo node of its size in place. GTK compares a
// frame's nodes with the last frame's one by one, so in a redrawn part of a window only what
// differs reaches the screen, and text goes through the display's glyph cache.
//
// Lines of text come from a text node cache (text_node_cache.h): the caller's, kept across
// frames, or one of the context's own that keeps nothing.
//
// The nodes go onto a GtkSnapshot the caller owns; the context pops what it pushed by the time it
// goes. A masked group is drawn by the cairo backend as one node, GTK having no mask node. Work wholly outside `clip` (a rectangle of the snapshot's coordinates at the start) is
// skipped, text before it is laid out.
//
// Threads: the main thread, while views draw.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "ui/kit/draw_context.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/cairo_draw_context.h"
#include "ui/kit/gtk/image_store.h"
#include "ui/kit/gtk/text_node_cache.h"

namespace kui::gtk {

class SnapshotDrawContext : public DrawContext {
 public:
  // `lines` (when given) outlives the context.
  SnapshotDrawContext(GtkSnapshot* snapshot, const Rect& clip, ImageStore& images,
                      std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current(),
                      TextNodeCache* lines = nullptr);
  ~SnapshotDrawContext() override;
  SnapshotDrawContext(const SnapshotDrawContext&) = delete;
  SnapshotDrawContext& operator=(const SnapshotDrawContext&) = delete;

  bool mayShow(const Rect& rect) const override;

 protected:
  void doSave() override;
  void doRestore() override;
  void doTranslate(double dx, double dy) override;
  void doScale(double sx, double sy) override;
  void doRotate(double radians) override;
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
  // The state that save() keeps: the transform from user space to the snapshot's first
  // coordinates (translation and scale; a rotation stops the culling), the clip there, and how
  // many nodes were pushed since (clips, groups), which restore() pops.
  struct State {
    // The snapshot's transform from user space: x' = sx x + kx y + tx, y' = ky x + sy y + ty (kx and
    // ky are not 0 only under a rotation).
    double tx = 0, ty = 0, sx = 1, sy = 1, kx = 0, ky = 0;
    bool rotated = false;
    Rect clip;
    int pushes = 0;
  };

  // The rectangle (user space) in the snapshot's first coordinates, while nothing is rotated.
  Rect placed(const Rect& rect) const;
  void push() { ++state_.pushes; }
  // A cairo node over `bounds` (user space), drawn by the cairo backend.
  template <typename Draw>
  void drawWithCairo(const Rect& bounds, Draw draw);

  // A masked group being drawn by the cairo backend into a recording; while one is open every
  // operation goes there.
  struct Capture {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<CairoDrawContext> context;
    Rect box;  // user space, where it may show
    int depth = 0;  // masked groups open within it, its own included
  };

  GtkSnapshot* const snapshot_;
  ImageStore& images_;
  const std::shared_ptr<const TextMeasurer> measurer_;
  std::unique_ptr<TextNodeCache> ownLines_;  // when the caller gives none
  TextNodeCache* const lines_;
  State state_;
  std::vector<State> saved_;
  std::unique_ptr<Capture> capture_;
};

}  // namespace kui::gtk
