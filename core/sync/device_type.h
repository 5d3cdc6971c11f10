// The kind of device, as the servers know it: the host names it in the core's configuration, and
// the server client tells the sync server when it connects.
#pragma once

#include <cstdint>
#include <string>

namespace libkestrun {

// Other values may arrive from the host; they read as "none".
enum DeviceType : int32_t {
  DEVICE_TYPE_NONE = 0,
  DEVICE_TYPE_IOS = 1,
  DEVICE_TYPE_IPHONE = 2,
  DEVICE_TYPE_IPAD = 3,
  DEVICE_TYPE_ANDROID = 4,
  DEVICE_TYPE_MACOS = 5,
};

// "ios", "iphone", "ipad", "android", "macos"; "none" for every other value.
std::string deviceTypeToString(DeviceType type);

}  // namespace libkestrun
