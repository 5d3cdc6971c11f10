/*
 * Remembers the id of the item last filled in, and nothing before the first filling.
 */
#include "app/inbox/auto_swipe_suggestion_popover.h"

namespace kestrun {

AutoSwipeSuggestionPopover::AutoSwipeSuggestionPopover() : PlaceholderPickerPopover("Auto-swipe suggestion") {}

void AutoSwipeSuggestionPopover::fillWithItem(const Item& item) { filledItemID_ = item.itemID(); }

}  // namespace kestrun
