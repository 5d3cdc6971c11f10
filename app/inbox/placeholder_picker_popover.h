// A picker that shows only its title, at a fixed size: what the defer, list and auto-swipe pickers
// and the auto-swipe suggestion show until they are built. Tests answer for the user through the
// delegate. Ownership and threads as its base (pickers/picker_popover.h).
#pragma once

#include <memory>
#include <string>

#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

class PlaceholderPickerPopover : public PickerPopover {
 public:
  static constexpr kui::Size kPickerSize = {280, 320};

  // Built on first use: a view of kPickerSize labelled with the title.
  std::shared_ptr<kui::View> pickerView() override;

 protected:
  explicit PlaceholderPickerPopover(std::string title) : title_(std::move(title)) {}

 private:
  std::string title_;
};

}  // namespace kestrun
