/*
 * Paints an optional background over just the dirty rectangle; a new colour always asks for a
 * redisplay, a flip only when the flag really changes.
 */
#include "app/controls/ks_view.h"

#include "ui/kit/draw_context.h"

namespace kestrun {

void KSView::setBackgroundColor(std::optional<kui::Color> color) {
  backgroundColor_ = std::move(color);
  setNeedsDisplay();
}

void KSView::setFlipped(bool flipped) {
  if (flipped_ == flipped) return;
  flipped_ = flipped;
  setNeedsDisplay();
}

void KSView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  if (!backgroundColor_) return;
  context.setColor(*backgroundColor_);
  context.fillRect(dirtyRect);
}

}  // namespace kestrun
