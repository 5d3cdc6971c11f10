// An input event as the application reads it: the platform's event model, with its numbers, so the
// application's key and mouse code reads as written for it.
//
// - Mouse: down, dragged, up, moved, entered, exited; the location in the window (flipped, points),
//   the click count and the button.
// - Scroll: precise deltas in points as the device reports them, the gesture phase and the
//   momentum phase, and whether the user's setting inverts the direction.
// - Keys: down and up with the hardware key code, the characters typed, the characters without
//   modifiers and whether the key repeats. Arrow keys type the function-key characters U+F700 (up)
//   to U+F703 (right) and carry the numeric-pad and function flags.
// - Modifier flags: the platform's masks below. The GTK backend maps Ctrl to command and Alt to
//   option.
//
// Timestamps are seconds since an arbitrary start, as the backend receives them. Plain value; the
// current modifier state is the main thread's.
#pragma once

#include <cstdint>
#include <string>

#include "ui/kit/geometry.h"

namespace kui {

enum class EventType : int {
  kLeftMouseDown = 1,
  kLeftMouseUp = 2,
  kRightMouseDown = 3,
  kRightMouseUp = 4,
  kMouseMoved = 5,
  kLeftMouseDragged = 6,
  kRightMouseDragged = 7,
  kMouseEntered = 8,
  kMouseExited = 9,
  kKeyDown = 10,
  kKeyUp = 11,
  kFlagsChanged = 12,
  kScrollWheel = 22,
};

enum ModifierFlag : uint64_t {
  kShiftKeyMask = 0x20000,
  kControlKeyMask = 0x40000,
  kOptionKeyMask = 0x80000,
  kCommandKeyMask = 0x100000,
  kNumericPadKeyMask = 0x200000,
  kFunctionKeyMask = 0x800000,
  // The keys the user holds, without the flags that describe the key itself.
  kDeviceIndependentModifierMask = kShiftKeyMask | kControlKeyMask | kOptionKeyMask | kCommandKeyMask,
};

// The phases of a scroll gesture and of its momentum.
enum class EventPhase : uint32_t {
  kNone = 0,
  kBegan = 1,
  kStationary = 2,
  kChanged = 4,
  kEnded = 8,
  kCancelled = 16,
  kMayBegin = 32,
};

// Hardware key codes of the keys the application names.
namespace keycode {
constexpr uint16_t kJ = 38;
constexpr uint16_t kK = 40;
constexpr uint16_t kReturn = 36;
constexpr uint16_t kTab = 48;
constexpr uint16_t kSpace = 49;
constexpr uint16_t kDelete = 51;
constexpr uint16_t kEscape = 53;
constexpr uint16_t kLeftArrow = 123;
constexpr uint16_t kRightArrow = 124;
constexpr uint16_t kDownArrow = 125;
constexpr uint16_t kUpArrow = 126;
}  // namespace keycode

constexpr char32_t kUpArrowCharacter = 0xF700;
constexpr char32_t kDownArrowCharacter = 0xF701;
constexpr char32_t kLeftArrowCharacter = 0xF702;
constexpr char32_t kRightArrowCharacter = 0xF703;

struct Event {
  EventType type = EventType::kMouseMoved;
  uint64_t modifierFlags = 0;
  double timestamp = 0;
  Point locationInWindow;

  // Mouse.
  int clickCount = 0;
  int buttonNumber = 0;

  // Scroll.
  double scrollingDeltaX = 0;
  double scrollingDeltaY = 0;
  bool hasPreciseScrollingDeltas = false;
  EventPhase phase = EventPhase::kNone;
  EventPhase momentumPhase = EventPhase::kNone;
  bool isDirectionInvertedFromDevice = false;

  // Keys.
  uint16_t keyCode = 0;
  std::string characters;
  std::string charactersIgnoringModifiers;
  bool isARepeat = false;

  static Event mouse(EventType type, Point locationInWindow, double timestamp = 0, uint64_t modifiers = 0,
                     int clickCount = 1);
  static Event scroll(Point locationInWindow, double deltaX, double deltaY, EventPhase phase,
                      double timestamp = 0, EventPhase momentumPhase = EventPhase::kNone, bool inverted = false);
  // A key event whose characters are `characters` both with and without modifiers.
  static Event key(EventType type, uint16_t keyCode, std::string characters, uint64_t modifiers = 0,
                   bool isARepeat = false, double timestamp = 0);
  // An arrow key: its function-key character, key code and the numeric-pad and function flags.
  static Event arrowKey(EventType type, char32_t arrowCharacter, uint64_t modifiers = 0, bool isARepeat = false,
                        double timestamp = 0);
  static Event flagsChanged(uint64_t modifiers, double timestamp = 0);

  bool isMouse() const;
  bool isKey() const { return type == EventType::kKeyDown || type == EventType::kKeyUp; }
  // Whether the event types the key equivalent `key` with the modifiers `mask` (device-independent
  // ones compared). Letters match in either case, since shift changes what the keyboard reports,
  // and an upper-case `key` is typed with shift, as menus write it.
  bool matchesKeyEquivalent(const std::string& key, uint64_t mask) const;
  // The first character of charactersIgnoringModifiers (0 when there is none).
  char32_t firstCharacterIgnoringModifiers() const;

  // The modifier keys held now, as the backend last saw them (the platform's class-level
  // modifierFlags). Main thread.
  static uint64_t currentModifierFlags();
  static void setCurrentModifierFlags(uint64_t flags);
};

}  // namespace kui
