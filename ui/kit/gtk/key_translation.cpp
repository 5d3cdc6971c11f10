/*
 * Turns GDK key values and state masks into the kit's events, mostly by table lookup. keyEvent
 * drops modifier keys first, then tries the arrows, then the special keys, and only then treats
 * the key as a character, so a table row wins over whatever text GDK has for the key. Nothing is
 * remembered between calls: the caller passes in the modifier state and the keys still held.
 */
#include "ui/kit/gtk/key_translation.h"

#include <string>

#include "ui/kit/utf16.h"

namespace kui::gtk {

namespace {

// One row ties a GDK key to the key code and the character its event carries. Keys with the same
// character may still differ by code, and the reverse: Tab and ISO_Left_Tab share code 48 but
// carry '\t' and 0x19.
struct SpecialKey {
  guint keyval;
  uint16_t keyCode;
  char32_t character;
  bool function;  // carries the function flag
};

// The keys that type no printable character, or a character of their own.
constexpr SpecialKey kSpecialKeys[] = {
    {GDK_KEY_Return, 36, '\r', false},      {GDK_KEY_KP_Enter, 76, 0x03, false},
    {GDK_KEY_ISO_Enter, 36, '\r', false},   {GDK_KEY_Tab, 48, '\t', false},
    {GDK_KEY_ISO_Left_Tab, 48, 0x19, false}, {GDK_KEY_BackSpace, 51, 0x7f, false},
    {GDK_KEY_Escape, 53, 0x1b, false},      {GDK_KEY_Delete, 117, 0xF728, true},
    {GDK_KEY_KP_Delete, 117, 0xF728, true}, {GDK_KEY_Home, 115, 0xF729, true},
    {GDK_KEY_KP_Home, 115, 0xF729, true},   {GDK_KEY_End, 119, 0xF72B, true},
    {GDK_KEY_KP_End, 119, 0xF72B, true},    {GDK_KEY_Page_Up, 116, 0xF72C, true},
    {GDK_KEY_KP_Page_Up, 116, 0xF72C, true}, {GDK_KEY_Page_Down, 121, 0xF72D, true},
    {GDK_KEY_KP_Page_Down, 121, 0xF72D, true}, {GDK_KEY_F1, 122, 0xF704, true},
    {GDK_KEY_F2, 120, 0xF705, true},        {GDK_KEY_F3, 99, 0xF706, true},
    {GDK_KEY_F4, 118, 0xF707, true},        {GDK_KEY_F5, 96, 0xF708, true},
    {GDK_KEY_F6, 97, 0xF709, true},         {GDK_KEY_F7, 98, 0xF70A, true},
    {GDK_KEY_F8, 100, 0xF70B, true},        {GDK_KEY_F9, 101, 0xF70C, true},
    {GDK_KEY_F10, 109, 0xF70D, true},       {GDK_KEY_F11, 103, 0xF70E, true},
    {GDK_KEY_F12, 111, 0xF70F, true},
};

// Arrows have their own table because Event::arrowKey takes the character and no key code. The
// plain and the keypad key give the same event.
struct Arrow {
  guint keyval;
  guint keypadKeyval;
  char32_t character;
};

constexpr Arrow kArrows[] = {
    {GDK_KEY_Up, GDK_KEY_KP_Up, kUpArrowCharacter},
    {GDK_KEY_Down, GDK_KEY_KP_Down, kDownArrowCharacter},
    {GDK_KEY_Left, GDK_KEY_KP_Left, kLeftArrowCharacter},
    {GDK_KEY_Right, GDK_KEY_KP_Right, kRightArrowCharacter},
};

// The key codes of the character keys of the platform's ANSI keyboard, by the character of the key
// cap's first level.
uint16_t characterKeyCode(char32_t c) {
  // Only unshifted, lower-case characters are listed, so the caller lowers the key first: 'a'
  // finds 0, while 'A' or '!' would find nothing.
  static constexpr struct {
    char character;
    uint16_t code;
  } kCodes[] = {
      {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},   {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},
      {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13},  {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18},
      {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22},  {'5', 23}, {'=', 24}, {'9', 25}, {'7', 26}, {'-', 27},
      {'8', 28}, {'0', 29}, {']', 30}, {'o', 31},  {'u', 32}, {'[', 33}, {'i', 34}, {'p', 35}, {'l', 37},
      {'j', 38}, {'\'', 39}, {'k', 40}, {';', 41}, {'\\', 42}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46},
      {'.', 47}, {' ', 49}, {'`', 50},
  };
  for (const auto& entry : kCodes) {
    if (static_cast<char32_t>(entry.character) == c) return entry.code;
  }
  // Zero cannot mean a miss, since it is the code of 'a'.
  return 0xFFFF;  // a key the platform's keyboard does not have
}

// The state mask a modifier key sets; 0 for other keys.
guint modifierMaskOf(guint keyval) {
  // Meta shares Alt's mask, so either one held keeps the mask when the other is released. Hyper,
  // Caps Lock and ISO_Level3_Shift end in the default: they are modifier keys to isModifierKey,
  // but leave the state as it is.
  switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return GDK_SHIFT_MASK;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return GDK_CONTROL_MASK;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return GDK_ALT_MASK;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
      return GDK_SUPER_MASK;
    default:
      return 0;
  }
}

}  // namespace

// Each bit is tested by itself, so Ctrl+Shift gives kCommandKeyMask | kShiftKeyMask. Other state
// bits, such as Caps Lock or a mouse button, are dropped.
uint64_t modifierFlags(GdkModifierType state) {
  uint64_t flags = 0;
  if ((state & GDK_SHIFT_MASK) != 0) flags |= kShiftKeyMask;
  if ((state & GDK_CONTROL_MASK) != 0) flags |= kCommandKeyMask;
  if ((state & GDK_ALT_MASK) != 0) flags |= kOptionKeyMask;
  if ((state & GDK_SUPER_MASK) != 0) flags |= kControlKeyMask;
  return flags;
}

bool isModifierKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
    case GDK_KEY_Caps_Lock:
    case GDK_KEY_ISO_Level3_Shift:
      return true;
    default:
      return false;
  }
}

GdkModifierType stateAfterModifierKey(guint keyval, GdkModifierType state, bool pressed,
                                      std::span<const guint> othersHeld) {
  guint mask = modifierMaskOf(keyval);
  if (mask == 0) return state;
  if (pressed) return GdkModifierType(state | mask);
  // The mask is compared, not the key: Control_L released while Control_R is held returns the
  // state with its Control bit intact. The released key itself must not be in the list, or its own
  // mask would never clear.
  for (guint other : othersHeld) {
    if (modifierMaskOf(other) == mask) return state;
  }
  return GdkModifierType(state & ~mask);
}

std::optional<Event> keyEvent(EventType type, guint keyval, guint baseKeyval, GdkModifierType state,
                              double timestamp, bool isARepeat) {
  if (isModifierKey(keyval)) return std::nullopt;
  uint64_t flags = modifierFlags(state);
  for (const Arrow& arrow : kArrows) {
    if (keyval == arrow.keyval || keyval == arrow.keypadKeyval) {
      return Event::arrowKey(type, arrow.character, flags, isARepeat, timestamp);
    }
  }
  // The match is on keyval, with Shift applied, not on baseKeyval: that is how Shift+Tab, which
  // arrives as ISO_Left_Tab, gets its own character.
  for (const SpecialKey& key : kSpecialKeys) {
    if (keyval == key.keyval) {
      return Event::key(type, key.keyCode, utf8Encode(key.character), flags | (key.function ? uint64_t{kFunctionKeyMask} : uint64_t{0}),
                        isARepeat, timestamp);
    }
  }
  // The text comes from the shifted key and the key code from the base key. On a US layout Shift+1
  // has keyval '!' and base '1', so the event types "!" with code 18.
  char32_t typed = gdk_keyval_to_unicode(keyval);
  // A zero baseKeyval means the caller has none, and keyval stands in. Lowering then still finds
  // letters ('A' becomes 'a', code 0), but not shifted symbols.
  char32_t base = gdk_keyval_to_unicode(gdk_keyval_to_lower(baseKeyval != 0 ? baseKeyval : keyval));
  // GDK gives 0 for a key without a character. Such a key still makes an event, with empty text.
  return Event::key(type, characterKeyCode(base), typed != 0 ? utf8Encode(typed) : "", flags, isARepeat,
                    timestamp);
}

}  // namespace kui::gtk
