// A segmented control whose selected segments show another picture, as the date picker button of
// the defer picker needs: the segments lie side by side from the left at the widths set on them (a
// segment of width 0 has an empty frame: it draws nothing and no click lands on it), drawn one point
// in from the top and the bottom; each is filled white and shows its image stretched over it, or
// its alternate image while selected. A selected segment without an alternate image shows its image.
//
// Alternate images are kept in a list by segment, filled in segment order: an image for a segment
// already in the list replaces it, one for the next segment appends, and one for a segment outside
// the control or beyond the next is ignored.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <vector>

#include "ui/kit/segmented_control.h"

namespace kestrun {

class KTSegmentedCell : public kui::SegmentedControl {
 public:
  using kui::SegmentedControl::SegmentedControl;

  std::optional<kui::Image> alternateImageForSegment(size_t segment) const override;
  void setAlternateImage(kui::Image image, size_t segment) override;

  kui::Rect frameOfSegment(size_t segment) const override;
  void drawSegment(kui::DrawContext& context, size_t segment, const kui::Rect& frame) override;

 private:
  std::vector<kui::Image> alternateImages_;
};

}  // namespace kestrun
