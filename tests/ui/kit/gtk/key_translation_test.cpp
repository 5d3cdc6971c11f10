// GTK's keys become the platform's events: key codes, characters, function-key characters and
// masks, with Ctrl as command and Alt as option.
#include "ui/kit/gtk/key_translation.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/kit/key_bindings.h"

namespace kui::gtk {
namespace {

// Each row feeds one GTK key press to keyEvent and checks the whole event it yields, so a change
// to one key's code, text or flags shows up under that key's name.
TEST(KeyTranslationTest, KeysBecomeThePlatformsCodesAndCharacters) {
  struct Case {
    guint keyval;
    // The value the same key gives without Shift: 1 for exclam, e for E, Tab for ISO_Left_Tab. The
    // expected key code is that of the physical key, so E and e both give 14.
    guint base;
    unsigned state;
    // 0xFFFF is expected for eacute, which still delivers its character.
    uint16_t keyCode;
    const char* characters;
    uint64_t flags;
  };
  const Case cases[] = {
      {GDK_KEY_e, GDK_KEY_e, 0, 14, "e", 0},
      {GDK_KEY_E, GDK_KEY_e, GDK_SHIFT_MASK, 14, "E", kShiftKeyMask},
      {GDK_KEY_r, GDK_KEY_r, GDK_CONTROL_MASK, 15, "r", kCommandKeyMask},
      {GDK_KEY_j, GDK_KEY_j, GDK_ALT_MASK, 38, "j", kOptionKeyMask},
      {GDK_KEY_k, GDK_KEY_k, GDK_SUPER_MASK, 40, "k", kControlKeyMask},
      {GDK_KEY_exclam, GDK_KEY_1, GDK_SHIFT_MASK, 18, "!", kShiftKeyMask},
      {GDK_KEY_space, GDK_KEY_space, 0, 49, " ", 0},
      {GDK_KEY_Return, GDK_KEY_Return, 0, 36, "\r", 0},
      {GDK_KEY_Tab, GDK_KEY_Tab, 0, 48, "\t", 0},
      {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, GDK_SHIFT_MASK, 48, "\x19", kShiftKeyMask},
      {GDK_KEY_BackSpace, GDK_KEY_BackSpace, 0, 51, "\x7f", 0},
      {GDK_KEY_Escape, GDK_KEY_Escape, 0, 53, "\x1b", 0},
      {GDK_KEY_Delete, GDK_KEY_Delete, 0, 117, "\xEF\x9C\xA8", kFunctionKeyMask},
      {GDK_KEY_Up, GDK_KEY_Up, 0, 126, "\xEF\x9C\x80", kNumericPadKeyMask | kFunctionKeyMask},
      {GDK_KEY_Left, GDK_KEY_Left, GDK_SHIFT_MASK, 123, "\xEF\x9C\x82",
       kShiftKeyMask | kNumericPadKeyMask | kFunctionKeyMask},
      {GDK_KEY_F5, GDK_KEY_F5, 0, 96, "\xEF\x9C\x88", kFunctionKeyMask},
      {GDK_KEY_eacute, GDK_KEY_eacute, 0, 0xFFFF, "\xC3\xA9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gdk_keyval_name(c.keyval));
    std::optional<Event> event = keyEvent(EventType::kKeyDown, c.keyval, c.base, GdkModifierType(c.state), 1.5, false);
    // Stops the whole test on an empty result, since the lines below dereference the event.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, EventType::kKeyDown);
    EXPECT_EQ(event->keyCode, c.keyCode);
    EXPECT_EQ(event->characters, c.characters);
    // Same string as above: Shift's effect stays, so Shift+1 gives "!" in both fields, and Ctrl+r
    // gives "r" in both.
    EXPECT_EQ(event->charactersIgnoringModifiers, c.characters);
    // Compared for equality, so a stray extra bit fails too; an arrow key must carry both the
    // numeric-pad and function masks.
    EXPECT_EQ(event->modifierFlags, c.flags);
    EXPECT_DOUBLE_EQ(event->timestamp, 1.5);
  }
}

TEST(KeyTranslationTest, ModifierKeysAreNoKeysAndTranslatedEventsBindAsTheKitExpects) {
  // A modifier key yields no key event, on press or release; its effect is tested through
  // stateAfterModifierKey below.
  EXPECT_FALSE(keyEvent(EventType::kKeyDown, GDK_KEY_Control_L, GDK_KEY_Control_L, GdkModifierType(0), 0, false));
  EXPECT_FALSE(keyEvent(EventType::kKeyUp, GDK_KEY_Shift_R, GDK_KEY_Shift_R, GDK_SHIFT_MASK, 0, false));

  // Dereferences keyEvent's result unchecked and passes keyval as its own base, so it suits only
  // unshifted keys that do translate.
  auto binding = [](guint keyval, unsigned state) {
    return keyBindingForEvent(*keyEvent(EventType::kKeyDown, keyval, keyval, GdkModifierType(state), 0, false));
  };
  // Ctrl arrives as the command mask, which is what makes this chord a copy.
  EXPECT_EQ(binding(GDK_KEY_c, GDK_CONTROL_MASK).command, "copy");
  EXPECT_EQ(binding(GDK_KEY_Return, 0).command, "insertNewline");
  EXPECT_EQ(binding(GDK_KEY_BackSpace, 0).command, "deleteBackward");
  EXPECT_EQ(binding(GDK_KEY_Right, GDK_ALT_MASK).command, "moveWordRight");
  EXPECT_EQ(binding(GDK_KEY_e, 0).text, "e");
  // A plain letter carries text and must leave the command empty, or typing would trigger an
  // action.
  EXPECT_FALSE(binding(GDK_KEY_e, 0).command);
}

// X reports the state from before a modifier key; the kit's flags are those held after it.
TEST(KeyTranslationTest, ModifierKeysChangeTheFlagsWhenTheyGoDownAndUp) {
  struct Case {
    guint keyval;
    unsigned before;
    bool pressed;
    // Keys still down besides keyval; they may include ordinary keys such as e, which must not
    // keep a modifier alive.
    std::vector<guint> othersHeld;
    uint64_t flags;
  };
  const Case cases[] = {
      {GDK_KEY_Control_L, 0, true, {}, kCommandKeyMask},
      {GDK_KEY_Control_R, GDK_CONTROL_MASK, false, {}, 0},
      {GDK_KEY_Shift_L, GDK_CONTROL_MASK, true, {GDK_KEY_Control_L}, kCommandKeyMask | kShiftKeyMask},
      {GDK_KEY_Alt_L, 0, true, {}, kOptionKeyMask},
      {GDK_KEY_Meta_R, GDK_ALT_MASK | GDK_CONTROL_MASK, false, {GDK_KEY_Control_L}, kCommandKeyMask},
      {GDK_KEY_Super_L, 0, true, {}, kControlKeyMask},
      {GDK_KEY_Caps_Lock, GDK_SHIFT_MASK, true, {}, kShiftKeyMask},
      // Letting go of one of two keys of a mask keeps it; other keys held do not.
      {GDK_KEY_Control_R, GDK_CONTROL_MASK, false, {GDK_KEY_Control_L}, kCommandKeyMask},
      {GDK_KEY_Shift_L, GDK_SHIFT_MASK | GDK_CONTROL_MASK, false, {GDK_KEY_Shift_R, GDK_KEY_e},
       kCommandKeyMask | kShiftKeyMask},
      {GDK_KEY_Alt_R, GDK_ALT_MASK, false, {GDK_KEY_Meta_L}, kOptionKeyMask},
      {GDK_KEY_Control_L, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false, {GDK_KEY_Shift_L, GDK_KEY_e},
       kShiftKeyMask},
  };
  for (const Case& c : cases) {
    // Releasing Shift_L with Shift and Control set before, while Shift_R is held, keeps both
    // flags; releasing Control_L with only Shift_L and e held leaves just Shift.
    GdkModifierType after =
        stateAfterModifierKey(c.keyval, GdkModifierType(c.before), c.pressed, c.othersHeld);
    EXPECT_EQ(modifierFlags(after), c.flags)
        << gdk_keyval_name(c.keyval) << " " << c.pressed;
  }
}

}  // namespace
}  // namespace kui::gtk
