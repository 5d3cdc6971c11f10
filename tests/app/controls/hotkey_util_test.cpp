/*
 * Checks the functions that turn keys, modifier masks, sidebar cell types and gesture states into
 * hint texts or shortcuts, and the call that gives a button the shortcut of a gesture. The
 * expected values stand in tables, and a trace names the row or index that failed.
 */
#include "app/controls/hotkey_util.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/button.h"
#include "ui/kit/event.h"

namespace kestrun {
namespace {

TEST(HotkeyUtilTest, HintNamesModifiersInOrderAndNeverCommand) {
  struct Row {
    const char* key;
    uint64_t mask;
    const char* hint;
  };
  // The signs come out as Shift, Control, Option, whatever order the mask is written in: Option
  // with Control on x gives Control, Option, X. An empty key gives an empty hint even with a
  // modifier.
  const Row rows[] = {
      {"\r", kui::kCommandKeyMask, "\u21A9"},
      {"x", kui::kOptionKeyMask | kui::kControlKeyMask, "\u2303\u2325X"},
      {"Q", 0, "\u21E7Q"},  // upper case counts as Shift
      {"\x1b", 0, "Esc"},
      {"d", kui::kCommandKeyMask, "D"},
      {"\b", kui::kCommandKeyMask, "\u232B"},
      {"a", kui::kShiftKeyMask | kui::kOptionKeyMask | kui::kControlKeyMask | kui::kCommandKeyMask,
       "\u21E7\u2303\u2325A"},
      {"D", kui::kShiftKeyMask | kui::kCommandKeyMask, "\u21E7D"},  // Shift once
      {"", kui::kCommandKeyMask, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hint);
    EXPECT_EQ(KTHotkeyUtil::hotkeyForKey(row.key, row.mask), row.hint);
  }
}

TEST(HotkeyUtilTest, DescriptionsOfKeys) {
  EXPECT_EQ(KTHotkeyUtil::descriptionForKey("a"), "A");
  EXPECT_EQ(KTHotkeyUtil::descriptionForKey("\x1b"), "Esc");
  EXPECT_EQ(KTHotkeyUtil::descriptionForKey("\r"), "\u21A9");
  EXPECT_EQ(KTHotkeyUtil::descriptionForKey("\b"), "\u232B");
  EXPECT_EQ(KTHotkeyUtil::descriptionForKey("1"), "1");
  // Unlike the hints made from a key and a mask, the search hint does show the Command sign.
  EXPECT_EQ(KTHotkeyUtil::hotkeyForSearch(), "\u2318L");
}

TEST(HotkeyUtilTest, SidebarDigitsByCellType) {
  // The index is the cell type. Types 1, 4 and 7 have no digit and the numbering runs on past
  // them, so type 5 gets 4, not 6.
  const char* digits[] = {"1", "", "2", "3", "", "4", "5", "", "6", "7"};
  for (int type = 0; type < 10; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(KTHotkeyUtil::hotkeyForSidebarViewCellType(type), digits[type]);
  }
  // A type out of range gives no value at all, which differs from the empty text of a known type
  // without a digit.
  EXPECT_EQ(KTHotkeyUtil::hotkeyForSidebarViewCellType(-1), std::nullopt);
  EXPECT_EQ(KTHotkeyUtil::hotkeyForSidebarViewCellType(10), std::nullopt);
}

TEST(HotkeyUtilTest, GestureStatesGiveCommandShortcuts) {
  // States 0 and 6 have no key, yet the button's mask is still set to Command.
  const char* keys[] = {"", "d", "\r", "\b", "i", "l", ""};
  for (int state = 0; state <= 6; ++state) {
    SCOPED_TRACE(state);
    auto button = std::make_shared<kui::Button>();
    KTHotkeyUtil::assignHotkeyToButton(button.get(), static_cast<GestureState>(state));
    EXPECT_EQ(button->keyEquivalent(), keys[state]);
    EXPECT_EQ(button->keyEquivalentModifierMask(), kui::kCommandKeyMask);
  }
  // Casts make values just outside the tested range, 7 and -1; both give an empty key.
  EXPECT_EQ(KTHotkeyUtil::keyForItemGestureState(static_cast<GestureState>(7)), "");
  EXPECT_EQ(KTHotkeyUtil::keyForItemGestureState(static_cast<GestureState>(-1)), "");
  // A plain view, which takes no shortcut, and no view at all are passed over: this only checks
  // that neither call fails. A button that keeps its own shortcut gets it through its setter,
  // which the action bar's tests check.
  auto view = std::make_shared<kui::View>();
  KTHotkeyUtil::assignHotkeyToButton(view.get(), GestureState::Defer);
  KTHotkeyUtil::assignHotkeyToButton(nullptr, GestureState::Defer);
}

}  // namespace
}  // namespace kestrun
