// Temporary: the pointer half's members until its real definitions land.
#include "app/inbox/inbox_view_controller.h"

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
void InboxViewController::animateItemWithID(const std::string& /*itemID*/, int32_t /*gestureState*/,
                                            std::function<void()> dataCall) {
  if (dataCall) dataCall();
}
void InboxViewController::animateSelectionToGestureState(int32_t /*gestureState*/,
                                                         std::function<void()> dataCall) {
  if (dataCall) dataCall();
}
void InboxViewController::reverseAnimation() {}
void InboxViewController::gestureDidStartWithEvent(const kui::Event& /*event*/) {}
void InboxViewController::gestureDidChangeDistance(double /*distance*/, const kui::Event& /*event*/) {}
void InboxViewController::gestureDidEndWithType(int32_t /*type*/, const kui::Event& /*event*/) {}
void InboxViewController::gestureDidEndWithClickEvent(const kui::Event& /*event*/) {}
void InboxViewController::didClickItemCellView(ItemCellView& /*row*/) {}
void InboxViewController::didClickAutoSwipeSuggestionPillInItemCellView(ItemCellView& /*row*/) {}

}  // namespace kestrun
