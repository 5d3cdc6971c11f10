#include "ui/kit/gtk/damage.h"

#include <algorithm>
#include <cmath>

namespace kui::gtk {

namespace {

// x' = a x + c y + tx, y' = b x + d y + ty
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Affine translated(double dx, double dy) const { return {a, b, c, d, tx + a * dx + c * dy, ty + b * dx + d * dy}; }
  Affine scaled(double s) const { return {a * s, b * s, c * s, d * s, tx, ty}; }
  Affine rotated(double radians) const {
    double cs = std::cos(radians), sn = std::sin(radians);
    return {a * cs + c * sn, b * cs + d * sn, c * cs - a * sn, d * cs - b * sn, tx, ty};
  }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The smallest rectangle holding the transformed rectangle.
  Rect box(const Rect& r) const {
    Point corners[] = {apply(r.origin), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                       apply({r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace

struct DamageTracker::Walk {
  std::unordered_map<const Layer*, Seen>& previous;
  std::unordered_map<const Layer*, Seen> now;
  Result result;

  void markChanged(const Rect& box) {
    if (!box.isEmpty()) result.dirty.push_back(box);
  }

  // The same transform as renderLayer's (render.h), from the superlayer's space to the layer's.
  static Affine into(const Affine& outer, const LayerState& shown) {
    const Rect& bounds = shown.bounds;
    if (shown.rotation == 0 && shown.scale == 1) {
      Rect frame = shown.frame();
      return outer.translated(frame.minX() - bounds.minX(), frame.minY() - bounds.minY());
    }
    return outer.translated(shown.position.x, shown.position.y)
        .rotated(shown.rotation)
        .scaled(shown.scale)
        .translated(-shown.anchorPoint.x * bounds.width() - bounds.minX(),
                    -shown.anchorPoint.y * bounds.height() - bounds.minY());
  }

  void visit(const std::shared_ptr<Layer>& layer, const Affine& outer, const Rect& clip, double outerOpacity) {
    LayerState shown = layer->presentation();
    if (layer->isHidden() || !(shown.opacity > 0)) return;
    Affine transform = into(outer, shown);
    Rect local(shown.bounds.origin, shown.bounds.size);
    // Antialiased edges touch the pixels around the box; a shadow falls beyond it.
    Rect box = transform.box(layer->drawnBox(local)).insetBy(-1, -1).intersection(clip);
    double opacity = outerOpacity * shown.opacity;
    // A mask is in no tree: its animations count as its layer's.
    bool animating =
        !layer->animationKeys().empty() || (layer->mask() && !layer->mask()->animationKeys().empty());
    result.animating = result.animating || animating;

    auto old = previous.find(layer.get());
    bool same = old != previous.end() && old->second.layer.lock() == layer;
    if (!same || layer->needsDisplay() || animating || old->second.box != box || old->second.opacity != opacity) {
      markChanged(box);
      if (same) markChanged(old->second.box);
    }
    if (same) previous.erase(old);
    now[layer.get()] = Seen{layer, box, opacity};

    Rect inner = layer->masksToBounds() ? clip.intersection(transform.box(local)) : clip;
    for (const std::shared_ptr<Layer>& sub : layer->sublayers()) visit(sub, transform, inner, opacity);
  }
};

DamageTracker::Result DamageTracker::update(const std::shared_ptr<Layer>& root, const Rect& windowBounds) {
  Walk walk{seen_, {}, {}};
  if (root) walk.visit(root, Affine{}, windowBounds, 1);
  // What is left was drawn last time and is gone now.
  for (const auto& [layer, seen] : seen_) walk.markChanged(seen.box);
  seen_ = std::move(walk.now);
  return std::move(walk.result);
}

}  // namespace kui::gtk
