// A display as windows are placed on it: its frame and the part not taken by the system's bars,
// in global points, flipped (the main screen's top left corner is (0, 0), y grows downwards).
// The list of screens comes from the application services (app_services.h). Plain value; any
// thread.
#pragma once

#include "ui/kit/geometry.h"

namespace kui {

struct Screen {
  Rect frame;
  Rect visibleFrame;
  double backingScaleFactor = 1;

  bool operator==(const Screen&) const = default;
};

}  // namespace kui
