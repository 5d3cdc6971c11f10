/*
 * Keeps the colours and line width here and passes the rest to the backend's hooks, leaving out
 * transforms that change nothing.
 */
#include "ui/kit/draw_context.h"

namespace kui {

TextLayoutOptions layoutOptionsFor(const Rect& rect, const TextDrawOptions& options) {
  TextLayoutOptions layout;
  layout.width = rect.width();
  layout.maxHeight = rect.height();
  layout.maxLines = options.maxLines;
  layout.truncation = options.truncation;
  return layout;
}

void DrawContext::save() {
  // Both stacks grow together, so restore() can pop them in step; its empty check keeps an
  // unmatched call from reaching the backend.
  saved_.push_back(state_);
  doSave();
}

void DrawContext::restore() {
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
  doRestore();
}

void DrawContext::translate(double dx, double dy) {
  if (dx != 0 || dy != 0) doTranslate(dx, dy);
}

void DrawContext::scale(double sx, double sy) {
  if (sx != 1 || sy != 1) doScale(sx, sy);
}

void DrawContext::rotate(double radians) {
  if (radians != 0) doRotate(radians);
}

}  // namespace kui
