// The alert of the preference panes: application-modal, the title as its message text, the
// message as its informative text and "OK" alone; its answer changes nothing.
//
// Threads: main thread only.
#pragma once

#include <string>

namespace kestrun {

void showPreferencesAlert(const std::string& title, const std::string& message);

}  // namespace kestrun
