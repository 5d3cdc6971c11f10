// UTF-8 text with runs of attributes: font, colour, paragraph style, link, underline and
// attachment.
//
// The runs cover the whole text without gaps, in order, and two neighbouring runs never carry
// equal attributes. Ranges are byte ranges of the UTF-8 text (convert the application's UTF-16
// ranges with utf16.h); a range that reaches beyond the text is cut at its end, and an offset
// inside a character moves back to the character's start. An attachment stands in the text as
// U+FFFC and carries the image and the size it takes, or a cell that draws it
// (text_attachment_cell.h).
//
// Appending costs the length of what is appended: a long text is built run by run in linear time.
// setAttributes and addAttributes cost the number of runs each.
//
// Plain value; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/color.h"
#include "ui/kit/font.h"
#include "ui/kit/image.h"
#include "ui/kit/utf16.h"

namespace kui {

// The platform's values, which the application passes as numbers.
enum class TextAlignment : int { kLeft = 0, kRight = 1, kCenter = 2, kJustified = 3, kNatural = 4 };
enum class LineBreakMode : int {
  kWordWrapping = 0,
  kCharWrapping = 1,
  kClipping = 2,
  kTruncatingHead = 3,
  kTruncatingTail = 4,
  kTruncatingMiddle = 5,
};

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::kNatural;
  // Added between two lines of the paragraph.
  double lineSpacing = 0;
  // Bounds of each line's height; 0 is no bound.
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  LineBreakMode lineBreakMode = LineBreakMode::kWordWrapping;
  // Where the paragraph's first line, and each line after it, start: points from the leading edge.
  // Lines wrap in the width that is left.
  double firstLineHeadIndent = 0;
  double headIndent = 0;

  bool operator==(const ParagraphStyle&) const = default;
};

class TextAttachmentCell;

// The file an attachment carries when rich text comes from elsewhere (a paste): the name its
// source proposes and its bytes.
struct FileWrapper {
  std::string preferredFilename;
  std::string regularFileContents;

  bool operator==(const FileWrapper&) const = default;
};

struct TextAttachment {
  Image image;
  Size size;
  // Draws the attachment in place of the image when set; shared by the copies of the text, and
  // two attachments are equal only with the same cell.
  std::shared_ptr<TextAttachmentCell> cell = nullptr;
  std::optional<FileWrapper> fileWrapper = std::nullopt;

  bool operator==(const TextAttachment&) const = default;
};

struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<ParagraphStyle> paragraphStyle;
  std::optional<std::string> link;
  // The platform's underline styles: 0 none, 1 a single line under the text in its colour.
  std::optional<int> underlineStyle;
  std::optional<TextAttachment> attachment;

  // This set with every attribute that `other` has replaced by other's.
  TextAttributes mergedWith(const TextAttributes& other) const;
  bool operator==(const TextAttributes&) const = default;
};

struct TextRun {
  TextRange range;  // bytes
  TextAttributes attributes;

  bool operator==(const TextRun&) const = default;
};

class AttributedText {
 public:
  static constexpr char32_t kAttachmentCharacter = 0xFFFC;

  AttributedText() = default;
  explicit AttributedText(std::string text, TextAttributes attributes = {});
  // One attachment character carrying the attachment.
  static AttributedText attachment(TextAttachment attachment);
  // One attachment character drawn by the cell, as large as the cell's size.
  static AttributedText attachmentWithCell(std::shared_ptr<TextAttachmentCell> cell);
  // The text with runs made elsewhere, taken whole: a long text styled in one pass is built
  // without growing its runs one by one. The runs must cover the text in order, each starting
  // where the one before ended and none inside a character; empty ones are dropped and equal
  // neighbours merged. Runs that do not cover it so leave the text with one run of no attributes.
  static AttributedText withRuns(std::string text, std::vector<TextRun> runs);

  const std::string& text() const { return text_; }
  size_t length() const { return text_.size(); }
  bool isEmpty() const { return text_.empty(); }
  const std::vector<TextRun>& runs() const { return runs_; }

  void append(const std::string& text, const TextAttributes& attributes);
  void append(const AttributedText& other);

  // Replaces the attributes over the range.
  void setAttributes(TextRange range, const TextAttributes& attributes);
  // Sets, over the range, the attributes that `attributes` has; the others stay.
  void addAttributes(TextRange range, const TextAttributes& attributes);
  // The attributes at a byte offset, and the run that holds it; empty attributes beyond the text.
  TextAttributes attributesAt(size_t offset, TextRange* run = nullptr) const;

  // The text of the range and its runs.
  AttributedText substring(TextRange range) const;

  bool operator==(const AttributedText&) const = default;

 private:
  TextRange clamp(TextRange range) const;
  // Changes the attributes of the runs within the range, split at its ends.
  void changeRuns(TextRange range, const std::function<void(TextAttributes&)>& change);
  // Splits runs so that `offset` is a run boundary.
  void splitAt(size_t offset);
  void mergeNeighbours();

  std::string text_;
  std::vector<TextRun> runs_;
};

}  // namespace kui
