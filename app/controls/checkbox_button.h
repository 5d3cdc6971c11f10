// The settings check box: a KTButton of the check-box type without a title, drawn from two pictures
// of the bundle, "settings-checked" and "settings-unchecked". A click flips its state between off
// and on, sends the action and announces itself like every KTButton. The picture changes only
// through setSelected(), which setCheckboxState() calls after setting a stored value.
//
// Threads: main thread only.
#pragma once

#include "app/controls/kt_button.h"

namespace kestrun {

class KTCheckboxButton : public KTButton {
 public:
  KTCheckboxButton() : KTCheckboxButton(kui::Rect()) {}
  explicit KTCheckboxButton(const kui::Rect& frame);

  // Shows "settings-checked" when the state is on, else "settings-unchecked" (no picture when the
  // bundle has none).
  void setSelected();

  // Sets the state on or off without sending the action, then shows the matching picture.
  static void setCheckboxState(KTCheckboxButton& button, bool state);

  // Whether the sender of an action is a button that is now on; false for any other sender.
  static bool isOn(kui::Responder* sender);
};

}  // namespace kestrun
