/*
 * Keeps a UTF-8 text with two byte offsets, the anchor and the caret, and edits it by named
 * commands. perform() takes the caret's new place from the motion helpers and passes it to moveTo,
 * or changes the text through deleteRange and insertText. Both of these end in replace, which
 * rebuilds the text and shifts the two offsets, after which the caller puts the caret where the
 * edit wants it. The helpers count on offsets that lie within the text at the start of a
 * character; setSelection brings the ranges it is given to that form.
 */
#include "ui/kit/text_editor.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "ui/kit/utf16.h"

namespace kui {

namespace {

// Spaces and ASCII punctuation separate words; every other character belongs to one.
bool isWordCharacter(char c) {
  auto u = static_cast<unsigned char>(c);
  // The bytes of a multi-byte character are all 0x80 or above, so word moves can go byte by byte
  // without stopping inside one. The unsigned cast matters: std::isalnum is undefined for negative
  // values.
  return u >= 0x80 || std::isalnum(u) != 0 || c == '_';
}

// What text typed after the character at `offset` takes from it: everything but an attachment,
// which belongs to its own character alone.
TextAttributes typedAfter(const AttributedText& text, size_t offset) {
  TextAttributes attributes = text.attributesAt(offset);
  attributes.attachment.reset();
  return attributes;
}

}  // namespace

TextEditor::TextEditor(AttributedText text) { setText(std::move(text)); }

void TextEditor::setText(AttributedText text) {
  text_ = std::move(text);
  anchor_ = caret_ = text_.length();
  // An empty text has no character to take attributes from, so the earlier typing attributes stay.
  if (!text_.isEmpty()) typing_ = typedAfter(text_, text_.length() - 1);
}

TextRange TextEditor::selection() const {
  size_t from = std::min(anchor_, caret_);
  return {from, std::max(anchor_, caret_) - from};
}

void TextEditor::setSelection(TextRange bytes) {
  // Both ends are cut to the text. In "aé" (3 bytes) offset 2 lies inside the "é" and moves back
  // to 1; offset 3, the end, stays.
  size_t from = std::min(bytes.location, text_.length());
  size_t to = std::min(bytes.end(), text_.length());
  // Offsets inside a character move back to its start.
  while (from > 0 && from < text_.length() && isUtf8Continuation(text_.text()[from])) --from;
  while (to > 0 && to < text_.length() && isUtf8Continuation(text_.text()[to])) --to;
  // The caret takes the far end, so a later extending move shifts the end of the range and leaves
  // its start.
  anchor_ = from;
  caret_ = std::max(from, to);
}

TextRange TextEditor::selectedRange() const {
  return Utf16Map(text_.text()).utf16Range(selection()).value_or(TextRange{});
}

void TextEditor::setSelectedRange(TextRange units) {
  Utf16Map map(text_.text());
  size_t length = map.utf16Length();
  // Both ends are cut to the UTF-16 length before they are converted. In "😀a" the units {2, 1}
  // become the bytes {4, 1}.
  size_t from = std::min(units.location, length);
  size_t to = std::min(units.end(), length);
  setSelection({*map.utf8Offset(from), *map.utf8Offset(to) - *map.utf8Offset(from)});
}

std::string TextEditor::selectedText() const {
  TextRange s = selection();
  return text_.text().substr(s.location, s.length);
}

void TextEditor::insertText(const std::string& text) {
  TextAttributes attributes = typing_;
  // Text typed at a bare caret continues the character before it. At the start of the text, or
  // over a selection, typing_ is used.
  if (!text_.isEmpty() && caret_ > 0 && !hasSelection()) attributes = typedAfter(text_, caret_ - 1);
  insertAttributedText(AttributedText(text, attributes));
}

void TextEditor::insertAttributedText(const AttributedText& text) {
  TextRange s = selection();
  replace(s, text);
  // Needed because replace leaves an offset at the start of the range where it was, which would
  // put the caret before the inserted text.
  anchor_ = caret_ = s.location + text.length();
}

void TextEditor::replace(TextRange bytes, const AttributedText& with) {
  size_t from = std::min(bytes.location, text_.length());
  size_t to = std::min(bytes.end(), text_.length());
  AttributedText result = text_.substring({0, from});
  result.append(with);
  result.append(text_.substring({to, text_.length() - to}));
  text_ = std::move(result);
  // Replacing bytes 2 to 5 with one byte: offset 1 stays, 8 becomes 6, and 4, inside the range,
  // goes to 3, the end of the new text.
  auto moved = [&](size_t at) {
    if (at <= from) return at;
    if (at >= to) return at - (to - from) + with.length();
    return from + with.length();
  };
  anchor_ = moved(anchor_);
  caret_ = moved(caret_);
}

// Steps back one byte, then over continuation bytes to the character's first; 0 stays 0.
size_t TextEditor::previousCharacter(size_t at) const {
  if (at == 0) return 0;
  --at;
  while (at > 0 && isUtf8Continuation(text_.text()[at])) --at;
  return at;
}

size_t TextEditor::nextCharacter(size_t at) const {
  if (at >= text_.length()) return text_.length();
  ++at;
  while (at < text_.length() && isUtf8Continuation(text_.text()[at])) ++at;
  return at;
}

// Skips separators first, then the word: in "foo, bar" it goes from 5 to 0, and nextWord goes from
// 3 to 8.
size_t TextEditor::previousWord(size_t at) const {
  const std::string& t = text_.text();
  while (at > 0 && !isWordCharacter(t[at - 1])) --at;
  while (at > 0 && isWordCharacter(t[at - 1])) --at;
  return at;
}

size_t TextEditor::nextWord(size_t at) const {
  const std::string& t = text_.text();
  while (at < t.size() && !isWordCharacter(t[at])) ++at;
  while (at < t.size() && isWordCharacter(t[at])) ++at;
  return at;
}

size_t TextEditor::lineStart(size_t at) const {
  // The search begins before `at`, so a caret standing just before a newline still belongs to the
  // line that newline ends. At 0 there is nothing before, and at - 1 would wrap around.
  size_t found = at == 0 ? std::string::npos : text_.text().rfind('\n', at - 1);
  return found == std::string::npos ? 0 : found + 1;
}

// Gives the newline's own offset, not the one after it; the text's length means the last line.
size_t TextEditor::lineEnd(size_t at) const {
  size_t found = text_.text().find('\n', at);
  return found == std::string::npos ? text_.length() : found;
}

// In "abcd\nxy", down from 3 has column 3 but stops at 7, the end of the short line. The column is
// counted anew for each move, so going up again leads to 2, not 3.
size_t TextEditor::verticalMove(size_t at, bool down) const {
  size_t start = lineStart(at);
  size_t column = 0;
  for (size_t p = start; p < at; p = nextCharacter(p)) ++column;
  size_t target;
  if (down) {
    size_t end = lineEnd(at);
    if (end == text_.length()) return text_.length();
    target = end + 1;
  } else {
    if (start == 0) return 0;
    // start - 1 is the newline that ends the line above, so lineStart finds that line even when it
    // is empty.
    target = lineStart(start - 1);
  }
  size_t end = lineEnd(target);
  for (; column > 0 && target < end; --column) target = nextCharacter(target);
  return target;
}

void TextEditor::moveTo(size_t caret, bool extend) {
  caret_ = caret;
  if (!extend) anchor_ = caret;
}

void TextEditor::deleteRange(size_t from, size_t to) {
  // Deleting at the edge of the text comes here with an empty range and changes nothing; perform
  // still answers true.
  if (from == to) return;
  replace({from, to - from}, AttributedText());
  anchor_ = caret_ = from;
}

bool TextEditor::perform(const std::string& command, bool multiline) {
  const std::string suffix = "AndModifySelection";
  // The longer-than test leaves the bare suffix from counting as a command with an empty base.
  bool extend = command.size() > suffix.size() && command.ends_with(suffix);
  std::string base = extend ? command.substr(0, command.size() - suffix.size()) : command;
  TextRange s = selection();
  if (base == "moveLeft") {
    // Without extending, a selection collapses to its edge instead of moving on by a character:
    // with 2 to 5 selected, left goes to 2 and right to 5. Word, line and vertical moves start
    // from the caret.
    moveTo(hasSelection() && !extend ? s.location : previousCharacter(caret_), extend);
  } else if (base == "moveRight") {
    moveTo(hasSelection() && !extend ? s.end() : nextCharacter(caret_), extend);
  } else if (base == "moveWordLeft") {
    moveTo(previousWord(caret_), extend);
  } else if (base == "moveWordRight") {
    moveTo(nextWord(caret_), extend);
  } else if (base == "moveUp") {
    moveTo(multiline ? verticalMove(caret_, false) : 0, extend);
  } else if (base == "moveDown") {
    moveTo(multiline ? verticalMove(caret_, true) : text_.length(), extend);
  } else if (base == "moveToBeginningOfLine") {
    moveTo(lineStart(caret_), extend);
  } else if (base == "moveToEndOfLine") {
    moveTo(lineEnd(caret_), extend);
  } else if (base == "moveToBeginningOfDocument") {
    moveTo(0, extend);
  } else if (base == "moveToEndOfDocument") {
    moveTo(text_.length(), extend);
  } else if (command == "selectAll") {
    // From here on the whole command is compared, so these names are not accepted with the suffix.
    anchor_ = 0;
    caret_ = text_.length();
  } else if (command == "deleteBackward") {
    hasSelection() ? deleteRange(s.location, s.end()) : deleteRange(previousCharacter(caret_), caret_);
  } else if (command == "deleteForward") {
    hasSelection() ? deleteRange(s.location, s.end()) : deleteRange(caret_, nextCharacter(caret_));
  } else if (multiline && command == "insertNewline") {
    insertText("\n");
  } else if (multiline && command == "insertTab") {
    insertText("\t");
  } else {
    // A false answer leaves the command to the caller; in a single-line field that includes
    // insertNewline and insertTab.
    return false;
  }
  return true;
}

}  // namespace kui
