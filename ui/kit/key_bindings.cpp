/*
 * Maps a key-down event to a command name or to the text it types, through a chain of tests where
 * the first match wins. Arrows come first, then the command letters, then the editing keys.
 * Command and control are turned away only after these, and whatever is left types its characters.
 */
#include "ui/kit/key_bindings.h"

#include "ui/kit/utf16.h"

namespace kui {

namespace {

constexpr char32_t kForwardDeleteCharacter = 0xF728;
constexpr uint16_t kEnterKeyCode = 76;
constexpr uint16_t kForwardDeleteKeyCode = 117;

// Command outranks option, and the up and down arrows ignore option. The shift suffix goes on
// last, so shift-option-left gives "moveWordLeftAndModifySelection". The empty result for other
// keys lets the caller go on with its tests.
std::optional<std::string> arrowCommand(char32_t key, uint64_t flags) {
  bool command = (flags & kCommandKeyMask) != 0;
  bool option = (flags & kOptionKeyMask) != 0;
  std::string name;
  switch (key) {
    case kUpArrowCharacter:
      name = command ? "moveToBeginningOfDocument" : "moveUp";
      break;
    case kDownArrowCharacter:
      name = command ? "moveToEndOfDocument" : "moveDown";
      break;
    case kLeftArrowCharacter:
      name = command ? "moveToBeginningOfLine" : option ? "moveWordLeft" : "moveLeft";
      break;
    case kRightArrowCharacter:
      name = command ? "moveToEndOfLine" : option ? "moveWordRight" : "moveRight";
      break;
    default:
      return std::nullopt;
  }
  if ((flags & kShiftKeyMask) != 0) name += "AndModifySelection";
  return name;
}

}  // namespace

KeyBinding keyBindingForEvent(const Event& event) {
  if (event.type != EventType::kKeyDown) return {};
  uint64_t flags = event.modifierFlags;
  char32_t key = event.firstCharacterIgnoringModifiers();
  if (std::optional<std::string> arrow = arrowCommand(key, flags)) return {arrow, ""};
  bool command = (flags & kCommandKeyMask) != 0;
  // Unlisted keys fall through instead of returning, so command with Delete still reaches
  // deleteBackward below.
  if (command) {
    switch (key) {
      case 'a':
        return {"selectAll", ""};
      case 'c':
        return {"copy", ""};
      case 'x':
        return {"cut", ""};
      case 'v':
        return {"paste", ""};
      default:
        break;
    }
  }
  // Key code or character is enough, here and for the keys below.
  if (event.keyCode == keycode::kReturn || event.keyCode == kEnterKeyCode || key == '\r' || key == '\n') {
    return command ? KeyBinding{} : KeyBinding{"insertNewline", ""};
  }
  // 0x19 is the back-tab character, so it counts as shifted even without the shift flag.
  if (event.keyCode == keycode::kTab || key == '\t' || key == 0x19) {
    return {(flags & kShiftKeyMask) != 0 || key == 0x19 ? "insertBacktab" : "insertTab", ""};
  }
  if (event.keyCode == keycode::kEscape || key == 0x1b) return {"cancelOperation", ""};
  if (event.keyCode == keycode::kDelete || key == 0x7f || key == '\b') return {"deleteBackward", ""};
  if (event.keyCode == kForwardDeleteKeyCode || key == kForwardDeleteCharacter) return {"deleteForward", ""};
  if (command || (flags & kControlKeyMask) != 0) return {};
  // Function keys other than those above type nothing.
  if (key == 0 || (key >= 0xF700 && key <= 0xF8FF)) return {};
  return {std::nullopt, event.characters};
}

}  // namespace kui
