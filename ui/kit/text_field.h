// A field of text: shown (a label, label.h) or edited in place. Editing is modelled headless
// (text_editor.h), so the keyboard rules are the same in tests and on screen.
//
// Editing. An editable (or selectable) field accepts first responder; becoming it starts an editing
// session with the whole text selected. A click gives it the keyboard and goes no further, so
// that a view around it (a table taking the keyboard for its rows) does not take it back. Keys
// are turned into commands or typed text by the key bindings (key_bindings.h). Each command goes
// first to the delegate (doCommandBySelector: true takes it), then to doCommand (a subclass's own
// commands), then:
//   insertNewline    ends the editing (movement kReturn), sends the action and, unless the
//                    action moved the keyboard elsewhere, starts a new session with the text
//                    selected: the field keeps the keyboard. When the field has no action, or
//                    nobody performs it, the key then goes on up the chain and to the window's
//                    key equivalents (its Return button), the text and the keyboard kept
//   insertTab        moves the keyboard to the next key view (movement kTab), insertBacktab to the
//                    previous one (kBacktab)
//   copy, cut, paste the clipboard (app_services.h); a field that hides its text copies nothing
//   moves, deletes   the text editor; moveUp and moveDown go to the start and the end
//   others           up the responder chain (tryToPerform); when nothing takes them (Escape's
//                    cancelOperation, usually) the key itself goes on up the chain
// Typed text replaces the selection. The first change of a session tells the delegate
// controlTextDidBeginEditing, each change controlTextDidChange (and sends the action when the field
// is continuous). Losing first responder ends the session (movement kOther, or kTab/kBacktab when
// Tab moved the keyboard) after asking the delegate controlTextShouldEndEditing; a refusal keeps
// the keyboard in the field. A field taken out of its window (itself or with an ancestor) while
// edited ends its session first, without asking. Each end tells the delegate
// controlTextDidEndEditing.
//
// Showing. The value is drawn with the field's font, colour, alignment and line break mode (a
// truncating mode cuts the last line with "…"), vertically centred when asked, over the
// background when drawsBackground, inside the bezel or border when asked; the placeholder shows
// while the value is empty. On an emphasized background (a selected row of a table that has the
// keyboard, view.h) a plain value in the default text colour is drawn in selectedTextColor().
// intrinsicContentSize is the text's size (one line, or wrapped at
// preferredMaxLayoutWidth), rounded up to whole points, plus the bezel's insets and the text's
// padding.
//
// accessibilityValue() is the text; a field that hides it (secure_text_field.h) answers none.
//
// Ownership: the delegate is not owned. Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/control.h"
#include "ui/kit/text_editor.h"

namespace kui {

class TextField;

// How editing ended (the platform's values).
enum class TextMovement : int { kOther = 0, kReturn = 0x10, kTab = 0x11, kBacktab = 0x12, kCancel = 0x17 };

constexpr const char* kControlTextDidBeginEditingNotification = "ControlTextDidBeginEditing";
constexpr const char* kControlTextDidChangeNotification = "ControlTextDidChange";
constexpr const char* kControlTextDidEndEditingNotification = "ControlTextDidEndEditing";

class TextFieldDelegate {
 public:
  virtual void controlTextDidBeginEditing(TextField& /*field*/) {}
  virtual void controlTextDidChange(TextField& /*field*/) {}
  virtual void controlTextDidEndEditing(TextField& /*field*/, TextMovement /*movement*/) {}
  virtual bool controlTextShouldEndEditing(TextField& /*field*/) { return true; }
  // A command of the keys while the field is edited; true takes it.
  virtual bool doCommandBySelector(TextField& /*field*/, const std::string& /*command*/) { return false; }

 protected:
  ~TextFieldDelegate() = default;
};

class TextField : public Control {
 public:
  static constexpr double kBezelInset = 2;
  // Between the bezel or border and the text, left and right, so that the text does not touch
  // the line.
  static constexpr double kTextPadding = 2;
  // The text colours: the default, and the default's on an emphasized background.
  static Color defaultTextColor() { return Color::black(); }
  static Color selectedTextColor() { return Color::white(); }

  TextField();
  explicit TextField(const Rect& frame);

  // A plain value is drawn with the field's font, colour, alignment and line break mode as they
  // are when it draws; an attributed value with its own attributes. A subclass may override the
  // setters to reshape what it is given; neither setter calls the other. Set while the field is
  // edited, a value replaces the edited text: one with the same text (restyled) keeps the
  // selection, any other puts the caret at its end.
  std::string stringValue() const;
  virtual void setStringValue(std::string value);
  AttributedText attributedStringValue() const;
  virtual void setAttributedStringValue(AttributedText value);
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(std::string placeholder);
  const std::optional<AttributedText>& placeholderAttributedString() const { return placeholderAttributed_; }
  void setPlaceholderAttributedString(std::optional<AttributedText> placeholder);

  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool bezeled);
  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool draws);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color);
  const Color& textColor() const { return textColor_; }
  virtual void setTextColor(const Color& color);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  virtual void setLineBreakMode(LineBreakMode mode);
  size_t maximumNumberOfLines() const { return maximumLines_; }
  void setMaximumNumberOfLines(size_t lines);
  bool usesSingleLineMode() const { return singleLine_; }
  void setUsesSingleLineMode(bool single) { singleLine_ = single; }
  double lineSpacing() const { return lineSpacing_; }
  virtual void setLineSpacing(double spacing);
  bool isVerticallyCentered() const { return verticallyCentered_; }
  void setVerticallyCentered(bool centered);
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width);

  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // Editing, while the field is first responder.
  bool isEditing() const { return editing_; }
  // In UTF-16 code units.
  TextRange selectedRange() const { return editor_.selectedRange(); }
  void setSelectedRange(TextRange range) { editor_.setSelectedRange(range); }
  const TextEditor& editor() const { return editor_; }

  bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
  // A click on a field that took the keyboard is the field's; any other goes on up the chain.
  void mouseDown(const Event& event) override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void loseFirstResponder() override;
  bool keyDown(const Event& event) override;
  bool doCommandBySelector(const std::string& command) override;
  void insertText(const std::string& text) override;
  std::optional<std::string> accessibilityValue() const override { return stringValue(); }
  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;
  // Where the text lies: inside the bezel or border and its padding.
  Rect textRect() const;
  // The band of textRect() that the first line of text takes as the field draws it: the native
  // editor, which centres its line in the space it is given, stands there, so that the text does
  // not move when editing begins.
  Rect editingLineRect() const;

 protected:
  // A subclass's own commands, after the delegate's; true takes the command.
  virtual bool doCommand(const std::string& /*command*/) { return false; }
  // The value as drawn.
  virtual AttributedText displayedText() const;
  // Whether the text may leave the field (copy, cut).
  virtual bool allowsCopy() const { return true; }
  // The attributes of plain text in this field.
  TextAttributes textAttributes() const;
  // Draws `text` in the text rectangle as the field lays text out.
  void drawFieldText(DrawContext& context, const AttributedText& text);
  // The value as drawn, or the placeholder while it is empty.
  void drawTextOrPlaceholder(DrawContext& context);
  // After each change of the edited text.
  void textChanged();

 private:
  void beginSession();
  void endSession(TextMovement movement);
  void storeValue(AttributedText value);

  AttributedText value_;
  bool plain_ = true;
  std::string placeholder_;
  std::optional<AttributedText> placeholderAttributed_;
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool bordered_ = false;
  bool drawsBackground_ = true;
  Color backgroundColor_ = Color::white();
  Color textColor_ = defaultTextColor();
  LineBreakMode lineBreakMode_ = LineBreakMode::kClipping;
  size_t maximumLines_ = 1;
  bool singleLine_ = true;
  double lineSpacing_ = 0;
  bool verticallyCentered_ = false;
  double preferredMaxLayoutWidth_ = 0;
  TextFieldDelegate* delegate_ = nullptr;

  TextEditor editor_;
  bool editing_ = false;
  bool began_ = false;  // the session has changed the text
  TextMovement leaving_ = TextMovement::kOther;
};

}  // namespace kui
