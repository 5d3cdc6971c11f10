// The shell's words shown to the user that more than one file needs or that are long, and the one
// formatting step they take: "%@" replaced by a value. The keys are looked up in the main bundle's
// string table (kui::localized) where they are shown.
//
// Threads: any (constants and a pure function).
#pragma once

#include <string>

namespace kestrun::text {

// After a failed unregistration: without the servers this device cannot sign out, and quitting
// without it would leave the next start in the same place.
inline constexpr char kUnlinkFailedTitle[] = "Could Not Sign Out";
inline constexpr char kUnlinkFailedMessage[] =
    "Kestrun could not reach its servers to sign this device out. Check your connection and try again.";

// When the core cannot be built.
inline constexpr char kCoreFailedTitle[] = "Kestrun Could Not Start";

// `format` with its first "%@" replaced by `value`; unchanged without one.
inline std::string format(std::string format, const std::string& value) {
  const size_t at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

}  // namespace kestrun::text
