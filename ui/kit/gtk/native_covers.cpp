/*
 * Finds the kit views drawn after a view with a native widget, redraws them over it and decides
 * whether a point there is the kit's. nativeCovers() makes the list that drawCovers() and covers()
 * then take. The list holds views weakly, so both lock each one again and pass over those that are
 * gone.
 */
#include "ui/kit/gtk/native_covers.h"

#include <algorithm>

#include "ui/kit/draw_context.h"
#include "ui/kit/layer.h"
#include "ui/kit/render.h"

namespace kui::gtk {

namespace {

bool shows(const View& view) { return !view.isHidden() && view.alpha() > 0; }

// Where the view's drawing reaches, in window coordinates: its bounds and its layer's shadow.
Rect reach(const View& view) { return view.convertRectToView(view.layer().drawnBox(view.bounds()), nullptr); }

}  // namespace

std::vector<NativeCover> nativeCovers(const std::vector<ShownNative>& natives) {
  std::vector<NativeCover> found;
  for (const ShownNative& native : natives) {
    if (!native.view || native.visible.isEmpty()) continue;
    // Going up from the native's view: at each level, the siblings drawn after the way up.
    const View* below = native.view.get();
    // `below` trails `level` by one step, so it is the child the walk came up through. With a
    // drawing order of a, b, c and a way up through b, only c is looked at.
    for (View* level = below->superview(); level != nullptr; below = level, level = level->superview()) {
      const std::vector<View*> order = level->subviewsInDrawingOrder();
      auto after = std::find(order.begin(), order.end(), below);
      if (after == order.end()) continue;
      for (auto it = after + 1; it != order.end(); ++it) {
        View* view = *it;
        if (!shows(*view)) continue;
        const Rect area = reach(*view).intersection(native.visible);
        if (!area.isEmpty()) found.push_back({view->weak_from_this(), area});
      }
    }
  }
  return found;
}

void drawCovers(const std::vector<NativeCover>& covers, const View& root, DrawContext& context) {
  for (const NativeCover& cover : covers) {
    std::shared_ptr<View> view = cover.view.lock();
    if (!view || view->superview() == nullptr || !view->isDescendantOf(&root)) continue;
    // The layer draws in its superlayer's coordinates: the superview's bounds'.
    const Point origin = view->superview()->convertPointToView({0, 0}, nullptr);
    // The clip is set before the translation because cover.area is in window coordinates; set
    // afterwards, it would be shifted by `origin`.
    context.save();
    context.clipToRect(cover.area);
    context.translate(origin.x, origin.y);
    renderLayer(view->layer(), context);
    context.restore();
  }
}

bool covers(const std::vector<NativeCover>& covers, View& root, Point point) {
  View* hit = nullptr;
  bool tested = false;
  for (const NativeCover& cover : covers) {
    if (!cover.area.contains(point)) continue;
    std::shared_ptr<View> view = cover.view.lock();
    if (!view) continue;
    // The tree is hit tested at most once, and only when the point lies in the area of a cover
    // whose view is alive.
    if (!tested) {
      hit = root.hitTest(point);
      tested = true;
    }
    if (hit != nullptr && (hit == view.get() || hit->isDescendantOf(view.get()))) return true;
  }
  return false;
}

}  // namespace kui::gtk
