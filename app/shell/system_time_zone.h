// The name of the system's time zone ("Europe/Zurich"), which the core learns when the application
// opens: $TZ when it names a zone, else /etc/timezone, else the zone /etc/localtime links to, else
// "UTC".
//
// Threads: any.
#pragma once

#include <string>

namespace kestrun {

std::string systemTimeZoneName();

}  // namespace kestrun
