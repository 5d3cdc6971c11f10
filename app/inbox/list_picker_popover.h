// The picker of a list (picker_popover.h).
#pragma once

#include "app/inbox/picker_popover.h"

namespace kestrun {

class ListPickerPopover : public PickerPopover {
 public:
  ListPickerPopover();
};

}  // namespace kestrun
