// The base of the conversation's e-mail cells (the collapsed card, the expanded cell): a view
// with a link to the row that hosts it, laid out by hand for a preferred width (KTManualResizing).
// A frame change alone moves none of its subviews: the host lays a cell out, then gives it the
// size it answered.
//
// Ownership: the controller (the row) is held weakly. Views are made with std::make_shared.
// Threads: main thread only.
#pragma once

#include <memory>
#include <utility>

#include "app/conversation/cell/kt_manual_resizing.h"
#include "ui/kit/view.h"

namespace kestrun {

class EmailCellView : public kui::View, public KTManualResizing {
 public:
  explicit EmailCellView(std::weak_ptr<EmailThreadCellController> controller);

  std::shared_ptr<EmailThreadCellController> controller() const { return controller_.lock(); }
  void setController(std::weak_ptr<EmailThreadCellController> controller) { controller_ = std::move(controller); }

  // Empties the cell for its next e-mail; nothing here.
  virtual void reset() {}

  // KTManualResizing: the base lays out nothing and needs no room.
  double preferredMaxLayoutWidth() const override { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width) override { preferredMaxLayoutWidth_ = width; }
  kui::Size updateLayoutAndReturnContentSize() override { return {}; }

  void resizeSubviewsWithOldSize(kui::Size /*oldSize*/) override {}
  void resizeWithOldSuperviewSize(kui::Size /*oldSuperviewSize*/) override {}

 private:
  std::weak_ptr<EmailThreadCellController> controller_;
  double preferredMaxLayoutWidth_ = 0;
};

}  // namespace kestrun
