// GTK's keys and modifiers as the application reads them (event.h): the key codes of the
// platform's keyboard, the characters typed, and its modifier masks. Ctrl is command, Alt is
// option, Shift is shift and Super is control. Arrows, Home, End, the page keys, forward delete
// and F1-F12 type the platform's function-key characters (U+F700 on) and carry the function flag
// (arrows the numeric-pad flag as well). Return types "\r", Tab "\t" (Shift-Tab "\x19"), Backspace
// "\x7f" and Escape "\x1b".
//
// Plain functions of GDK's values, so that they are tested without a display. Any thread.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <span>

#include "ui/kit/event.h"

namespace kui::gtk {

uint64_t modifierFlags(GdkModifierType state);

// Whether the key is a modifier key (its presses are told as flags changed, not as keys).
bool isModifierKey(guint keyval);

// The modifier state once a modifier key's press (`pressed`) or release has taken effect. X reports
// the state from before the key, so that a held Ctrl would show only at the next event. `othersHeld`
// are the keys still down besides this one: a release keeps its mask while another key of the
// mask is held (one of the two Ctrl keys let go while the other stays down).
GdkModifierType stateAfterModifierKey(guint keyval, GdkModifierType state, bool pressed,
                                      std::span<const guint> othersHeld = {});

// The key event of a key press or release: `keyval` is the key as GTK reports it (Shift applied),
// `baseKeyval` the same key without any modifier (the key cap's first level), which names the key
// code. None for a modifier key.
std::optional<Event> keyEvent(EventType type, guint keyval, guint baseKeyval, GdkModifierType state,
                              double timestamp, bool isARepeat);

}  // namespace kui::gtk
