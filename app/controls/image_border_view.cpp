#include "app/controls/image_border_view.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "ui/kit/draw_context.h"

namespace kestrun {
namespace {

// Draws the part `source` of the image (image points, origin at the lower left) into
// `destination` (unflipped view points) upright: the context of an unflipped view runs y upwards,
// in which an image would come out upside down, so the image is drawn flipped about its
// destination's middle.
void drawPiece(kui::DrawContext& context, const kui::Image& image, const kui::Rect& source,
               const kui::Rect& destination) {
  kui::Rect fromTop(source.minX(), image.size.height - source.maxY(), source.width(), source.height());
  context.save();
  context.translate(0, destination.minY() + destination.maxY());
  context.scale(1, -1);
  context.drawImage(image, fromTop, destination, 1.0);
  context.restore();
}

}  // namespace

void KTImageBorderView::setBorderImage(std::shared_ptr<const kui::Image> image) {
  borderImage_ = std::move(image);
  setNeedsDisplay();
}

void KTImageBorderView::setFillColor(std::optional<kui::Color> color) {
  fillColor_ = std::move(color);
  setNeedsDisplay();
}

void KTImageBorderView::setCropRect(const kui::Rect& rect) {
  cropRect_ = rect;
  setNeedsDisplay();
}

void KTImageBorderView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  if (isFlipped()) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    throw std::logic_error(std::string("ImageBorderError: KTImageBorderView ") + address +
                           " doesn't support flipped view");
  }
  kui::View::drawRect(context, dirtyRect);
  if (!borderImage_) return;

  const kui::Image& image = *borderImage_;
  const double w = image.size.width, h = image.size.height;
  const double cx = cropRect_.minX(), cy = cropRect_.minY(), cw = cropRect_.width(), ch = cropRect_.height();
  const kui::Size frame = this->frame().size;
  const double dw = frame.width - w, dh = frame.height - h;
  const double right = w - cx - cw;  // width of the right column
  const double top = h - cy - ch;    // height of the top row

  if (fillColor_) {
    context.setFillColor(*fillColor_);
    context.fillRect(kui::Rect(cx, cy, cw + dw, ch + dh));
  }
  struct Piece {
    kui::Rect source;
    kui::Rect destination;
  };
  const Piece pieces[] = {
      {{0, 0, cx, cy}, {0, 0, cx, cy}},                                            // lower left corner
      {{0, cy, cx, ch}, {0, cy, cx, ch + dh}},                                     // left edge
      {{0, cy + ch, cx, top}, {0, cy + ch + dh, cx, top}},                         // upper left corner
      {{cx, cy + ch, cw, top}, {cx, cy + ch + dh, cw + dw, top}},                  // top edge
      {{cx + cw, cy + ch, right, top}, {cx + cw + dw, cy + ch + dh, right, top}},  // upper right corner
      {{cx + cw, cy, right, ch}, {cx + cw + dw, cy, right, ch + dh}},              // right edge
      {{cx + cw, 0, right, cy}, {cx + cw + dw, 0, right, cy}},                     // lower right corner
      {{cx, 0, cw, cy}, {cx, 0, cw + dw, cy}},                                     // bottom edge
  };
  for (const Piece& piece : pieces) drawPiece(context, image, piece.source, piece.destination);
}

}  // namespace kestrun
