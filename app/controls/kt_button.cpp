/*
 * Remembers a mouse-down in pressed_ and lets the matching mouse-up, or performClick() on its own,
 * post the click notification once the base button has run.
 */
#include "app/controls/kt_button.h"

#include "ui/kit/notification_center.h"

namespace kestrun {

KTButton::KTButton(const kui::Rect& frame) : kui::Button(frame) {
  setButtonType(kui::ButtonType::kMomentaryChange);
  setBordered(false);
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

void KTButton::mouseDown(const kui::Event& event) {
  pressed_ = true;
  kui::Button::mouseDown(event);
}

void KTButton::mouseUp(const kui::Event& event) {
  kui::Button::mouseUp(event);
  // A mouse-up with no mouse-down before it here announces nothing.
  if (!pressed_) return;
  pressed_ = false;
  postClickNotification();
}

void KTButton::performClick() {
  kui::Button::performClick();
  postClickNotification();
}

void KTButton::postClickNotification() {
  kui::NotificationCenter::defaultCenter().post(KTButtonClickNotification, this);
}

}  // namespace kestrun
