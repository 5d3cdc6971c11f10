// The action bar: a row of five triage buttons (list, defer, back to the inbox, archive, trash)
// of which at most one is on, marking the current choice. A click, a right click or a long press
// on a button reports to the bar's target which gesture was chosen and how.
//
// KTActionBarView is a base class: subclasses supply the pictures (imageForGesture, which they
// must override) and may change the sizes, the spacing and which gestures take right clicks, long
// presses and clicks while on. Because the bar asks those hooks while it builds its buttons, a bar
// is made with KTActionBarView::create<Subclass>(...), which constructs it and then runs
// initializeSubviews(); a subclass that adds views of its own overrides initializeSubviews(),
// calls the base's, adds them and calls installConstraints(); one that adds none calls
// installConstraints() from its override all the same.
//
// Gesture states (the item gesture states): 1 defer, 2 archive, 3 trash, 4 back to the inbox,
// 5 list. Display order, left to right: 5, 1, 4, 2, 3.
//
// Telling a click from a long press: a press starts a one-shot timer of one second on the main
// run loop. When it fires with the mouse still down over the button, the press is a long press
// and is reported at that moment; its mouse-up then reports nothing. A release before it is a
// click, reported once at the mouse-up. performClick() (a key equivalent) reports a click.
//
// Ownership: the bar owns its buttons (as subviews); a button knows its bar weakly. The target is
// not owned; its owner clears it before it goes. Threads: main thread only; the action is sent
// synchronously from the mouse event handling.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/controls/inactive_styleable_view.h"
#include "app/controls/on_off_button.h"
#include "ui/kit/clock.h"
#include "ui/kit/responder.h"
#include "ui/kit/timer.h"

namespace kestrun {

class KTActionBarView;

class ActionBarButton : public KTOnOffButton {
 public:
  static constexpr double kLongPressDelay = 1.0;  // seconds

  // The active, inactive and pressed pictures are onImage, offImage and pressedImage; the hint
  // takes the gesture's colour for its border and text.
  ActionBarButton(const kui::Rect& frame, const kui::Image& onImage, const kui::Image& offImage,
                  const kui::Image& pressedImage, GestureState gestureState);

  std::shared_ptr<KTActionBarView> owner() const { return owner_.lock(); }
  void setOwner(const std::shared_ptr<KTActionBarView>& owner) { owner_ = owner; }
  GestureState gestureState() const { return gestureState_; }
  void setGestureState(GestureState gestureState) { gestureState_ = gestureState; }

  // The shortcut the hint shows, kept apart from kui::Button's so that the keyboard never
  // triggers the button.
  std::string keyEquivalent() const override { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) override { keyEquivalent_ = std::move(key); }
  uint64_t keyEquivalentModifierMask() const override { return keyEquivalentModifierMask_; }
  void setKeyEquivalentModifierMask(uint64_t mask) override { keyEquivalentModifierMask_ = mask; }

  // When the current press began; none between presses and once the press was reported.
  std::optional<kui::Duration> mouseDownTime() const { return mouseDownTime_; }

  void mouseDown(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;
  void rightMouseDown(const kui::Event& event) override;

  // The button's action: reports a click to the bar, unless a long press was reported during this
  // press.
  void handleClick();

 private:
  void longPressFired();

  std::weak_ptr<KTActionBarView> owner_;
  GestureState gestureState_;
  std::string keyEquivalent_;
  uint64_t keyEquivalentModifierMask_ = 0;
  std::optional<kui::Duration> mouseDownTime_;
  kui::Timer longPress_;
  bool inMouseUp_ = false;
};

class KTActionBarView : public InactiveStyleableView {
 public:
  // Picture states of imageForGesture.
  enum ImageState : int { kImageOn = 0, kImageOff = 1, kImagePressed = 2 };

  // Makes a bar of a subclass and builds its buttons.
  template <class Bar, class... Args>
  static std::shared_ptr<Bar> create(Args&&... args) {
    auto bar = std::make_shared<Bar>(std::forward<Args>(args)...);
    bar->initializeSubviews();
    return bar;
  }

  using InactiveStyleableView::InactiveStyleableView;

  // Builds the five buttons in display order; see create().
  virtual void initializeSubviews();

  // Hooks for subclasses.
  virtual kui::Image imageForGesture(GestureState gesture, int state) const = 0;
  // The zero size: the button takes its on picture's size.
  virtual kui::Size buttonSizeForGesture(GestureState gesture) const;
  virtual double buttonSpacing() const { return 0; }
  // Not used by the bar itself.
  virtual kui::Point buttonsLayoutOrigin() const { return {0, 0}; }
  // Whether clicking the button that is on reports the click again: defer and list only.
  virtual bool gestureInvokableWhenOn(GestureState gesture) const;
  // Every gesture but back to the inbox.
  virtual bool gestureRightClickable(GestureState gesture) const;
  virtual bool gestureLongClickable(GestureState gesture) const;
  // One row with buttonSpacing() between neighbours and none at the ends, the buttons centred on
  // the bar's vertical centre at their own sizes; the bar is as high as its first button.
  virtual void installConstraints();

  const std::vector<std::shared_ptr<ActionBarButton>>& buttons() const { return buttons_; }
  // The button of a gesture; null for a gesture without one.
  ActionBarButton* buttonForGesture(GestureState gesture) const;
  ActionBarButton* buttonForGestureState(GestureState gesture) const { return buttonForGesture(gesture); }

  // Turns the button that is on off and the given one on.
  void turnOnButton(ActionBarButton* button);
  // Turns on the gesture's button, or every button off when it has none.
  void turnOn(GestureState gesture);
  // Every button off and enabled.
  void turnOffAll();

  // Reports from the buttons.
  void handleClick(ActionBarButton* button);
  void handleRightClick(ActionBarButton* button);
  void handleLongClick(ActionBarButton* button);
  // Turns the clicked button on and sends the action to the target with the bar as the sender.
  void invokeAction();

  kui::Responder* target() const { return target_; }
  void setTarget(kui::Responder* target) { target_ = target; }
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }

  // The last reported click; they stay until the next one.
  ActionBarButton* buttonClicked() const { return buttonClicked_.lock().get(); }
  GestureState gestureClicked() const { return gestureClicked_; }
  bool didRightClick() const { return didRightClick_; }
  bool didLongClick() const { return didLongClick_; }

 private:
  void record(ActionBarButton* button, bool rightClick, bool longClick);

  std::vector<std::shared_ptr<ActionBarButton>> buttons_;
  std::weak_ptr<ActionBarButton> onButton_;
  kui::Responder* target_ = nullptr;
  std::string action_;
  std::weak_ptr<ActionBarButton> buttonClicked_;
  GestureState gestureClicked_ = GestureState::None;
  bool didRightClick_ = false;
  bool didLongClick_ = false;
};

}  // namespace kestrun
