/*
 * Threads one cascade point through successive additions; adding null or a window already held
 * changes nothing, and an emptied set starts the cascade over.
 */
#include "app/controls/window_stacker.h"

namespace kestrun {

void KTWindowStacker::addAndPositionWindow(const std::shared_ptr<kui::Window>& window, const kui::Screen*) {
  if (!window || windows_.count(window) != 0) return;
  if (windows_.empty()) {
    window->center();
    cascadePoint_ = {};
  }
  cascadePoint_ = window->cascadeTopLeftFromPoint(cascadePoint_);
  windows_.insert(window);
}

void KTWindowStacker::removeWindow(const std::shared_ptr<kui::Window>& window) { windows_.erase(window); }

}  // namespace kestrun
