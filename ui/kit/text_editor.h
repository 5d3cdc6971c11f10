// Editing modelled without a window system: an attributed text with a selection, changed by typed
// text and the editing commands of the key bindings (key_bindings.h), so that the keyboard rules
// of fields and text views hold the same in tests and on screen.
//
// The selection has an anchor, which stays where a selection began, and a caret, which moves; the
// selection runs between them. Moves go by whole characters (code points) and, up and down, by
// lines ("\n") keeping the column in characters; words are runs of characters other than spaces and
// punctuation. Inserted text takes the typing attributes (those of the character before the caret
// once the text is not empty, less an attachment, which stays its own character's). Offsets are
// bytes of the UTF-8 text; the application's ranges are UTF-16 (selectedRange, setSelectedRange),
// converted with utf16.h. Plain value; one thread at a time.
#pragma once

#include <string>

#include "ui/kit/attributed_text.h"
#include "ui/kit/utf16.h"

namespace kui {

class TextEditor {
 public:
  TextEditor() = default;
  explicit TextEditor(AttributedText text);

  const AttributedText& text() const { return text_; }
  const std::string& string() const { return text_.text(); }
  // Replaces the whole text; the caret goes to its end.
  void setText(AttributedText text);

  // In bytes.
  TextRange selection() const;
  void setSelection(TextRange bytes);
  // In UTF-16 code units; a range beyond the text is cut at its end.
  TextRange selectedRange() const;
  void setSelectedRange(TextRange units);
  bool hasSelection() const { return anchor_ != caret_; }
  std::string selectedText() const;

  const TextAttributes& typingAttributes() const { return typing_; }
  void setTypingAttributes(TextAttributes attributes) { typing_ = std::move(attributes); }

  // Replaces the selection with the text, in the typing attributes (or its own); the caret
  // follows it.
  void insertText(const std::string& text);
  void insertAttributedText(const AttributedText& text);
  // Replaces a byte range; the selection is kept where it was, moved by the change.
  void replace(TextRange bytes, const AttributedText& with);

  // Performs an editing command; false for one that is not about editing the text ("copy",
  // "cancelOperation"). With `multiline` false, insertNewline and insertTab are not editing
  // commands, and up and down go to the start and the end.
  bool perform(const std::string& command, bool multiline);

 private:
  size_t previousCharacter(size_t at) const;
  size_t nextCharacter(size_t at) const;
  size_t previousWord(size_t at) const;
  size_t nextWord(size_t at) const;
  size_t lineStart(size_t at) const;
  size_t lineEnd(size_t at) const;
  // The place one line up or down from `at`, keeping the column in characters.
  size_t verticalMove(size_t at, bool down) const;
  void moveTo(size_t caret, bool extend);
  void deleteRange(size_t from, size_t to);

  AttributedText text_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  TextAttributes typing_;
};

}  // namespace kui
