/*
 * Shows text and edits it in place, with the current text in one of two places: value_ outside a
 * session, editor_ while editing_ is true. Gaining the keyboard copies value_ into the editor
 * (beginSession); losing it or pressing Return copies the result back (endSession). Keys pass from
 * keyDown to insertText or doCommandBySelector, and changes made there are reported through
 * textChanged. Drawing and measuring both start from displayedText, so they follow the edited text
 * during a session. Code that ends a session clears editing_ before calling endSession, so that
 * callbacks read the stored value and cannot end it twice.
 */
#include "ui/kit/text_field.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/app_services.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

// Modes that do not truncate give kNone, so text left over is cut without an ellipsis.
Truncation truncationOf(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::kTruncatingHead:
      return Truncation::kHead;
    case LineBreakMode::kTruncatingTail:
      return Truncation::kTail;
    case LineBreakMode::kTruncatingMiddle:
      return Truncation::kMiddle;
    default:
      return Truncation::kNone;
  }
}

}  // namespace

TextField::TextField() : TextField(Rect()) {}

TextField::TextField(const Rect& frame) : Control(frame) {}

// Built afresh from the current settings at each call, so a plain value follows later changes of
// font, colour or alignment without being stored again.
TextAttributes TextField::textAttributes() const {
  TextAttributes attributes;
  attributes.font = font();
  attributes.foregroundColor = textColor_;
  ParagraphStyle style;
  style.alignment = alignment();
  style.lineBreakMode = lineBreakMode_;
  style.lineSpacing = lineSpacing_;
  attributes.paragraphStyle = style;
  return attributes;
}

std::string TextField::stringValue() const { return editing_ ? editor_.string() : value_.text(); }

void TextField::setStringValue(std::string value) {
  // storeValue clears plain_, so the flag has to be set after it.
  storeValue(AttributedText(std::move(value), textAttributes()));
  plain_ = true;
}

AttributedText TextField::attributedStringValue() const {
  // The attributes held in value_ or the editor are passed over for a plain value; just its
  // characters count.
  if (plain_) return AttributedText(stringValue(), textAttributes());
  return editing_ ? editor_.text() : value_;
}

void TextField::setAttributedStringValue(AttributedText value) { storeValue(std::move(value)); }

// Both setters end here. A value set by code does not go through textChanged, so no delegate,
// notification or action reports it.
void TextField::storeValue(AttributedText value) {
  value_ = std::move(value);
  plain_ = false;
  if (editing_) {
    // The same text restyled keeps the caret and the selection where the user left them.
    bool restyled = value_.text() == editor_.string();
    // Read, like the comparison above, before setText replaces the text they describe.
    TextRange selection = editor_.selection();
    editor_.setText(value_);
    if (restyled) editor_.setSelection(selection);
    editor_.setTypingAttributes(textAttributes());
  }
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setPlaceholderString(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  setNeedsDisplay();
}

void TextField::setPlaceholderAttributedString(std::optional<AttributedText> placeholder) {
  placeholderAttributed_ = std::move(placeholder);
  setNeedsDisplay();
}

// A session under way goes on: insertText and the deleting commands look at editable_ each time.
void TextField::setEditable(bool editable) { editable_ = editable; }

void TextField::setBezeled(bool bezeled) {
  bezeled_ = bezeled;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setBordered(bool bordered) {
  bordered_ = bordered;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setDrawsBackground(bool draws) {
  drawsBackground_ = draws;
  setNeedsDisplay();
}

void TextField::setBackgroundColor(const Color& color) {
  backgroundColor_ = color;
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void TextField::setLineBreakMode(LineBreakMode mode) {
  lineBreakMode_ = mode;
  setNeedsDisplay();
}

// Zero allows any number of lines. The limit is passed over in single line mode, which lays out
// one line whatever is set here.
void TextField::setMaximumNumberOfLines(size_t lines) {
  maximumLines_ = lines;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setLineSpacing(double spacing) {
  lineSpacing_ = spacing;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setVerticallyCentered(bool centered) {
  verticallyCentered_ = centered;
  setNeedsDisplay();
}

// Only the intrinsic size uses this width; drawing wraps to textRect(), so no redraw is asked for.
void TextField::setPreferredMaxLayoutWidth(double width) {
  preferredMaxLayoutWidth_ = width;
  invalidateIntrinsicContentSize();
}

// Editing.

void TextField::beginSession() {
  // Taken before editing_ turns true; after that, attributedStringValue would answer with what the
  // editor still holds from before.
  AttributedText text = attributedStringValue();
  editing_ = true;
  began_ = false;
  // Forgets a Tab that ended an earlier session, which would otherwise be reported as the way this
  // one ended.
  leaving_ = TextMovement::kOther;
  editor_.setText(std::move(text));
  editor_.setTypingAttributes(textAttributes());
  editor_.perform("selectAll", false);
}

// Stores the text before telling anyone, since stringValue() already reads value_ by now. The end
// is reported even when nothing was changed. The notification carries the movement as a number: 16
// for kReturn, 17 for kTab.
void TextField::endSession(TextMovement movement) {
  value_ = editor_.text();
  began_ = false;
  if (delegate_ != nullptr) delegate_->controlTextDidEndEditing(*this, movement);
  NotificationCenter::defaultCenter().post(
      kControlTextDidEndEditingNotification, this,
      jsonette::Json::object{{"TextMovement", static_cast<int>(movement)}});
}

void TextField::mouseDown(const Event& event) {
  // Passed on, the click that began the edit would reach an enclosing view that takes the keyboard
  // on a click (a table, for its rows) and end the edit at once.
  if (editing_) return;
  Control::mouseDown(event);
}

// A field that is selectable but not editable gets a session too, so that its text can be selected
// and copied; insertText and the deletes then leave the text alone.
bool TextField::becomeFirstResponder() {
  if (!isSelectable()) return false;
  beginSession();
  setNeedsDisplay();
  return true;
}

bool TextField::resignFirstResponder() {
  if (!editing_) return true;
  // Asked while editing_ is still true, so the delegate sees the edited text through
  // stringValue(), and a refusal leaves the session as it was.
  if (delegate_ != nullptr && !delegate_->controlTextShouldEndEditing(*this)) return false;
  loseFirstResponder();
  return true;
}

// Ends the session without asking the delegate. The check on editing_ makes a repeated call do
// nothing, as when resignFirstResponder has already ended the session.
void TextField::loseFirstResponder() {
  if (!editing_) return;
  editing_ = false;
  endSession(leaving_);
  setNeedsDisplay();
}

bool TextField::keyDown(const Event& event) {
  if (!editing_ || !isEnabled()) return Control::keyDown(event);
  KeyBinding binding = keyBindingForEvent(event);
  // A command that nobody takes sends the key itself on, as does a key that yields neither command
  // nor text.
  if (binding.command) return doCommandBySelector(*binding.command) || Control::keyDown(event);
  if (binding.text.empty()) return Control::keyDown(event);
  // The key counts as handled even when the field is not editable and insertText ignores it.
  insertText(binding.text);
  return true;
}

void TextField::insertText(const std::string& text) {
  if (!editing_ || !editable_) return;
  editor_.insertText(text);
  textChanged();
}

// Reports in a fixed order: the beginning (once a session, by began_), the change, then the action
// of a continuous field. The intrinsic size is invalidated each time because it is measured from
// the edited text.
void TextField::textChanged() {
  if (!began_) {
    began_ = true;
    if (delegate_ != nullptr) delegate_->controlTextDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(kControlTextDidBeginEditingNotification, this);
  }
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  if (delegate_ != nullptr) delegate_->controlTextDidChange(*this);
  NotificationCenter::defaultCenter().post(kControlTextDidChangeNotification, this);
  if (isContinuous()) sendAction();
}

bool TextField::doCommandBySelector(const std::string& command) {
  if (!editing_) return Control::doCommandBySelector(command);
  if (delegate_ != nullptr && delegate_->doCommandBySelector(*this, command)) return true;
  if (doCommand(command)) return true;
  if (command == "insertNewline") {
    // The session ends here, once: an action or a delegate that moves the keyboard elsewhere
    // finds no session left to end.
    editing_ = false;
    endSession(TextMovement::kReturn);
    // Sent after endSession, so the action's target finds the final text in the field.
    const bool performed = sendAction();
    Window* w = window();
    // The delegate or the action may have given the field a new session already, which must not be
    // restarted, or moved the keyboard away. A field without a window starts again as if it still
    // had the keyboard.
    if (!editing_ && (w == nullptr || w->firstResponder() == this)) beginSession();
    // A Return the field did nothing with belongs to the window: its Return button, say. A
    // delegate that acted on it in controlTextDidEndEditing has not claimed it; one that must keep
    // it from the window takes insertNewline in doCommandBySelector.
    return performed;
  }
  if (command == "insertTab" || command == "insertBacktab") {
    bool forward = command == "insertTab";
    // Set before the move, because the keyboard leaves during the call and loseFirstResponder
    // reads it there.
    leaving_ = forward ? TextMovement::kTab : TextMovement::kBacktab;
    Window* w = window();
    bool moved = w != nullptr && (forward ? w->selectNextKeyView(this) : w->selectPreviousKeyView(this));
    // The session goes on when there is no window, no view to go to, or the delegate refused; a
    // later end by other means must not be reported as a Tab.
    if (!moved) leaving_ = TextMovement::kOther;
    return true;
  }
  if (command == "copy" || command == "cut") {
    // Taken without effect, so the clipboard keeps its contents.
    if (!allowsCopy() || !editor_.hasSelection()) return true;
    DragPayload copied;
    copied.text = editor_.selectedText();
    AppServices::shared()->setClipboard(copied);
    // On a field that is not editable, cut works as copy.
    if (command == "cut" && editable_) {
      editor_.perform("deleteBackward", false);
      textChanged();
    }
    return true;
  }
  if (command == "paste") {
    std::optional<std::string> pasted = AppServices::shared()->clipboard().text;
    // insertText checks editable_ and reports the change, so paste needs neither here.
    if (pasted) insertText(*pasted);
    return true;
  }
  bool deletes = command.starts_with("delete");
  // Taken rather than passed on, so a delete key in a read-only field does not act on something up
  // the chain.
  if (deletes && !editable_) return true;
  std::string before = editor_.string();
  if (editor_.perform(command, !singleLine_)) {
    // The editor also takes commands that leave the text alone, such as caret moves; comparing the
    // text keeps those from being reported as changes.
    if (editor_.string() != before) textChanged();
    setNeedsDisplay();
    return true;
  }
  return Control::doCommandBySelector(command);
}

// Showing.

AttributedText TextField::displayedText() const {
  AttributedText shown = attributedStringValue();
  if (lineSpacing_ > 0) {
    // The field's spacing goes into each run's paragraph style; the rest of that style stays.
    const std::vector<TextRun> runs = shown.runs();
    // Walks a copy of the runs, since addAttributes alters the text they came from.
    for (const TextRun& run : runs) {
      TextAttributes spacing;
      // A run without a paragraph style starts from the field's own, so it keeps the field's
      // alignment and line break mode.
      spacing.paragraphStyle = run.attributes.paragraphStyle.value_or(*textAttributes().paragraphStyle);
      spacing.paragraphStyle->lineSpacing = lineSpacing_;
      shown.addAttributes(run.range, spacing);
    }
  }
  return shown;
}

// With a frame, the text loses 4 points at each side and 2 at top and bottom: bounds of 100 by 22
// leave 92 by 18.
Rect TextField::textRect() const {
  if (!bezeled_ && !bordered_) return bounds();
  return bounds().insetBy(kBezelInset + kTextPadding, kBezelInset);
}

Rect TextField::editingLineRect() const {
  Rect rect = textRect();
  FontMetrics metrics = TextMeasurer::current()->metrics(font());
  // The descender is negative below the baseline: 10 and -3 make a line of 13, which centred in a
  // height of 18 starts 2.5 down.
  double line = std::min(rect.height(), metrics.ascender - metrics.descender);
  double top = verticallyCentered_ ? rect.minY() + std::max(0.0, (rect.height() - line) / 2) : rect.minY();
  return Rect(rect.minX(), top, rect.width(), line);
}

void TextField::drawFieldText(DrawContext& context, const AttributedText& text) {
  Rect rect = textRect();
  TextDrawOptions options;
  options.maxLines = singleLine_ ? 1 : maximumLines_;
  options.truncation = truncationOf(lineBreakMode_);
  if (verticallyCentered_) {
    TextLayoutOptions layout;
    layout.width = rect.width();
    layout.maxLines = options.maxLines;
    double height = TextMeasurer::current()->layout(text, layout).size.height;
    // Text of height 26 in a rectangle of 40 starts 7 down. Text taller than the rectangle starts
    // at its top and is held to its height, so the beginning stays visible.
    rect = Rect(rect.minX(), rect.minY() + std::max(0.0, (rect.height() - height) / 2), rect.width(),
                std::min(rect.height(), height));
  }
  context.drawText(text, rect, options);
}

void TextField::drawRect(DrawContext& context, const Rect&) {
  Rect b = bounds();
  if (drawsBackground_) {
    context.setFillColor(backgroundColor_);
    context.fillRect(b);
  }
  if (bezeled_ || bordered_) {
    // With both set, the bezel's grey wins over the border's black.
    context.setStrokeColor(Color::white(bezeled_ ? 0.7 : 0));
    // A stroke straddles its path, so the half point keeps a one-point line inside the bounds.
    context.strokeRect(b.insetBy(0.5, 0.5));
  }
  drawTextOrPlaceholder(context);
}

void TextField::drawTextOrPlaceholder(DrawContext& context) {
  AttributedText text = displayedText();
  if (!text.isEmpty()) {
    if (plain_ && textColor_ == defaultTextColor() && backgroundStyle() == BackgroundStyle::kEmphasized) {
      TextAttributes selected;
      selected.foregroundColor = selectedTextColor();
      text.addAttributes({0, text.length()}, selected);
    }
    drawFieldText(context, text);
  } else if (placeholderAttributed_ || !placeholder_.empty()) {
    // The faint colour is for the plain placeholder; an attributed one keeps its own attributes
    // and takes precedence.
    TextAttributes faint = textAttributes();
    faint.foregroundColor = Color::white(0.6);
    drawFieldText(context, placeholderAttributed_.value_or(AttributedText(placeholder_, faint)));
  }
}

Size TextField::intrinsicContentSize() const {
  std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  AttributedText text = displayedText();
  TextLayoutOptions layout;
  if (preferredMaxLayoutWidth_ > 0 && !singleLine_) layout.width = preferredMaxLayoutWidth_;
  layout.maxLines = singleLine_ ? 1 : maximumLines_;
  // Empty text lays out as 0 x 0, so the font's line height stands in and an empty field stays one
  // line high.
  Size size =
      text.isEmpty() ? Size{0, measurer->metrics(font()).lineHeight} : measurer->layout(text, layout).size;
  bool framed = bezeled_ || bordered_;
  // Text of 50.2 by 14.5 in a bezel gives 51 + 8 by 15 + 4, that is 59 by 19.
  return {std::ceil(size.width) + (framed ? 2 * (kBezelInset + kTextPadding) : 0),
          std::ceil(size.height) + (framed ? 2 * kBezelInset : 0)};
}

}  // namespace kui
