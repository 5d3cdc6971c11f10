// The layer that carries an inbox row's content (ItemCellView draws it) and moves it sideways:
// to a displacement while the user drags, out of the row when a triage is decided, and back to
// rest on a spring when it is not.
//
// The layer is `width()` wide (336 in a row) and rests with its left edge at the row's left edge,
// its position x at width / 2. Placing it (setXPosition) never animates; a slide or a spring runs
// under the animation key "position.x", and starting one stops the one that runs, the layer kept
// where it shows. When a slide or spring ends by itself and a callback is stored, the superlayer
// (the row's layer) goes to z position -1, behind its own siblings only (the kit orders layers
// among siblings; rows of a table are not siblings of each other), and the callback runs once and
// is dropped; an animation stopped early runs nothing and keeps it for the next one to replace.
//
// Ownership: made by create() into a std::shared_ptr and added to the row's layer, which owns it.
// Callbacks run from the main run loop and never after the layer is gone.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "ui/kit/layer.h"

namespace kestrun {

class ItemCellContentLayer : public kui::Layer {
 public:
  // How long a slide out of the row takes, in seconds.
  static constexpr double kSlideDuration = 0.27;

  static std::shared_ptr<ItemCellContentLayer> create();

  // The frame's width.
  double width() const { return frame().width(); }
  // x held within -width() ... width(): the content never leaves by more than one row width.
  double clampHorizontalDisplacement(double x) const;
  // Stops a running slide or spring where it shows, then puts the layer x points from rest (x
  // clamped), its position x rounded up in single precision, without animation.
  void setXPosition(double x);
  void resetToCenter() { setXPosition(0); }

  // Slides the content out of the row to the left or the right, linearly in kSlideDuration.
  void swipeLeftWithCallback(std::function<void()> callback);
  void swipeRightWithCallback(std::function<void()> callback);
  // Springs the content back to rest with the spring of AnimConsts' kSpringMass, kSpringStiffness
  // and kSpringDamping. While a spring already runs, only the callback is replaced.
  void bounceBackToCenterWithCallback(std::function<void()> callback);

  // A slide or spring stopped: `finished` is false when it was stopped before its end.
  void animationDidStop(bool finished);

 private:
  ItemCellContentLayer() = default;

  void swipeDistance(double distance, std::function<void()> callback);
  // When a slide or spring runs: keeps the place it shows as the model and removes the animations.
  void stopAnimationAndRetainPosition();
  // Adds the animation under "position.x", told to this layer when it stops.
  void addPositionAnimation(kui::Animation animation);
  // Sets the model's position x without animation.
  void setModelX(double x);

  std::function<void()> callback_;
  std::weak_ptr<ItemCellContentLayer> self_;
};

}  // namespace kestrun
