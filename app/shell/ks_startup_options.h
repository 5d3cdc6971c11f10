// The mailto link that arrived before the main window existed: one slot, the latest link wins; the
// main window controller takes it when it launches.
//
// Threads: main thread only (process-wide, unguarded).
#pragma once

#include <optional>
#include <string>

namespace kestrun {

class KSStartupOptions {
 public:
  KSStartupOptions() = delete;

  // Keeps `url`, replacing any earlier one.
  static void setMailtoURL(std::string url);
  // The kept link, or none; the slot is empty afterwards.
  static std::optional<std::string> consumeMailtoURL();
};

}  // namespace kestrun
