/*
 * Builds the view on the first request and hands it to the base, whose pickerView then answers the
 * later ones.
 */
#include "app/inbox/placeholder_picker_popover.h"

#include "ui/kit/label.h"

namespace kestrun {

std::shared_ptr<kui::View> PlaceholderPickerPopover::pickerView() {
  if (!PickerPopover::pickerView()) {
    auto view = std::make_shared<kui::View>(kui::Rect({0, 0}, kPickerSize));
    view->addSubview(kui::Label::labelWithString(title_));
    setPickerView(std::move(view));
  }
  return PickerPopover::pickerView();
}

}  // namespace kestrun
