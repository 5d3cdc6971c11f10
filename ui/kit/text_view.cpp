/*
 * Shows text that can be selected, edited and undone, with links, embedded cells and temporary
 * background colours. User edits run on a copy of the editor; the result is compared with the
 * current text, offered to the delegate, and only then takes the editor's place, with the state
 * before it kept for undo. Selection, layout and hit testing count in UTF-8 bytes, while
 * selectedRange(), the delegate's change ranges and the temporary colours count in UTF-16 units,
 * so ranges are converted where the two meet. Drawing and mouse handling share one kept layout,
 * which is remade when textVersion_, the layout options or the measurer change. Code that changes
 * the text must therefore raise textVersion_.
 */
#include "ui/kit/text_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "glyphet/utf8.h"
#include "ui/kit/app_services.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/event.h"
#include "ui/kit/internal/character_layout.h"
#include "ui/kit/internal/scoped_count.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

// Glyphs may reach a little beyond their line's box.
constexpr double kOverhang = 4;
// A drag shorter than this from a link's mouse-down is still a click on the link.
constexpr double kClickSlop = 3;

// `text` set from the left edge of where it is drawn, without indents: for a line already placed in
// its paragraph.
AttributedText leftAligned(const AttributedText& text) {
  AttributedText left;
  for (const TextRun& run : text.runs()) {
    TextAttributes attributes = run.attributes;
    // A run without a paragraph style gets a default one; one that has a style keeps all of it but
    // the alignment and the two indents, which the line's position already accounts for.
    ParagraphStyle style = attributes.paragraphStyle.value_or(ParagraphStyle{});
    style.alignment = TextAlignment::kLeft;
    style.firstLineHeadIndent = style.headIndent = 0;
    attributes.paragraphStyle = style;
    left.append(text.text().substr(run.range.location, run.range.length), attributes);
  }
  return left;
}

// The index of the run of `text` that holds the byte offset (runs.size() beyond the text).
size_t runIndexAt(const AttributedText& text, size_t offset) {
  const std::vector<TextRun>& runs = text.runs();
  // The search finds the first run that starts after the offset, so the run before it is the only
  // one that can hold the offset. With runs 0–5 and 5–9, offset 5 gives index 1, and offset 9
  // passes the end of the last run and gives 2. It needs the runs in order of location.
  auto after = std::upper_bound(runs.begin(), runs.end(), offset,
                                [](size_t at, const TextRun& run) { return at < run.range.location; });
  if (after == runs.begin()) return runs.size();
  size_t index = static_cast<size_t>(after - runs.begin()) - 1;
  return offset < runs[index].range.end() ? index : runs.size();
}

// Whether a run within the byte range carries an attachment drawn by a cell.
bool hasCellIn(const AttributedText& text, TextRange range) {
  const std::vector<TextRun>& runs = text.runs();
  for (size_t i = runIndexAt(text, range.location); i < runs.size() && runs[i].range.location < range.end(); ++i) {
    const std::optional<TextAttachment>& attachment = runs[i].attributes.attachment;
    if (attachment && attachment->cell) return true;
  }
  return false;
}

}  // namespace

TextView::TextView() : TextView(Rect()) {}

// The typing attributes are set at once so that the first characters typed into an empty view,
// which has no run to take a style from, get the view's font, colour and paragraph style.
TextView::TextView(const Rect& frame) : View(frame) { editor_.setTypingAttributes(plainAttributes()); }

TextAttributes TextView::plainAttributes() const {
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor_;
  attributes.paragraphStyle = defaultParagraphStyle_;
  return attributes;
}

// Changes what is typed next and, through plainAttributes(), what a later setString() makes. Runs
// already in the text keep their paragraph style.
void TextView::setDefaultParagraphStyle(std::optional<ParagraphStyle> style) {
  defaultParagraphStyle_ = std::move(style);
  TextAttributes typing = editor_.typingAttributes();
  typing.paragraphStyle = defaultParagraphStyle_;
  editor_.setTypingAttributes(std::move(typing));
}

void TextView::setString(std::string text) {
  setAttributedString(AttributedText(std::move(text), plainAttributes()));
}

void TextView::setAttributedString(AttributedText text) {
  // A whole new text: the steps back to the texts it replaced go with them.
  UndoManager* manager = existingUndoManager();
  // Only outside an edit: when the delegate sets a new text from within textDidChange, the step
  // that apply() has just registered must stay.
  if (manager != nullptr && editDepth_ == 0) manager->removeAllActionsWithTarget(static_cast<const View*>(this));
  run_ = Run::kNone;
  // Read before the text changes, because noteSelection() at the end compares the old selection
  // with the new one.
  TextRange old = selectedRange();
  TextAttributes typing = editor_.typingAttributes();
  editor_.setText(std::move(text));
  ++textVersion_;
  temporaryColors_.clear();
  // An empty text has no run to carry a font or colour, so the typing attributes from before are
  // put back.
  if (editor_.text().isEmpty()) editor_.setTypingAttributes(typing);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  noteSelection(old);
}

// The range is in UTF-16 units, and one that the map cannot turn into bytes changes nothing.
// Unlike insertText(), this neither asks the delegate first nor looks at editable_.
void TextView::replaceCharactersInRange(TextRange range, const AttributedText& text) {
  Utf16Map map(editor_.string());
  std::optional<TextRange> bytes = map.utf8Range(range);
  if (!bytes) return;
  // The map reads the text: it is asked before the text changes.
  TextRange old = *map.utf16Range(editor_.selection());
  // Converted back from the byte range, so that the temporary colours move by the span that is
  // really replaced.
  TextRange replaced = *map.utf16Range(*bytes);
  // Made outside an edit, the change is a step of its own, so that undoing an earlier edit never
  // takes it away unseen; made by an edit's own follow-up (didChangeText), it joins that edit.
  if (allowsUndo_ && editDepth_ == 0 && existingUndoManager() != nullptr) registerUndo(editor_);
  // Typing after this change starts a new undo step instead of joining the run before it.
  run_ = Run::kNone;
  editor_.replace(*bytes, text);
  ++textVersion_;
  shiftTemporaryColors(replaced, utf16Length(text.text()));
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  noteSelection(old);
}

void TextView::setUsesNativeEditor(bool uses) {
  usesNativeEditor_ = uses;
  setNeedsDisplay();
}

void TextView::setSelectedTextBackground(const Color& color) {
  selectedTextBackground_ = color;
  setNeedsDisplay();
}

void TextView::addTemporaryBackgroundColor(TextRange range, const Color& color) {
  // Clipped to the text's end, so no colour is stored for a unit that does not exist. In a text of
  // 5 units, the range {3, 4} colours units 3 and 4.
  size_t end = std::min(range.end(), utf16Length(editor_.string()));
  for (size_t unit = range.location; unit < end; ++unit) temporaryColors_[unit] = color;
  setNeedsDisplay();
}

void TextView::removeTemporaryBackgroundColor(TextRange range) {
  if (range.length == 0) return;
  temporaryColors_.erase(temporaryColors_.lower_bound(range.location), temporaryColors_.lower_bound(range.end()));
  setNeedsDisplay();
}

std::optional<Color> TextView::temporaryBackgroundColorAt(size_t unit) const {
  auto found = temporaryColors_.find(unit);
  if (found == temporaryColors_.end()) return std::nullopt;
  return found->second;
}

// Drops the colours inside the replaced span and moves those behind it by the change in length;
// inserted text gets none. Replacing {2, 3} by one unit drops units 2 to 4 and moves unit 6 to 6 -
// 3 + 1 = 4. Both arguments are in UTF-16 units of the text before and after the change.
void TextView::shiftTemporaryColors(TextRange replaced, size_t inserted) {
  if (temporaryColors_.empty()) return;
  auto tail = temporaryColors_.lower_bound(replaced.location);
  std::vector<std::pair<size_t, Color>> moved;
  // The moved entries are gathered first and put in after the erase, since a shifted unit may fall
  // on one that is still in use. The subtraction cannot go below zero, because each unit here is
  // at or past replaced.end().
  for (auto it = temporaryColors_.lower_bound(replaced.end()); it != temporaryColors_.end(); ++it) {
    moved.emplace_back(it->first - replaced.length + inserted, it->second);
  }
  temporaryColors_.erase(tail, temporaryColors_.end());
  temporaryColors_.insert(moved.begin(), moved.end());
}

// Null when the byte index is beyond the text, when its run has no attachment, or when the
// attachment has no cell. The shared pointer keeps the cell alive for the caller even if the text
// changes meanwhile.
std::shared_ptr<TextAttachmentCell> TextView::cellAt(size_t byteIndex) const {
  const AttributedText& text = editor_.text();
  size_t run = runIndexAt(text, byteIndex);
  if (run >= text.runs().size()) return nullptr;
  const std::optional<TextAttachment>& attachment = text.runs()[run].attributes.attachment;
  return attachment ? attachment->cell : nullptr;
}

// The frame in the view's own coordinates, or nothing when no attachment is at the byte index or
// no laid-out line holds it.
std::optional<Rect> TextView::attachmentFrame(size_t byteIndex) const {
  const AttributedText& text = editor_.text();
  size_t run = runIndexAt(text, byteIndex);
  if (run >= text.runs().size() || !text.runs()[run].attributes.attachment) return std::nullopt;
  const TextAttachment& attachment = *text.runs()[run].attributes.attachment;
  const TextLayout& layout = naturalLayout();
  auto line = std::upper_bound(layout.lines.begin(), layout.lines.end(), byteIndex,
                               [](size_t at, const TextLine& l) { return at < l.range.location; });
  if (line == layout.lines.begin()) return std::nullopt;
  --line;
  if (byteIndex >= line->range.end()) return std::nullopt;
  LineEdges edges = edgesOf(*line);
  // The search cannot run off the end: the last offset is the line's end, and the byte index lies
  // before it.
  auto at = std::lower_bound(edges.offsets.begin(), edges.offsets.end(), byteIndex);
  double x = edges.edges[static_cast<size_t>(at - edges.offsets.begin())];
  // A cell decides its own size and offset here, while the room left for it along the line comes
  // from the attachment's size in edgesOf().
  Size size = attachment.cell ? attachment.cell->cellSize() : attachment.size;
  Point offset = attachment.cell ? attachment.cell->cellBaselineOffset() : Point{};
  Rect container = textContainerRect();
  double baseline = typesetBaseline(*line, container.width());
  // y grows downwards, so a positive offset lifts the frame and a negative one lowers it. With the
  // baseline at 20, a height of 16 and an offset of -4, the frame runs from 8 to 24 and reaches 4
  // below the baseline.
  return Rect(container.minX() + x + offset.x, container.minY() + baseline - size.height - offset.y, size.width,
              size.height);
}

void TextView::setFont(const Font& font) {
  font_ = font;
  TextAttributes change;
  change.font = font;
  restyle(change);
}

void TextView::setTextColor(const Color& color) {
  textColor_ = color;
  TextAttributes change;
  change.foregroundColor = color;
  restyle(change);
}

// Applies only the attributes that are set in the change, to the whole text and to what is typed
// next.
void TextView::restyle(const TextAttributes& change) {
  TextAttributes typing = editor_.typingAttributes().mergedWith(change);
  const std::vector<TextRun>& runs = editor_.text().runs();
  // Restyling after every edit is common (a field that keeps one font): a text that has the
  // change already is neither copied nor laid out again.
  auto has = [&change](const TextAttributes& a) {
    return (!change.font || a.font == change.font) &&
           (!change.foregroundColor || a.foregroundColor == change.foregroundColor) &&
           (!change.paragraphStyle || a.paragraphStyle == change.paragraphStyle) &&
           (!change.link || a.link == change.link) && (!change.underlineStyle || a.underlineStyle == change.underlineStyle) &&
           (!change.attachment || a.attachment == change.attachment);
  };
  // Also true for an empty text, where only the typing attributes need to change.
  if (std::all_of(runs.begin(), runs.end(), [&](const TextRun& run) { return has(run.attributes); })) {
    editor_.setTypingAttributes(std::move(typing));
    return;
  }
  AttributedText text = editor_.text();
  text.addAttributes({0, text.length()}, change);
  // The characters stay the same, so the byte selection still fits the restyled text and can be
  // put back as it was. The typing attributes follow it, so that they are the last thing set.
  TextRange selection = editor_.selection();
  editor_.setText(std::move(text));
  ++textVersion_;
  editor_.setSelection(selection);
  editor_.setTypingAttributes(typing);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextView::setDrawsBackground(bool draws) {
  drawsBackground_ = draws;
  setNeedsDisplay();
}

void TextView::setBackgroundColor(const Color& color) {
  backgroundColor_ = color;
  setNeedsDisplay();
}

void TextView::setTextContainerInset(Size inset) {
  inset_ = inset;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

// The kept layout stays valid, since it holds the measurer's baselines; the typesetter is asked
// only when a baseline is used.
void TextView::setTypesetter(std::shared_ptr<Typesetter> typesetter) {
  typesetter_ = std::move(typesetter);
  setNeedsDisplay();
}

Rect TextView::textContainerRect() const { return bounds().insetBy(inset_.width, inset_.height); }

TextLayout TextView::lineFragments() const {
  // A copy, so that the typesetter's baselines do not get into the kept layout, where they would
  // be shifted again at the next use.
  TextLayout layout = naturalLayout();
  typeset(layout);
  return layout;
}

// The text as the measurer lays it out, before the typesetter moves the baselines. The reference
// points into the kept layout and holds only until that is remade.
const TextLayout& TextView::naturalLayout() const {
  TextLayoutOptions options = layoutOptionsFor(textContainerRect(), {});
  // The view clips what it draws: a line the bounds cut still shows its upper part.
  options.maxHeight = std::numeric_limits<double>::infinity();
  std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  if (!layout_ || layout_->version != textVersion_ || layout_->options != options || layout_->measurer != measurer) {
    // Laid out before the measurer is moved into the kept layout. Keeping the measurer itself
    // holds it alive, so a new one cannot turn up at the same address and pass for it in the
    // comparison above.
    TextLayout made = measurer->layout(editor_.text(), options);
    layout_ = KeptLayout{textVersion_, options, std::move(measurer), std::move(made)};
  }
  return layout_->layout;
}

// Gives the typesetter the baseline as an offset from the line's top and turns what it leaves
// there back into a position. With a line top of 40 and a baseline of 52 the offset is 12; if the
// typesetter makes it 14, the result is 54. Drawing, the caret and attachmentFrame() all go
// through here, so they agree on where a line sits.
double TextView::typesetBaseline(const TextLine& line, double width) const {
  if (typesetter_ == nullptr) return line.baseline;
  Rect lineRect(0, line.rect.minY(), width, line.rect.height());
  double baselineOffset = line.baseline - lineRect.minY();
  typesetter_->willSetLineFragmentRect(lineRect, line.range, line.rect, baselineOffset);
  return lineRect.minY() + baselineOffset;
}

void TextView::typeset(TextLayout& layout) const {
  double width = textContainerRect().width();
  for (TextLine& line : layout.lines) line.baseline = typesetBaseline(line, width);
}

// The delegate hears of each call, even when the range is the same as before; the redraw and
// selectionDidChange() in noteSelection() follow only a real change.
void TextView::setSelectedRange(TextRange range) {
  TextRange old = selectedRange();
  editor_.setSelectedRange(range);
  if (delegate_ != nullptr) delegate_->textViewDidChangeSelection(*this);
  noteSelection(old);
}

// To be called after the selection or text has changed, with the UTF-16 range from before.
void TextView::noteSelection(TextRange oldRange) {
  // A run of typing or deleting goes on only from where it stopped.
  if (editor_.hasSelection() || editor_.selection().location != runEnd_) run_ = Run::kNone;
  if (selectedRange() == oldRange) return;
  setNeedsDisplay();
  selectionDidChange(oldRange);
}

// Puts a trial state in place of the current one. Returns false, with nothing changed, when the
// delegate refuses. The kind says whether the edit may join the undo step of the edit before it.
bool TextView::apply(const TextEditor& trial, Run kind) {
  const std::string& before = editor_.string();
  const std::string& after = trial.string();
  TextRange old = selectedRange();
  // Neither characters nor attributes differ: at most the selection or typing attributes moved, so
  // there is no question to the delegate, no undo step and no new layout.
  if (before == after && trial.text() == editor_.text()) {
    bool moved = trial.selection() != editor_.selection();
    editor_ = trial;
    if (moved && delegate_ != nullptr) delegate_->textViewDidChangeSelection(*this);
    noteSelection(old);
    return true;
  }
  // The changed span: what lies between the common start and the common end.
  size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  // The common end may not reach into the common start. From "aa" to "aaa" the start takes both
  // letters, so the end must count none; otherwise the replaced length below would fall under
  // zero.
  size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  // Keep the span on whole characters at both ends ("é" and "©" share their last byte).
  while (prefix > 0 && (static_cast<unsigned char>(before[prefix]) & 0xC0) == 0x80) --prefix;
  while (suffix > 0 && (static_cast<unsigned char>(before[before.size() - suffix]) & 0xC0) == 0x80) --suffix;
  // From "cat" to "cart" the common start is 2 and the common end 1, so the replaced range is {2,
  // 0} and the replacement is "r". A change of attributes alone gives an empty range and an empty
  // replacement.
  TextRange replaced{prefix, before.size() - suffix - prefix};
  std::string replacement = after.substr(prefix, after.size() - suffix - prefix);
  // Counted in the text before the change, which is the one the view still holds when the delegate
  // is asked.
  std::optional<TextRange> units = Utf16Map(before).utf16Range(replaced);
  if (delegate_ != nullptr && units && !delegate_->shouldChangeTextInRange(*this, *units, replacement))
    return false;
  if (allowsUndo_) {
    // An edit joins the last step when it is of the same kind, starts where that one stopped with
    // nothing selected, and the undo manager has not changed since. Typing "abc" thus registers
    // only the state before "a", and one undo removes all three letters.
    const bool joins = kind != Run::kNone && kind == run_ && !editor_.hasSelection() &&
                       editor_.selection().location == runEnd_ && runChanges_ == undoManager().changeCount();
    if (!joins) registerUndo(editor_);
  }
  // While this is in scope, changes the delegate makes from its callbacks count as part of this
  // edit: they neither register a step nor clear the undo steps.
  ScopedCount edit(editDepth_);
  editor_ = trial;
  ++textVersion_;
  if (units) shiftTemporaryColors(*units, utf16Length(replacement));
  // Sent once, at the first change, and paired with textDidEndEditing in resignFirstResponder().
  if (!began_) {
    began_ = true;
    if (delegate_ != nullptr) delegate_->textDidBeginEditing(*this);
  }
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  noteSelection(old);
  // Set only after noteSelection(), which ends a run when the caret is not at the old runEnd_, as
  // it is not after a typed letter. With undo off the run stays kNone, so undoManager() is not
  // called and makes no manager.
  run_ = allowsUndo_ ? kind : Run::kNone;
  if (run_ != Run::kNone) {
    runEnd_ = editor_.selection().location;
    runChanges_ = undoManager().changeCount();
  }
  // Last, when the view's state is complete, because the delegate may read or change the text
  // here.
  didChangeText();
  return true;
}

void TextView::didChangeText() {
  if (delegate_ != nullptr) delegate_->textDidChange(*this);
}

void TextView::insertText(const std::string& text) {
  if (!editable_) return;
  TextEditor trial = editor_;
  trial.insertText(text);
  apply(trial, Run::kTyping);
}

// Undo.

UndoManager* TextView::existingUndoManager() const {
  // The delegate's manager comes before the view's own, and is asked for each time, so the answer
  // can change between calls. Null means that there is none yet.
  if (delegate_ != nullptr) {
    if (UndoManager* manager = delegate_->undoManagerForTextView(const_cast<TextView&>(*this))) return manager;
  }
  return ownUndoManager_.get();
}

// Makes the view's own manager on first need. Code that only wants to look uses
// existingUndoManager().
UndoManager& TextView::undoManager() {
  if (UndoManager* manager = existingUndoManager()) return *manager;
  ownUndoManager_ = std::make_unique<UndoManager>();
  return *ownUndoManager_;
}

// Holds a copy of the whole editor state, but only a weak pointer to the view, so a step in a
// manager that outlives the view does not keep it alive. Once the view is gone, the step reports
// false.
void TextView::registerUndo(const TextEditor& state) {
  std::weak_ptr<View> weak = weak_from_this();
  undoManager().registerUndo(weak, [weak, state] {
    std::shared_ptr<View> view = weak.lock();
    return view && static_cast<TextView&>(*view).restore(state);
  });
}

bool TextView::restore(const TextEditor& state) {
  // A view that can no longer be edited (a message being sent) is left as it is.
  if (!editable_) return false;
  // The state being left is registered before it is overwritten, so that going back can itself be
  // reversed.
  registerUndo(editor_);
  ScopedCount edit(editDepth_);
  run_ = Run::kNone;
  TextRange old = selectedRange();
  editor_ = state;
  ++textVersion_;
  // The colours are tied to units of the text just replaced, and the saved state holds none to put
  // back.
  temporaryColors_.clear();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  noteSelection(old);
  didChangeText();
  return true;
}

// The one test behind respondsTo(), perform() and validateUserInterfaceItem(), so a menu item is
// enabled exactly when the view would act on it. It looks only at an existing manager, so asking
// does not make one.
bool TextView::hasStepFor(const std::string& action) const {
  if (!allowsUndo_ || (action != "undo" && action != "redo")) return false;
  UndoManager* manager = existingUndoManager();
  return manager != nullptr && editable_ && (action == "undo" ? manager->canUndo() : manager->canRedo());
}

bool TextView::respondsTo(const std::string& action) const { return hasStepFor(action) || View::respondsTo(action); }

bool TextView::perform(const std::string& action, Responder* sender) {
  if (hasStepFor(action)) return action == "undo" ? undoManager().undo() : undoManager().redo();
  return View::perform(action, sender);
}

bool TextView::validateUserInterfaceItem(UserInterfaceItem& item) {
  // Undo and redo are settled here and not passed to View, unlike in perform(), where an action
  // without a step goes on to it.
  if (item.action == "undo" || item.action == "redo") return hasStepFor(item.action);
  return View::validateUserInterfaceItem(item);
}

void TextView::insertAttributedText(const AttributedText& text) {
  if (!editable_) return;
  TextEditor trial = editor_;
  trial.insertAttributedText(text);
  apply(trial);
}

// The flag is cleared before the delegate is told, so a call back into this method does not report
// the end twice. Giving up focus is never refused.
bool TextView::resignFirstResponder() {
  if (began_) {
    began_ = false;
    if (delegate_ != nullptr) delegate_->textDidEndEditing(*this);
  }
  return true;
}

bool TextView::keyDown(const Event& event) {
  if (!isSelectable()) return View::keyDown(event);
  KeyBinding binding = keyBindingForEvent(event);
  // A command that neither the delegate nor the view takes goes on to View as a plain key event.
  if (binding.command) return doCommandBySelector(*binding.command) || View::keyDown(event);
  if (binding.text.empty()) return View::keyDown(event);
  insertText(binding.text);
  // A key that carries text counts as handled even when insertText() leaves the text as it is.
  return true;
}

// The delegate may take over a command before the view sees it; true from it ends the matter.
bool TextView::doCommandBySelector(const std::string& command) {
  if (delegate_ != nullptr && delegate_->doCommandBySelector(*this, command)) return true;
  return performTextCommand(command);
}

// Copies the characters without their attributes. With nothing selected it returns false and
// leaves the clipboard alone.
bool TextView::writeSelectionToPasteboard() {
  if (!editor_.hasSelection()) return false;
  DragPayload copied;
  copied.text = editor_.selectedText();
  AppServices::shared()->setClipboard(copied);
  return true;
}

bool TextView::readSelectionFromPasteboard() {
  std::optional<std::string> pasted = AppServices::shared()->clipboard().text;
  if (!pasted || !editable_) return false;
  TextEditor trial = editor_;
  trial.insertText(*pasted);
  // False also when the delegate refuses the change.
  return apply(trial);
}

// Works on a trial copy, like typing, so a refused command leaves the editor untouched. The
// command then still counts as handled.
bool TextView::performTextCommand(const std::string& command) {
  if (command == "copy" || command == "cut") {
    // Without this, a cut with nothing selected would go on to deleteBackward.
    if (!editor_.hasSelection()) return true;
    writeSelectionToPasteboard();
    // Sent as a command of its own, so the delegate can step in on the deletion too. In a view
    // that is not editable, cut only copies.
    if (command == "cut" && editable_) doCommandBySelector("deleteBackward");
    return true;
  }
  if (command == "paste") {
    readSelectionFromPasteboard();
    return true;
  }
  bool edits = command.starts_with("delete") || command.starts_with("insert");
  // Taken without effect, so the command does not travel on to View.
  if (edits && !editable_) return true;
  TextEditor trial = editor_;
  if (!trial.perform(command, true)) return View::doCommandBySelector(command);
  // Deleting one character after another, like typing, is one step.
  const bool deletes = (command == "deleteBackward" || command == "deleteForward") && !editor_.hasSelection();
  apply(trial, deletes ? Run::kDeleting : Run::kNone);
  return true;
}

// The byte offset and left edge of each character of a line, closed by the line's end and right
// edge: n characters give n + 1 entries in both lists. "ab" with advances 7 and 8, starting at x
// 0, gives offsets 0, 1, 2 and edges 0, 7, 15. Callers loop to i + 1 < size, so that each
// character has an edge on both sides.
TextView::LineEdges TextView::edgesOf(const TextLine& line) const {
  LineEdges found;
  const AttributedText& text = editor_.text();
  std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  // Both backends measure a character alone; a measurer that does not is asked about each
  // character as a line of its own.
  const auto* characters = dynamic_cast<const CharacterMeasurer*>(measurer.get());
  double x = line.rect.minX();
  size_t at = line.range.location;
  // The empty run makes the first pass look up the real one; after that a lookup is made only when
  // the current run ends.
  TextRange run{0, 0};
  TextAttributes attributes;
  while (at < line.range.end()) {
    if (at >= run.end()) {
      size_t index = runIndexAt(text, at);
      if (index < text.runs().size()) {
        run = text.runs()[index].range;
        attributes = text.runs()[index].attributes;
      } else {
        // Text that no run covers is measured as one stretch without attributes, up to the text's
        // end.
        run = {at, text.length() - at};
        attributes = {};
      }
    }
    size_t next = at;
    bool error = false;
    char32_t c = glyphet::utf8_decode(text.text(), next, error);
    found.offsets.push_back(at);
    found.edges.push_back(x);
    // An attachment takes its own width and a hard break takes none, so a break has the same edge
    // on both sides.
    if (c == AttributedText::kAttachmentCharacter && attributes.attachment) {
      x += attributes.attachment->size.width;
    } else if (!isHardBreak(c)) {
      x += characters ? characters->characterAdvance(c, attributes.font.value_or(Font::defaultFont()))
                      : measurer->lineWidth(text.substring({at, next - at}));
    }
    at = next;
  }
  found.offsets.push_back(line.range.end());
  found.edges.push_back(x);
  return found;
}

// The line at a height, counted from the container's top. Above the first line it gives the first,
// below the last the last, and null only without lines. With bottoms at 20 and 40, y = 20 belongs
// to the second line.
const TextLine* TextView::lineAt(const TextLayout& layout, double y) {
  if (layout.lines.empty()) return nullptr;
  auto below = std::upper_bound(layout.lines.begin(), layout.lines.end(), y,
                                [](double at, const TextLine& line) { return at < line.rect.maxY(); });
  return below == layout.lines.end() ? &layout.lines.back() : &*below;
}

// The byte offset of the character right under the point, or nothing beside, above or below the
// text. Used for links and cells, where a near miss must not count; insertionIndexForPoint() takes
// the nearest place instead.
std::optional<size_t> TextView::characterIndexForPoint(Point point) const {
  Rect container = textContainerRect();
  Point p{point.x - container.minX(), point.y - container.minY()};
  const TextLine* line = lineAt(naturalLayout(), p.y);
  if (line == nullptr || p.y < line->rect.minY() || p.y >= line->rect.maxY()) return std::nullopt;
  LineEdges edges = edgesOf(*line);
  for (size_t i = 0; i + 1 < edges.offsets.size(); ++i) {
    // Half-open, so a point on a shared edge belongs to the right-hand character, and a character
    // without width is never hit.
    if (p.x >= edges.edges[i] && p.x < edges.edges[i + 1]) return edges.offsets[i];
  }
  return std::nullopt;
}

size_t TextView::insertionIndexForPoint(Point point) const {
  Rect container = textContainerRect();
  const TextLine* line = lineAt(naturalLayout(), point.y - container.minY());
  if (line == nullptr) return 0;
  LineEdges edges = edgesOf(*line);
  double x = point.x - container.minX();
  for (size_t i = 0; i + 1 < edges.offsets.size(); ++i) {
    // The caret goes to the nearer side of a character. Between edges 0 and 10, x = 4 puts it
    // before the character and x = 6 after it.
    if (x < (edges.edges[i] + edges.edges[i + 1]) / 2) return edges.offsets[i];
  }
  return edges.offsets.back();
}

// Takes its byte offsets in either order: anchor 9 and caret 4 select {4, 5}, and equal ones leave
// a caret. The delegate is told even when nothing changed.
void TextView::selectBetween(size_t anchor, size_t caret) {
  TextRange old = selectedRange();
  size_t from = std::min(anchor, caret);
  editor_.setSelection({from, std::max(anchor, caret) - from});
  setNeedsDisplay();
  if (delegate_ != nullptr) delegate_->textViewDidChangeSelection(*this);
  noteSelection(old);
}

// A press is offered first to a cell under the point, then to a link, and only then does it
// select. What is set here (dragAnchor_ and pendingLink_) decides what mouseDragged() and
// mouseUp() do.
void TextView::mouseDown(const Event& event) {
  if (!handlesMouse()) {
    View::mouseDown(event);
    return;
  }
  Point point = convertPointFromView(event.locationInWindow, nullptr);
  std::optional<size_t> under = characterIndexForPoint(point);
  if (under) {
    // Held through the call: what the cell sets off may change the text.
    if (std::shared_ptr<TextAttachmentCell> cell = cellAt(*under)) {
      Rect frame = attachmentFrame(*under).value_or(Rect());
      if (cell->wantsToTrackMouseForEvent(event, frame, *this, *under) && cell->trackMouse(event, frame, *this, true)) {
        // The cell has dealt with the press, so no anchor may be left for a following drag to
        // select from.
        dragAnchor_.reset();
        pendingLink_.reset();
        return;
      }
    }
  }
  size_t caret = insertionIndexForPoint(point);
  bool extends = (event.modifierFlags & kShiftKeyMask) != 0;
  // Links are followed only in a view that is not editable and has a delegate to tell; elsewhere,
  // and with shift held, a press on a link selects as on other text.
  if (!extends && !editable_ && delegate_ != nullptr) {
    if (std::optional<size_t> index = under) {
      if (std::optional<std::string> link = editor_.text().attributesAt(*index).link) {
        // Followed when the mouse comes up without having moved away: a drag from a link selects.
        pendingLink_ = PendingLink{*link, *index, point};
        // Kept in case the press turns into a drag; the selection itself is not touched yet.
        dragAnchor_ = caret;
        return;
      }
    }
  }
  size_t anchor = caret;
  if (extends) {
    // Extended from the selection's end away from the click.
    TextRange selection = editor_.selection();
    // With 4 to 10 selected, a shift-click at 12 keeps 4 and selects 4 to 12, while one at 2 keeps
    // 10 and selects 2 to 10.
    anchor = caret >= selection.location ? selection.location : selection.end();
  }
  dragAnchor_ = anchor;
  selectBetween(anchor, caret);
}

void TextView::mouseDragged(const Event& event) {
  if (!handlesMouse() || !dragAnchor_) {
    View::mouseDragged(event);
    return;
  }
  Point point = convertPointFromView(event.locationInWindow, nullptr);
  if (pendingLink_) {
    if (std::hypot(point.x - pendingLink_->at.x, point.y - pendingLink_->at.y) < kClickSlop) return;
    // Once the mouse has gone that far, the link is given up for good, even if the mouse returns
    // to it before it comes up.
    pendingLink_.reset();
  }
  selectBetween(*dragAnchor_, insertionIndexForPoint(point));
}

void TextView::mouseUp(const Event& event) {
  if (!handlesMouse()) {
    View::mouseUp(event);
    return;
  }
  std::optional<PendingLink> link = std::move(pendingLink_);
  // Moving from an optional leaves it engaged, so it has to be reset. Both fields are cleared
  // before the delegate is called.
  pendingLink_.reset();
  std::optional<size_t> anchor = dragAnchor_;
  dragAnchor_.reset();
  // Without a pending link, mouseDown() and mouseDragged() have already made the selection.
  if (!link) return;
  // The delegate may close the window this view is in: nothing of the view is read after it.
  if (delegate_ != nullptr && delegate_->clickedOnLink(*this, link->link, link->byteIndex)) return;
  // A link that was not followed acts like ordinary text: the click leaves a caret where the mouse
  // went down.
  if (anchor) selectBetween(*anchor, *anchor);
}

void TextView::drawSelection(DrawContext& context, const TextLayout& layout, const Rect& dirtyRect) const {
  TextRange selection = editor_.selection();
  Rect container = textContainerRect();
  context.setFillColor(selectedTextBackground_);
  for (const TextLine& line : layout.lines) {
    if (line.range.end() <= selection.location || line.range.location >= selection.end()) continue;
    Rect band(container.minX(), container.minY() + line.rect.minY(), container.width(), line.rect.height());
    if (!band.intersects(dirtyRect)) continue;
    LineEdges edges = edgesOf(line);
    // Starting from the opposite ends, the loop pulls both in to the outermost selected edges of
    // this line. With offsets 0 to 3 at edges 0, 7, 15, 20, the selection {1, 1} gives 7 to 15. A
    // line that is selected throughout is filled from its first edge to its last.
    double from = edges.edges.back();
    double to = edges.edges.front();
    for (size_t i = 0; i < edges.offsets.size(); ++i) {
      if (edges.offsets[i] >= selection.location) from = std::min(from, edges.edges[i]);
      if (edges.offsets[i] <= selection.end()) to = std::max(to, edges.edges[i]);
    }
    if (to > from) context.fillRect(Rect(container.minX() + from, band.minY(), to - from, band.height()));
  }
}

// The current width with the height the text needs at that width. An empty text still gets one
// line of the view's font. A text 33.2 high with an inset of 5 gives 34 + 10 = 44.
Size TextView::intrinsicContentSize() const {
  double width = std::max(0.0, bounds().width() - 2 * inset_.width);
  double height = editor_.text().isEmpty()
                      ? TextMeasurer::current()->metrics(font_).lineHeight
                      : TextMeasurer::current()->boundingRect(editor_.text(), width).height();
  return {bounds().width(), std::ceil(height) + 2 * inset_.height};
}

void TextView::drawTemporaryColors(DrawContext& context, const TextLayout& layout, const Rect& dirtyRect) const {
  const std::string& text = editor_.string();
  Utf16Map map(text);
  Rect container = textContainerRect();
  for (const TextLine& line : layout.lines) {
    Rect band(container.minX(), container.minY() + line.rect.minY(), container.width(), line.rect.height());
    if (!band.intersects(dirtyRect)) continue;
    std::optional<size_t> first = map.utf16Offset(line.range.location);
    std::optional<size_t> last = map.utf16Offset(line.range.end());
    // Equal positions mean that no coloured unit lies in the line, which spares measuring its
    // characters.
    if (!first || !last || temporaryColors_.lower_bound(*first) == temporaryColors_.lower_bound(*last)) continue;
    LineEdges edges = edgesOf(line);
    for (size_t i = 0; i + 1 < edges.offsets.size(); ++i) {
      // The colours are kept by UTF-16 unit and the edges by byte. A character that takes two
      // units gets the colour of its first.
      std::optional<Color> color = temporaryBackgroundColorAt(map.utf16Offset(edges.offsets[i]).value_or(0));
      if (!color || edges.edges[i + 1] <= edges.edges[i]) continue;
      context.setFillColor(*color);
      context.fillRect(Rect(container.minX() + edges.edges[i], band.minY(), edges.edges[i + 1] - edges.edges[i],
                            band.height()));
    }
  }
}

// The origin is the line's natural top left corner in the view and the baseline is the
// typesetter's; the box moves by the difference between that and the natural baseline.
void TextView::drawLine(DrawContext& context, const TextLine& line, Point origin, double baseline) const {
  Rect container = textContainerRect();
  TextDrawOptions oneLine;
  oneLine.maxLines = 1;
  const AttributedText& text = editor_.text();
  // The line starts where it was laid out and may run on to the container's right edge: a line
  // that measures a little wider when drawn alone must not wrap and lose its last word.
  Rect box(origin.x, origin.y + baseline - line.baseline, container.maxX() - origin.x, line.rect.height());
  if (!hasCellIn(text, line.range)) {
    context.drawText(leftAligned(text.substring(line.range)), box, oneLine);
    return;
  }
  // The text between the cells in pieces, each where its first character was laid out, and each
  // cell over its place: the text's own drawing has no picture for a cell.
  LineEdges edges = edgesOf(line);
  size_t pieceStart = 0;
  // Draws the characters from pieceStart up to, but not including, end, then steps over the cell
  // at end. Both are indices into the edges, not bytes. With a cell third among four characters,
  // the calls are drawPiece(2) for the first two and drawPiece(4) for the last. Cells next to each
  // other leave an empty piece, which is skipped.
  auto drawPiece = [&](size_t end) {
    if (end > pieceStart) {
      size_t from = edges.offsets[pieceStart];
      double x = container.minX() + edges.edges[pieceStart];
      Rect piece(x, box.minY(), container.maxX() - x, box.height());
      context.drawText(leftAligned(text.substring({from, edges.offsets[end] - from})), piece, oneLine);
    }
    pieceStart = end + 1;
  };
  for (size_t i = 0; i + 1 < edges.offsets.size(); ++i) {
    std::shared_ptr<TextAttachmentCell> cell = cellAt(edges.offsets[i]);
    if (cell == nullptr) continue;
    drawPiece(i);
    Size size = cell->cellSize();
    Point offset = cell->cellBaselineOffset();
    Rect frame(container.minX() + edges.edges[i] + offset.x, container.minY() + baseline - size.height - offset.y,
               size.width, size.height);
    if (context.mayShow(frame)) cell->drawWithFrame(context, frame, const_cast<TextView&>(*this));
  }
  // The text after the last cell.
  drawPiece(edges.offsets.size() - 1);
}

// The caret shows only in an editable view that is its window's first responder, has nothing
// selected and does not leave editing to a native editor.
void TextView::drawCaret(DrawContext& context, const TextLayout& layout) const {
  if (!editable_ || usesNativeEditor_ || editor_.hasSelection() || window() == nullptr ||
      window()->firstResponder() != this) {
    return;
  }
  Rect container = textContainerRect();
  size_t caret = editor_.selection().location;
  TextAttributes typing = editor_.typingAttributes();
  // The caret's height follows what would be typed next, not the character beside it.
  FontMetrics metrics = TextMeasurer::current()->metrics(typing.font.value_or(font_));
  double x = 0;
  double baseline = 0;
  auto line = std::upper_bound(layout.lines.begin(), layout.lines.end(), caret,
                               [](size_t at, const TextLine& l) { return at < l.range.location; });
  if (line == layout.lines.begin()) {
    // No text before the caret: it stands where a first line in the typing attributes would.
    TextLayout empty = TextMeasurer::current()->layout(AttributedText(" ", typing), {});
    if (!empty.lines.empty()) baseline = typesetBaseline(empty.lines.front(), container.width());
  } else {
    --line;
    LineEdges edges = edgesOf(*line);
    // At the line's end this finds the closing entry of edgesOf(); a caret beyond even that stands
    // at the line's right edge.
    auto at = std::lower_bound(edges.offsets.begin(), edges.offsets.end(), caret);
    x = at == edges.offsets.end() ? edges.edges.back() : edges.edges[static_cast<size_t>(at - edges.offsets.begin())];
    baseline = typesetBaseline(*line, container.width());
  }
  context.setFillColor(textColor_);
  // One unit wide, from the ascender down to the descender. An ascender of 12 and a descender of
  // -3 make it 15 high.
  context.fillRect(Rect(container.minX() + x, container.minY() + baseline - metrics.ascender, 1,
                        metrics.ascender - metrics.descender));
}

// Paints from back to front: background, temporary colours, selection, text and cells, then the
// caret. A later layer covers an earlier one, so the order matters.
void TextView::drawRect(DrawContext& context, const Rect& dirtyRect) {
  if (drawsBackground_) {
    context.setFillColor(backgroundColor_);
    context.fillRect(bounds());
  }
  if (editor_.text().isEmpty()) {
    // There are no lines to look in, so drawCaret() gets an empty layout and places the caret from
    // the typing attributes.
    drawCaret(context, TextLayout{});
    return;
  }
  // A reference into the kept layout, read until the end of this method. What is called while
  // drawing, such as a cell, must not cause the layout to be remade.
  const TextLayout& natural = naturalLayout();
  if (!temporaryColors_.empty()) drawTemporaryColors(context, natural, dirtyRect);
  if (handlesMouse() && editor_.hasSelection() && selectedTextBackground_.alpha > 0) {
    drawSelection(context, natural, dirtyRect);
  }
  // Each line alone, only those the dirty rectangle reaches (a long text is laid out once, not at
  // each draw), moved from where the measurer puts it to where the typesetter leaves it.
  Rect container = textContainerRect();
  // A negative inset widens the rectangle, so a line just outside it is drawn again when its
  // glyphs may reach in.
  Rect reach = dirtyRect.insetBy(-kOverhang, -kOverhang);
  // A line the bounds cut shows only its part inside them (glyphs may still overhang at the sides).
  const Rect b = bounds();
  const bool cut = !natural.lines.empty() && container.minY() + natural.lines.back().rect.maxY() > b.maxY();
  if (cut) {
    context.save();
    // Clipped exactly at the top and bottom, but left wider at the sides by the overhang.
    context.clipToRect(Rect(b.minX() - kOverhang, b.minY(), b.width() + 2 * kOverhang, b.height()));
  }
  for (const TextLine& line : natural.lines) {
    double x = container.minX() + line.rect.minX();
    Rect box(x, container.minY() + line.rect.minY(), container.maxX() - x, line.rect.height());
    if (line.range.length == 0 || !box.intersects(reach)) continue;
    drawLine(context, line, box.origin, typesetBaseline(line, container.width()));
  }
  if (cut) context.restore();
  drawCaret(context, natural);
}

}  // namespace kui
