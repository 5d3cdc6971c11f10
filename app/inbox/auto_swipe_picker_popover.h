// The picker that creates an auto-swipe rule moving items like `item` to `destinationState` (an
// `ItemState`) (pickers/picker_popover.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/inbox/placeholder_picker_popover.h"

namespace kestrun {

class AutoSwipePickerPopover : public PlaceholderPickerPopover {
 public:
  AutoSwipePickerPopover(const Item& item, int32_t destinationState);

  const std::string& itemID() const { return itemID_; }
  int32_t destinationState() const { return destinationState_; }

 private:
  std::string itemID_;
  int32_t destinationState_;
};

}  // namespace kestrun
