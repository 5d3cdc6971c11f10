#include "app/inbox/autoswipe/auto_swipe_suggestion_popover.h"

#include "ui/kit/clock.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/popover.h"
#include "ui/kit/window.h"

namespace kestrun {

AutoSwipeSuggestionPopover::AutoSwipeSuggestionPopover()
    : view_(std::make_shared<AutoSwipeSuggestionView>(false)) {
  view_->setDelegate(this);
  view_->setAcceptsFirstResponder(true);
  view_->setNextResponder(this);
}

AutoSwipeSuggestionPopover::~AutoSwipeSuggestionPopover() {
  // The bubble may keep the view a little longer.
  if (view_->delegate() == this) view_->setDelegate(nullptr);
  view_->setNextResponder(nullptr);
}

void AutoSwipeSuggestionPopover::fillWithItem(const Item& item) {
  itemID_ = item.itemID();
  view_->fillWithItem(item);
  // Only a view free to take its own width lets the description hug its text up to its cap.
  view_->setFrameSize(view_->fittingSize());
}

bool AutoSwipeSuggestionPopover::keyDown(const kui::Event& event) {
  // The answer is given: a key passed on now would act on the selection a second time.
  if (accepted_) return true;
  if (event.keyCode == kui::keycode::kReturn || event.keyCode == kui::keycode::kSpace) {
    view_->clickAcceptButton();
    return true;
  }
  // The view hands its keys to the popover, so the bubble window never sees Escape itself.
  if (event.keyCode == kui::keycode::kEscape) {
    close();
    return true;
  }
  // Taken before the bubble closes: a closed bubble hangs from no window.
  std::shared_ptr<kui::Window> parent;
  if (popoverWindow() && popoverWindow()->parentWindow() != nullptr)
    parent = popoverWindow()->parentWindow()->shared_from_this();
  dismissPopoverCanceled(true);
  if (parent) parent->sendEvent(event);
  return true;
}

void AutoSwipeSuggestionPopover::dismissPopoverCanceled(bool cancelled) {
  // The acceptance is logged and its report is on its way: however the bubble closes, it completed.
  PickerPopover::dismissPopoverCanceled(cancelled && !accepted_);
}

void AutoSwipeSuggestionPopover::autoSwipeSuggestionDidAccept() {
  if (accepted_) return;
  accepted_ = true;
  view_->acceptButton()->setEnabled(false);
  std::shared_ptr<AutoSwipeSuggestionPopover> self =
      std::static_pointer_cast<AutoSwipeSuggestionPopover>(shared_from_this());
  kui::MainQueue::performAfter(kui::seconds(kDismissDelay), [self] { self->dismissPopoverCanceled(false); });
  kui::MainQueue::performAfter(kui::seconds(kReportDelay), [self] {
    if (PickerPopoverDelegate* delegate = self->delegate())
      delegate->popoverDidHandleAutoSwipeSuggetion(true, self->itemID_);
  });
}

}  // namespace kestrun
