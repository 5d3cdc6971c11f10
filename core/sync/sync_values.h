// Values of the sync side that the application hands in or receives through the facade.
#pragma once

#include <cstdint>

namespace libkestrun {

// The selection of an archive-all. Other values select nothing, and no request is sent for them.
enum class ArchiveAllType : int32_t {
  AllInbox = 1,
  Read = 2,
  Unstarred = 3,
};

// How a background sync ended: -3 a newer one superseded it, -2 the connection was up or coming
// up already, -1 the connection went down, 1 or 2 every snapshot finished.
using BackgroundFetchResult = int32_t;

}  // namespace libkestrun
