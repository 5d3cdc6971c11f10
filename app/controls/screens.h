// The screen under the pointer, and points relative to a screen in global screen coordinates. The
// screens and the pointer are the desktop's, as kui::AppServices::shared() reports them: global
// points, flipped, the main screen first.
//
// Threads: main thread only.
#pragma once

#include <optional>

#include "ui/kit/geometry.h"
#include "ui/kit/screen.h"

namespace kestrun {

class KestrunScreen {
 public:
  // The first screen, in the desktop's order, whose frame holds the pointer; when none does, the
  // last screen; none when there are no screens.
  static std::optional<kui::Screen> currentScreenWithMouse();
  // The point moved by the screen frame's origin: a point relative to the screen in global
  // coordinates. Without a screen the point is returned unchanged.
  static kui::Point getCoordinatesForPoint(kui::Point point, const kui::Screen* screen);
};

}  // namespace kestrun
