#include "app/controls/kt_button.h"

#include <memory>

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

// The action may take the button out of the last view that owned it (a sheet closing, a pane
// rebuilding its controls): it is kept alive until the click is announced.
void KTButton::mouseUp(const kui::Event& event) {
  std::shared_ptr<kui::View> keep = weak_from_this().lock();
  kui::Button::mouseUp(event);
  if (!pressed_) return;
  pressed_ = false;
  postClickNotification();
}

void KTButton::performClick() {
  std::shared_ptr<kui::View> keep = weak_from_this().lock();
  kui::Button::performClick();
  postClickNotification();
}

void KTButton::postClickNotification() {
  kui::NotificationCenter::defaultCenter().post(KTButtonClickNotification, this);
}

}  // namespace kestrun
