// The numbers of auto-swipe rules on the wire: the decisions a client sends (AUTO_SWIPE_DECISION's
// "action"), the key of a pattern on the sender and the states a rule stands in. Shared by the
// server and the tests that read its records.
#pragma once

#include <cstdint>

namespace sync_server {

// Decisions.
inline constexpr int64_t kRuleAccepted = 10;  // the rule's count grows by the decision's count
inline constexpr int64_t kRuleTurnedOff = 11;
inline constexpr int64_t kRuleDeclined = 12;

// The key of a rule's pattern that matches the sender's address.
inline constexpr int64_t kRuleSenderField = 31;

// A rule's states.
inline constexpr int64_t kRuleSuggested = 20;  // offered on a conversation, not yet decided
inline constexpr int64_t kRuleActive = 21;
inline constexpr int64_t kRuleIgnored = 22;

}  // namespace sync_server
