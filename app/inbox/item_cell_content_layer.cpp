/*
 * Moves the row content by freezing what is on screen, animating position x from there, and
 * setting the model to the end value at once, so the layer is already in place when the animation
 * goes away. Slides and springs share one callback slot, which a new request overwrites before it
 * stops the old motion. The end of an animation comes back through its completion to
 * animationDidStop, which empties the slot.
 */
#include "app/inbox/item_cell_content_layer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/inbox/anim_consts.h"
#include "ui/kit/transaction.h"

namespace kestrun {

namespace {

constexpr const char* kPositionX = "position.x";

}  // namespace

std::shared_ptr<ItemCellContentLayer> ItemCellContentLayer::create() {
  std::shared_ptr<ItemCellContentLayer> layer(new ItemCellContentLayer);
  layer->self_ = layer;
  return layer;
}

double ItemCellContentLayer::clampHorizontalDisplacement(double x) const {
  return std::clamp(x, -width(), width());
}

void ItemCellContentLayer::setXPosition(double x) {
  stopAnimationAndRetainPosition();
  // At width 336, x = -400 is clamped to -336 and gives 168 - 336 = -168; x = 10.3 gives 178.3,
  // rounded up to 179.
  setModelX(std::ceil(static_cast<float>(width() / 2 + clampHorizontalDisplacement(x))));
}

void ItemCellContentLayer::swipeLeftWithCallback(std::function<void()> callback) {
  swipeDistance(-width(), std::move(callback));
}

void ItemCellContentLayer::swipeRightWithCallback(std::function<void()> callback) {
  swipeDistance(width(), std::move(callback));
}

void ItemCellContentLayer::swipeDistance(double distance, std::function<void()> callback) {
  callback_ = std::move(callback);
  // The stopped animation reports finished as false, so it cannot use up the callback just stored.
  stopAnimationAndRetainPosition();
  double target = width() / 2 + distance;
  addPositionAnimation(
      kui::Animation::basic(kPositionX, position().x, target, kSlideDuration, kui::TimingFunction::linear()));
  setModelX(target);
}

void ItemCellContentLayer::bounceBackToCenterWithCallback(std::function<void()> callback) {
  callback_ = std::move(callback);
  const kui::Animation* running = animation(kPositionX);
  // The running spring already heads for rest, and its end reads callback_ only then, so the new
  // callback is the one that runs.
  if (running != nullptr && running->isSpring()) return;
  stopAnimationAndRetainPosition();
  kui::Spring spring;
  spring.mass = AnimConsts::floatForKey(AnimConsts::kSpringMass);
  spring.stiffness = AnimConsts::floatForKey(AnimConsts::kSpringStiffness);
  spring.damping = AnimConsts::floatForKey(AnimConsts::kSpringDamping);
  double rest = width() / 2;
  addPositionAnimation(kui::Animation::springing(kPositionX, position().x, rest, spring));
  setModelX(rest);
}

void ItemCellContentLayer::animationDidStop(bool finished) {
  if (!finished || !callback_) return;
  if (kui::Layer* row = superlayer()) row->setZPosition(-1);
  // Taken out first: it may start a new slide (storing its own) or release the row, and a kept
  // callback would hold what it captured (often the row itself) for as long as the layer lives.
  std::function<void()> callback = std::exchange(callback_, nullptr);
  callback();
}

void ItemCellContentLayer::stopAnimationAndRetainPosition() {
  if (animation(kPositionX) == nullptr) return;
  // Read before the animations are removed, since afterwards the presentation no longer shows the
  // mid-flight place.
  kui::Rect shown = presentation().frame();
  {
    kui::Transaction transaction;
    transaction.setDisableActions(true);
    setFrame(shown);
  }
  removeAllAnimations();
}

void ItemCellContentLayer::addPositionAnimation(kui::Animation animation) {
  // A weak reference, because the layer holds the animation and a strong one would keep the layer
  // alive through its own completion.
  animation.completion = [self = self_](bool finished) {
    if (std::shared_ptr<ItemCellContentLayer> layer = self.lock()) layer->animationDidStop(finished);
  };
  addAnimation(std::move(animation), kPositionX);
}

void ItemCellContentLayer::setModelX(double x) {
  kui::Transaction transaction;
  transaction.setDisableActions(true);
  setPosition({x, position().y});
}

}  // namespace kestrun
