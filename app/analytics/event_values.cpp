/*
 * Turns numeric snooze and send types into vocabulary texts, recognises a message to oneself and
 * formats a snooze time. The functions are independent and keep no state, so views may call them
 * in any order before logging.
 */
#include "app/analytics/event_values.h"

#include <strings.h>

#include <algorithm>

#include "app/analytics/event_vocabulary.h"

namespace kestrun {

std::optional<std::string> deferralTypeFromSnoozeType(int snoozeType) {
  switch (snoozeType) {
    case 2:
      return vocabulary::kDeferLaterToday;
    case 3:
      return vocabulary::kDeferAfterWork;
    case 4:
      return vocabulary::kDeferTomorrow;
    case 5:
      return vocabulary::kDeferThisWeekend;
    case 6:
      return vocabulary::kDeferNextWeek;
    case 7:
      return vocabulary::kDeferNextMonth;
    case 8:
      return vocabulary::kDeferSomeday;
    case 11:
      return vocabulary::kDeferDesktop;
    case 12:
      return vocabulary::kDeferMobile;
    // Includes the gap at 9 and 10; callers must handle the missing value.
    default:
      return std::nullopt;
  }
}

std::string sendTypeFromEmailSendType(int emailSendType) {
  switch (emailSendType) {
    case 1:
      return vocabulary::kSendReply;
    case 2:
      return vocabulary::kSendForward;
    case 4:
      return vocabulary::kSendReplyAll;
    // Unlike a snooze type, an unknown send type still yields a text.
    default:
      return vocabulary::kSendNewMessage;
  }
}

bool isNoteToSelf(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                  const std::vector<std::string>& bcc, const std::vector<std::string>& ownAddresses) {
  // The size check also guards front() below, which is undefined on an empty list. With no own
  // addresses the result is false.
  if (to.size() != 1 || !cc.empty() || !bcc.empty()) return false;
  return std::any_of(ownAddresses.begin(), ownAddresses.end(), [&](const std::string& own) {
    return strcasecmp(own.c_str(), to.front().c_str()) == 0;
  });
}

std::string snoozeTimeSettingValue(int64_t hour, int64_t minute) {
  return std::to_string(hour) + ":" + std::to_string(minute);
}

}  // namespace kestrun
