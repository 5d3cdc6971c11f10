// A bubble around one content view, attached to a point of a parent window: a borderless child
// window (the popover is its window controller) placed on a side of the point at a distance, with
// an optional arrow pointing at the point.
//
// Sides (the attached-window codes the application passes): 0 left of the point, 1 below, 2 right,
// 3 above, the bubble centred on the point; 4 to 11 the same sides with the arrow near one end of
// the bubble, so that the bubble extends to one side of the point (PopoverSide names which); 12 or
// more the side with the most room on the parent's screen (below, above, right, left, in that
// order on a tie). The arrow's tip is `distance` from the point; near an end, the arrow's middle
// is the corner radius plus half its base from that end.
//
// The bubble's size is the content view's frame size (a content view without a size first takes
// its fitting size) plus the arrow's height on the attached side. replaceContentView puts another
// view in and refits the bubble, keeping it attached to the same point and side.
//
// Closing: a popover closes once, with one reason given to its onClose callback: kClosed (the
// program closed it: a choice was made), kEscape (Escape reached the bubble and no view took it),
// kResignedKey (the bubble lost key status: a click elsewhere), kParentBecameKey (the parent window
// became key) or kSuperseded (another transient popover was shown: every shown transient popover
// closes, with its callback, before the new one shows). Later triggers do nothing.
//
// A shown popover keeps itself alive until it closes. Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/color.h"
#include "ui/kit/geometry.h"
#include "ui/kit/window.h"

namespace kui {

class View;

enum class PopoverSide : int {
  kLeft = 0,
  kBelow = 1,
  kRight = 2,
  kAbove = 3,
  kLeftExtendingUp = 4,
  kRightExtendingUp = 5,
  kLeftExtendingDown = 6,
  kRightExtendingDown = 7,
  kAboveExtendingLeft = 8,
  kAboveExtendingRight = 9,
  kBelowExtendingLeft = 10,
  kBelowExtendingRight = 11,
  kMostRoom = 12,
};

enum class PopoverCloseReason : int { kClosed, kEscape, kResignedKey, kParentBecameKey, kSuperseded };

class Popover : public WindowController {
 public:
  static std::shared_ptr<Popover> create(std::shared_ptr<View> contentView);
  ~Popover() override;

  // Appearance, read by the backend that draws the bubble.
  bool showsArrow() const { return showsArrow_; }
  void setShowsArrow(bool shows) { showsArrow_ = shows; }
  double arrowBaseWidth() const { return arrowBaseWidth_; }
  void setArrowBaseWidth(double width) { arrowBaseWidth_ = width; }
  double arrowHeight() const { return arrowHeight_; }
  void setArrowHeight(double height) { arrowHeight_ = height; }
  const Color& backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& color) { background_ = color; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& color) { borderColor_ = color; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  int animationBehavior() const { return animationBehavior_; }
  void setAnimationBehavior(int behavior) { animationBehavior_ = behavior; }
  // A transient popover closes the other transient ones when it shows (the default).
  bool isTransient() const { return transient_; }
  void setTransient(bool transient) { transient_ = transient; }
  // A popover that takes key (the default) gets the keyboard when it shows; one that does not
  // (a completion list under a text field) leaves it where it is, and so closes neither on losing
  // key nor when the parent becomes key.
  bool takesKey() const { return takesKey_; }
  void setTakesKey(bool takes) { takesKey_ = takes; }

  const std::shared_ptr<View>& contentView() const { return content_; }
  void replaceContentView(std::shared_ptr<View> view);
  // The view that becomes first responder when the bubble shows; the content view by default.
  void setInitialFirstResponder(std::weak_ptr<View> view) { initialFirstResponder_ = std::move(view); }

  void setOnClose(std::function<void(PopoverCloseReason)> onClose) { onClose_ = std::move(onClose); }

  // Shows the bubble attached to `point` (the parent window's coordinates).
  void show(Point point, Window& parent, PopoverSide side, double distance);
  // Shows the bubble attached to the middle of the rectangle's edge on `side`; for the side with
  // the most room, the edge of the side found (room counted from that edge).
  void showRelativeToRect(const Rect& rect, Window& parent, PopoverSide side, double distance);
  bool isShown() const { return shown_; }
  // The side the bubble took (kMostRoom resolved).
  PopoverSide side() const { return side_; }
  // Where the bubble is, or was last, attached: the point (an empty rectangle) or rectangle in the
  // parent's coordinates, the side asked for (kMostRoom unresolved) and the distance.
  const Rect& anchor() const { return anchor_; }
  PopoverSide requestedSide() const { return requestedSide_; }
  double distance() const { return distance_; }
  // Null when not shown, or when the parent window went meanwhile.
  Window* parentWindow() const { return parent_.lock().get(); }
  void close() override { close(PopoverCloseReason::kClosed); }
  void close(PopoverCloseReason reason);

  // The popovers shown now, in the order they were shown.
  static std::vector<std::shared_ptr<Popover>> shownPopovers();

 private:
  class BubbleWindow;

  Popover() = default;
  // Sizes the content and places the window around it.
  void fit();
  void present(const Rect& anchor, Window& parent, PopoverSide side, double distance);
  PopoverSide resolve(const Window& parent, PopoverSide side, const Rect& anchorOnScreen, Size bubble) const;

  std::shared_ptr<View> content_;
  std::weak_ptr<View> initialFirstResponder_;
  bool showsArrow_ = true;
  double arrowBaseWidth_ = 15;
  double arrowHeight_ = 10;
  Color background_ = Color::white();
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  double cornerRadius_ = 4;
  int animationBehavior_ = 0;
  bool transient_ = true;
  bool takesKey_ = true;
  std::function<void(PopoverCloseReason)> onClose_;

  bool shown_ = false;
  std::weak_ptr<Window> parent_;  // a popover that does not take key may outlive its parent
  Rect anchor_;  // the point or rectangle attached to, in the parent's coordinates
  PopoverSide requestedSide_ = PopoverSide::kBelow;
  PopoverSide side_ = PopoverSide::kBelow;
  double distance_ = 0;
};

}  // namespace kui
