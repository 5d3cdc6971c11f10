// A view of attributed text of many lines, editable in place: the editing model of text fields
// (text_editor.h) with lines. Return inserts a line break and Tab a tab; the other keys work as in
// a field, each command going to the delegate first (doCommandBySelector). Ranges the application
// sees are UTF-16 code units; the insertion point is the selected range's location when the range
// is empty.
//
// Every change of the text, typed or by a command, is first offered to the delegate
// (shouldChangeTextInRange, with the range it replaces and the new text); a refusal leaves the text
// as it was. Then the first change of a session tells textDidBeginEditing, each change
// textDidChange; selection moves tell textViewDidChangeSelection; losing first responder ends the
// session (textDidEndEditing). Changes made by the program (setString, replaceCharactersInRange)
// are not offered and tell nobody.
//
// The mouse works in a view that is selectable and not editable (a body of text to read): a click
// on a character that carries a link (down and up without moving away) is offered to the delegate
// (clickedOnLink); a click that the delegate does not take places the insertion point (Shift
// extends the selection from its anchor) and a drag, also one that starts on a link, selects,
// drawn behind the text in the view's selected-text background. Other views pass the mouse on, as
// editable ones are edited on screen by the backend's native editor; but a view that does not use
// the native editor (setUsesNativeEditor(false): a text of attachments that only the kit can draw)
// is edited as drawn: the mouse places the caret and selects as in a text to read, the kit draws
// the caret while the view is first responder, and keys come from the window (no input method
// composes them). In a view that takes the mouse (a text to read, or one edited as drawn) a
// mouse-down on an attachment whose cell wants to track the mouse goes to the cell first
// (text_attachment_cell.h), and selects nothing when the cell takes it; an editable view that uses
// the native editor passes that click on like any other.
//
// Attachments drawn by cells are drawn after their line's text, against the baseline the
// typesetter left. Temporary background colours lie behind single characters without being part
// of the text: they move with the characters as the text changes around them and go with them
// when they are deleted; setting the whole text drops them.
//
// Undo, in a view that allows it (setAllowsUndo): each change by typing, pasting or a command
// registers a step with the undo manager (the delegate's, else the view's own) that puts back the
// text and the selection it had; typing, or deleting character by character, that goes on where
// the last run stopped joins its step. A change of part of the text by the program
// (replaceCharactersInRange) is a step of its own, unless the view's own follow-up of an edit
// (didChangeText) makes it: then it belongs to that edit. Setting the whole text forgets the
// view's steps. Undoing and redoing tell the delegate textDidChange like any change, and pass over
// a view that is no longer editable. The actions "undo" and "redo" are the view's, and enabled,
// while its undo manager has a step to run; otherwise they go on along the responder chain.
//
// Subclasses take over the standard actions at a few hooks: performTextCommand (each command the
// delegate declined), didChangeText (after each change by typing or a command, before the delegate
// hears textDidChange), selectionDidChange (after every move of the selection, wherever it came
// from) and the pasteboard's writeSelectionToPasteboard and readSelectionFromPasteboard (copy, cut
// and paste).
//
// Text is laid out at the width of the bounds less textContainerInset on each side, with no limit
// of height: a line that the bounds cut shows its part inside them. intrinsicContentSize is the
// view's width and the height of its text laid out at that width, plus the insets. Text set as a
// plain string, and typing, take the font, the colour and the default paragraph style. A
// typesetter, when one is set, sees each line as it is laid out and may move the line's baseline;
// the view draws its lines on the baselines the typesetter left.
//
// Ownership: the delegate is not owned. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/text_attachment_cell.h"
#include "ui/kit/text_editor.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/undo_manager.h"
#include "ui/kit/view.h"

namespace kui {

class TextView;

class TextViewDelegate {
 public:
  virtual void textDidBeginEditing(TextView& /*view*/) {}
  virtual void textDidChange(TextView& /*view*/) {}
  virtual void textDidEndEditing(TextView& /*view*/) {}
  virtual void textViewDidChangeSelection(TextView& /*view*/) {}
  // `range` in UTF-16 code units of the text before the change.
  virtual bool shouldChangeTextInRange(TextView& /*view*/, TextRange /*range*/,
                                       const std::string& /*replacement*/) {
    return true;
  }
  virtual bool doCommandBySelector(TextView& /*view*/, const std::string& /*command*/) { return false; }
  // A click on a link: `link` is the link attribute of the character at `byteIndex`. True when the
  // delegate took the click; false lets the view select as for any click.
  virtual bool clickedOnLink(TextView& /*view*/, const std::string& /*link*/, size_t /*byteIndex*/) { return false; }
  // The undo manager the view's edits join; null gives the view one of its own.
  virtual UndoManager* undoManagerForTextView(TextView& /*view*/) { return nullptr; }

 protected:
  ~TextViewDelegate() = default;
};

// Places the baselines of a text view's lines, one line fragment at a time, top to bottom. The GTK
// backend's native editor, which shows the text while the view is edited on screen, lays its lines
// out itself: while it shows, the typesetter has no effect there.
class Typesetter {
 public:
  virtual ~Typesetter() = default;

  // `lineRect` is the line's full rectangle (the container's width, the line's height) and
  // `usedRect` the part its text takes, both from the container's top left; `range` is the line's
  // bytes of the text. These are given to read: the lines stay where they were laid out.
  // `baselineOffset` runs from the top of lineRect to the baseline; what the typesetter leaves in
  // it is where the line's text is drawn, and the lines below do not move.
  virtual void willSetLineFragmentRect(const Rect& lineRect, TextRange range, const Rect& usedRect,
                                       double& baselineOffset) = 0;
};

class TextView : public View {
 public:
  TextView();
  explicit TextView(const Rect& frame);

  const std::string& string() const { return editor_.string(); }
  void setString(std::string text);
  const AttributedText& attributedString() const { return editor_.text(); }
  void setAttributedString(AttributedText text);
  // Replaces a UTF-16 range as the program (not the user) does.
  void replaceCharactersInRange(TextRange range, const AttributedText& text);

  const Font& font() const { return font_; }
  // Sets the font of the whole text and of what is typed next.
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  // Of plain strings set later and of typing; text already there keeps its own.
  const std::optional<ParagraphStyle>& defaultParagraphStyle() const { return defaultParagraphStyle_; }
  void setDefaultParagraphStyle(std::optional<ParagraphStyle> style);
  const TextAttributes& typingAttributes() const { return editor_.typingAttributes(); }
  void setTypingAttributes(TextAttributes attributes) { editor_.setTypingAttributes(std::move(attributes)); }

  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  // Whether the backend edits the view on screen in its native editor (the default), or the kit
  // draws it while it is edited.
  bool usesNativeEditor() const { return usesNativeEditor_; }
  void setUsesNativeEditor(bool uses);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool draws);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color);
  Size textContainerInset() const { return inset_; }
  void setTextContainerInset(Size inset);
  // Held by the view; null lays lines out as the measurer does.
  const std::shared_ptr<Typesetter>& typesetter() const { return typesetter_; }
  void setTypesetter(std::shared_ptr<Typesetter> typesetter);
  // The lines as drawn: laid out in the container (the bounds less the insets, lines that fit its
  // height), each through the typesetter; rectangles and baselines from the container's top left.
  TextLayout lineFragments() const;

  TextRange selectedRange() const { return editor_.selectedRange(); }
  void setSelectedRange(TextRange range);
  // Where typing goes, in UTF-16 code units.
  size_t insertionPoint() const { return selectedRange().location; }
  // The byte offset of the character drawn under the point (view coordinates); none where no
  // character is.
  std::optional<size_t> characterIndexForPoint(Point point) const;
  // The desktop's colour behind selected text, every view's until it is given another.
  static Color selectedTextBackgroundColor() { return Color::rgb255(179, 215, 255); }
  // What this view draws behind its selected text (clear draws nothing).
  const Color& selectedTextBackground() const { return selectedTextBackground_; }
  void setSelectedTextBackground(const Color& color);

  // Background colours behind single characters, over UTF-16 ranges; not part of the text.
  void addTemporaryBackgroundColor(TextRange range, const Color& color);
  void removeTemporaryBackgroundColor(TextRange range);
  // The colour behind the character that starts at the code unit; none when it has none.
  std::optional<Color> temporaryBackgroundColorAt(size_t unit) const;
  // Where the attachment at the byte offset is drawn (view coordinates): its cell's frame, or its
  // picture's; none where no attachment is or its line is not laid out.
  std::optional<Rect> attachmentFrame(size_t byteIndex) const;

  TextViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

  // Inserts as the user typing does (offered to the delegate).
  void insertText(const std::string& text) override;
  void insertAttributedText(const AttributedText& text);

  bool acceptsFirstResponder() const override { return isSelectable(); }
  bool becomeFirstResponder() override { return isSelectable(); }
  bool resignFirstResponder() override;
  bool keyDown(const Event& event) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool doCommandBySelector(const std::string& command) override;
  bool respondsTo(const std::string& action) const override;
  bool perform(const std::string& action, Responder* sender) override;
  // Undo and Redo are enabled while the view's undo manager has a step for them.
  bool validateUserInterfaceItem(UserInterfaceItem& item) override;
  std::optional<std::string> accessibilityValue() const override { return string(); }

  // Whether edits register undo steps; off by default.
  bool allowsUndo() const { return allowsUndo_; }
  void setAllowsUndo(bool allows) { allowsUndo_ = allows; }
  // The undo manager the view's edits join: the delegate's, else the view's own, made on first use.
  UndoManager& undoManager();
  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 protected:
  // A command the delegate declined: the editing model's commands, copy, cut and paste, and the
  // rest passed up the responder chain. True when something handled it.
  virtual bool performTextCommand(const std::string& command);
  // After a change of the text by typing, pasting or a command, once the text and the selection
  // are in place; tells the delegate textDidChange.
  virtual void didChangeText();
  // After the selection moved, with the range it had (UTF-16, perhaps beyond the text now); the
  // new one is selectedRange().
  virtual void selectionDidChange(TextRange /*oldRange*/) {}
  // Copy and cut: put the selection on the clipboard; false when there is nothing to put.
  virtual bool writeSelectionToPasteboard();
  // Paste: type the clipboard's text in place of the selection; false when it has none.
  virtual bool readSelectionFromPasteboard();
  // Counts the changes of the text, its characters or their attributes (not the selection nor the
  // temporary colours): what a subclass checks a value it keeps from the text against.
  uint64_t textVersion() const { return textVersion_; }

 private:
  TextAttributes plainAttributes() const;
  // The bounds less the insets.
  Rect textContainerRect() const;
  // The text laid out in the container as the measurer does it; kept until the text, the container
  // or the measurer changes (mouse events and each draw ask for it, and a long text lays out slowly).
  const TextLayout& naturalLayout() const;
  // Where the typesetter, when there is one, puts the line's baseline (from the container's top).
  double typesetBaseline(const TextLine& line, double width) const;
  // Passes each line of `layout` through the typesetter, when there is one.
  void typeset(TextLayout& layout) const;
  // Sets the attributes `change` has over the whole text and on what is typed next.
  void restyle(const TextAttributes& change);
  // What an edit is to undo: a key typed or a character deleted may join the run before it.
  enum class Run { kNone, kTyping, kDeleting };
  // Offers the change `trial` makes to the delegate and keeps it when allowed.
  bool apply(const TextEditor& trial, Run kind = Run::kNone);
  // Registers the step that puts `state` back.
  void registerUndo(const TextEditor& state);
  // Puts back a state of an undo or redo step, registering the step that returns to this one;
  // false, changing nothing, in a view that is not editable.
  bool restore(const TextEditor& state);
  // The delegate's undo manager, else the view's own if it has been made; null otherwise.
  UndoManager* existingUndoManager() const;
  // Whether `action` is "undo" or "redo" and the undo manager has a step for it.
  bool hasStepFor(const std::string& action) const;
  // Whether the mouse selects (and, in a text to read, follows links) here rather than going on.
  bool handlesMouse() const { return selectable_ && (!editable_ || !usesNativeEditor_); }
  // Tells of a move of the selection from `oldRange`, when it moved.
  void noteSelection(TextRange oldRange);
  // Moves the temporary colours over a change that replaced `replaced` (UTF-16) by `inserted`
  // code units.
  void shiftTemporaryColors(TextRange replaced, size_t inserted);
  // The cell of the attachment at the byte offset, or null.
  std::shared_ptr<TextAttachmentCell> cellAt(size_t byteIndex) const;
  // Draws one line with its top left, as laid out, at `origin` (view coordinates) and its baseline
  // at `baseline` from the container's top: its text, and the cells of its attachments.
  void drawLine(DrawContext& context, const TextLine& line, Point origin, double baseline) const;
  void drawTemporaryColors(DrawContext& context, const TextLayout& layout, const Rect& dirtyRect) const;
  // The caret of a view edited as drawn, while it is first responder and nothing is selected.
  void drawCaret(DrawContext& context, const TextLayout& layout) const;
  // The place between two characters nearest the point (view coordinates), in bytes.
  size_t insertionIndexForPoint(Point point) const;
  // The characters of a laid-out line: the byte offset and the left edge (x from the container's
  // left) of each, then the line's end offset and right edge.
  struct LineEdges {
    std::vector<size_t> offsets;
    std::vector<double> edges;
  };
  LineEdges edgesOf(const TextLine& line) const;
  // The line at the point's height (container coordinates); the nearest one above or below the
  // lines; null when there is none.
  static const TextLine* lineAt(const TextLayout& layout, double y);
  void selectBetween(size_t anchor, size_t caret);
  void drawSelection(DrawContext& context, const TextLayout& layout, const Rect& dirtyRect) const;

  TextEditor editor_;
  Font font_ = Font::defaultFont();
  Color textColor_ = Color::black();
  bool editable_ = true;
  bool selectable_ = true;
  bool usesNativeEditor_ = true;
  Color selectedTextBackground_ = selectedTextBackgroundColor();
  // By the UTF-16 offset of each character that has one.
  std::map<size_t, Color> temporaryColors_;
  bool drawsBackground_ = true;
  Color backgroundColor_ = Color::white();
  Size inset_;
  std::optional<ParagraphStyle> defaultParagraphStyle_;
  std::shared_ptr<Typesetter> typesetter_;
  TextViewDelegate* delegate_ = nullptr;
  bool began_ = false;
  bool allowsUndo_ = false;
  std::unique_ptr<UndoManager> ownUndoManager_;
  // The edits under way (apply, restore), in whose follow-up the program's changes join them.
  int editDepth_ = 0;
  // The run the last edit began or went on, where it stopped (bytes) and the undo manager's change
  // count then: an edit of the same kind from there, with no step registered since, joins it.
  Run run_ = Run::kNone;
  size_t runEnd_ = 0;
  uint64_t runChanges_ = 0;
  // Counts the changes of the text, which the kept layout is checked against.
  uint64_t textVersion_ = 0;
  struct KeptLayout {
    uint64_t version;
    TextLayoutOptions options;
    std::shared_ptr<const TextMeasurer> measurer;
    TextLayout layout;
  };
  mutable std::optional<KeptLayout> layout_;
  std::optional<size_t> dragAnchor_;  // bytes; set from a mouse-down to its mouse-up
  // A mouse-down on a link, followed at the mouse-up unless a drag moved away first.
  struct PendingLink {
    std::string link;
    size_t byteIndex;
    Point at;
  };
  std::optional<PendingLink> pendingLink_;
};

}  // namespace kui
