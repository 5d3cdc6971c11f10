/*
 * Works out the machine facts for analytics records by parsing small system files, with uname as
 * the fallback for model and version. Text meant for a record passes through asUtf8; a hardware
 * address is parsed to bytes and printed afresh. The address search tries the default route's
 * interface first and scans the interface list only if that gives nothing. Nothing is cached, and
 * the only shared state is the root prefix, so setRoot affects just the reads made after it; uname
 * ignores it.
 */
#include "app/analytics/device_info.h"

#include <dirent.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "glyphet/utf8.h"
#include "ui/kit/file_contents.h"

namespace kestrun {

namespace {

constexpr unsigned kRouteFlagUp = 0x1;             // RTF_UP of a routing-table line
constexpr unsigned long kInterfaceLoopback = 0x8;  // IFF_LOOPBACK of an interface's flags

std::string& rootSlot() {
  static auto* const root = new std::string;  // main thread only
  return *root;
}

// Plain joining: the path must begin with '/', since setRoot strips every trailing slash from the
// root.
std::string underRoot(const std::string& path) { return rootSlot() + path; }

// Far more than any of the files read here holds (a routing table of thousands of routes): a
// larger file is no system file of its kind and is not read.
constexpr size_t kMaxFileBytes = 1 << 20;

std::optional<std::string> readFile(const std::string& path) {
  return kui::readFileContents(path, kMaxFileBytes);
}

// Text from a firmware or system file as UTF-8: a byte that does not decode becomes U+FFFD, so
// that one odd string cannot make every record that carries it unwritable.
std::string asUtf8(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // The decoder itself moves i past the bytes it consumed, so the loop has no step of its own.
    const size_t start = i;
    bool error = false;
    const char32_t point = glyphet::utf8_decode(text, i, error);
    if (error) {
      glyphet::utf8_encode(point, result);
    } else {
      result.append(text, start, i - start);
    }
  }
  return result;
}

// System files commonly end in a newline, which parseHardwareAddress would refuse: a 17-character
// address arrives as 18.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An interface name read from a file becomes a path component: refuse anything that would climb.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The interface of the first default route that is up.
std::optional<std::string> defaultRouteInterface() {
  const std::optional<std::string> table = readFile(underRoot("/proc/net/route"));
  if (!table) return std::nullopt;
  std::istringstream lines(*table);
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags;
    if (!(fields >> name >> destination >> gateway >> flags)) continue;
    unsigned flag_bits = 0;
    if (std::sscanf(flags.c_str(), "%x", &flag_bits) != 1) continue;
    // Eight zeros mark the default route. For "eth0 00000000 0102A8C0 0003" the flags give 0x3,
    // whose bit 0x1 is set, so eth0 is returned. Metrics are not compared: the table's order
    // decides.
    if (destination == "00000000" && (flag_bits & kRouteFlagUp) && plainName(name)) return name;
  }
  return std::nullopt;
}

bool isLoopback(const std::string& name) {
  const std::optional<std::string> flags = readFile(underRoot("/sys/class/net/" + name + "/flags"));
  // Without a readable flags file the name alone decides. Otherwise the text is hexadecimal, and
  // %lx accepts its 0x: "0x9" has bit 0x8 set and is a loopback, "0x1003" has not.
  if (!flags) return name == "lo";
  unsigned long bits = 0;
  return std::sscanf(flags->c_str(), "%lx", &bits) == 1 && (bits & kInterfaceLoopback);
}

std::optional<std::array<uint8_t, 6>> nonZeroAddressOf(const std::string& name) {
  const std::optional<std::string> text = readFile(underRoot("/sys/class/net/" + name + "/address"));
  if (!text) return std::nullopt;
  std::optional<std::array<uint8_t, 6>> address = PVDeviceInfo::parseHardwareAddress(trimmed(*text));
  // All zeros count as no address, so that the scan in primaryMacAddress goes on to the next
  // interface.
  if (!address || std::all_of(address->begin(), address->end(), [](uint8_t b) { return b == 0; })) {
    return std::nullopt;
  }
  return address;
}

std::vector<std::string> interfaceNames() {
  std::vector<std::string> names;
  DIR* folder = opendir(underRoot("/sys/class/net").c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (plainName(name)) names.push_back(name);
  }
  closedir(folder);
  // readdir promises no order; sorting keeps the chosen interface, and with it the install id,
  // steady while the interfaces stay the same.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void PVDeviceInfo::setRoot(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  rootSlot() = std::move(root);
}

const std::string& PVDeviceInfo::root() { return rootSlot(); }

std::string PVDeviceInfo::deviceModel() {
  if (std::optional<std::string> product = readFile(underRoot("/sys/class/dmi/id/product_name"))) {
    std::string name = trimmed(*product);
    if (!name.empty()) return asUtf8(name);
  }
  struct utsname system;
  if (uname(&system) == 0 && system.machine[0] != '\0') return asUtf8(system.machine);
  return "Apple";
}

std::string PVDeviceInfo::primaryMacAddress() {
  std::optional<std::array<uint8_t, 6>> address;
  if (std::optional<std::string> name = defaultRouteInterface()) address = nonZeroAddressOf(*name);
  // Reached also when the default route's interface has no usable address, not only when there is
  // no such route.
  if (!address) {
    for (const std::string& name : interfaceNames()) {
      if (isLoopback(name)) continue;
      if ((address = nonZeroAddressOf(name))) break;
    }
  }
  if (!address) return "unknown";
  // Six pairs, five dashes and the closing zero: 12 + 5 + 1 = 18.
  char text[18];
  const std::array<uint8_t, 6>& b = *address;
  std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

std::string PVDeviceInfo::systemVersion() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    const std::optional<std::string> text = readFile(underRoot(path));
    if (!text) continue;
    // A file without the key, or with an empty value, does not end the search: the next path is
    // tried.
    if (std::optional<std::string> name = osReleaseValue(*text, "PRETTY_NAME"); name && !name->empty())
      return asUtf8(*name);
  }
  struct utsname system;
  if (uname(&system) != 0) return "unknown";
  return asUtf8(std::string(system.sysname) + " " + system.release);
}

std::optional<std::array<uint8_t, 6>> PVDeviceInfo::parseHardwareAddress(const std::string& text) {
  if (text.size() != 17) return std::nullopt;
  std::array<uint8_t, 6> bytes{};
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < 6; ++i) {
    const int high = hex(text[i * 3]);
    const int low = hex(text[i * 3 + 1]);
    // Pair i starts at 3 * i, so the last one fills places 15 and 16 and has no colon after it;
    // testing place 17 would refuse every address.
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return bytes;
}

std::optional<std::string> PVDeviceInfo::osReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    line = trimmed(line);
    // The length test comes first so that line[key.size()] is a real character. The '=' must
    // follow the key at once: PRETTY_NAME does not match "PRETTY_NAME_X=1".
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
      continue;
    const std::string raw = line.substr(key.size() + 1);
    std::string value;
    const char quote = !raw.empty() && (raw[0] == '"' || raw[0] == '\'') ? raw[0] : '\0';
    for (size_t i = quote ? 1 : 0; i < raw.size(); ++i) {
      if (quote && raw[i] == quote) break;
      // Outside single quotes a backslash is dropped and the next character kept, even a quote,
      // which then does not end the value. A backslash at the very end stays.
      if (raw[i] == '\\' && quote != '\'' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
    found = value;  // a later assignment wins, as in a shell
  }
  return found;
}

}  // namespace kestrun
