/*
 * Keeps a layer's model values, look and links, and starts an animation when a model value changes
 * inside an animating transaction. The setters of bounds, position, opacity, rotation and scale
 * share `change`, which hands the old shown value and the new one to `addAnimation`. Colour,
 * border, corner and shadow setters store their value and ask for display, a request that a mask
 * passes on to its host. The links up to superlayer and mask host are plain pointers, kept in step
 * with the owning side.
 */
#include "ui/kit/layer.h"

#include <algorithm>
#include <utility>

#include "ui/kit/transaction.h"

namespace kui {

Layer::Layer() {
  animator_.setOnFinish([this] { setNeedsDisplay(); });
}

Layer::~Layer() {
  // Others may still hold these layers, so their plain pointers back here must be cleared.
  for (const std::shared_ptr<Layer>& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
  if (mask_) mask_->maskHost_ = nullptr;
}

void Layer::setNeedsDisplay() {
  needsDisplay_ = true;
  if (maskHost_ != nullptr) maskHost_->setNeedsDisplay();
}

void Layer::change(const char* keyPath, const AnimationValue& value) {
  std::optional<AnimationValue> shown;
  // Must come before the model is written, since the presentation starts from the model. A fade to
  // 0 interrupted with 0.4 showing then starts anew from 0.4, with no jump.
  if (Transaction::animatesChanges()) shown = presentation().value(keyPath);
  model_.setValue(keyPath, value);
  // Moving or fading a mask alters what its host shows, even when the mask's own content needs no
  // redrawing.
  if (maskHost_ != nullptr) maskHost_->setNeedsDisplay();
  if (shown) {
    addAnimation(Animation::basic(keyPath, shown, value, Transaction::animationDuration(), Transaction::timingFunction()),
                 keyPath);
  }
}

void Layer::setBounds(const Rect& bounds) {
  if (bounds == model_.bounds) return;
  // A new origin alone does not ask for a redraw; a new size does.
  if (bounds.size != model_.bounds.size) setNeedsDisplay();
  change("bounds", bounds);
}

void Layer::setPosition(Point position) {
  if (position != model_.position) change("position", position);
}

void Layer::setAnchorPoint(Point anchor) { model_.anchorPoint = anchor; }

void Layer::setFrame(const Rect& frame) {
  setBounds(Rect(model_.bounds.origin, frame.size));
  // The position is where the anchor falls in the frame: x 10, width 100 and anchor 0.5 give 60.
  setPosition({frame.minX() + model_.anchorPoint.x * frame.width(), frame.minY() + model_.anchorPoint.y * frame.height()});
}

void Layer::setZPosition(double z) { zPosition_ = z; }

void Layer::setOpacity(double opacity) {
  if (opacity != model_.opacity) change("opacity", opacity);
}

void Layer::setRotation(double radians) {
  if (radians != model_.rotation) change("transform.rotation", radians);
}

void Layer::setScale(double scale) {
  if (scale != model_.scale) change("transform.scale", scale);
}

void Layer::setHidden(bool hidden) { hidden_ = hidden; }

void Layer::setBackgroundColor(std::optional<Color> color) {
  backgroundColor_ = std::move(color);
  setNeedsDisplay();
}

void Layer::setBorderWidth(double width) {
  borderWidth_ = width;
  setNeedsDisplay();
}

void Layer::setBorderColor(const Color& color) {
  borderColor_ = color;
  setNeedsDisplay();
}

void Layer::setCornerRadii(const CornerRadii& radii) {
  cornerRadii_ = radii;
  setNeedsDisplay();
}

void Layer::setShadow(std::optional<Shadow> shadow) {
  shadow_ = std::move(shadow);
  setNeedsDisplay();
}

void Layer::setMasksToBounds(bool masks) { masksToBounds_ = masks; }

bool Layer::setMask(std::shared_ptr<Layer> mask) {
  if (mask) {
    // The mask already set here passes, so setting it again is not refused.
    if (mask->superlayer_ != nullptr || (mask->maskHost_ != nullptr && mask->maskHost_ != this)) return false;
    // Drawing this layer draws the mask, so the mask may not draw this layer, through a tree or
    // through masks of its own.
    for (const Layer* within = this; within != nullptr;
         within = within->superlayer_ != nullptr ? within->superlayer_ : within->maskHost_) {
      if (within == mask.get()) return false;
    }
    for (const Layer* chain = mask.get(); chain != nullptr; chain = chain->mask_.get()) {
      if (chain == this) return false;
    }
  }
  // Clearing the old link before setting the new one also keeps it right when both are the same
  // layer.
  if (mask_) mask_->maskHost_ = nullptr;
  mask_ = std::move(mask);
  if (mask_) mask_->maskHost_ = this;
  setNeedsDisplay();
  return true;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
  if (!layer || layer.get() == this || layer->maskHost_ != nullptr) return;
  // Keep the layer alive while it leaves its old place, which may be this one.
  std::shared_ptr<Layer> keep = layer;
  layer->removeFromSuperlayer();
  // Clamped after the removal, which may have shortened this very list: adding again one of three
  // sublayers asks for index 3, two remain, and it goes in at 2, the end.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
  keep->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (parent == nullptr) return;
  superlayer_ = nullptr;
  // The erase may release this layer last: nothing of it is touched afterwards.
  std::erase_if(parent->sublayers_, [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
}

void Layer::addAnimation(Animation animation, const std::string& key) {
  animation.completion = Transaction::join(std::move(animation.completion));
  setNeedsDisplay();
  // Taken before the add, so it shows the layer without the new animation.
  LayerState shown = presentation();
  animator_.add(std::move(animation), key, shown, model_);
}

LayerState Layer::presentation() const {
  LayerState shown = model_;
  animator_.apply(shown);
  return shown;
}

}  // namespace kui
