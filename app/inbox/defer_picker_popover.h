// The picker of a deferral: a snooze type or a date (picker_popover.h).
#pragma once

#include "app/inbox/picker_popover.h"

namespace kestrun {

class DeferPickerPopover : public PickerPopover {
 public:
  DeferPickerPopover();
};

}  // namespace kestrun
