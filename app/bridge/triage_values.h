// The values the views and the bridge's triage calls share: the places an item list shows, the
// item states, the gesture types a swipe ends as, the gesture states a triage takes, and the states
// of an auto-swipe rule, in one place so a view names a place or a state rather than writing
// its number. Gesture types and states and auto-swipe states are the core's own enum types, so
// one cannot be passed for another or for an item state; they become integers only where the bridge talks to
// the core or to JSON. Any thread.
#pragma once

#include <cstdint>

#include "core/model/gesture_tables.h"

namespace kestrun {

// `ItemGestureContextType`: the place an item list shows.
namespace item_context {
inline constexpr int32_t kInbox = 1;  // the inbox of all accounts
inline constexpr int32_t kLater = 2;
inline constexpr int32_t kArchive = 3;
inline constexpr int32_t kTrash = 4;
inline constexpr int32_t kLists = 5;
inline constexpr int32_t kAccountInbox = 6;  // one account's inbox
inline constexpr int32_t kSent = 7;
inline constexpr int32_t kAutoSwiped = 8;
inline constexpr int32_t kSearch = 9;
inline constexpr int32_t kSpam = 10;
inline constexpr int32_t kDrafts = 11;
}  // namespace item_context

// `ItemState`.
namespace item_state {
inline constexpr int32_t kLater = 1;
inline constexpr int32_t kInbox = 2;
inline constexpr int32_t kArchive = 3;
inline constexpr int32_t kTrash = 4;
inline constexpr int32_t kList = 5;
inline constexpr int32_t kSpam = 9;
}  // namespace item_state

// What a swipe ends as: short or long, with negative travel (left) or positive travel (right).
// The core's type, so a swipe reaches its gesture table without a cast.
using GestureType = libkestrun::GestureType;

// What a triage does: the core's type, as its gesture tables answer it.
using GestureState = libkestrun::GestureState;

// Where an item's auto-swipe rule stands: suggested, applied (Active), ignored, or applied by
// another user. The core's type.
using AutoSwipeState = libkestrun::AutoSwipeRuleState;

}  // namespace kestrun
