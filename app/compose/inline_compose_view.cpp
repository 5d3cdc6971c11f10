/*
 * Moves a draft between the table row and a compose window so that one of them edits it at a time.
 * popupWindow waits for the page, saves, and opens the window; windowDidPop then empties this view
 * and listens for the window's close; popupWindowClosed decides whether the window's draft comes
 * back. popupWindow_ being set is what marks the popped-out state.
 */
#include "app/compose/inline_compose_view.h"

#include "app/compose/compose_cell_view.h"
#include "app/compose/compose_page_round_trip.h"
#include "app/compose/compose_windows_controller.h"
#include "ui/kit/window.h"

namespace kestrun {

std::shared_ptr<InlineComposeView> InlineComposeView::make(kui::Rect frame, std::optional<Draft> draft,
                                                           ComposeViewDelegate* delegate) {
  // The constructor is private, so make_shared cannot be used. build() runs after construction,
  // when virtual calls reach this class's overrides.
  std::shared_ptr<InlineComposeView> view(new InlineComposeView(frame, std::move(draft), delegate));
  view->build();
  return view;
}

InlineComposeView::~InlineComposeView() {
  // The waiting work and the close observer both capture a raw `this`, so both are dropped here.
  if (popping_) popping_->cancel();
  kui::NotificationCenter::defaultCenter().removeObserver(this);
}

void InlineComposeView::popupWindow() {
  if (popupWindow_) return;
  // A second press while the page has not answered pops out at once.
  if (popping_ && popping_->isWaiting()) {
    popping_->finish();
    return;
  }
  // The wait never runs its work once the view has gone, so `this` is alive when it runs.
  popping_ = afterPageRoundTrip(*this, [this] {
    saveDraftIfNeeded();
    // Without a draft no window opens and the view stays in the row; a later press starts a new
    // wait.
    if (!draft()) return;
    // Must be set before windowDidPop, which observes this very window. The draft is handed over
    // before windowDidPop clears it.
    popupWindow_ = ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithDraft(*draft(), true);
    windowDidPop();
  });
}

void InlineComposeView::windowDidPop() {
  setPoppedUp(true);
  setDraft(std::nullopt);
  kui::NotificationCenter::defaultCenter().addObserver(
      this, kui::kWindowWillCloseNotification, popupWindow_.get(),
      [this](const kui::Notification& notification) { popupWindowClosed(notification); });
}

void InlineComposeView::popupWindowClosed(const kui::Notification& /*notification*/) {
  std::optional<Draft> windowDraft;
  if (popupWindow_ && popupWindow_->composeView()) windowDraft = popupWindow_->composeView()->draft();
  // A missing draft counts as 0. After popping out this view has none, so a window draft modified
  // at 50 wins by 50 > 0; if the window has none either, 0 > 0 fails and nothing is taken back.
  const int64_t windowModifiedAt = windowDraft ? windowDraft->modifiedAt() : 0;
  const int64_t ownModifiedAt = draft() ? draft()->modifiedAt() : 0;
  if (windowModifiedAt > ownModifiedAt) {
    setDraft(std::move(windowDraft));
    updateWithNewDraft();
  }
  // The observer is removed by the window's address, so this comes before the reset. Once the
  // pointer is empty, the draft can be popped out again.
  kui::NotificationCenter::defaultCenter().removeObserver(this, kui::kWindowWillCloseNotification, popupWindow_.get());
  setPoppedUp(false);
  popupWindow_.reset();
}

void InlineComposeView::setPoppedUp(bool poppedUp) {
  // The cast gives null when the view has no superview or sits in another kind of view; the call
  // then does nothing.
  if (auto* cell = dynamic_cast<ComposeCellView*>(superview())) cell->setPoppedUp(poppedUp);
}

void InlineComposeView::expandInputFields(kui::Responder* /*sender*/) { popupWindow(); }

void InlineComposeView::collapseInputFields(kui::Responder* /*sender*/) { popupWindow(); }

}  // namespace kestrun
