// Where views draw: fills and strokes of rectangles and paths, linear gradients, images, attributed
// text laid out in a rectangle, clipping, transforms and transparency groups.
//
// The context keeps a graphics state as the platform's does: the fill colour, the stroke colour and
// the line width. Fills use the fill colour and strokes the stroke colour and line width current at
// the call; save() and restore() keep and bring back the state with the backend's own (clip and
// transform). A restore without a save does nothing.
//
// Backends implement the protected hooks with every value resolved: the cairo backend draws, the
// headless one (headless/recording_draw_context.h) records. Text is laid out by the backend's
// measurer with the rules of text_measurer.h.
//
// Threads: one thread at a time (the main thread while views draw).
#pragma once

#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/geometry.h"
#include "ui/kit/image.h"
#include "ui/kit/path.h"
#include "ui/kit/text_measurer.h"

namespace kui {

struct Gradient {
  struct Stop {
    double location;  // 0..1 along the gradient
    Color color;
    bool operator==(const Stop&) const = default;
  };
  std::vector<Stop> stops;

  bool operator==(const Gradient&) const = default;
};

struct TextDrawOptions {
  size_t maxLines = 0;  // 0: as many as fit in the rectangle
  Truncation truncation = Truncation::kNone;
};

// How a backend lays out text drawn in `rect` with `options`: at the rectangle's width, the lines
// that fit its height.
TextLayoutOptions layoutOptionsFor(const Rect& rect, const TextDrawOptions& options);

class DrawContext {
 public:
  virtual ~DrawContext() = default;

  void setFillColor(const Color& color) { state_.fill = color; }
  void setStrokeColor(const Color& color) { state_.stroke = color; }
  // Both, as the platform's "set" of a colour.
  void setColor(const Color& color) { state_.fill = state_.stroke = color; }
  void setLineWidth(double width) { state_.lineWidth = width; }
  const Color& fillColor() const { return state_.fill; }
  const Color& strokeColor() const { return state_.stroke; }
  double lineWidth() const { return state_.lineWidth; }

  void save();
  void restore();
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double radians);
  // Narrows the clip to the intersection with the rectangle or path.
  void clipToRect(const Rect& rect) { doClip(Path::rect(rect)); }
  void clipToPath(const Path& path) { doClip(path); }
  // Draws everything until the matching end into a group composited at `opacity`.
  void beginTransparencyGroup(double opacity) { doBeginGroup(opacity); }
  void endTransparencyGroup() { doEndGroup(); }
  // Masking: what is drawn from beginMaskedGroup() to beginMask() is the content, what is drawn
  // from there to endMaskedGroup() the mask, of which only the alpha counts; the content shows
  // only where the mask is opaque, as much as it is. Groups nest; save and restore pair within
  // each part.
  void beginMaskedGroup() { doBeginMaskedGroup(); }
  void beginMask() { doBeginMask(); }
  void endMaskedGroup() { doEndMaskedGroup(); }

  void fillRect(const Rect& rect) { doFill(Path::rect(rect), state_.fill); }
  void strokeRect(const Rect& rect) { doStroke(Path::rect(rect), state_.stroke, state_.lineWidth); }
  void fillPath(const Path& path) { doFill(path, state_.fill); }
  void strokePath(const Path& path) { doStroke(path, state_.stroke, state_.lineWidth); }
  void strokeLine(Point from, Point to) { doStroke(Path::line(from, to), state_.stroke, state_.lineWidth); }
  // Fills the area with the gradient running from `start` to `end`.
  void fillGradient(const Path& area, const Gradient& gradient, Point start, Point end) {
    doGradient(area, gradient, start, end);
  }
  // Draws the part `source` of the image (in image points, top left origin) into `destination`.
  void drawImage(const Image& image, const Rect& source, const Rect& destination, double opacity = 1) {
    doImage(image, source, destination, opacity);
  }
  // Whether drawing within the rectangle (user space) may show: false only when it lies wholly
  // outside what the context draws. Callers skip work that cannot show; a backend that cannot
  // tell says true.
  virtual bool mayShow(const Rect& /*rect*/) const { return true; }

  // The shadow the outline casts, moved by `offset` and blurred over `blurRadius` on each side.
  void drawShadow(const Path& outline, const Color& color, Size offset, double blurRadius) {
    doShadow(outline, color, offset, blurRadius);
  }

  // Lays the text out in the rectangle's width and draws the lines that fit its height.
  void drawText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options = {}) {
    doText(text, rect, options);
  }

 protected:
  virtual void doSave() = 0;
  virtual void doRestore() = 0;
  virtual void doTranslate(double dx, double dy) = 0;
  virtual void doScale(double sx, double sy) = 0;
  virtual void doRotate(double radians) = 0;
  virtual void doClip(const Path& path) = 0;
  virtual void doBeginGroup(double opacity) = 0;
  virtual void doEndGroup() = 0;
  virtual void doBeginMaskedGroup() = 0;
  virtual void doBeginMask() = 0;
  virtual void doEndMaskedGroup() = 0;
  virtual void doFill(const Path& path, const Color& color) = 0;
  virtual void doStroke(const Path& path, const Color& color, double lineWidth) = 0;
  virtual void doShadow(const Path& outline, const Color& color, Size offset, double blurRadius) = 0;
  virtual void doGradient(const Path& area, const Gradient& gradient, Point start, Point end) = 0;
  virtual void doImage(const Image& image, const Rect& source, const Rect& destination, double opacity) = 0;
  virtual void doText(const AttributedText& text, const Rect& rect, const TextDrawOptions& options) = 0;

 private:
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double lineWidth = 1;
  };

  State state_;
  std::vector<State> saved_;
};

}  // namespace kui
