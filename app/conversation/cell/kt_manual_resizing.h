// The two interfaces the conversation's cells are built on.
//
// KTManualResizing: the conversation lays out by hand. A host sets a view's preferred width and
// asks it for its layout; the view places its subviews for that width and answers the size it
// needs, which the host then gives it as its frame. A frame change alone moves no subview.
//
// EmailThreadCellController: how a cell and the header in it report clicks to the row that hosts
// them (the row of the conversation list). The cells send collapsedViewClicked and headerClicked;
// the header sends headerClicked and popupClicked.
//
// A cell holds its controller without owning it. Threads: main thread only.
#pragma once

#include "ui/kit/event.h"
#include "ui/kit/geometry.h"

namespace kestrun {

class KTManualResizing {
 public:
  virtual double preferredMaxLayoutWidth() const = 0;
  virtual void setPreferredMaxLayoutWidth(double width) = 0;
  // Places the subviews for preferredMaxLayoutWidth() and returns the size the view needs.
  virtual kui::Size updateLayoutAndReturnContentSize() = 0;

 protected:
  ~KTManualResizing() = default;
};

class EmailThreadCellController {
 public:
  // A click on a collapsed cell: the row expands its e-mail.
  virtual void collapsedViewClicked() = 0;
  // A mouse-down on an expanded cell's header; `event` is that mouse-down.
  virtual void headerClicked(const kui::Event& event) = 0;
  virtual void replyButtonPressed() = 0;
  virtual void replyAllButtonPressed() = 0;
  virtual void forwardButtonPressed() = 0;
  virtual void webviewHeightChanged() = 0;
  // The header's expander: the row opens the e-mail's full body.
  virtual void popupClicked() = 0;

 protected:
  ~EmailThreadCellController() = default;
};

}  // namespace kestrun
