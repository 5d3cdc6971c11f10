// The gesture that archives a conversation in the inbox, as the core's gesture table says, and the
// arrow key that makes it: for the tests that triage through the main window's keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "ui/kit/event.h"

namespace kestrun_test {

// The gesture type (1 to 4) that archives in the inbox; 0 when none does.
inline kestrun::GestureType archivingGestureType() {
  for (int32_t type = 1; type <= 4; ++type) {
    if (kestrun::Api::gestureStateForGestureType(static_cast<kestrun::GestureType>(type),
                                                 kestrun::ItemContext::Inbox) ==
        kestrun::GestureState::Archive)
      return static_cast<kestrun::GestureType>(type);
  }
  return kestrun::GestureType::None;
}

// The arrow key of that gesture: left 1, Shift-left 2, right 3, Shift-right 4.
inline kui::Event archivingArrowKey() {
  const struct {
    char32_t arrow;
    uint64_t modifiers;
  } keys[] = {{kui::kLeftArrowCharacter, 0},
              {kui::kLeftArrowCharacter, kui::kShiftKeyMask},
              {kui::kRightArrowCharacter, 0},
              {kui::kRightArrowCharacter, kui::kShiftKeyMask}};
  const int32_t type = static_cast<int32_t>(archivingGestureType());
  if (type == 0) {
    ADD_FAILURE() << "no arrow archives in the inbox";
    return {};
  }
  return kui::Event::arrowKey(kui::EventType::kKeyDown, keys[type - 1].arrow, keys[type - 1].modifiers);
}

}  // namespace kestrun_test
