// The types the views and the bridge's triage calls share: the place an item list shows, an
// item's state, the gesture types a swipe ends as, the gesture states a triage takes, and the
// states of an auto-swipe rule, in one place so a view names a place or a state rather than
// writing its number. Each is the core's own enum type, so one cannot be passed for another and a
// value reaches the core's tables without a cast; they become integers only where the bridge
// talks to JSON and in analytics. Any thread.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/model/gesture_tables.h"
#include "core/store/model_enums.h"

namespace kestrun {

// The place an item list shows: Inbox is the inbox of all accounts, AccountInbox one account's.
using ItemContext = libkestrun::ItemGestureContextType;

// Where an item is (also where an auto-swipe rule moves its items).
using ItemState = libkestrun::ItemState;

// What a swipe ends as: short or long, with negative travel (left) or positive travel (right).
// The core's type, so a swipe reaches its gesture table without a cast.
using GestureType = libkestrun::GestureType;

// What a triage does: the core's type, as its gesture tables answer it.
using GestureState = libkestrun::GestureState;

// Where an item's auto-swipe rule stands: suggested, applied (Active), ignored, or applied by
// another user. The core's type.
using AutoSwipeState = libkestrun::AutoSwipeRuleState;

// The number a place or a state has in JSON and in analytics, where the type goes no further.
template <class Value>
constexpr int32_t toInt(Value value) {
  static_assert(std::is_same_v<std::underlying_type_t<Value>, int32_t>, "an enum type over int32_t");
  return static_cast<int32_t>(value);
}

}  // namespace kestrun
