// The device facts of every analytics record, read from this machine each time they are asked:
//   - the model: the firmware's product name (sys/class/dmi/id/product_name), else the kernel's
//     machine name, else "Apple";
//   - the install id: the hardware address of the interface of the default route
//     (proc/net/route), else of the first interface by name that is not a loopback and has a
//     non-zero address, as six upper-case hexadecimal pairs joined by "-", else "unknown";
//   - the system version: PRETTY_NAME of etc/os-release (else usr/lib/os-release), else the
//     kernel's name and release;
//   - fixed texts for the carrier, the system name and the orientation.
// The files are read under a root folder, "/" unless a test gives its own. A file of more than a
// megabyte counts as unreadable, and texts read are made UTF-8 (an undecodable byte becomes
// U+FFFD).
//
// Threads: main thread only (the root is unguarded process-wide state).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrun {

class PVDeviceInfo {
 public:
  PVDeviceInfo() = delete;

  static std::string deviceModel();
  static std::string primaryMacAddress();
  static std::string carrierName() { return "none"; }
  static std::string systemName() { return "macos"; }
  static std::string systemVersion();
  // primaryMacAddress(), worked out anew on every call.
  static std::string uuid() { return primaryMacAddress(); }
  static std::string currentOrientation() { return "unknown"; }

  // The folder the system files are read under; "" or "/" is the machine's own.
  static void setRoot(std::string root);
  static const std::string& root();

  // "aa:bb:cc:dd:ee:0f" as six bytes; none for any other text.
  static std::optional<std::array<uint8_t, 6>> parseHardwareAddress(const std::string& text);
  // The value of `key` in os-release text, its quotes and escapes removed; none when absent.
  static std::optional<std::string> osReleaseValue(const std::string& text, const std::string& key);
};

}  // namespace kestrun
