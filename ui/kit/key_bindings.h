// The standard key bindings of text: which command a key asks for ("insertNewline", "moveLeft",
// "moveRightAndModifySelection", "cancelOperation", ...), or which text it types. Editing views
// turn key events into these through Responder::interpretKeyEvents; the commands then reach
// doCommandBySelector, where delegates may take them first (text_field.h, text_view.h).
//
//   Return, Enter          insertNewline          Tab / shift-Tab     insertTab / insertBacktab
//   Escape                 cancelOperation        Delete / fn-Delete  deleteBackward / deleteForward
//   arrows                 moveUp, moveDown, moveLeft, moveRight
//   option-left / -right   moveWordLeft, moveWordRight
//   command-left / -right  moveToBeginningOfLine, moveToEndOfLine
//   command-up / -down     moveToBeginningOfDocument, moveToEndOfDocument
//   command-A, C, X, V     selectAll, copy, cut, paste
// With shift, the moves are "...AndModifySelection". Any other key with command or control types
// nothing and asks for nothing. Plain values; any thread.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/event.h"

namespace kui {

struct KeyBinding {
  std::optional<std::string> command;
  std::string text;  // what the key types when it asks for no command
};

KeyBinding keyBindingForEvent(const Event& event);

}  // namespace kui
