// A view that sends an action to a target when the user uses it: the base of buttons, fields,
// pop-ups, segmented controls and date pickers.
//
// sendAction() sends the control's action through the application (Application::sendAction):
// to the target when one is set, else up the key window's responder chain; the control is the
// sender. A disabled control ignores the mouse and the keyboard and sends nothing.
//
// Ownership: the target is not owned; its owner clears it before it goes. Threads: main thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/kit/attributed_text.h"
#include "ui/kit/font.h"
#include "ui/kit/view.h"

namespace kui {

// The state of a button, a check box or a menu item.
enum ControlState : int { kMixedState = -1, kOffState = 0, kOnState = 1 };

class Control : public View {
 public:
  using View::View;

  Responder* target() const { return target_; }
  void setTarget(Responder* target) { target_ = target; }
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  const Font& font() const { return font_; }
  virtual void setFont(const Font& font);
  TextAlignment alignment() const { return alignment_; }
  virtual void setAlignment(TextAlignment alignment);
  // Continuous controls send their action while the user holds them (buttons) or as the value
  // changes (fields).
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }

  // Sends the action; false when it has none or nothing took it.
  bool sendAction();
  // What a click does, without the mouse.
  virtual void performClick() { sendAction(); }

 private:
  Responder* target_ = nullptr;
  std::string action_;
  bool enabled_ = true;
  int64_t tag_ = 0;
  Font font_ = Font::defaultFont();
  TextAlignment alignment_ = TextAlignment::kNatural;
  bool continuous_ = false;
};

}  // namespace kui
