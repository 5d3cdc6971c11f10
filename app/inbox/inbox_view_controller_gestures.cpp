// The pointer half of the inbox list's controller. Mouse drags and horizontal two-finger scrolls go
// to a fresh InboxGestureProcessor per gesture; the controller picks what the gesture moves (one
// unselected row, or the selected rows), moves it while the gesture runs and hands the end to the
// main window controller, which decides what the gesture means in the place shown and asks back for
// the triage's animation with its data call. Clicks, the suggestion pill and hover go to the rows.
//
// A triage is never lost for want of a row view: when none of the rows it concerns has a view (out
// of sight, or the item is not in the list) its data call runs at once; otherwise it runs once,
// when the first slide ends, or when the slides would have ended if every row lost its slide on the
// way (rebound to another item). A press within the slide springs its rows back and abandons it: its
// data call never runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/idempotent_block_wrapper.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_cell_content_layer.h"
#include "app/inbox/item_cell_view.h"
#include "app/inbox/item_gesture_helper.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// Vertical scrolling is reported at most this often.
constexpr kui::Duration kScrollReportInterval = std::chrono::seconds(1);

// The existing views of the selected rows, top to bottom. Only rows with views can move, and there
// are at most a screenful of them, so a gesture over a select-all of a long list stays cheap.
std::vector<std::shared_ptr<ItemCellView>> selectedRowViews(const InboxViewController& list) {
  std::vector<std::shared_ptr<ItemCellView>> views;
  for (int64_t row : list.tableView()->rowsWithViews()) {
    if (row < 0 || !list.containsRowIndex(static_cast<uint64_t>(row))) continue;
    if (std::shared_ptr<ItemCellView> view = list.itemViewAtRow(row)) views.push_back(std::move(view));
  }
  return views;
}

// A slide stopped early drops its callback, so a call handed to slides alone would be lost when
// every row's view is rebound or sprung back before its slide ends. This runs the wrapper when the
// slides would have ended; a slide that ends by itself falls due first and has run it by then.
void invokeWhenTheSlidesWouldHaveEnded(const std::shared_ptr<KTIdempotentBlockWrapper>& wrapper) {
  if (!wrapper->block()) return;
  kui::MainQueue::performAfter(kui::seconds(ItemCellContentLayer::kSlideDuration),
                               [wrapper] { wrapper->invokeBlock(); });
}

// A processor serves one gesture: once `ended` has committed it, nothing more may reach it (a
// second commit would report its gesture again, perhaps for a row that shows another item by then).
// Not when a delegate message has already replaced it.
void dropEndedProcessor(std::shared_ptr<InboxGestureProcessor>& current,
                        const std::shared_ptr<InboxGestureProcessor>& ended) {
  if (current != ended) return;
  current->setDelegate(nullptr);
  current.reset();
}

}  // namespace

// --- Pointer events. ---

void InboxViewController::mouseDown(const kui::Event& event) {
  if (kui::Window* window = tableView()->window()) window->makeFirstResponder(tableView().get());
  if (disableLiveUpdates_) {
    // No gesture starts inside a batch. A processor still here belongs to a two-finger swipe that
    // runs (an ended gesture drops its own): it stays, so that the swipe's end is reported and its
    // rows do not stay moved.
    return;
  }
  reverseAnimation();
  createGestureProcessor();
  // Each call below holds the processor, which a delegate message (a modal alert's answer, say)
  // may replace while the call runs.
  std::shared_ptr<InboxGestureProcessor> processor = gestureProcessor_;
  processor->dragBeganWithEvent(event);
}

void InboxViewController::mouseDragged(const kui::Event& event) {
  std::shared_ptr<InboxGestureProcessor> processor = gestureProcessor_;
  if (!processor || disableLiveUpdates_ || !ItemGestureHelper::useGestureAnimation(itemContextType_)) return;
  processor->dragChangedWithEvent(event);
}

void InboxViewController::mouseUp(const kui::Event& event) {
  // In a place without gestures no drag was counted: the processor ends the press as a click, or
  // as gesture type 0 when it was held.
  std::shared_ptr<InboxGestureProcessor> processor = gestureProcessor_;
  if (!processor || disableLiveUpdates_) return;
  processor->dragEndedWithEvent(event);
  dropEndedProcessor(gestureProcessor_, processor);
}

void InboxViewController::scrollWheel(const kui::Event& event) {
  if (event.phase == kui::EventPhase::kBegan) {
    horizontalScrollInProgress_ = std::fabs(event.scrollingDeltaX) >= std::fabs(event.scrollingDeltaY);
  }
  // A mouse wheel's step belongs to no gesture: it scrolls, even after or during a horizontal
  // swipe, which it leaves as it is. Momentum and the other phases follow only the vertical rule
  // below: after a horizontal gesture they are dropped until the next gesture begins.
  const bool wheelStep =
      event.phase == kui::EventPhase::kNone && event.momentumPhase == kui::EventPhase::kNone;
  const bool horizontal = horizontalScrollInProgress_ && !wheelStep;
  if (horizontal && ItemGestureHelper::useGestureAnimation(itemContextType_)) {
    if (event.phase == kui::EventPhase::kBegan) createGestureProcessor();
    std::shared_ptr<InboxGestureProcessor> processor = gestureProcessor_;
    if (processor && event.phase == kui::EventPhase::kBegan) processor->scrollBeganWithEvent(event);
    if (processor && event.phase == kui::EventPhase::kChanged) processor->scrollChangedWithEvent(event);
    if (event.phase == kui::EventPhase::kEnded) {
      if (processor) {
        processor->scrollEndedWithEvent(event);
        dropEndedProcessor(gestureProcessor_, processor);
      }
      // The scroll view hears the end too, so that it ends its own tracking.
      KSMultiSelectableTableViewController::scrollWheel(event);
    }
  }
  if (horizontal) return;
  KSMultiSelectableTableViewController::scrollWheel(event);
  if (didReportScrollRecently_) return;
  didReportScrollRecently_ = true;
  if (delegate_) delegate_->inboxViewDidScroll();
  kui::MainQueue::performAfter(kScrollReportInterval, [] { didReportScrollRecently_ = false; });
}

void InboxViewController::mouseMoved(const kui::Event& event) { mouseMovedToPoint(event.locationInWindow); }

void InboxViewController::mouseExited(const kui::Event& event) {
  if (std::shared_ptr<ItemCellView> previous = itemViewAtRow(prevRowContainingMousePosition_)) {
    previous->mouseExited(event);
  }
  prevRowContainingMousePosition_ = -1;
}

void InboxViewController::mouseMovedToPoint(kui::Point point) {
  const int64_t row = itemRowForPoint(tableView()->convertPointFromView(point, nullptr));
  std::shared_ptr<ItemCellView> view = itemViewAtRow(row);
  if (!view) return;
  if (row != prevRowContainingMousePosition_) {
    if (std::shared_ptr<ItemCellView> previous = itemViewAtRow(prevRowContainingMousePosition_)) {
      previous->mouseExited(kui::Event{});
    }
  }
  view->mouseMovedToPoint(view->convertPointFromView(point, nullptr));
  prevRowContainingMousePosition_ = row;
}

int64_t InboxViewController::itemRowForPoint(kui::Point point) const {
  if (point.x < 0 || !view() || point.x > view()->frame().width()) return -1;
  const int64_t row = tableView()->rowAtPoint(point);
  // Row 0 is the header and the load-more row follows the last item; rowAtPoint answers -1 below
  // the rows.
  return row <= 0 || row > lastRowNumber() ? -1 : row;
}

int64_t InboxViewController::itemRowForEvent(const kui::Event& event) const {
  return itemRowForPoint(tableView()->convertPointFromView(event.locationInWindow, nullptr));
}

// --- The gesture. ---

void InboxViewController::createGestureProcessor() {
  if (gestureProcessor_) gestureProcessor_->setDelegate(nullptr);
  gestureProcessor_ = std::make_shared<InboxGestureProcessor>();
  gestureProcessor_->setDelegate(this);
}

void InboxViewController::gestureDidStartWithEvent(const kui::Event& event) {
  // An unselected row moves alone; a selected row, the header, the load-more row or a point
  // outside the rows moves the selection.
  optionalGestureTarget_.reset();
  const int64_t row = itemRowForEvent(event);
  if (row >= 0 && !containsRowIndex(static_cast<uint64_t>(row))) optionalGestureTarget_ = itemViewAtRow(row);
}

void InboxViewController::gestureDidChangeDistance(double distance, const kui::Event& /*event*/) {
  if (optionalGestureTarget_) {
    optionalGestureTarget_->animateToDistance(distance);
    return;
  }
  for (const std::shared_ptr<ItemCellView>& view : selectedRowViews(*this)) view->animateToDistance(distance);
}

void InboxViewController::gestureDidEndWithType(GestureType type, const kui::Event& /*event*/) {
  // Type 0 goes too: the main window controller answers it with state 0, which springs back.
  if (!delegate_) return;
  if (optionalGestureTarget_) {
    // A copy: the triage this starts may show another item in the row before it is done.
    const std::string itemID = optionalGestureTarget_->displayedItemID();
    delegate_->performGestureType(type, itemID, nullptr);
  } else {
    delegate_->performGestureTypeOnSelection(type, nullptr);
  }
}

void InboxViewController::gestureDidEndWithClickEvent(const kui::Event& event) {
  // The row tells whether the click hit its pill or itself.
  if (std::shared_ptr<ItemCellView> view = itemViewAtRow(itemRowForEvent(event))) {
    view->mouseDownAtPoint(view->convertPointFromView(event.locationInWindow, nullptr));
  }
}

// --- Clicks the rows report. ---

void InboxViewController::didClickItemCellView(ItemCellView& row) {
  const int64_t index = rowIndexForItemWithID(row.displayedItemID());
  if (index < 0) return;
  const auto r = static_cast<uint64_t>(index);
  const uint64_t modifiers = kui::Event::currentModifierFlags();
  if (modifiers & kui::kShiftKeyMask) {
    selectFromAnchorToTarget(index);
  } else if (modifiers & kui::kCommandKeyMask) {
    if (containsRowIndex(r)) {
      removeRowIndex(r);
    } else {
      selectRowIndex(r, true);
      setSelectionAnchorAndTarget(index);
    }
  } else {
    selectRowIndex(r, false);
  }
  setNavigatedBy(kNavigatedByClick);
  selectionDidChange();
}

void InboxViewController::didClickAutoSwipeSuggestionPillInItemCellView(ItemCellView& row) {
  if (!delegate_) return;
  const kui::Rect pill = row.autoSwipePillFrame();
  const kui::Point centre{pill.midX(), pill.midY()};
  const std::string itemID = row.displayedItemID();
  std::weak_ptr<InboxViewController> weak = self();
  delegate_->inboxViewWantsSuggestionPopoverAtPoint(
      row.convertPointToView(centre, nullptr), itemID, [weak, itemID] {
        std::shared_ptr<InboxViewController> list = weak.lock();
        if (!list) return;
        if (std::shared_ptr<ItemCellView> view = list->itemRowViewWithID(itemID, true)) {
          view->resetAutoSwipeSuggestionPillHighlight();
        }
      });
}

// --- Triage. ---

void InboxViewController::animateItemWithID(const std::string& itemID, GestureState gestureState,
                                            std::function<void()> dataCall) {
  std::shared_ptr<ItemCellView> view = itemRowViewWithID(itemID, true);
  optionalGestureTarget_ = view;
  if (!view) {
    if (dataCall) dataCall();
    return;
  }
  if (!dataCall) {
    view->animateToGestureState(gestureState, nullptr);
    return;
  }
  auto wrapper = std::make_shared<KTIdempotentBlockWrapper>(std::move(dataCall));
  view->animateToGestureState(gestureState, [wrapper] { wrapper->invokeBlock(); });
  noteSlidingTriage(wrapper, {view});
  invokeWhenTheSlidesWouldHaveEnded(wrapper);
}

void InboxViewController::animateSelectionToGestureState(GestureState gestureState,
                                                         std::function<void()> dataCall) {
  auto wrapper = std::make_shared<KTIdempotentBlockWrapper>(std::move(dataCall));
  optionalGestureTarget_.reset();
  if (numberOfRowsSelected() == 0) return;
  std::vector<std::shared_ptr<ItemCellView>> views;
  if (ItemGestureHelper::useGestureAnimation(itemContextType_)) views = selectedRowViews(*this);
  // All the slides start together; the first to end runs the call.
  for (const std::shared_ptr<ItemCellView>& view : views) {
    view->animateToGestureState(gestureState, [wrapper] { wrapper->invokeBlock(); });
  }
  if (views.empty()) {
    wrapper->invokeBlock();
  } else {
    noteSlidingTriage(wrapper, views);
    invokeWhenTheSlidesWouldHaveEnded(wrapper);
  }
}

void InboxViewController::noteSlidingTriage(const std::shared_ptr<KTIdempotentBlockWrapper>& triage,
                                            const std::vector<std::shared_ptr<ItemCellView>>& rows) {
  std::erase_if(slidingTriages_, [](const SlidingTriage& sliding) {
    std::shared_ptr<KTIdempotentBlockWrapper> held = sliding.dataCall.lock();
    return !held || held->called();
  });
  slidingTriages_.push_back(SlidingTriage{triage, {rows.begin(), rows.end()}});
}

void InboxViewController::reverseAnimation() {
  std::vector<std::shared_ptr<ItemCellView>> views;
  if (optionalGestureTarget_) {
    views.push_back(optionalGestureTarget_);
  } else {
    views = selectedRowViews(*this);
  }
  // A triage still sliding is abandoned, so that what happens is what the rows show; its rows
  // spring back too, also when the gesture or selection has moved on to others meanwhile. One whose
  // slide has ended has run its call already. A row rebound to another item rests: it stays.
  for (const SlidingTriage& sliding : slidingTriages_) {
    std::shared_ptr<KTIdempotentBlockWrapper> triage = sliding.dataCall.lock();
    if (!triage || triage->called()) continue;
    triage->setCalled(true);
    for (const std::weak_ptr<ItemCellView>& row : sliding.rows) {
      std::shared_ptr<ItemCellView> view = row.lock();
      if (!view || view->currentGestureState() == GestureState::None) continue;
      if (std::find(views.begin(), views.end(), view) == views.end()) views.push_back(std::move(view));
    }
  }
  slidingTriages_.clear();
  for (const std::shared_ptr<ItemCellView>& view : views) view->resetGestureProgressWithAnimation(true);
}

}  // namespace kestrun
