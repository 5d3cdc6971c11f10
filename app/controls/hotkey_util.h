// The texts of the keyboard hints: what the small plate over a control shows while the user holds
// the Command key (discoverable_button.h), the digits of the sidebar's places and the keys of the
// triage gestures.
//
// A hint names the key and the modifiers Shift, Control and Option, in that order, as the symbols
// ⇧ ⌃ ⌥. Command is never shown: hints appear only while it is held. A key that is not lower case
// (an upper-case letter) counts as pressed with Shift. Keys are ASCII: a letter or a control
// character (Return 13, backspace 8, escape 27); other characters keep their case.
//
// Stateless; the tables are constants. Main thread, like the views that ask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/bridge/triage_values.h"

namespace kui {
class View;
}

namespace kestrun {

class KTHotkeyUtil {
 public:
  // The hint of a key with a modifier mask (the platform's masks of event.h): "⌃⌥X" for "x" with
  // Option and Control, "⇧Q" for "Q" alone, "↩" for Return with Command.
  static std::string hotkeyForKey(const std::string& key, uint64_t modifierMask);
  // "Esc", "↩" and "⌫" for escape, Return and backspace; any other key in upper case.
  static std::string descriptionForKey(const std::string& key);
  // The digit of a sidebar place by the sidebar's cell type: "1" inbox, "2" later, "3" lists,
  // "4" archive, "5" trash, "6" sent, "7" drafts, and "" for one account's inbox (1), one list (4)
  // and spam (7); nothing for a type outside 0 to 9.
  static std::optional<std::string> hotkeyForSidebarViewCellType(int cellType);
  // "⌘L".
  static std::string hotkeyForSearch();
  // The key of an item gesture state with the Command modifier: "d" defer (1), Return archive (2),
  // backspace trash (3), "i" back to the inbox (4), "l" list (5), "" for none (0) and erase (6).
  // `gestureState` must lie within 0 to 6; others give "".
  static std::string keyForItemGestureState(GestureState gestureState);
  // Gives a button the Command shortcut of a gesture state (keyForItemGestureState): a
  // discoverable button through its own shortcut (which the action bar's buttons keep apart from
  // the keyboard), any other button through its key equivalent; other views are left alone.
  static void assignHotkeyToButton(kui::View* button, GestureState gestureState);
};

}  // namespace kestrun
