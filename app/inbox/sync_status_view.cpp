/*
 * Shows a fixed label and logs the calls made to it; only registering and tearing down change the
 * listening flag.
 */
#include "app/inbox/sync_status_view.h"

#include "app/controls/palette.h"
#include "ui/kit/label.h"

namespace kestrun {

SyncStatusView::SyncStatusView() {
  auto label = kui::Label::labelWithString("Sync status");
  label->setTextColor(PellavineColor::inboxCellLightGrayTextColor());
  label->setFrameSize(label->intrinsicContentSize());
  addSubview(label);
  // Taking the label's size leaves the host only the origin to set.
  setFrameSize(label->frame().size);
}

void SyncStatusView::registerForSyncNotifications() {
  calls_.push_back("registerForSyncNotifications");
  listening_ = true;
}

void SyncStatusView::tearDown() {
  calls_.push_back("tearDown");
  listening_ = false;
}

void SyncStatusView::userDraggedToShowState(bool dragged) {
  // A true flag is logged as "userDraggedToShowState 1".
  calls_.push_back(std::string("userDraggedToShowState ") + (dragged ? "1" : "0"));
}

void SyncStatusView::userDoneDraggingToShowState() { calls_.push_back("userDoneDraggingToShowState"); }

}  // namespace kestrun
