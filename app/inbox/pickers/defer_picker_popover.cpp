/*
 * Turns the choices of the grid and the calendar into reports to the picker's delegate. Both views
 * are made on demand and call back here. Each dismissal raises presentation_, and a choice is
 * reported only if the number it was made under is still current.
 */
#include "app/inbox/pickers/defer_picker_popover.h"

#include "ui/kit/main_queue.h"

namespace kestrun {

DeferPickerPopover::DeferPickerPopover() = default;

// The views are shared and may outlive the picker, so their pointers back to it are cleared.
DeferPickerPopover::~DeferPickerPopover() {
  if (gridView_) gridView_->setDelegate(nullptr);
  if (calendarView_) calendarView_->setDelegate(nullptr);
}

std::shared_ptr<kui::View> DeferPickerPopover::pickerView() { return gridView(); }

const std::shared_ptr<DeferPickerGridView>& DeferPickerPopover::gridView() {
  if (!gridView_) {
    gridView_ = std::make_shared<DeferPickerGridView>();
    gridView_->setDelegate(this);
  }
  return gridView_;
}

const std::shared_ptr<DeferPickerCalendarView>& DeferPickerPopover::calendarView() {
  if (!calendarView_) {
    calendarView_ = std::make_shared<DeferPickerCalendarView>();
    calendarView_->setDelegate(this);
  }
  return calendarView_;
}

void DeferPickerPopover::didChooseSnoozeType(int snoozeType) {
  if (snoozeType == DeferPickerGridView::kSnoozeTypePickDate) {
    calendarPresentation_ = presentation_;
    replaceViewWithNewView(calendarView());
    calendarView()->present();
    return;
  }
  // The delayed work holds the picker: a presented one may have left the open set by then.
  std::shared_ptr<PickerPopover> self = shared_from_this();
  kui::MainQueue::performAfter(kui::seconds(kPickDelay), [self, snoozeType, presentation = presentation_] {
    auto& popover = static_cast<DeferPickerPopover&>(*self);
    // A type picked under number 0 and followed by Escape finds number 1 here and is dropped.
    if (popover.presentation_ != presentation) return;
    if (PickerPopoverDelegate* delegate = popover.delegate())
      delegate->popoverDidFinishPickingWithSnoozeType(snoozeType);
    popover.dismissPopoverCanceled(false);
  });
}

void DeferPickerPopover::didChooseDate(double date) {
  // Also stops a second press after a date was reported, since the dismissal has moved the number
  // on.
  if (presentation_ != calendarPresentation_) return;
  if (PickerPopoverDelegate* delegate = this->delegate()) delegate->popoverDidFinishPickingWithDate(date);
  dismissPopoverCanceled(false);
}

void DeferPickerPopover::dismissPopoverCanceled(bool cancelled) {
  // Raised before the base runs, so whatever the base sets off already sees the old choices as
  // outdated.
  ++presentation_;
  PickerPopover::dismissPopoverCanceled(cancelled);
}

}  // namespace kestrun
