// The picker of a deferral: a snooze type or a date (pickers/picker_popover.h).
#pragma once

#include "app/inbox/placeholder_picker_popover.h"

namespace kestrun {

class DeferPickerPopover : public PlaceholderPickerPopover {
 public:
  DeferPickerPopover();
};

}  // namespace kestrun
