/*
 * Fills views with flat colours over the area they are asked to draw, and gives a layer's frame
 * size as a rectangle at the origin.
 */
#include "app/controls/simple_views.h"

#include "app/controls/palette.h"
#include "ui/kit/draw_context.h"

namespace kestrun {

kui::Rect layerBounds(const kui::Layer& layer) { return kui::Rect(kui::Point{}, layer.frame().size); }

KTSolidColorView::KTSolidColorView(std::optional<kui::Color> color) : color_(std::move(color)) {}

void KTSolidColorView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  if (color_) {
    context.setFillColor(*color_);
    context.fillRect(dirtyRect);
  }
  // Runs with or without a colour, and after the fill, so that what the base class draws is not
  // painted over.
  kui::View::drawRect(context, dirtyRect);
}

// isOpaque() answers true for this class, which holds only while the colour given here is present
// and opaque.
KTOpaqueView::KTOpaqueView() : KTSolidColorView(kui::Color::white()) {}

KTSeparatorView::KTSeparatorView(const kui::Rect& frame) : kui::View(frame) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setAutoresizingMask(kui::kViewNotSizable);
}

void KTSeparatorView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  context.setFillColor(PellavineColor::kestrunLightGrayColor());
  context.fillRect(dirtyRect);
}

}  // namespace kestrun
