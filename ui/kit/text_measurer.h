// Lays out attributed text into lines and measures it. The drawing backends draw text laid out
// the same way, so what a view measures is what it gets.
//
// Layout rules, which every measurer keeps:
// - Hard breaks ("\n", "\r\n", "\r", U+2028, U+2029) end a paragraph. A break at the very end of
//   the text adds no empty line, so a text that ends in a break measures as without it.
// - A paragraph wraps at spaces to the width; a word longer than the width breaks between
//   characters. Spaces at the end of a line take no width. A paragraph whose style's line break
//   mode clips or truncates is one line, cut to the width (with an ellipsis "…" when truncating).
// - A line is as high as the tallest font on it, held within its paragraph style's minimum and
//   maximum line height; the style's line spacing separates it from the next line.
// - Lines are kept while they fit: at most `maxLines` (0 for any number) and wholly within
//   `maxHeight`, though the first line is always kept. When text is left over and a truncation is
//   asked for, the last kept line is cut again from its start to its paragraph's end, with the
//   ellipsis at its head, middle or tail.
// - A paragraph's first line starts at its style's firstLineHeadIndent, the others at its
//   headIndent, an indent leaving at least one em (the paragraph's font size) of a finite width;
//   each line wraps, is cut and is aligned in the width its indent leaves.
// - A line's x follows its paragraph's alignment within a finite width.
// - The layout's size reaches the right end of the widest line and the bottom of the last line;
//   empty text is 0 x 0.
//
// Threads: a measurer is immutable and may be used from any thread. current() is the process's
// measurer, the headless one until the program installs its backend's.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"
#include "ui/kit/font.h"
#include "ui/kit/geometry.h"

namespace kui {

enum class Truncation { kNone, kHead, kTail, kMiddle };

struct TextLayoutOptions {
  double width = std::numeric_limits<double>::infinity();
  double maxHeight = std::numeric_limits<double>::infinity();
  size_t maxLines = 0;
  Truncation truncation = Truncation::kNone;

  bool operator==(const TextLayoutOptions&) const = default;
};

struct TextLine {
  TextRange range;        // the bytes of the source text the line shows
  std::string text;       // what the line shows: the range's text, or its cut form with "…"
  Rect rect;              // from the layout's top left
  double baseline = 0;    // y of the baseline, from the layout's top
  bool truncated = false;
  TextAttributes attributes;  // of the line's first character
};

struct TextLayout {
  std::vector<TextLine> lines;
  Size size;
  // True when some of the text is not shown (lines left over, or a line cut).
  bool truncated = false;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;

  static std::shared_ptr<const TextMeasurer> current();
  // Null restores the headless measurer.
  static void setCurrent(std::shared_ptr<const TextMeasurer> measurer);

  virtual FontMetrics metrics(const Font& font) const = 0;
  virtual TextLayout layout(const AttributedText& text, const TextLayoutOptions& options) const = 0;

  // The rectangle the text needs when wrapped at `width`, with unbounded height; origin (0, 0).
  Rect boundingRect(const AttributedText& text, double width) const;
  // The width of the text laid out on one line (hard breaks still break; the widest line counts).
  double lineWidth(const AttributedText& text) const;
  size_t lineCount(const AttributedText& text, double width) const;
};

}  // namespace kui
