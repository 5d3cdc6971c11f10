/*
 * Keeps a list of segments with their labels, images and selected flags, divides the control's
 * width among them, draws them and turns clicks into selection changes. Drawing and hit testing
 * both ask frameOfSegment for the layout, so a click lands on the segment seen there. The
 * per-segment flags hold what is selected, while selectedSegment_ names the last one clicked or
 * selected; setSelected keeps the two in step in select-one mode. A click changes this state
 * before the action goes out, so the target can read the new selection.
 */
#include "ui/kit/segmented_control.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/draw_context.h"
#include "ui/kit/text_measurer.h"

namespace kui {

void SegmentedControl::setSegmentCount(size_t count) {
  // Segments that remain keep their settings; added ones start with width 0, no label and not
  // selected.
  segments_.resize(count);
  if (selectedSegment_ >= static_cast<int64_t>(count)) selectedSegment_ = -1;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

double SegmentedControl::widthForSegment(size_t segment) const {
  return segment < segments_.size() ? segments_[segment].width : 0;
}

void SegmentedControl::setWidth(double width, size_t segment) {
  if (segment >= segments_.size()) return;
  segments_[segment].width = width;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

const std::string& SegmentedControl::labelForSegment(size_t segment) const {
  // The result is a reference, so the answer for an index out of range must outlive the call.
  static const std::string none;
  return segment < segments_.size() ? segments_[segment].label : none;
}

void SegmentedControl::setLabel(std::string label, size_t segment) {
  if (segment >= segments_.size()) return;
  segments_[segment].label = std::move(label);
  // The intrinsic size is not invalidated, since it adds up the set widths and takes no account of
  // the labels.
  setNeedsDisplay();
}

const Image& SegmentedControl::imageForSegment(size_t segment) const {
  static const Image none;
  return segment < segments_.size() ? segments_[segment].image : none;
}

void SegmentedControl::setImage(Image image, size_t segment) {
  if (segment >= segments_.size()) return;
  segments_[segment].image = std::move(image);
  setNeedsDisplay();
}

std::optional<Image> SegmentedControl::alternateImageForSegment(size_t segment) const {
  return segment < segments_.size() ? segments_[segment].alternateImage : std::nullopt;
}

void SegmentedControl::setAlternateImage(Image image, size_t segment) {
  if (segment >= segments_.size()) return;
  segments_[segment].alternateImage = std::move(image);
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegment(int64_t segment) {
  if (segment < 0 || segment >= static_cast<int64_t>(segments_.size())) {
    // An index outside the segments, such as -1, clears the selection.
    for (Segment& s : segments_) s.selected = false;
    selectedSegment_ = -1;
  } else {
    setSelected(true, static_cast<size_t>(segment));
  }
  setNeedsDisplay();
}

bool SegmentedControl::isSelectedForSegment(size_t segment) const {
  return segment < segments_.size() && segments_[segment].selected;
}

void SegmentedControl::setSelected(bool selected, size_t segment) {
  if (segment >= segments_.size()) return;
  // The flags are cleared first, which leaves the new segment as the only one selected.
  if (selected && tracking_ == SegmentTracking::kSelectOne) {
    for (Segment& s : segments_) s.selected = false;
  }
  segments_[segment].selected = selected;
  if (selected) {
    selectedSegment_ = static_cast<int64_t>(segment);
  } else if (tracking_ == SegmentTracking::kSelectOne && selectedSegment_ == static_cast<int64_t>(segment)) {
    selectedSegment_ = -1;  // the one selected segment went: none is
  }
  setNeedsDisplay();
}

Rect SegmentedControl::frameOfSegment(size_t segment) const {
  if (segment >= segments_.size()) return Rect();
  double fixed = 0;
  size_t flexible = 0;
  for (const Segment& s : segments_) {
    fixed += s.width;
    if (s.width <= 0) ++flexible;
  }
  // With bounds 100 wide and widths 40, 0 and 0, the share is (100 - 40) / 2 = 30 and the segments
  // start at 0, 40 and 70. Fixed widths that use up the room leave a share of 0, and drawRect
  // skips such segments.
  double share = flexible > 0 ? std::max(0.0, bounds().width() - fixed) / static_cast<double>(flexible) : 0;
  double x = bounds().minX();
  for (size_t i = 0; i < segment; ++i) x += segments_[i].width > 0 ? segments_[i].width : share;
  double width = segments_[segment].width > 0 ? segments_[segment].width : share;
  return Rect(x, bounds().minY(), width, bounds().height());
}

int64_t SegmentedControl::segmentAtPoint(Point point) const {
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (frameOfSegment(i).contains(point)) return static_cast<int64_t>(i);
  }
  return -1;
}

void SegmentedControl::mouseDown(const Event& event) {
  if (!isEnabled()) return;
  int64_t segment = segmentAtPoint(convertPointFromView(event.locationInWindow, nullptr));
  if (segment < 0) return;
  auto s = static_cast<size_t>(segment);
  switch (tracking_) {
    case SegmentTracking::kSelectOne:
      setSelected(true, s);
      break;
    case SegmentTracking::kSelectAny:
      setSelected(!segments_[s].selected, s);
      // Turning a segment off in this mode leaves selectedSegment_ alone in setSelected, so the
      // clicked segment is recorded here.
      selectedSegment_ = segment;
      break;
    case SegmentTracking::kMomentary:
      selectedSegment_ = segment;
      break;
  }
  sendAction();
}

Size SegmentedControl::intrinsicContentSize() const {
  double width = 0;
  for (const Segment& s : segments_) width += s.width;
  // A line height of 17.2 rounds up to 18 and gives 24 points; up to 16 the minimum of 22 holds.
  return {width, std::max(22.0, std::ceil(TextMeasurer::current()->metrics(font()).lineHeight) + 6)};
}

void SegmentedControl::drawRect(DrawContext& context, const Rect&) {
  for (size_t i = 0; i < segments_.size(); ++i) {
    Rect frame = frameOfSegment(i);
    if (frame.width() <= 0) continue;
    drawSegment(context, i,
                Rect(frame.minX(), frame.minY() + 1, frame.width(), std::max(0.0, frame.height() - 2)));
  }
}

void SegmentedControl::drawSegment(DrawContext& context, size_t segment, const Rect& frame) {
  const Segment& s = segments_[segment];
  context.setFillColor(Color::white());
  context.fillRect(frame);
  // An image that is not valid falls through to the label.
  const Image& image = s.selected && s.alternateImage ? *s.alternateImage : s.image;
  if (image.isValid()) {
    context.drawImage(image, Rect({0, 0}, image.size), frame);
    return;
  }
  if (s.label.empty()) return;
  TextAttributes attributes;
  attributes.font = font();
  attributes.paragraphStyle = ParagraphStyle{TextAlignment::kCenter};
  AttributedText label(s.label, attributes);
  // The label is centred by its measured height: 14 points of text in a 20-point frame start 3
  // points down.
  double height = TextMeasurer::current()->boundingRect(label, frame.width()).height();
  context.drawText(label,
                   Rect(frame.minX(), frame.minY() + (frame.height() - height) / 2, frame.width(), height));
}

}  // namespace kui
