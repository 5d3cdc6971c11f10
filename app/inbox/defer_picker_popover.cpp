#include "app/inbox/defer_picker_popover.h"

namespace kestrun {

DeferPickerPopover::DeferPickerPopover() : PickerPopover("Defer") {}

}  // namespace kestrun
