/*
 * Passes "Lists" to the shared placeholder picker, which does the rest.
 */
#include "app/inbox/list_picker_popover.h"

namespace kestrun {

ListPickerPopover::ListPickerPopover() : PlaceholderPickerPopover("Lists") {}

}  // namespace kestrun
