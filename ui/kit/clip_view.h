// The view of a scroll view through which its document view shows. The clip's bounds origin is the
// scroll position: the point of the document (in the clip's coordinates, the document's frame)
// shown at the clip's top left corner.
//
// scrollToPoint() holds the position within the document (from the document's top left to where
// its bottom right edge meets the clip's); scrollToPointUnconstrained() lets a scroll view's
// elastic edge take the position beyond it for a while. Every change of the position posts
// kViewBoundsDidChangeNotification (object: the clip view) while postsBoundsChangedNotifications()
// is on, and tells the document (visibleRectDidChange) and the scroll view around it.
//
// The clip's layer masks to its bounds: the document shows only inside the clip.
//
// Ownership: the clip owns its document view. Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/view.h"

namespace kui {

constexpr const char* kViewBoundsDidChangeNotification = "ViewBoundsDidChange";

class ClipView : public View {
 public:
  ClipView() : ClipView(Rect()) {}
  explicit ClipView(const Rect& frame);

  const std::shared_ptr<View>& documentView() const { return documentView_; }
  void setDocumentView(std::shared_ptr<View> view);

  // The document's frame, in the clip's coordinates; the zero rectangle without a document.
  Rect documentRect() const;
  // The part of the document shown, in the document's coordinates.
  Rect documentVisibleRect() const;
  // The nearest position within the document.
  Point constrainScrollPoint(Point point) const;

  void scrollToPoint(Point point) { scrollToPointUnconstrained(constrainScrollPoint(point)); }
  void scrollToPointUnconstrained(Point point);
  // Told by a document view that changed its own frame: the position is held within the new
  // document and the scrollers follow.
  void documentFrameDidChange();

  bool postsBoundsChangedNotifications() const { return postsBoundsChanged_; }
  void setPostsBoundsChangedNotifications(bool posts) { postsBoundsChanged_ = posts; }

  void setFrame(const Rect& frame) override;

 private:
  // Tells the document, the scroll view and the observers that what shows has changed.
  void visibleChanged(bool moved);

  std::shared_ptr<View> documentView_;
  bool postsBoundsChanged_ = true;
};

}  // namespace kui
