/*
 * Shows a view in a borderless bubble window placed beside an anchor in a parent window. Both ways
 * of showing go through present(), which records the anchor, has fit() choose the side and frame,
 * and then puts the window up. Escape, loss of key status, the parent becoming key and a newer
 * transient popover all end in close(), where shown_ lets only the first call act. The list of
 * shown popovers owns its entries until they close.
 */
#include "ui/kit/popover.h"

#include <algorithm>
#include <utility>

#include "ui/kit/internal/presenter.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/view.h"

namespace kui {

namespace {

// The shared pointers keep a shown popover alive when its creator lets go of it. The vector is
// never deleted, so no popover is destroyed from here during program exit.
std::vector<std::shared_ptr<Popover>>& shown() {
  static auto* const popovers = new std::vector<std::shared_ptr<Popover>>;  // main thread
  return *popovers;
}

enum class Edge { kLeft, kBelow, kRight, kAbove };
// Where along the bubble's edge the arrow sits: the middle, near the start (the bubble extends
// right or down) or near the end (it extends left or up).
enum class Along { kMiddle, kStart, kEnd };

struct Placement {
  Edge edge;
  Along along;
};

Placement placementOf(PopoverSide side) {
  switch (side) {
    case PopoverSide::kLeft:
      return {Edge::kLeft, Along::kMiddle};
    case PopoverSide::kRight:
      return {Edge::kRight, Along::kMiddle};
    case PopoverSide::kAbove:
      return {Edge::kAbove, Along::kMiddle};
    case PopoverSide::kLeftExtendingUp:
      return {Edge::kLeft, Along::kEnd};
    case PopoverSide::kRightExtendingUp:
      return {Edge::kRight, Along::kEnd};
    case PopoverSide::kLeftExtendingDown:
      return {Edge::kLeft, Along::kStart};
    case PopoverSide::kRightExtendingDown:
      return {Edge::kRight, Along::kStart};
    case PopoverSide::kAboveExtendingLeft:
      return {Edge::kAbove, Along::kEnd};
    case PopoverSide::kAboveExtendingRight:
      return {Edge::kAbove, Along::kStart};
    case PopoverSide::kBelowExtendingLeft:
      return {Edge::kBelow, Along::kEnd};
    case PopoverSide::kBelowExtendingRight:
      return {Edge::kBelow, Along::kStart};
    // kBelow itself comes here, having no case of its own.
    default:
      return {Edge::kBelow, Along::kMiddle};
  }
}

}  // namespace

// The borderless window of the bubble: it may become key, takes Escape, and closes its popover
// when it loses key status.
class Popover::BubbleWindow : public Window {
 public:
  BubbleWindow() : Window(Rect(), kWindowStyleBorderless) {}

  bool canBecomeKeyWindow() const override {
    std::shared_ptr<Popover> popover = owner();
    return popover && popover->takesKey();
  }
  bool canBecomeMainWindow() const override { return false; }
  bool keyDown(const Event& event) override {
    if (event.keyCode != keycode::kEscape) return Window::keyDown(event);
    if (std::shared_ptr<Popover> popover = owner()) popover->close(PopoverCloseReason::kEscape);
    // Escape counts as handled even when there is no popover left to close.
    return true;
  }
  void resignKeyWindow() override {
    Window::resignKeyWindow();
    if (std::shared_ptr<Popover> popover = owner()) popover->close(PopoverCloseReason::kResignedKey);
  }

 private:
  // Null when the window has no controller or one that is not a popover, so callers test it.
  std::shared_ptr<Popover> owner() const { return std::dynamic_pointer_cast<Popover>(windowController()); }
};

std::shared_ptr<Popover> Popover::create(std::shared_ptr<View> contentView) {
  std::shared_ptr<Popover> popover(new Popover);
  popover->content_ = std::move(contentView);
  popover->setWindow(std::make_shared<BubbleWindow>());
  if (popover->content_) popover->window()->contentView()->addSubview(popover->content_);
  return popover;
}

Popover::~Popover() { NotificationCenter::defaultCenter().removeObserver(this); }

std::vector<std::shared_ptr<Popover>> Popover::shownPopovers() { return shown(); }

void Popover::replaceContentView(std::shared_ptr<View> view) {
  if (content_) content_->removeFromSuperview();
  content_ = std::move(view);
  if (content_) window()->contentView()->addSubview(content_);
  // A hidden popover is fitted when next shown.
  if (shown_) {
    fit();
    if (content_) window()->makeFirstResponder(content_.get());
  }
}

void Popover::show(Point point, Window& parent, PopoverSide side, double distance) {
  // An anchor of no size: the middles of its four edges are all the point itself.
  present(Rect(point, Size{}), parent, side, distance);
}

void Popover::showRelativeToRect(const Rect& rect, Window& parent, PopoverSide side, double distance) {
  present(rect, parent, side, distance);
}

void Popover::present(const Rect& anchor, Window& parent, PopoverSide side, double distance) {
  // Moving to another parent is a full close, onClose included, followed by a fresh showing. Under
  // the same parent only the place is worked out again.
  if (shown_ && parentWindow() != &parent) close(PopoverCloseReason::kClosed);
  anchor_ = anchor;
  requestedSide_ = side;
  distance_ = distance;
  if (shown_) {
    fit();
    return;
  }
  if (transient_) {
    // Walks a copy, since close() erases from the list itself.
    for (const std::shared_ptr<Popover>& other : shownPopovers()) {
      if (other.get() != this && other->transient_) other->close(PopoverCloseReason::kSuperseded);
    }
  }
  // Must precede fit(), which does nothing without a parent.
  parent_ = parent.weak_from_this();
  fit();
  // Set before the window is ordered front and made key, so that a close() those steps bring about
  // is not ignored.
  shown_ = true;
  shown().push_back(std::static_pointer_cast<Popover>(shared_from_this()));
  parent.addChildWindow(window());
  window()->orderFront();
  window()->makeKeyWindow();
  if (takesKey_) {
    // The callback holds a bare pointer to this popover, so the observer has to be removed in
    // close() and in the destructor.
    NotificationCenter::defaultCenter().addObserver(
        this, kWindowDidBecomeKeyNotification, &parent,
        [this](const Notification&) { close(PopoverCloseReason::kParentBecameKey); });
  }
  std::shared_ptr<View> first = initialFirstResponder_.lock();
  if (!first) first = content_;
  if (first) window()->makeFirstResponder(first.get());
  Presenter::current()->showPopover(*this);
}

void Popover::close(PopoverCloseReason reason) {
  if (!shown_) return;
  // Cleared first: if ordering the window out makes it resign key, close() is entered again and
  // must return at once.
  shown_ = false;
  // The list may hold the last reference; this one keeps the popover alive until the method
  // returns.
  std::shared_ptr<Popover> keep = std::static_pointer_cast<Popover>(shared_from_this());
  NotificationCenter::defaultCenter().removeObserver(this);
  if (std::shared_ptr<Window> parent = parent_.lock()) parent->removeChildWindow(*window());
  window()->orderOut();
  Presenter::current()->closePopover(*this);
  std::erase(shown(), keep);
  parent_.reset();
  // Called through a copy, so the callback may replace onClose_ while it runs. It comes last, when
  // the popover is off the list and has no parent, and can be shown again.
  std::function<void(PopoverCloseReason)> onClose = onClose_;
  if (onClose) onClose(reason);
}

PopoverSide Popover::resolve(const Window& parent, PopoverSide side, const Rect& a, Size bubble) const {
  // Depends on the enum's order: values before kMostRoom are definite sides and are kept, even
  // where the bubble does not fit.
  if (static_cast<int>(side) < static_cast<int>(PopoverSide::kMostRoom)) return side;
  Rect visible = parent.screen().visibleFrame;
  struct Room {
    PopoverSide side;
    double room;
  };
  // The room left once the bubble is placed, negative where it does not fit. With a visible height
  // from 0 to 800, an anchor from 680 to 700 and a bubble 150 high, below has -50 and above 530.
  // On a tie the earlier entry wins.
  const Room rooms[] = {{PopoverSide::kBelow, visible.maxY() - a.maxY() - bubble.height},
                        {PopoverSide::kAbove, a.minY() - visible.minY() - bubble.height},
                        {PopoverSide::kRight, visible.maxX() - a.maxX() - bubble.width},
                        {PopoverSide::kLeft, a.minX() - visible.minX() - bubble.width}};
  const Room* best = &rooms[0];
  for (const Room& r : rooms) {
    if (r.room > best->room) best = &r;
  }
  return best->side;
}

void Popover::fit() {
  std::shared_ptr<Window> parent = parent_.lock();
  if (!content_ || !parent) return;
  Size size = content_->frame().size;
  // Only a view without a size is measured; the result becomes its frame, so later fits keep it.
  if (size == Size{}) {
    content_->layoutSubtreeIfNeeded();
    size = content_->fittingSize();
    content_->setFrameSize(size);
  }
  double arrow = showsArrow_ ? arrowHeight_ : 0;
  Rect anchor(parent->convertPointToScreen(anchor_.origin), anchor_.size);
  // The side is not known yet, so the arrow is counted in both directions; the final bubble has it
  // in one.
  side_ = resolve(*parent, requestedSide_, anchor, Size{size.width + arrow, size.height + arrow});
  Placement placement = placementOf(side_);
  // The middle of the anchor's edge on the side taken.
  Point p{anchor.midX(), anchor.maxY()};
  if (placement.edge == Edge::kAbove) p = {anchor.midX(), anchor.minY()};
  if (placement.edge == Edge::kLeft) p = {anchor.minX(), anchor.midY()};
  if (placement.edge == Edge::kRight) p = {anchor.maxX(), anchor.midY()};
  bool vertical = placement.edge == Edge::kBelow || placement.edge == Edge::kAbove;
  Size bubble = vertical ? Size{size.width, size.height + arrow} : Size{size.width + arrow, size.height};
  // From the bubble's corner to the arrow's middle, so the arrow's base starts where the rounding
  // ends. With a radius of 6 and a base of 20 this is 16; for an anchor at 300 and a length of 200
  // the bubble starts at 200 (middle), 284 (start) or 116 (end).
  double inset = cornerRadius_ + arrowBaseWidth_ / 2;
  double length = vertical ? bubble.width : bubble.height;
  double at = vertical ? p.x : p.y;
  double start = placement.along == Along::kMiddle  ? at - length / 2
                 : placement.along == Along::kStart ? at - inset
                                                    : at - length + inset;
  Point origin;
  switch (placement.edge) {
    case Edge::kBelow:
      origin = {start, p.y + distance_};
      break;
    case Edge::kAbove:
      origin = {start, p.y - distance_ - bubble.height};
      break;
    case Edge::kRight:
      origin = {p.x + distance_, start};
      break;
    case Edge::kLeft:
      origin = {p.x - distance_ - bubble.width, start};
      break;
  }
  window()->setFrame(Rect(origin, bubble));
  // The arrow lies between anchor and content: right of or below the anchor it comes first and
  // pushes the content along, on the other sides it takes the far end.
  content_->setFrameOrigin(
      {placement.edge == Edge::kRight ? arrow : 0, placement.edge == Edge::kBelow ? arrow : 0});
}

}  // namespace kui
