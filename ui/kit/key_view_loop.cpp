/*
 * Gathers the views under a container that take the keyboard, sorts them by window position and
 * links each to the next. Layout runs first because the sort reads the views' places.
 */
#include "ui/kit/key_view_loop.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kui {
namespace {

struct Stop {
  std::shared_ptr<View> view;
  Point origin;  // in window coordinates
};

// A hidden view ends the descent, so its whole subtree stays out.
void collect(const std::shared_ptr<View>& view, std::vector<Stop>& stops) {
  if (view->isHidden()) return;
  if (view->acceptsFirstResponder()) {
    stops.push_back({view, view->convertRectToView(view->bounds(), nullptr).origin});
    return;
  }
  for (const std::shared_ptr<View>& sub : view->subviews()) collect(sub, stops);
}

void chain(const View& container) {
  std::vector<Stop> stops;
  for (const std::shared_ptr<View>& sub : container.subviews()) collect(sub, stops);
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    return a.origin.y != b.origin.y ? a.origin.y < b.origin.y : a.origin.x < b.origin.x;
  });
  // The modulo closes the ring: of three stops, index 2 leads to 0. A lone stop becomes its own
  // next view, and with none the body never runs.
  for (size_t i = 0; i < stops.size(); ++i) {
    stops[i].view->setNextKeyView(stops[(i + 1) % stops.size()].view);
  }
}

}  // namespace

void recalculateKeyViewLoop(Window& window) {
  const std::shared_ptr<View>& content = window.contentView();
  if (!content) return;
  window.layoutIfNeeded();
  chain(*content);
}

void recalculateKeyViewLoop(View& container) {
  if (Window* window = container.window()) window->layoutIfNeeded();
  chain(container);
}

}  // namespace kui
