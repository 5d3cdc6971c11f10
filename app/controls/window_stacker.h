// Places the windows a controller opens one after another: the first in the middle of its screen,
// each later one cascaded down and to the right of the one before (Window::cascadeTopLeftFromPoint
// gives the offsets). A window is positioned once, when it is added; after the last one has been
// removed the next one is centred again.
//
// Ownership: the stacker holds the windows it was given until they are removed. Threads: main
// thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <set>

#include "ui/kit/geometry.h"
#include "ui/kit/screen.h"
#include "ui/kit/window.h"

namespace kestrun {

class KTWindowStacker {
 public:
  // `screen` is not used: the window's own screen is.
  void addAndPositionWindow(const std::shared_ptr<kui::Window>& window, const kui::Screen* screen = nullptr);
  void removeWindow(const std::shared_ptr<kui::Window>& window);
  size_t count() const { return windows_.size(); }
  const std::set<std::shared_ptr<kui::Window>>& windows() const { return windows_; }

 private:
  std::set<std::shared_ptr<kui::Window>> windows_;
  kui::Point cascadePoint_;
};

}  // namespace kestrun
