/*
 * Finds the screen under the pointer by walking the desktop's screens in order, and shifts
 * screen-relative points by a screen's origin.
 */
#include "app/controls/screens.h"

#include <vector>

#include "ui/kit/app_services.h"

namespace kestrun {

std::optional<kui::Screen> KestrunScreen::currentScreenWithMouse() {
  const std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  const kui::Point mouse = services->mouseLocation();
  std::optional<kui::Screen> candidate;
  for (const kui::Screen& screen : services->screens()) {
    // Set before the test, so that the last screen is left here when no frame holds the pointer.
    candidate = screen;
    if (screen.frame.contains(mouse)) break;
  }
  return candidate;
}

kui::Point KestrunScreen::getCoordinatesForPoint(kui::Point point, const kui::Screen* screen) {
  if (screen == nullptr) return point;
  return {screen->frame.minX() + point.x, screen->frame.minY() + point.y};
}

}  // namespace kestrun
