/*
 * Places and paints the segments of a control whose selected segments may show a second picture.
 * frameOfSegment finds a segment's left edge by adding up the widths before it, and drawSegment
 * falls back to the usual image when no alternate is stored.
 */
#include "app/controls/segmented_cell.h"

#include <algorithm>

#include "ui/kit/draw_context.h"

namespace kestrun {

std::optional<kui::Image> KTSegmentedCell::alternateImageForSegment(size_t segment) const {
  if (segment >= segmentCount() || segment >= alternateImages_.size()) return std::nullopt;
  return alternateImages_[segment];
}

void KTSegmentedCell::setAlternateImage(kui::Image image, size_t segment) {
  // Beyond the next segment the list would have a hole: such an image is dropped.
  if (segment >= segmentCount() || segment > alternateImages_.size()) return;
  // With two images stored, segment 2 appends, 0 and 1 replace, and 3 has been turned away above.
  if (segment == alternateImages_.size()) {
    alternateImages_.push_back(std::move(image));
  } else {
    alternateImages_[segment] = std::move(image);
  }
  setNeedsDisplay();
}

kui::Rect KTSegmentedCell::frameOfSegment(size_t segment) const {
  if (segment >= segmentCount()) return kui::Rect();
  double x = bounds().minX();
  // A negative width counts as 0 here and below, so segments never overlap: widths 30, -5 and 40
  // put segment 2 at 30 from the left edge.
  for (size_t before = 0; before < segment; ++before) x += std::max(0.0, widthForSegment(before));
  return kui::Rect(x, bounds().minY(), std::max(0.0, widthForSegment(segment)), bounds().height());
}

void KTSegmentedCell::drawSegment(kui::DrawContext& context, size_t segment, const kui::Rect& frame) {
  context.setFillColor(kui::Color::white());
  context.fillRect(frame);
  std::optional<kui::Image> alternate =
      isSelectedForSegment(segment) ? alternateImageForSegment(segment) : std::nullopt;
  const kui::Image& image = alternate ? *alternate : imageForSegment(segment);
  // An image that is not valid leaves the segment plain white.
  if (image.isValid()) context.drawImage(image, kui::Rect({0, 0}, image.size), frame);
}

}  // namespace kestrun
