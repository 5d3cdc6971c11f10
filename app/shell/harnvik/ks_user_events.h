// The one event the signed-in user reports: a sign-out on this device, logged by the event logger
// as "user_unlinked_harnvik" with the reason. The program sets the function at start, once the
// event logger is up; until then (and in tests that set none) the event goes nowhere.
//
// Threads: set at start-up on the main thread; called on the main thread.
#pragma once

#include <functional>
#include <string>

namespace kestrun {

using UnlinkedHarnvikLogger = std::function<void(const std::string& reason)>;

void setUnlinkedHarnvikLogger(UnlinkedHarnvikLogger logger);
// Hands `reason` to the function set, when there is one.
void unlinkedHarnvikWithReason(const std::string& reason);

}  // namespace kestrun
