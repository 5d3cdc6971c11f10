/*
 * Maps a device type to a fixed lower-case name, keeping no state.
 */
#include "core/sync/device_type.h"

namespace libkestrun {

std::string deviceTypeToString(DeviceType type) {
  switch (type) {
    case DEVICE_TYPE_IOS:
      return "ios";
    case DEVICE_TYPE_IPHONE:
      return "iphone";
    case DEVICE_TYPE_IPAD:
      return "ipad";
    case DEVICE_TYPE_ANDROID:
      return "android";
    case DEVICE_TYPE_MACOS:
      return "macos";
    case DEVICE_TYPE_NONE:
      break;
  }
  // With no default label, an unlisted value such as 9 skips the switch and lands here.
  return "none";
}

}  // namespace libkestrun
