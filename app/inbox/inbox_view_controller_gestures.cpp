// Temporary: the pointer half's members until its real definitions land. The triage operations
// play the rows' slides so that the list's callers can be tested.
#include "app/inbox/inbox_view_controller.h"

#include "app/controls/idempotent_block_wrapper.h"
#include "app/inbox/item_gesture_helper.h"

namespace kestrun {

void InboxViewController::mouseDown(const kui::Event& /*event*/) {}
void InboxViewController::mouseDragged(const kui::Event& /*event*/) {}
void InboxViewController::mouseUp(const kui::Event& /*event*/) {}
void InboxViewController::scrollWheel(const kui::Event& /*event*/) {}
void InboxViewController::mouseMoved(const kui::Event& /*event*/) {}
void InboxViewController::mouseExited(const kui::Event& /*event*/) {}
void InboxViewController::mouseMovedToPoint(kui::Point /*point*/) {}
int64_t InboxViewController::itemRowForPoint(kui::Point /*point*/) const { return -1; }
int64_t InboxViewController::itemRowForEvent(const kui::Event& /*event*/) const { return -1; }
void InboxViewController::createGestureProcessor() {}
void InboxViewController::animateItemWithID(const std::string& itemID, int32_t gestureState,
                                            std::function<void()> dataCall) {
  optionalGestureTarget_ = itemRowViewWithID(itemID, true);
  if (optionalGestureTarget_) {
    optionalGestureTarget_->animateToGestureState(gestureState, std::move(dataCall));
  } else if (dataCall) {
    dataCall();
  }
}
void InboxViewController::animateSelectionToGestureState(int32_t gestureState, std::function<void()> dataCall) {
  auto wrapper = std::make_shared<KTIdempotentBlockWrapper>(std::move(dataCall));
  optionalGestureTarget_ = nullptr;
  bool animated = false;
  for (size_t row : commitedSelectionSet().indexes()) {
    std::shared_ptr<ItemCellView> view = itemViewAtRow(static_cast<int64_t>(row));
    if (!view || !ItemGestureHelper::useGestureAnimation(itemContextType_)) continue;
    animated = true;
    view->animateToGestureState(gestureState, [wrapper] { wrapper->invokeBlock(); });
  }
  if (!animated) wrapper->invokeBlock();
}
void InboxViewController::reverseAnimation() {
  if (optionalGestureTarget_) {
    optionalGestureTarget_->resetGestureProgressWithAnimation(true);
    return;
  }
  for (size_t row : commitedSelectionSet().indexes()) {
    if (std::shared_ptr<ItemCellView> view = itemViewAtRow(static_cast<int64_t>(row)))
      view->resetGestureProgressWithAnimation(true);
  }
}
void InboxViewController::gestureDidStartWithEvent(const kui::Event& /*event*/) {}
void InboxViewController::gestureDidChangeDistance(double /*distance*/, const kui::Event& /*event*/) {}
void InboxViewController::gestureDidEndWithType(int32_t /*type*/, const kui::Event& /*event*/) {}
void InboxViewController::gestureDidEndWithClickEvent(const kui::Event& /*event*/) {}
void InboxViewController::didClickItemCellView(ItemCellView& /*row*/) {}
void InboxViewController::didClickAutoSwipeSuggestionPillInItemCellView(ItemCellView& /*row*/) {}

}  // namespace kestrun
