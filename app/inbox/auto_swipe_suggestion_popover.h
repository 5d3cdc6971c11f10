// The popover that offers an item's auto-swipe suggestion; the answer reaches the delegate's
// popoverDidHandleAutoSwipeSuggetion (pickers/picker_popover.h).
#pragma once

#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/inbox/placeholder_picker_popover.h"

namespace kestrun {

class AutoSwipeSuggestionPopover : public PlaceholderPickerPopover {
 public:
  AutoSwipeSuggestionPopover();

  void fillWithItem(const Item& item);
  const std::optional<std::string>& filledItemID() const { return filledItemID_; }

 private:
  std::optional<std::string> filledItemID_;
};

}  // namespace kestrun
