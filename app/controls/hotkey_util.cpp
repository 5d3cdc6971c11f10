/*
 * Turns keys, sidebar cell types and gesture states into the keys and texts of shortcuts, mostly
 * by lookup in constant tables. hotkeyForKey() puts the modifier signs before the text from
 * descriptionForKey(). assignHotkeyToButton() stores the raw key from keyForItemGestureState(),
 * not its sign, so the text is worked out only when a hint is drawn.
 */
#include "app/controls/hotkey_util.h"

#include <array>
#include <string_view>

#include "app/controls/discoverable_button.h"
#include "ui/kit/button.h"
#include "ui/kit/event.h"

namespace kestrun {

namespace {

constexpr std::string_view kShiftSign = "\u21E7";
constexpr std::string_view kControlSign = "\u2303";
constexpr std::string_view kOptionSign = "\u2325";

// By the sidebar's cell type.
constexpr std::array<std::string_view, 10> kSidebarDigits = {"1", "", "2", "3", "", "4", "5", "", "6", "7"};

// By the item gesture state; used with Command.
constexpr std::array<std::string_view, 7> kGestureKeys = {"", "d", "\r", "\b", "i", "l", ""};

struct KeyDescription {
  std::string_view key;
  std::string_view text;
};
constexpr std::array<KeyDescription, 3> kKeyDescriptions = {{
    {"\x1b", "Esc"},
    {"\r", "\u21A9"},
    {"\b", "\u232B"},
}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the letters A to Z make this false, so digits, Return and an empty key add no Shift sign.
bool isLowerCase(const std::string& key) {
  for (char c : key) {
    if (asciiLower(c) != c) return false;
  }
  return true;
}

}  // namespace

std::string KTHotkeyUtil::hotkeyForKey(const std::string& key, uint64_t modifierMask) {
  // "Q" with Control becomes Shift plus Control and reads ⇧⌃Q; a mask that already has Shift stays
  // the same.
  if (!isLowerCase(key)) modifierMask |= kui::kShiftKeyMask;
  std::string text;
  if (modifierMask & kui::kShiftKeyMask) text += kShiftSign;
  if (modifierMask & kui::kControlKeyMask) text += kControlSign;
  if (modifierMask & kui::kOptionKeyMask) text += kOptionSign;
  return text + descriptionForKey(key);
}

std::string KTHotkeyUtil::descriptionForKey(const std::string& key) {
  // The whole key must match an entry, so control characters get their sign before the
  // upper-casing, which would leave them unreadable.
  for (const KeyDescription& description : kKeyDescriptions) {
    if (key == description.key) return std::string(description.text);
  }
  std::string upper = key;
  for (char& c : upper) c = asciiUpper(c);
  return upper;
}

std::optional<std::string> KTHotkeyUtil::hotkeyForSidebarViewCellType(int cellType) {
  // Taken as unsigned, so that a negative type falls outside the table too.
  auto index = static_cast<unsigned>(cellType);
  if (index >= kSidebarDigits.size()) return std::nullopt;
  return std::string(kSidebarDigits[index]);
}

std::string KTHotkeyUtil::hotkeyForSearch() { return "\u2318L"; }

std::string KTHotkeyUtil::keyForItemGestureState(GestureState gestureState) {
  auto index = static_cast<unsigned>(gestureState);
  // The conversion to unsigned turns a negative state into a large index, so this single test
  // covers both ends of the table.
  if (index >= kGestureKeys.size()) return "";
  return std::string(kGestureKeys[index]);
}

void KTHotkeyUtil::assignHotkeyToButton(kui::View* button, GestureState gestureState) {
  // Tested before the plain button because KTDiscoverableButton is one too; through a kui::Button
  // pointer the call would bypass a subclass's own shortcut setters.
  if (auto* discoverable = dynamic_cast<KTDiscoverableButton*>(button)) {
    discoverable->setKeyEquivalentModifierMask(kui::kCommandKeyMask);
    discoverable->setKeyEquivalent(keyForItemGestureState(gestureState));
    return;
  }
  auto* control = dynamic_cast<kui::Button*>(button);
  // Reached with null both for a null view and for one that is not a button.
  if (control == nullptr) return;
  control->setKeyEquivalentModifierMask(kui::kCommandKeyMask);
  control->setKeyEquivalent(keyForItemGestureState(gestureState));
}

}  // namespace kestrun
