/*
 * Builds a row of gesture buttons and turns presses on them into one action for the bar's target.
 * A button sorts a press into click, right click or long press and passes it to its bar through a
 * weak pointer. The bar asks its per-gesture hooks whether to take it, records the button and the
 * kind of press, turns the button on and performs the action with itself as sender, so the target
 * can read the record back. The buttons have to exist before installConstraints() runs, as it lays
 * out what is in buttons_.
 */
#include "app/controls/action_bar.h"

#include <array>

#include "app/controls/hotkey_util.h"
#include "app/controls/palette.h"
#include "ui/kit/constraint.h"
#include "ui/kit/run_loop.h"

namespace kestrun {

namespace {

// The position here is also the index into buttons_: Archive is at 3 in both. buttonForGesture()
// relies on that, so the buttons must be created in this order.
constexpr std::array<GestureState, 5> kDisplayOrder = {
    GestureState::List, GestureState::Defer, GestureState::Inbox, GestureState::Archive, GestureState::Trash};
constexpr char kHandleClickAction[] = "handleClick";

kui::ConstraintRef tie(kui::View* first, kui::LayoutAttribute firstAttribute, kui::View* second,
                       kui::LayoutAttribute secondAttribute, double constant = 0) {
  return kui::Constraint::make(first, firstAttribute, kui::LayoutRelation::kEqual, second, secondAttribute, 1,
                               constant);
}

}  // namespace

// ActionBarButton

ActionBarButton::ActionBarButton(const kui::Rect& frame, const kui::Image& onImage,
                                 const kui::Image& offImage, const kui::Image& pressedImage,
                                 GestureState gestureState)
    : KTOnOffButton(frame), gestureState_(gestureState) {
  setActiveImage(onImage);
  setInactiveImage(offImage);
  setPressedImage(pressedImage);
  setKeyEquivalentBorderColor(PellavineColor::colorForGestureState(gestureState));
  setKeyEquivalentTextColor(PellavineColor::colorForGestureState(gestureState));
  // The button is its own target: its action comes back to handleClick(), which decides whether
  // the bar hears of the press.
  handleAction(kHandleClickAction, [this](kui::Responder*) { handleClick(); });
  setAction(kHandleClickAction);
  setTarget(this);
  setTranslatesAutoresizingMaskIntoConstraints(true);
}

void ActionBarButton::mouseDown(const kui::Event& event) {
  // A disabled button takes no press: it neither clicks nor long-presses.
  if (isEnabled()) {
    std::shared_ptr<kui::RunLoop> loop = kui::RunLoop::main();
    // Within this class only the presence of a time matters, as the mark of a press not yet
    // reported, so zero serves when there is no main run loop.
    mouseDownTime_ = loop ? loop->now() : kui::Duration{0};
    longPress_ = kui::Timer::scheduled(kui::seconds(kLongPressDelay), false, [this] { longPressFired(); });
  }
  KTOnOffButton::mouseDown(event);
}

void ActionBarButton::mouseUp(const kui::Event& event) {
  // The action may let the bar, and with it this button, go.
  std::shared_ptr<kui::View> self = shared_from_this();
  // Stopped before the release is handled, so one press cannot be reported both as a click and as
  // a long press.
  longPress_.invalidate();
  // Up only during the base call, this tells handleClick() that the action comes from a mouse
  // release and that mouseDownTime_ has to be consulted.
  inMouseUp_ = true;
  KTOnOffButton::mouseUp(event);
  inMouseUp_ = false;
  // A press released off the button sends no action, so handleClick() did not end it.
  mouseDownTime_.reset();
}

void ActionBarButton::rightMouseDown(const kui::Event& event) {
  // Held for the same reason as in mouseUp(): the report below may release the bar and its
  // buttons.
  std::shared_ptr<kui::View> self = shared_from_this();
  KTOnOffButton::rightMouseDown(event);
  if (std::shared_ptr<KTActionBarView> bar = owner()) bar->handleRightClick(this);
}

void ActionBarButton::longPressFired() {
  // Only while the pointer still holds the button down over it; dragged off, the press may yet
  // end in a click back inside.
  if (!isHighlighted()) return;
  // Cleared before the report and whatever the bar makes of it, so the mouse-up that follows stays
  // silent even for a gesture that takes no long press.
  mouseDownTime_.reset();
  if (std::shared_ptr<KTActionBarView> bar = owner()) bar->handleLongClick(this);
}

// Released after 0.4 s, the press still has its time and is reported as a click. Held over the
// button for 1.5 s, it lost its time when the timer fired at 1 s, so the release reports nothing.
void ActionBarButton::handleClick() {
  // At a mouse-up the press is a click unless its long press was reported; reached any other way
  // (performClick) it is a click.
  bool report = !inMouseUp_ || mouseDownTime_.has_value();
  mouseDownTime_.reset();
  if (!report) return;
  if (std::shared_ptr<KTActionBarView> bar = owner()) bar->handleClick(this);
}

// KTActionBarView

void KTActionBarView::initializeSubviews() {
  // shared_from_this() needs a bar that a shared_ptr already owns, and the picture hook needs the
  // finished subclass, so this work cannot be done in the constructor.
  auto self = std::static_pointer_cast<KTActionBarView>(shared_from_this());
  for (GestureState gesture : kDisplayOrder) {
    kui::Size size = buttonSizeForGesture(gesture);
    kui::Image on = imageForGesture(gesture, kImageOn);
    if (size == kui::Size{0, 0}) size = on.size;
    auto button = std::make_shared<ActionBarButton>(kui::Rect(), on, imageForGesture(gesture, kImageOff),
                                                    imageForGesture(gesture, kImagePressed), gesture);
    // The button's constructor turned this on; in the bar, constraints place the button instead.
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->addConstraint(kui::Constraint::size(button.get(), kui::LayoutAttribute::kWidth,
                                                kui::LayoutRelation::kEqual, size.width));
    button->addConstraint(kui::Constraint::size(button.get(), kui::LayoutAttribute::kHeight,
                                                kui::LayoutRelation::kEqual, size.height));
    button->setDiscoverable(true);
    KTHotkeyUtil::assignHotkeyToButton(button.get(), gesture);
    button->setOwner(self);
    button->setState(kui::kOffState);
    buttons_.push_back(button);
    addSubview(button);
  }
}

kui::Size KTActionBarView::buttonSizeForGesture(GestureState) const { return {0, 0}; }

bool KTActionBarView::gestureInvokableWhenOn(GestureState gesture) const {
  return gesture == GestureState::Defer || gesture == GestureState::List;
}

bool KTActionBarView::gestureRightClickable(GestureState gesture) const {
  return gesture != GestureState::Inbox;
}

bool KTActionBarView::gestureLongClickable(GestureState gesture) const {
  return gesture != GestureState::Inbox;
}

void KTActionBarView::installConstraints() {
  // front() and back() below need at least one button.
  if (buttons_.empty()) return;
  using A = kui::LayoutAttribute;
  kui::View* first = buttons_.front().get();
  std::vector<kui::ConstraintRef> constraints;
  constraints.push_back(tie(first, A::kLeft, this, A::kLeft));
  for (size_t i = 1; i < buttons_.size(); ++i) {
    constraints.push_back(
        tie(buttons_[i].get(), A::kLeft, buttons_[i - 1].get(), A::kRight, buttonSpacing()));
    constraints.push_back(tie(buttons_[i].get(), A::kCenterY, first, A::kCenterY));
  }
  // Closes the chain from left edge to right edge, which gives the bar its width: five buttons 30
  // wide with a spacing of 8 make 5 * 30 + 4 * 8 = 182.
  constraints.push_back(tie(this, A::kRight, buttons_.back().get(), A::kRight));
  // The row sits on the bar's middle, which is as high as the first button.
  constraints.push_back(tie(first, A::kCenterY, this, A::kCenterY));
  constraints.push_back(tie(this, A::kHeight, first, A::kHeight));
  addConstraints(constraints);
}

ActionBarButton* KTActionBarView::buttonForGesture(GestureState gesture) const {
  // The second bound covers a bar whose buttons are not built yet: the lookup then gives null, as
  // it does for GestureState::None.
  for (size_t i = 0; i < kDisplayOrder.size() && i < buttons_.size(); ++i) {
    if (kDisplayOrder[i] == gesture) return buttons_[i].get();
  }
  return nullptr;
}

void KTActionBarView::turnOnButton(ActionBarButton* button) {
  // The old button goes off before the new one goes on, so passing the button that is already on
  // leaves it on. Null leaves none on.
  if (std::shared_ptr<ActionBarButton> on = onButton_.lock()) on->setState(kui::kOffState);
  onButton_.reset();
  if (button == nullptr) return;
  onButton_ = std::static_pointer_cast<ActionBarButton>(button->shared_from_this());
  button->setState(kui::kOnState);
}

void KTActionBarView::turnOn(GestureState gesture) {
  if (ActionBarButton* button = buttonForGesture(gesture)) {
    turnOnButton(button);
  } else {
    turnOffAll();
  }
}

void KTActionBarView::turnOffAll() {
  onButton_.reset();
  // Goes over the whole row, not just onButton_, so a state set directly on a button is cleared as
  // well.
  for (const std::shared_ptr<ActionBarButton>& button : buttons_) {
    button->setState(kui::kOffState);
    button->setEnabled(true);
  }
}

void KTActionBarView::handleClick(ActionBarButton* button) {
  // With Archive on, a click on Archive ends here: the button is set on again, but nothing is
  // recorded or sent. A click on Defer while it is on goes through. Right clicks and long presses
  // skip this test.
  if (button == onButton_.lock().get() && !gestureInvokableWhenOn(button->gestureState())) {
    turnOn(button->gestureState());
    return;
  }
  record(button, false, false);
  invokeAction();
}

void KTActionBarView::handleRightClick(ActionBarButton* button) {
  if (!gestureRightClickable(button->gestureState())) return;
  record(button, true, false);
  invokeAction();
}

void KTActionBarView::handleLongClick(ActionBarButton* button) {
  if (!gestureLongClickable(button->gestureState())) return;
  record(button, false, true);
  invokeAction();
}

// Must run before invokeAction(), which turns on the button stored here. The button is held
// weakly, so buttonClicked() can become null while gestureClicked() keeps its value.
void KTActionBarView::record(ActionBarButton* button, bool rightClick, bool longClick) {
  didRightClick_ = rightClick;
  didLongClick_ = longClick;
  buttonClicked_ = std::static_pointer_cast<ActionBarButton>(button->shared_from_this());
  gestureClicked_ = button->gestureState();
}

void KTActionBarView::invokeAction() {
  // The target may let the bar go.
  std::shared_ptr<kui::View> self = shared_from_this();
  // Done before the action is sent, so a target that calls turnOn() or turnOffAll() in response
  // has the last word. Before any click has been recorded the button is null: the row goes dark
  // and the action is still sent.
  turnOnButton(buttonClicked());
  if (target_ != nullptr && !action_.empty()) target_->perform(action_, this);
}

}  // namespace kestrun
