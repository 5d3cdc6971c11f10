/*
 * Builds input events of each kind and answers questions about them. The factories start from a
 * default Event and set just the fields their kind uses, so the others stay zero or empty.
 * arrowKey() builds on key(), and matchesKeyEquivalent() later compares the characters and flags
 * stored there. The modifier state held now is one variable for the whole process, separate from
 * the flags inside an event, and changes only through setCurrentModifierFlags().
 */
#include "ui/kit/event.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "ui/kit/utf16.h"

namespace kui {

namespace {

uint64_t currentFlags = 0;  // main thread

}  // namespace

Event Event::mouse(EventType type, Point locationInWindow, double timestamp, uint64_t modifiers, int clickCount) {
  Event event;
  event.type = type;
  event.locationInWindow = locationInWindow;
  event.timestamp = timestamp;
  event.modifierFlags = modifiers;
  // Moves and crossings have no click, so the caller's count, 1 by default, becomes 0 for them.
  event.clickCount = type == EventType::kMouseMoved || type == EventType::kMouseEntered ||
                             type == EventType::kMouseExited
                         ? 0
                         : clickCount;
  event.buttonNumber = type == EventType::kRightMouseDown || type == EventType::kRightMouseUp ||
                               type == EventType::kRightMouseDragged
                           ? 1
                           : 0;
  return event;
}

Event Event::scroll(Point locationInWindow, double deltaX, double deltaY, EventPhase phase, double timestamp,
                    EventPhase momentumPhase, bool inverted) {
  Event event;
  event.type = EventType::kScrollWheel;
  event.locationInWindow = locationInWindow;
  event.scrollingDeltaX = deltaX;
  event.scrollingDeltaY = deltaY;
  event.hasPreciseScrollingDeltas = true;
  event.phase = phase;
  event.momentumPhase = momentumPhase;
  event.isDirectionInvertedFromDevice = inverted;
  event.timestamp = timestamp;
  return event;
}

Event Event::key(EventType type, uint16_t keyCode, std::string characters, uint64_t modifiers, bool isARepeat,
                 double timestamp) {
  Event event;
  event.type = type;
  event.keyCode = keyCode;
  // The copy has to come before the move below, which leaves the parameter's value unspecified.
  event.charactersIgnoringModifiers = characters;
  event.characters = std::move(characters);
  event.modifierFlags = modifiers;
  event.isARepeat = isARepeat;
  event.timestamp = timestamp;
  return event;
}

Event Event::arrowKey(EventType type, char32_t arrowCharacter, uint64_t modifiers, bool isARepeat,
                      double timestamp) {
  // A character that is not up, down or left gets the right arrow's code, so callers must pass one
  // of the four.
  uint16_t code = arrowCharacter == kUpArrowCharacter     ? keycode::kUpArrow
                  : arrowCharacter == kDownArrowCharacter ? keycode::kDownArrow
                  : arrowCharacter == kLeftArrowCharacter ? keycode::kLeftArrow
                                                          : keycode::kRightArrow;
  return key(type, code, utf8Encode(arrowCharacter), modifiers | kNumericPadKeyMask | kFunctionKeyMask, isARepeat,
             timestamp);
}

Event Event::flagsChanged(uint64_t modifiers, double timestamp) {
  Event event;
  event.type = EventType::kFlagsChanged;
  event.modifierFlags = modifiers;
  event.timestamp = timestamp;
  return event;
}

bool Event::isMouse() const {
  switch (type) {
    case EventType::kLeftMouseDown:
    case EventType::kLeftMouseUp:
    case EventType::kRightMouseDown:
    case EventType::kRightMouseUp:
    case EventType::kMouseMoved:
    case EventType::kLeftMouseDragged:
    case EventType::kRightMouseDragged:
    case EventType::kMouseEntered:
    case EventType::kMouseExited:
      return true;
    default:
      return false;
  }
}

char32_t Event::firstCharacterIgnoringModifiers() const { return firstCodePoint(charactersIgnoringModifiers); }

bool Event::matchesKeyEquivalent(const std::string& key, uint64_t mask) const {
  if (key.empty()) return false;
  auto lower = [](std::string text) {
    // Taking unsigned char keeps bytes from 0x80 up from reaching tolower as negative numbers, for
    // which its behaviour is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  // The numeric-pad and function flags drop out on both sides, so an arrow key matches a mask of 0
  // although arrowKey() always adds them.
  uint64_t wanted = mask & kDeviceIndependentModifierMask;
  // With the command mask, "s" wants 0x100000 and "S" wants 0x120000, so the two equivalents stay
  // apart even though their letters compare equal below.
  if (lower(key) != key) wanted |= kShiftKeyMask;
  return (modifierFlags & kDeviceIndependentModifierMask) == wanted && lower(charactersIgnoringModifiers) == lower(key);
}

uint64_t Event::currentModifierFlags() { return currentFlags; }

void Event::setCurrentModifierFlags(uint64_t flags) { currentFlags = flags; }

}  // namespace kui
