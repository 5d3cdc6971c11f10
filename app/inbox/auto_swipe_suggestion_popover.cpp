#include "app/inbox/auto_swipe_suggestion_popover.h"

namespace kestrun {

AutoSwipeSuggestionPopover::AutoSwipeSuggestionPopover() : PickerPopover("Auto-swipe suggestion") {}

void AutoSwipeSuggestionPopover::fillWithItem(const Item& item) { filledItemID_ = item.itemID(); }

}  // namespace kestrun
