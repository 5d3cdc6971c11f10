/*
 * Shows one image centred at its own size and reports that size to layout.
 */
#include "app/shell/welcome/kt_welcome_image_view.h"

#include <utility>

#include "app/controls/named_images.h"

namespace kestrun {

KTWelcomeImageView::KTWelcomeImageView(std::shared_ptr<const kui::Image> image) : image_(std::move(image)) {}

void KTWelcomeImageView::setImage(std::shared_ptr<const kui::Image> image) {
  image_ = std::move(image);
  // The new image may differ in size, so layout has to ask again; a redraw alone would keep the
  // old measurements.
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

kui::Size KTWelcomeImageView::intrinsicContentSize() const {
  if (!image_) return {kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric};
  return image_->size;
}

void KTWelcomeImageView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  if (image_) PellavineImage::drawCenteredInRect(context, *image_, bounds());
}

}  // namespace kestrun
