#include "ui/kit/render.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/kit/draw_context.h"
#include "ui/kit/layer.h"

namespace kui {

void renderLayer(Layer& layer, DrawContext& context) {
  LayerState shown = layer.presentation();
  if (layer.isHidden() || !(shown.opacity > 0)) return;
  const Rect& bounds = shown.bounds;
  Rect local(bounds.origin, bounds.size);
  const bool plain = shown.rotation == 0 && shown.scale == 1;
  Point offset;
  if (plain) {
    Rect frame = shown.frame();
    offset = {frame.minX() - bounds.minX(), frame.minY() - bounds.minY()};
  }
  // A context drawn in pieces (tiles) walks the tree once per piece, and most layers lie outside
  // any one piece: a layer with nothing under it that cannot show is passed by before it costs a
  // saved state and a transform.
  if (plain && layer.sublayers().empty() && !context.mayShow(layer.drawnBox(local).offsetBy(offset.x, offset.y))) {
    layer.markDisplayed();
    return;
  }

  context.save();
  if (plain) {
    context.translate(offset.x, offset.y);
  } else {
    context.translate(shown.position.x, shown.position.y);
    context.rotate(shown.rotation);
    context.scale(shown.scale, shown.scale);
    context.translate(-shown.anchorPoint.x * bounds.width() - bounds.minX(),
                      -shown.anchorPoint.y * bounds.height() - bounds.minY());
  }
  bool group = shown.opacity < 1;
  if (group) context.beginTransparencyGroup(shown.opacity);

  // A layer draws within its bounds (what a window redraws assumes it too), so one wholly outside
  // what the context draws has nothing of its own to draw there; its sublayers may stand
  // elsewhere unless it masks them.
  const bool shows = context.mayShow(layer.drawnBox(local));
  layer.markDisplayed();
  if (!shows && layer.masksToBounds()) {
    if (group) context.endTransparencyGroup();
    context.restore();
    return;
  }
  Layer* mask = layer.mask().get();
  if (mask != nullptr) context.beginMaskedGroup();
  Path outline = layer.cornerRadii().isZero() ? Path::rect(local) : Path::roundedRect(local, layer.cornerRadii());
  if (shows && layer.shadow()) {
    const Shadow& shadow = *layer.shadow();
    context.drawShadow(outline, shadow.color, shadow.offset, shadow.blurRadius);
  }
  if (shows && layer.backgroundColor()) {
    context.setFillColor(*layer.backgroundColor());
    context.fillPath(outline);
  }
  if (layer.masksToBounds()) context.clipToPath(outline);
  if (LayerDelegate* delegate = layer.delegate(); shows && delegate != nullptr) delegate->drawLayer(layer, context);

  const std::vector<std::shared_ptr<Layer>>& sublayers = layer.sublayers();
  const bool layered = std::any_of(sublayers.begin(), sublayers.end(), [&](const std::shared_ptr<Layer>& sub) {
    return sub->zPosition() != sublayers.front()->zPosition();
  });
  if (!layered) {
    // By index: the vector stays valid should drawing add a sublayer.
    for (size_t i = 0; i < sublayers.size(); ++i) renderLayer(*sublayers[i], context);
  } else {
    std::vector<Layer*> order;
    for (const std::shared_ptr<Layer>& sub : sublayers) order.push_back(sub.get());
    std::stable_sort(order.begin(), order.end(), [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
    for (Layer* sub : order) renderLayer(*sub, context);
  }

  if (shows && layer.borderWidth() > 0) {
    double half = layer.borderWidth() / 2;
    Rect inner = local.insetBy(half, half);
    CornerRadii radii = layer.cornerRadii();
    for (double* r : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft}) *r = std::max(0.0, *r - half);
    context.setStrokeColor(layer.borderColor());
    context.setLineWidth(layer.borderWidth());
    context.strokePath(radii.isZero() ? Path::rect(inner) : Path::roundedRect(inner, radii));
  }
  if (mask != nullptr) {
    context.beginMask();
    renderLayer(*mask, context);
    context.endMaskedGroup();
  }

  if (group) context.endTransparencyGroup();
  context.restore();
}

}  // namespace kui
