/*
 * Looks for a zone name in the environment, then in two system files, taking the first usable
 * answer.
 */
#include "app/shell/system_time_zone.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrun {

std::string systemTimeZoneName() {
  if (const char* tz = std::getenv("TZ")) {
    std::string name = tz;
    // TZ may start with a colon: ":Europe/Zurich" becomes "Europe/Zurich".
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    // A POSIX rule ("CET-1CEST") is no name the core could use.
    if (name.find('/') != std::string::npos || name == "UTC") return name;
  }
  std::string name;
  if (std::ifstream file("/etc/timezone"); file && std::getline(file, name) && !name.empty()) return name;
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  const std::string marker = "zoneinfo/";
  // A target of "/usr/share/zoneinfo/Europe/Zurich" yields "Europe/Zurich"; an unreadable link
  // falls through to UTC.
  if (const size_t at = target.rfind(marker); !error && at != std::string::npos) {
    return target.substr(at + marker.size());
  }
  return "UTC";
}

}  // namespace kestrun
