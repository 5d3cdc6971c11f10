#include "ui/kit/text_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "glyphet/utf8.h"
#include "ui/kit/app_services.h"
#include "ui/kit/character_layout.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/event.h"
#include "ui/kit/key_bindings.h"
#include "ui/kit/text_measurer.h"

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
    ParagraphStyle style = attributes.paragraphStyle.value_or(ParagraphStyle{});
    style.alignment = TextAlignment::kLeft;
    style.firstLineHeadIndent = style.headIndent = 0;
    attributes.paragraphStyle = style;
    left.append(text.text().substr(run.range.location, run.range.length), attributes);
  }
  return left;
}

}  // namespace

TextView::TextView() : TextView(Rect()) {}

TextView::TextView(const Rect& frame) : View(frame) { editor_.setTypingAttributes(plainAttributes()); }

TextAttributes TextView::plainAttributes() const {
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor_;
  attributes.paragraphStyle = defaultParagraphStyle_;
  return attributes;
}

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
  TextAttributes typing = editor_.typingAttributes();
  editor_.setText(std::move(text));
  ++textVersion_;
  if (editor_.text().isEmpty()) editor_.setTypingAttributes(typing);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextView::replaceCharactersInRange(TextRange range, const AttributedText& text) {
  Utf16Map map(editor_.string());
  std::optional<TextRange> bytes = map.utf8Range(range);
  if (!bytes) return;
  editor_.replace(*bytes, text);
  ++textVersion_;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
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

void TextView::restyle(const TextAttributes& change) {
  AttributedText text = editor_.text();
  text.addAttributes({0, text.length()}, change);
  TextRange selection = editor_.selection();
  TextAttributes typing = editor_.typingAttributes().mergedWith(change);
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

void TextView::setTypesetter(std::shared_ptr<Typesetter> typesetter) {
  typesetter_ = std::move(typesetter);
  setNeedsDisplay();
}

Rect TextView::textContainerRect() const { return bounds().insetBy(inset_.width, inset_.height); }

TextLayout TextView::lineFragments() const {
  TextLayout layout = naturalLayout();
  typeset(layout);
  return layout;
}

const TextLayout& TextView::naturalLayout() const {
  TextLayoutOptions options = layoutOptionsFor(textContainerRect(), {});
  // The view clips what it draws: a line the bounds cut still shows its upper part.
  options.maxHeight = std::numeric_limits<double>::infinity();
  std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  if (!layout_ || layout_->version != textVersion_ || layout_->options != options || layout_->measurer != measurer) {
    TextLayout made = measurer->layout(editor_.text(), options);
    layout_ = KeptLayout{textVersion_, options, std::move(measurer), std::move(made)};
  }
  return layout_->layout;
}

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

void TextView::setSelectedRange(TextRange range) {
  editor_.setSelectedRange(range);
  if (delegate_ != nullptr) delegate_->textViewDidChangeSelection(*this);
}

bool TextView::apply(const TextEditor& trial) {
  const std::string& before = editor_.string();
  const std::string& after = trial.string();
  if (before == after && trial.text() == editor_.text()) {
    bool moved = trial.selection() != editor_.selection();
    editor_ = trial;
    if (moved && delegate_ != nullptr) delegate_->textViewDidChangeSelection(*this);
    return true;
  }
  // The changed span: what lies between the common start and the common end.
  size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  // Keep the span on whole characters.
  while (prefix > 0 && (static_cast<unsigned char>(before[prefix]) & 0xC0) == 0x80) --prefix;
  TextRange replaced{prefix, before.size() - suffix - prefix};
  std::string replacement = after.substr(prefix, after.size() - suffix - prefix);
  std::optional<TextRange> units = Utf16Map(before).utf16Range(replaced);
  if (delegate_ != nullptr && units && !delegate_->shouldChangeTextInRange(*this, *units, replacement))
    return false;
  editor_ = trial;
  ++textVersion_;
  if (!began_) {
    began_ = true;
    if (delegate_ != nullptr) delegate_->textDidBeginEditing(*this);
  }
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  if (delegate_ != nullptr) delegate_->textDidChange(*this);
  return true;
}

void TextView::insertText(const std::string& text) {
  if (!editable_) return;
  TextEditor trial = editor_;
  trial.insertText(text);
  apply(trial);
}

void TextView::insertAttributedText(const AttributedText& text) {
  if (!editable_) return;
  TextEditor trial = editor_;
  trial.insertAttributedText(text);
  apply(trial);
}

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
  if (binding.command) return doCommandBySelector(*binding.command) || View::keyDown(event);
  if (binding.text.empty()) return View::keyDown(event);
  insertText(binding.text);
  return true;
}

bool TextView::doCommandBySelector(const std::string& command) {
  if (delegate_ != nullptr && delegate_->doCommandBySelector(*this, command)) return true;
  if (command == "copy" || command == "cut") {
    if (!editor_.hasSelection()) return true;
    DragPayload copied;
    copied.text = editor_.selectedText();
    AppServices::shared()->setClipboard(copied);
    if (command == "cut" && editable_) doCommandBySelector("deleteBackward");
    return true;
  }
  if (command == "paste") {
    if (std::optional<std::string> pasted = AppServices::shared()->clipboard().text) insertText(*pasted);
    return true;
  }
  bool edits = command.starts_with("delete") || command.starts_with("insert");
  if (edits && !editable_) return true;
  TextEditor trial = editor_;
  if (!trial.perform(command, true)) return View::doCommandBySelector(command);
  apply(trial);
  return true;
}

TextView::LineEdges TextView::edgesOf(const TextLine& line) const {
  LineEdges found;
  const AttributedText& text = editor_.text();
  std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  // Both backends measure a character alone; a measurer that does not is asked about each
  // character as a line of its own.
  const auto* characters = dynamic_cast<const CharacterMeasurer*>(measurer.get());
  double x = line.rect.minX();
  size_t at = line.range.location;
  TextRange run{0, 0};
  TextAttributes attributes;
  while (at < line.range.end()) {
    if (at >= run.end()) attributes = text.attributesAt(at, &run);
    size_t next = at;
    bool error = false;
    char32_t c = glyphet::utf8_decode(text.text(), next, error);
    found.offsets.push_back(at);
    found.edges.push_back(x);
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

const TextLine* TextView::lineAt(const TextLayout& layout, double y) {
  if (layout.lines.empty()) return nullptr;
  auto below = std::upper_bound(layout.lines.begin(), layout.lines.end(), y,
                                [](double at, const TextLine& line) { return at < line.rect.maxY(); });
  return below == layout.lines.end() ? &layout.lines.back() : &*below;
}

std::optional<size_t> TextView::characterIndexForPoint(Point point) const {
  Rect container = textContainerRect();
  Point p{point.x - container.minX(), point.y - container.minY()};
  const TextLine* line = lineAt(naturalLayout(), p.y);
  if (line == nullptr || p.y < line->rect.minY() || p.y >= line->rect.maxY()) return std::nullopt;
  LineEdges edges = edgesOf(*line);
  for (size_t i = 0; i + 1 < edges.offsets.size(); ++i) {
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
    if (x < (edges.edges[i] + edges.edges[i + 1]) / 2) return edges.offsets[i];
  }
  return edges.offsets.back();
}

void TextView::selectBetween(size_t anchor, size_t caret) {
  size_t from = std::min(anchor, caret);
  editor_.setSelection({from, std::max(anchor, caret) - from});
  setNeedsDisplay();
  if (delegate_ != nullptr) delegate_->textViewDidChangeSelection(*this);
}

void TextView::mouseDown(const Event& event) {
  if (!handlesMouse()) {
    View::mouseDown(event);
    return;
  }
  Point point = convertPointFromView(event.locationInWindow, nullptr);
  size_t caret = insertionIndexForPoint(point);
  bool extends = (event.modifierFlags & kShiftKeyMask) != 0;
  if (!extends && delegate_ != nullptr) {
    if (std::optional<size_t> index = characterIndexForPoint(point)) {
      if (std::optional<std::string> link = editor_.text().attributesAt(*index).link) {
        // Followed when the mouse comes up without having moved away: a drag from a link selects.
        pendingLink_ = PendingLink{*link, *index, point};
        dragAnchor_ = caret;
        return;
      }
    }
  }
  size_t anchor = caret;
  if (extends) {
    // Extended from the selection's end away from the click.
    TextRange selection = editor_.selection();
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
  pendingLink_.reset();
  std::optional<size_t> anchor = dragAnchor_;
  dragAnchor_.reset();
  if (!link) return;
  // The delegate may close the window this view is in: nothing of the view is read after it.
  if (delegate_ != nullptr && delegate_->clickedOnLink(*this, link->link, link->byteIndex)) return;
  if (anchor) selectBetween(*anchor, *anchor);
}

void TextView::drawSelection(DrawContext& context, const TextLayout& layout, const Rect& dirtyRect) const {
  TextRange selection = editor_.selection();
  Rect container = textContainerRect();
  context.setFillColor(selectedTextBackgroundColor());
  for (const TextLine& line : layout.lines) {
    if (line.range.end() <= selection.location || line.range.location >= selection.end()) continue;
    Rect band(container.minX(), container.minY() + line.rect.minY(), container.width(), line.rect.height());
    if (!band.intersects(dirtyRect)) continue;
    LineEdges edges = edgesOf(line);
    double from = edges.edges.back();
    double to = edges.edges.front();
    for (size_t i = 0; i < edges.offsets.size(); ++i) {
      if (edges.offsets[i] >= selection.location) from = std::min(from, edges.edges[i]);
      if (edges.offsets[i] <= selection.end()) to = std::max(to, edges.edges[i]);
    }
    if (to > from) context.fillRect(Rect(container.minX() + from, band.minY(), to - from, band.height()));
  }
}

Size TextView::intrinsicContentSize() const {
  double width = std::max(0.0, bounds().width() - 2 * inset_.width);
  double height = editor_.text().isEmpty()
                      ? TextMeasurer::current()->metrics(font_).lineHeight
                      : TextMeasurer::current()->boundingRect(editor_.text(), width).height();
  return {bounds().width(), std::ceil(height) + 2 * inset_.height};
}

void TextView::drawRect(DrawContext& context, const Rect& dirtyRect) {
  if (drawsBackground_) {
    context.setFillColor(backgroundColor_);
    context.fillRect(bounds());
  }
  if (editor_.text().isEmpty()) return;
  const TextLayout& natural = naturalLayout();
  if (handlesMouse() && editor_.hasSelection()) drawSelection(context, natural, dirtyRect);
  // Each line alone, only those the dirty rectangle reaches (a long text is laid out once, not at
  // each draw), moved from where the measurer puts it to where the typesetter leaves it. The line
  // starts where it was laid out and may run on to the container's right edge: a line that measures
  // a little wider when drawn alone must not wrap and lose its last word.
  Rect container = textContainerRect();
  Rect reach = dirtyRect.insetBy(-kOverhang, -kOverhang);
  TextDrawOptions oneLine;
  oneLine.maxLines = 1;
  // A line the bounds cut shows only its part inside them (glyphs may still overhang at the sides).
  const Rect b = bounds();
  const bool cut = !natural.lines.empty() && container.minY() + natural.lines.back().rect.maxY() > b.maxY();
  if (cut) {
    context.save();
    context.clipToRect(Rect(b.minX() - kOverhang, b.minY(), b.width() + 2 * kOverhang, b.height()));
  }
  for (const TextLine& line : natural.lines) {
    double x = container.minX() + line.rect.minX();
    Rect box(x, container.minY() + line.rect.minY(), container.maxX() - x, line.rect.height());
    if (line.range.length == 0 || !box.intersects(reach)) continue;
    box.origin.y += typesetBaseline(line, container.width()) - line.baseline;
    context.drawText(leftAligned(editor_.text().substring(line.range)), box, oneLine);
  }
  if (cut) context.restore();
}

}  // namespace kui
