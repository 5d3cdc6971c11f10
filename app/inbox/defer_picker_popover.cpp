/*
 * Only hands its text to the placeholder base.
 */
#include "app/inbox/defer_picker_popover.h"

namespace kestrun {

DeferPickerPopover::DeferPickerPopover() : PlaceholderPickerPopover("Defer") {}

}  // namespace kestrun
