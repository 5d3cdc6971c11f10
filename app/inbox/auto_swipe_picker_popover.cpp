/*
 * Keeps a copy of the item's id, not the item, beside the destination state.
 */
#include "app/inbox/auto_swipe_picker_popover.h"

namespace kestrun {

AutoSwipePickerPopover::AutoSwipePickerPopover(const Item& item, int32_t destinationState)
    : PlaceholderPickerPopover("Auto-swipe rule"), itemID_(item.itemID()), destinationState_(destinationState) {}

}  // namespace kestrun
