// The values that the views compute for their events, kept beside the events so that every view
// reports them alike: the deferral type of a snooze, the send type of a draft, whether a message
// goes to the user alone, and the text of a snooze time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

// The deferral type of a `SnoozeType` (2 to 8, 11, 12); none for the others. A date the user
// picked is vocabulary::kDeferManual.
std::optional<std::string> deferralTypeFromSnoozeType(int snoozeType);
// The "type" of a sent message from its `EmailSendType`: 1 "reply", 2 "forward", 4 "reply_all",
// any other "new_message".
std::string sendTypeFromEmailSendType(int emailSendType);
// True for exactly one To address, no Cc or Bcc, and that address one of `ownAddresses`
// (compared without regard to ASCII case).
bool isNoteToSelf(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                  const std::vector<std::string>& bcc, const std::vector<std::string>& ownAddresses);
// A snooze time as "hour:minute" without leading zeros: 9 and 30 give "9:30", 8 and 0 "8:0".
std::string snoozeTimeSettingValue(int64_t hour, int64_t minute);

}  // namespace kestrun
