/*
 * Hands a shared image to the drawing context, stretched to the bounds; a new image also has its
 * size asked for again.
 */
#include "ui/kit/image_view.h"

#include <utility>

#include "ui/kit/draw_context.h"

namespace kui {

void ImageView::setImage(std::shared_ptr<const Image> image) {
  // Compares pointers, so an equal image in another object counts as new.
  if (image == image_) return;
  image_ = std::move(image);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

Size ImageView::intrinsicContentSize() const {
  if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
  return image_->size;
}

void ImageView::drawRect(DrawContext& context, const Rect& /*dirtyRect*/) {
  if (!image_ || !image_->isValid()) return;
  context.drawImage(*image_, Rect(Point{}, image_->size), bounds());
}

}  // namespace kui
