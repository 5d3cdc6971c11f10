// A layer: a rectangle of the screen with its look (background colour, border, a radius per corner,
// opacity, scale, rotation, z position), its content drawn by a delegate, and sublayers. Every
// view has one (view.h); a view may add layers of its own as sublayers and draw them as their
// delegate.
//
// Geometry is flipped: position is the anchor point's place in the superlayer, bounds the layer's
// own coordinate space. Sublayers draw in ascending z position, in the order they were added among
// equals, over their superlayer's background and content; the border draws over them.
//
// Changing an animatable property (transaction.h) applies at once to the model value the getters
// answer; inside an animating transaction it also animates what is shown, the presentation().
// Explicit animations are added by key (addAnimation); see animator.h for how they run and end.
//
// A mask is a layer of its own, placed in this layer's bounds coordinates and drawn nowhere else:
// only its alpha counts, and this layer (background, content, sublayers and border) shows only
// where the mask is opaque, as much as it is. A layer with a mask that draws nothing shows nothing.
// A mask masks one layer and is in no tree: while it masks, it is not added as a sublayer. A change
// to the mask (its content or its geometry) asks for this layer to be displayed again.
//
// Ownership: a layer owns its sublayers and its mask; superlayer() is a plain pointer that the superlayer
// clears. The delegate is not owned and is cleared by its owner before it goes. A subclass (a layer
// that moves itself, say) is made by its own factory into a std::shared_ptr, as create() makes a
// plain one.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/animator.h"
#include "ui/kit/color.h"
#include "ui/kit/geometry.h"

namespace kui {

class DrawContext;
class Layer;

class LayerDelegate {
 public:
  // Draws the layer's content in its bounds' coordinates.
  virtual void drawLayer(Layer& layer, DrawContext& context) = 0;

 protected:
  ~LayerDelegate() = default;
};

// A shadow cast by a layer's outline (its bounds, rounded by its corner radii): the colour, where it
// falls (offset in the layer's flipped coordinates: positive y is below) and how far it blurs.
struct Shadow {
  Color color = Color::black(1.0 / 3);
  Size offset{0, 3};
  double blurRadius = 3;

  bool operator==(const Shadow&) const = default;
  // The box the shadow of `outline` covers.
  Rect box(const Rect& outline) const { return outline.offsetBy(offset.width, offset.height).insetBy(-blurRadius, -blurRadius); }
};

class Layer {
 public:
  static std::shared_ptr<Layer> create() { return std::shared_ptr<Layer>(new Layer); }
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Geometry (model values).
  const Rect& bounds() const { return model_.bounds; }
  void setBounds(const Rect& bounds);
  Point position() const { return model_.position; }
  void setPosition(Point position);
  Point anchorPoint() const { return model_.anchorPoint; }
  void setAnchorPoint(Point anchor);
  Rect frame() const { return model_.frame(); }
  // Sets the bounds' size and the position; the bounds' origin stays.
  void setFrame(const Rect& frame);
  double zPosition() const { return zPosition_; }
  void setZPosition(double z);

  // Look.
  double opacity() const { return model_.opacity; }
  void setOpacity(double opacity);
  double rotation() const { return model_.rotation; }
  void setRotation(double radians);
  double scale() const { return model_.scale; }
  void setScale(double scale);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& color);
  const CornerRadii& cornerRadii() const { return cornerRadii_; }
  void setCornerRadii(const CornerRadii& radii);
  void setCornerRadius(double radius) { setCornerRadii(CornerRadii::all(radius)); }
  const std::optional<Shadow>& shadow() const { return shadow_; }
  void setShadow(std::optional<Shadow> shadow);
  // What the layer itself draws over when its bounds are `local`: those and its shadow's box.
  Rect drawnBox(const Rect& local) const { return shadow_ ? local.unionWith(shadow_->box(local)) : local; }
  // Clips content and sublayers to the (rounded) bounds.
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks);
  // The layer whose alpha clips this one (see above); null for none.
  const std::shared_ptr<Layer>& mask() const { return mask_; }
  // Refused (false, nothing changes) for a layer that could not be drawn as this one's mask: this
  // layer or one it is drawn within, a layer in a tree, one masking another layer, or one whose own
  // masks lead back here.
  bool setMask(std::shared_ptr<Layer> mask);

  // Tree.
  Layer* superlayer() const { return superlayer_; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  // At `index` among the sublayers (at the end when beyond it).
  void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
  void removeFromSuperlayer();

  // Content.
  LayerDelegate* delegate() const { return delegate_; }
  void setDelegate(LayerDelegate* delegate) { delegate_ = delegate; }
  bool needsDisplay() const { return needsDisplay_; }
  void setNeedsDisplay();
  // The renderer's note that the content is drawn.
  void markDisplayed() { needsDisplay_ = false; }

  // Animations.
  void addAnimation(Animation animation, const std::string& key);
  void removeAnimation(const std::string& key) { animator_.remove(key); }
  void removeAllAnimations() { animator_.removeAll(); }
  const Animation* animation(const std::string& key) const { return animator_.find(key); }
  std::vector<std::string> animationKeys() const { return animator_.keys(); }
  // What is on screen now: the model with the running animations applied.
  LayerState presentation() const;
  const LayerState& model() const { return model_; }

 protected:
  Layer();

 private:
  // Sets an animatable property, animating it when the open transaction says so.
  void change(const char* keyPath, const AnimationValue& value);

  LayerState model_;
  double zPosition_ = 0;
  bool hidden_ = false;
  std::optional<Color> backgroundColor_;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  CornerRadii cornerRadii_;
  bool masksToBounds_ = false;
  std::optional<Shadow> shadow_;
  std::shared_ptr<Layer> mask_;
  Layer* maskHost_ = nullptr;  // the layer this one masks
  Layer* superlayer_ = nullptr;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  LayerDelegate* delegate_ = nullptr;
  bool needsDisplay_ = true;
  Animator animator_;
};

}  // namespace kui
