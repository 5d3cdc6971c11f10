// A row of segments, each with a width, a label or image and an alternate image shown while it is
// selected. Tracking modes (the platform's values): select one (a click selects the segment and
// deselects the others), select any (a click toggles the segment), momentary (no segment stays
// selected; the click still names its segment). A click on a segment sends the action;
// selectedSegment() is the last segment clicked or selected (-1 for none).
//
// Drawing: segments side by side from the left, inset by one point at the top and the bottom;
// each fills white and then draws its image (its alternate image while selected, the image
// when it has none) stretched over it, or its label centred. Subclasses draw their own segments
// through drawSegment. A segment of width 0 takes an equal share of the room the fixed ones leave.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/control.h"
#include "ui/kit/image.h"

namespace kui {

enum class SegmentTracking : int { kSelectOne = 0, kSelectAny = 1, kMomentary = 2 };

class SegmentedControl : public Control {
 public:
  using Control::Control;

  size_t segmentCount() const { return segments_.size(); }
  void setSegmentCount(size_t count);
  SegmentTracking trackingMode() const { return tracking_; }
  void setTrackingMode(SegmentTracking mode) { tracking_ = mode; }

  double widthForSegment(size_t segment) const;
  void setWidth(double width, size_t segment);
  const std::string& labelForSegment(size_t segment) const;
  void setLabel(std::string label, size_t segment);
  const Image& imageForSegment(size_t segment) const;
  void setImage(Image image, size_t segment);
  // None for a segment without one, or outside the segments. Virtual so that a subclass can keep
  // its alternate images by rules of its own.
  virtual std::optional<Image> alternateImageForSegment(size_t segment) const;
  virtual void setAlternateImage(Image image, size_t segment);

  int64_t selectedSegment() const { return selectedSegment_; }
  void setSelectedSegment(int64_t segment);
  bool isSelectedForSegment(size_t segment) const;
  void setSelected(bool selected, size_t segment);

  // The segment's frame in the control's bounds; drawing and hit testing both go by it, so a
  // subclass that lays out its segments otherwise overrides this alone. Empty outside the segments.
  virtual Rect frameOfSegment(size_t segment) const;
  // -1 outside every segment.
  int64_t segmentAtPoint(Point point) const;

  void mouseDown(const Event& event) override;
  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;
  virtual void drawSegment(DrawContext& context, size_t segment, const Rect& frame);

 private:
  struct Segment {
    double width = 0;
    std::string label;
    Image image;
    std::optional<Image> alternateImage;
    bool selected = false;
  };

  std::vector<Segment> segments_;
  SegmentTracking tracking_ = SegmentTracking::kSelectOne;
  int64_t selectedSegment_ = -1;
};

}  // namespace kui
