/*
 * Stores text beside a list of attribute runs and keeps the two in step. Attribute edits share one
 * path: clamp the range, split the runs at its ends, change the runs between and merge equal
 * neighbours again. Text grows only through append(), which merges at the seam, while withRuns()
 * checks a finished list before taking it. Empty text has no runs.
 */
#include "ui/kit/attributed_text.h"

#include <algorithm>
#include <utility>

#include "ui/kit/text_attachment_cell.h"

namespace kui {

namespace {

// The start of the character that holds `offset` (a continuation byte is never a start).
size_t characterStart(const std::string& text, size_t offset) {
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  // In "aé" (bytes 61 C3 A9) offset 2 moves back to 1, while offset 3, the end, stays. An offset
  // past the end also comes back unchanged, so callers bound it first.
  return offset;
}

}  // namespace

// A value that is set replaces the old one even when it is underline style 0, and a paragraph
// style is replaced whole, not field by field.
TextAttributes TextAttributes::mergedWith(const TextAttributes& other) const {
  TextAttributes merged = *this;
  if (other.font) merged.font = other.font;
  if (other.foregroundColor) merged.foregroundColor = other.foregroundColor;
  if (other.paragraphStyle) merged.paragraphStyle = other.paragraphStyle;
  if (other.link) merged.link = other.link;
  if (other.underlineStyle) merged.underlineStyle = other.underlineStyle;
  if (other.attachment) merged.attachment = other.attachment;
  return merged;
}

AttributedText::AttributedText(std::string text, TextAttributes attributes) : text_(std::move(text)) {
  if (!text_.empty()) runs_.push_back({{0, text_.size()}, std::move(attributes)});
}

AttributedText AttributedText::attachment(TextAttachment attachment) {
  TextAttributes attributes;
  attributes.attachment = std::move(attachment);
  return AttributedText(utf8Encode(kAttachmentCharacter), attributes);
}

AttributedText AttributedText::attachmentWithCell(std::shared_ptr<TextAttachmentCell> cell) {
  TextAttachment made;
  made.size = cell->cellSize();
  made.cell = std::move(cell);
  return attachment(std::move(made));
}

AttributedText AttributedText::withRuns(std::string text, std::vector<TextRun> runs) {
  AttributedText made(std::move(text));
  size_t at = 0;
  for (const TextRun& run : runs) {
    // Comparing with what is left avoids overflow in location plus length. For "aé" a first run of
    // 2 bytes is refused, since byte 2 lies inside the é.
    if (run.range.location != at || run.range.length > made.text_.size() - at ||
        characterStart(made.text_, run.range.end()) != run.range.end()) {
      return made;
    }
    at = run.range.end();
  }
  if (at != made.text_.size()) return made;
  made.runs_ = std::move(runs);
  made.mergeNeighbours();
  return made;
}

void AttributedText::append(const std::string& text, const TextAttributes& attributes) {
  if (text.empty()) return;
  // The runs before are merged already: only the last one may take the new text in.
  if (!runs_.empty() && runs_.back().attributes == attributes) {
    runs_.back().range.length += text.size();
  } else {
    runs_.push_back({{text_.size(), text.size()}, attributes});
  }
  // Grows last, because a new run above takes the old size as its start.
  text_ += text;
}

void AttributedText::append(const AttributedText& other) {
  for (const TextRun& run : other.runs_) {
    append(other.text_.substr(run.range.location, run.range.length), run.attributes);
  }
}

TextRange AttributedText::clamp(TextRange range) const {
  size_t begin = characterStart(text_, std::min(range.location, text_.size()));
  // The end counts from the moved start: in "aé" the range {2, 5} becomes {1, 2}. A huge length is
  // caught by the comparison, so the sum cannot overflow.
  size_t end = characterStart(text_, range.length > text_.size() - begin ? text_.size() : begin + range.length);
  return {begin, std::max(end, begin) - begin};
}

void AttributedText::splitAt(size_t offset) {
  for (size_t i = 0; i < runs_.size(); ++i) {
    TextRun& run = runs_[i];
    if (offset > run.range.location && offset < run.range.end()) {
      // Built before the run is shortened, as it needs the old end: {0, 10} split at 4 gives {0,
      // 4} and {4, 6}. An offset already on a boundary changes nothing.
      TextRun tail{{offset, run.range.end() - offset}, run.attributes};
      run.range.length = offset - run.range.location;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
      return;
    }
  }
}

void AttributedText::mergeNeighbours() {
  // In place: a text of many runs is not copied to merge them.
  size_t kept = 0;
  // The first `kept` runs are finished; each later run that is not empty joins the last of them or
  // moves down behind it. A{0, 2} A{2, 3} B{5, 1} becomes A{0, 5} B{5, 1}.
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i].range.length == 0) continue;
    if (kept > 0 && runs_[kept - 1].attributes == runs_[i].attributes) {
      runs_[kept - 1].range.length += runs_[i].range.length;
    } else {
      if (kept != i) runs_[kept] = std::move(runs_[i]);
      ++kept;
    }
  }
  runs_.resize(kept);
}

void AttributedText::changeRuns(TextRange range, const std::function<void(TextAttributes&)>& change) {
  range = clamp(range);
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  for (TextRun& run : runs_) {
    // After the splits a run lies wholly inside the range or wholly outside it.
    if (run.range.location >= range.location && run.range.end() <= range.end()) change(run.attributes);
  }
  mergeNeighbours();
}

void AttributedText::setAttributes(TextRange range, const TextAttributes& attributes) {
  changeRuns(range, [&](TextAttributes& run) { run = attributes; });
}

void AttributedText::addAttributes(TextRange range, const TextAttributes& attributes) {
  changeRuns(range, [&](TextAttributes& run) { run = run.mergedWith(attributes); });
}

TextAttributes AttributedText::attributesAt(size_t offset, TextRange* run) const {
  for (const TextRun& r : runs_) {
    if (offset >= r.range.location && offset < r.range.end()) {
      if (run) *run = r.range;
      return r.attributes;
    }
  }
  if (run) *run = {text_.size(), 0};
  return {};
}

AttributedText AttributedText::substring(TextRange range) const {
  range = clamp(range);
  AttributedText part;
  for (const TextRun& run : runs_) {
    size_t begin = std::max(run.range.location, range.location);
    size_t end = std::min(run.range.end(), range.end());
    // append() counts from the start of the part: range {4, 4} over runs {0, 6} and {6, 4} gives
    // {0, 2} and {2, 2}.
    if (begin < end) part.append(text_.substr(begin, end - begin), run.attributes);
  }
  return part;
}

}  // namespace kui
