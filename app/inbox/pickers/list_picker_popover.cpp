/*
 * Joins a list picker controller to a bubble. The controller is made once, on demand; a choice
 * goes to the delegate first, then through dismissPopoverCanceled, which shuts the controller down
 * before the base class closes the bubble.
 */
#include "app/inbox/pickers/list_picker_popover.h"

namespace kestrun {

ListPickerPopover::~ListPickerPopover() {
  if (controller_ && controller_->delegate() == this) controller_->setDelegate(nullptr);
}

std::shared_ptr<kui::View> ListPickerPopover::pickerView() {
  if (!controller_) {
    // selectedListID_ is read only here, so setting it later does not reach this controller.
    controller_ = std::make_shared<ListPickerViewController>(selectedListID_);
    controller_->setDelegate(this);
    controller_->loadView();
  }
  return controller_->view();
}

std::shared_ptr<kui::View> ListPickerPopover::firstResponderTarget() {
  // Called for its effect: it makes controller_, which the next line dereferences.
  pickerView();
  return controller_->firstResponderTarget();
}

void ListPickerPopover::dismissPopoverCanceled(bool cancelled) {
  if (controller_) controller_->shutdown();
  PickerPopover::dismissPopoverCanceled(cancelled);
}

void ListPickerPopover::didChooseListWithID(const std::string& listID) {
  if (delegate()) delegate()->popoverDidFinishPickingWithListID(listID);
  dismissPopoverCanceled(false);
}

}  // namespace kestrun
