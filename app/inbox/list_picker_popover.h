// The picker of a list (pickers/picker_popover.h).
#pragma once

#include "app/inbox/placeholder_picker_popover.h"

namespace kestrun {

class ListPickerPopover : public PlaceholderPickerPopover {
 public:
  ListPickerPopover();
};

}  // namespace kestrun
