/*
 * Keeps the displayed conversation's item and mirrors it in the action bar: updateItem sets
 * visibility and lit button together, while the window callbacks change just the opacity.
 */
#include "app/conversation/thread_toolbar_view.h"

#include "app/bridge/lib_kestrun.h"
#include "app/controls/title_bar_images.h"

namespace kestrun {

ThreadToolbarView::ThreadToolbarView() { setNeedInactiveStyling(true); }

void ThreadToolbarView::initializeSubviews() {
  KTActionBarView::initializeSubviews();
  // No item has been given yet, so the bar starts in the state updateItem gives it without one.
  setHidden(true);
  installConstraints();
}

kui::Image ThreadToolbarView::imageForGesture(GestureState gesture, int state) const {
  return titleBarImageForGesture(gesture, state);
}

kui::Size ThreadToolbarView::buttonSizeForGesture(GestureState) const { return {kButtonSize, kButtonSize}; }

std::optional<std::string> ThreadToolbarView::itemID() const {
  return item_ ? std::optional<std::string>(item_->itemID()) : std::nullopt;
}

void ThreadToolbarView::updateItem(const std::optional<Item>& item) {
  item_ = item;
  setHidden(!item_);
  // Without an item the lit button stays as it was, unseen; the next item sets it anew.
  if (item_) turnOn(Api::gestureStateForItemState(item_->state()));
}

void ThreadToolbarView::cancelHighlight() {
  // A copy: updateItem replaces the kept item.
  const std::optional<Item> item = item_;
  updateItem(item);
}

void ThreadToolbarView::parentWindowDidBecomeMain() { setAlpha(1.0); }

void ThreadToolbarView::parentWindowDidResignMain() { setAlpha(kInactiveAlpha); }

}  // namespace kestrun
