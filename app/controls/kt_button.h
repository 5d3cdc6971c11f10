// The application's borderless image button, the base of its clickable family (check boxes,
// discoverable, on-off and action-bar buttons). Every press of the button and every
// performClick() (a key equivalent included) posts KTButtonClickNotification on kui's default
// notification centre, with the button as the object and no user information, after the click
// has been handled and its action sent; the main window hides its hotkey hints when it hears it.
//
// A press is announced when it ends, at the mouse-up, whether or not the pointer was still over the
// button: the notification says the user used a button, not that an action ran. A disabled button
// sends no action but still announces the press.
//
// Threads: main thread only; the notification is posted synchronously, so its observers have run
// when mouseUp() or performClick() returns.
#pragma once

#include "ui/kit/button.h"

namespace kestrun {

inline constexpr char KTButtonClickNotification[] = "KTButtonClickNotification";

class KTButton : public kui::Button {
 public:
  // Momentary change, no border, laid out by constraints rather than its autoresizing mask.
  KTButton() : KTButton(kui::Rect()) {}
  explicit KTButton(const kui::Rect& frame);

  void mouseDown(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;
  void performClick() override;

 protected:
  // For subclasses that take over the tracking of a press: announce it themselves.
  void postClickNotification();

 private:
  bool pressed_ = false;
};

}  // namespace kestrun
