// The list picker in a bubble (picker_popover.h): the view of a ListPickerViewController. A chosen
// or created list reaches the delegate as popoverDidFinishPickingWithListID, then the bubble closes
// as completed; a cancelled bubble ends the picker's live query first.
//
// The presenter may set selectedListID() before the first pickerView(): that list shows selected
// at the start (none selects the first row).
//
// Ownership: made with std::make_shared, like every picker; owns its controller, which reports to
// it until it goes. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/inbox/pickers/list_picker_view_controller.h"
#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/view.h"

namespace kestrun {

class ListPickerPopover : public PickerPopover, public ListPickerViewControllerDelegate {
 public:
  ListPickerPopover() = default;
  ~ListPickerPopover() override;

  // The controller's view; the controller is made (and its query started) on the first call.
  std::shared_ptr<kui::View> pickerView() override;
  // The controller's search field.
  std::shared_ptr<kui::View> firstResponderTarget() override;
  // Shuts the controller down, then closes the bubble.
  void dismissPopoverCanceled(bool cancelled) override;

  // Reports the list to the delegate, then closes the bubble as completed.
  void didChooseListWithID(const std::string& listID) override;

  const std::optional<std::string>& selectedListID() const { return selectedListID_; }
  void setSelectedListID(std::optional<std::string> listID) { selectedListID_ = std::move(listID); }
  // Null before the first pickerView().
  const std::shared_ptr<ListPickerViewController>& controller() const { return controller_; }

 private:
  std::shared_ptr<ListPickerViewController> controller_;
  std::optional<std::string> selectedListID_;
};

}  // namespace kestrun
