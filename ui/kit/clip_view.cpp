/*
 * Shows part of a document by moving the clip's own bounds origin, while the document's frame
 * stays put. Scrolling, resizing the clip and a change of the document's frame all end in
 * visibleChanged(), which tells the document first, then the scroll view, then the observers. Only
 * a real move is posted.
 */
#include "ui/kit/clip_view.h"

#include <algorithm>
#include <utility>

#include "ui/kit/notification_center.h"
#include "ui/kit/scroll_view.h"

namespace kui {

ClipView::ClipView(const Rect& frame) : View(frame) { layer().setMasksToBounds(true); }

void ClipView::setDocumentView(std::shared_ptr<View> view) {
  if (documentView_ == view) return;
  if (documentView_) documentView_->removeFromSuperview();
  documentView_ = std::move(view);
  if (documentView_) addSubview(documentView_);
  // The old position is held within the new document; the call below then reports even when
  // nothing moved.
  scrollToPoint(bounds().origin);
  visibleChanged(false);
}

Rect ClipView::documentRect() const { return documentView_ ? documentView_->frame() : Rect(); }

Rect ClipView::documentVisibleRect() const {
  if (!documentView_) return Rect();
  return documentView_->convertRectFromView(bounds(), this).intersection(documentView_->bounds());
}

Point ClipView::constrainScrollPoint(Point point) const {
  Rect document = documentRect();
  Size size = bounds().size;
  // A document smaller than the clip stays at its top left.
  double maxX = std::max(document.minX(), document.maxX() - size.width);
  // A 300-point document in a 100-point clip scrolls to 200; in a 400-point clip the maximum keeps
  // the range from turning negative, which std::clamp does not allow.
  double maxY = std::max(document.minY(), document.maxY() - size.height);
  return {std::clamp(point.x, document.minX(), maxX), std::clamp(point.y, document.minY(), maxY)};
}

void ClipView::scrollToPointUnconstrained(Point point) {
  if (point == bounds().origin) return;
  setBoundsOrigin(point);
  visibleChanged(true);
}

void ClipView::setFrame(const Rect& frame) {
  Size old = this->frame().size;
  View::setFrame(frame);
  if (frame.size != old) documentFrameDidChange();
}

void ClipView::documentFrameDidChange() {
  // A larger clip or a shorter document may show past the document's end: bring the position
  // back within it.
  Point held = constrainScrollPoint(bounds().origin);
  bool moved = held != bounds().origin;
  // Set directly, so that visibleChanged() runs once below, moved or not.
  if (moved) setBoundsOrigin(held);
  visibleChanged(moved);
}

void ClipView::visibleChanged(bool moved) {
  if (documentView_) documentView_->visibleRectDidChange();
  if (auto* scrollView = dynamic_cast<ScrollView*>(superview())) scrollView->reflectScrolledClipView(*this);
  if (moved && postsBoundsChanged_)
    NotificationCenter::defaultCenter().post(kViewBoundsDidChangeNotification, this);
}

}  // namespace kui
