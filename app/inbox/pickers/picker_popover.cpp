#include "app/inbox/pickers/picker_popover.h"

#include <algorithm>
#include <utility>

#include "app/controls/palette.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

std::vector<std::shared_ptr<PickerPopover>>& openSet() {
  static auto* const popovers = new std::vector<std::shared_ptr<PickerPopover>>;  // main thread
  return *popovers;
}

// Every picker alive, open or not: a dismissed one may still be held by its own delayed work.
std::vector<PickerPopover*>& livePickers() {
  static auto* const pickers = new std::vector<PickerPopover*>;  // main thread
  return *pickers;
}

}  // namespace

PickerPopover::PickerPopover() { livePickers().push_back(this); }

PickerPopover::~PickerPopover() { std::erase(livePickers(), this); }

void PickerPopover::forgetDelegate(const PickerPopoverDelegate* delegate) {
  for (PickerPopover* picker : livePickers()) {
    if (picker->delegate_ == delegate) picker->delegate_ = nullptr;
  }
}

void PickerPopover::dismissAllPopovers() {
  for (const std::shared_ptr<PickerPopover>& popover : openPopovers()) popover->dismissPopoverCanceled(true);
}

void PickerPopover::reset() {
  dismissAllPopovers();
  openSet().clear();
}

std::vector<std::shared_ptr<PickerPopover>> PickerPopover::openPopovers() { return openSet(); }

void PickerPopover::presentAtPoint(kui::Point point, const std::shared_ptr<kui::Window>& window,
                                   kui::PopoverSide side, float distance, bool showHotkey, bool showArrow,
                                   bool centered, std::function<void()> onComplete) {
  presentAtPoint(point, window, side, distance, showHotkey, showArrow, centered, kAnimationBehaviorAlertPanel,
                 std::move(onComplete));
}

void PickerPopover::presentAtPoint(kui::Point point, const std::shared_ptr<kui::Window>& window,
                                   kui::PopoverSide side, float distance, bool /*showHotkey*/, bool showArrow,
                                   bool centered, int animationBehavior, std::function<void()> onComplete) {
  // Taken first: dismissing this picker if it is open may leave the set holding the only reference.
  std::shared_ptr<PickerPopover> self = shared_from_this();
  dismissAllPopovers();
  onComplete_ = std::move(onComplete);
  std::shared_ptr<kui::View> view = pickerView();
  // Sized before the centred offset is taken, so that a view built without a frame is centred by
  // the height it will show at.
  if (view) sizeToFit(*view);
  if (centered) {
    side = kui::PopoverSide::kBelow;
    distance = static_cast<float>(distance - 0.5 * (view ? DimensionsView::height(*view) : 0.0));
  }
  popoverWindow_.reset();
  if (window && view) {
    popoverWindow_ = kui::Popover::create(view);
    kui::Popover& bubble = *popoverWindow_;
    bubble.setShowsArrow(showArrow);
    bubble.setBackgroundColor(kui::Color{1, 1, 1, 1});
    bubble.setArrowBaseWidth(15);
    bubble.setArrowHeight(10);
    bubble.setBorderWidth(0);
    bubble.setBorderColor(PellavineColor::kestrunLightGrayColor());
    bubble.setCornerRadius(4);
    bubble.setAnimationBehavior(showArrow ? kAnimationBehaviorDocumentWindow : animationBehavior);
    if (std::shared_ptr<kui::View> first = firstResponderTarget()) bubble.setInitialFirstResponder(first);
    // Escape, losing key, the parent becoming key and a bubble shown over this one all end the
    // picking as cancelled; the bubble's own close on dismissal finds the picker no longer open.
    std::weak_ptr<PickerPopover> weak = self;
    bubble.setOnClose([weak](kui::PopoverCloseReason) {
      std::shared_ptr<PickerPopover> popover = weak.lock();
      if (popover && popover->open_) popover->dismissPopoverCanceled(true);
    });
  }
  open_ = true;
  ended_ = false;
  if (popoverWindow_) popoverWindow_->show(point, *window, side, distance);
  std::vector<std::shared_ptr<PickerPopover>>& set = openSet();
  if (std::find(set.begin(), set.end(), self) == set.end()) set.push_back(self);
}

void PickerPopover::dismissPopoverCanceled(bool cancelled) {
  if (ended_) return;
  ended_ = true;
  open_ = false;
  // Kept alive to the end: the set may hold the only reference, and the delegate may dismiss too.
  std::shared_ptr<PickerPopover> self = shared_from_this();
  if (popoverWindow_) popoverWindow_->close();
  std::function<void()> onComplete = std::exchange(onComplete_, nullptr);
  if (cancelled) {
    if (onComplete) onComplete();
    if (delegate_) delegate_->popoverDidCancel();
  } else if (delegate_) {
    delegate_->popoverDidComplete();
  }
  // A picker presented again within this turn stays in the set.
  kui::MainQueue::post([self] {
    if (self->open_) return;
    std::erase(openSet(), self);
  });
}

void PickerPopover::replaceViewWithNewView(std::shared_ptr<kui::View> view) {
  if (view) sizeToFit(*view);
  if (popoverWindow_) popoverWindow_->replaceContentView(std::move(view));
}

std::shared_ptr<kui::View> PickerPopover::pickerView() { return pickerView_; }

std::shared_ptr<kui::View> PickerPopover::firstResponderTarget() { return pickerView(); }

void PickerPopover::sizeToFit(kui::View& view) {
  if (view.frame().size != kui::Size{}) return;  // as the bubble leaves a sized content view alone
  view.layoutSubtreeIfNeeded();
  view.setFrameSize(view.fittingSize());
}

}  // namespace kestrun
