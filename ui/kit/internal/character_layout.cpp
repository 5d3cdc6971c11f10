/*
 * Lays out attributed text as positioned lines, using only per-character advances and per-font
 * vertical metrics. The text is first decoded into glyphs and paragraphs, and each paragraph is
 * then broken into lines that start at a top of 0. Those lines are stacked until the line or
 * height limit stops them, the last kept line is cut again if something was dropped, and alignment
 * comes last. That order matters: until alignment, a line's x is its indent alone, and the cutting
 * code works out the available width from it.
 */
#include "ui/kit/internal/character_layout.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "glyphet/utf8.h"

namespace kui {

namespace {

constexpr char32_t kEllipsis = 0x2026;
// Widths are sums of advances; the slack absorbs the rounding of those sums.
constexpr double kSlack = 1e-9;

}  // namespace

bool isWideCharacter(char32_t c) {
  // U+303F lies inside the CJK range but is a half-width space, so it is left out.
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isHardBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

namespace {

// One decoded character. begin and end are byte offsets into the source text, so they differ from
// glyph indexes as soon as a character takes several bytes or a hard break, which gets no glyph,
// has passed.
struct Glyph {
  size_t begin;
  size_t end;
  char32_t character;
  double advance;
  size_t run;  // index into the text's runs
  bool space;
  bool wide;
};

struct Paragraph {
  size_t first;  // glyph indexes [first, last)
  size_t last;
  size_t run;    // the run that styles an empty paragraph
};

struct Cut {
  std::string text;
  double width;
};

// Holds references to the text, options and measurer, so all three must outlive it. Glyphs and
// paragraphs are filled once, by the constructor, and only read afterwards.
class Layouter {
 public:
  Layouter(const AttributedText& text, const TextLayoutOptions& options, const CharacterMeasurer& measurer)
      : source_(text), options_(options), measurer_(measurer) {
    decode();
  }

  TextLayout run() {
    std::vector<TextLine> lines;
    // spacings and paragraphOf run parallel to lines, one entry for each line.
    std::vector<double> spacings;  // after each line
    std::vector<size_t> paragraphOf;
    for (size_t p = 0; p < paragraphs_.size(); ++p) {
      for (TextLine& line : breakParagraph(paragraphs_[p])) {
        lines.push_back(std::move(line));
        spacings.push_back(style(paragraphs_[p].run).lineSpacing);
        paragraphOf.push_back(p);
      }
    }

    TextLayout layout;
    std::vector<size_t> keptParagraph;
    double top = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      double height = lines[i].rect.size.height;
      bool full = options_.maxLines > 0 && layout.lines.size() == options_.maxLines;
      if (full || (!layout.lines.empty() && top + height > options_.maxHeight + kSlack)) {
        layout.truncated = true;
        if (options_.truncation != Truncation::kNone) truncateLast(layout.lines.back(), keptParagraph.back());
        break;
      }
      lines[i].baseline += top;
      lines[i].rect.origin.y = top;
      layout.lines.push_back(std::move(lines[i]));
      keptParagraph.push_back(paragraphOf[i]);
      top += height + spacings[i];
    }

    for (size_t i = 0; i < layout.lines.size(); ++i) {
      TextLine& line = layout.lines[i];
      // Measured before align() moves the line, so the reported width is indent plus text, without
      // the shift of centred or right-aligned lines. The height ends at the last line's bottom and
      // leaves out the spacing after it.
      layout.size.width = std::max(layout.size.width, line.rect.maxX());
      layout.size.height = line.rect.maxY();
      layout.truncated = layout.truncated || line.truncated;
      align(line, style(paragraphs_[keptParagraph[i]].run).alignment);
    }
    return layout;
  }

 private:
  // Text without runs, or an index past them, gets empty attributes, so font() and style() fall
  // back to their defaults.
  const TextAttributes& attributes(size_t run) const {
    static const TextAttributes kNone;
    return run < source_.runs().size() ? source_.runs()[run].attributes : kNone;
  }
  Font font(size_t run) const { return attributes(run).font.value_or(Font::defaultFont()); }
  ParagraphStyle style(size_t run) const { return attributes(run).paragraphStyle.value_or(ParagraphStyle{}); }

  void decode() {
    const std::string& text = source_.text();
    size_t run = 0;
    size_t paragraphStart = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      while (run + 1 < source_.runs().size() && source_.runs()[run].range.end() <= pos) ++run;
      size_t begin = pos;
      bool error;
      char32_t c = glyphet::utf8_decode(text, pos, error);
      if (isHardBreak(c)) {
        // "\r\n" is one break, not two.
        if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        // Consecutive breaks give empty paragraphs: "a\n\nb" becomes the glyph ranges [0,1), [1,1)
        // and [1,2).
        paragraphs_.push_back({paragraphStart, glyphs_.size(), run});
        paragraphStart = glyphs_.size();
        continue;
      }
      const TextAttributes& attrs = attributes(run);
      double width = c == AttributedText::kAttachmentCharacter && attrs.attachment
                         ? attrs.attachment->size.width
                         : measurer_.characterAdvance(c, font(run));
      glyphs_.push_back({begin, pos, c, width, run, c == ' ' || c == '\t', isWideCharacter(c)});
    }
    // A break at the very end opens no further paragraph.
    if (paragraphStart < glyphs_.size()) paragraphs_.push_back({paragraphStart, glyphs_.size(), run});
    // Until here a paragraph carries the run current at its end. One with glyphs takes its first
    // glyph's run instead, which then decides its paragraph style.
    for (Paragraph& p : paragraphs_) {
      if (p.first < p.last) p.run = glyphs_[p.first].run;
    }
  }

  double width(size_t first, size_t last) const {
    while (last > first && glyphs_[last - 1].space) --last;  // trailing spaces take no width
    double sum = 0;
    for (size_t i = first; i < last; ++i) sum += glyphs_[i].advance;
    return sum;
  }

  std::string bytes(size_t first, size_t last) const {
    if (first >= last) return "";
    // One slice is enough because the glyphs of a paragraph are contiguous in the source; a range
    // across a hard break would take in the break's bytes.
    return source_.text().substr(glyphs_[first].begin, glyphs_[last - 1].end - glyphs_[first].begin);
  }

  TextLine makeLine(const Paragraph& p, size_t first, size_t last) const {
    TextLine line;
    size_t styleRun = first < last ? glyphs_[first].run : p.run;
    ParagraphStyle paragraph = style(p.run);
    // The first glyph's font sets the least height, even for an empty line or one that holds just
    // an attachment.
    FontMetrics m = measurer_.metrics(font(styleRun));
    double ascender = m.ascender, descender = m.descender;
    for (size_t i = first; i < last; ++i) {
      const TextAttributes& attrs = attributes(glyphs_[i].run);
      if (glyphs_[i].character == AttributedText::kAttachmentCharacter && attrs.attachment) {
        // An attachment stands on the baseline: its whole height counts as ascent and it adds no
        // descent.
        ascender = std::max(ascender, attrs.attachment->size.height);
        continue;
      }
      FontMetrics gm = measurer_.metrics(font(glyphs_[i].run));
      ascender = std::max(ascender, gm.ascender);
      descender = std::min(descender, gm.descender);
    }
    double height = ascender - descender;
    if (paragraph.minimumLineHeight > 0) height = std::max(height, paragraph.minimumLineHeight);
    if (paragraph.maximumLineHeight > 0) height = std::min(height, paragraph.maximumLineHeight);

    size_t shown = last;
    while (shown > first && glyphs_[shown - 1].space) --shown;
    // The range includes the trailing spaces that the line's text omits, so the lines of a wrapped
    // paragraph cover it without gaps.
    line.range = first < last ? TextRange{glyphs_[first].begin, glyphs_[last - 1].end - glyphs_[first].begin}
                              : TextRange{first < glyphs_.size() ? glyphs_[first].begin : source_.length(), 0};
    line.text = bytes(first, shown);
    line.rect = Rect(0, 0, width(first, last), height);
    // Descenders are negative, so a changed line height moves the space above the text. Ascender
    // 12 and descender -4 give height 16 and baseline 12; a minimum height of 20 puts the baseline
    // at 16.
    line.baseline = height + descender;
    line.attributes = attributes(styleRun);
    return line;
  }

  // The paragraph's indent of its first or its other lines, leaving at least one em of a finite
  // width: an indent as wide as the layout would leave no room and put one character on each line.
  double indent(const Paragraph& p, bool firstLine) const {
    const ParagraphStyle paragraph = style(p.run);
    double indent = std::max(0.0, firstLine ? paragraph.firstLineHeadIndent : paragraph.headIndent);
    if (!(options_.width < std::numeric_limits<double>::infinity())) return indent;
    // With width 100 and a 16-point font, an indent of 200 becomes 84.
    return std::min(indent, std::max(0.0, options_.width - font(p.run).size));
  }

  std::vector<TextLine> breakParagraph(const Paragraph& p) const {
    std::vector<TextLine> lines;
    LineBreakMode mode = style(p.run).lineBreakMode;
    if (mode == LineBreakMode::kClipping || mode == LineBreakMode::kTruncatingHead ||
        mode == LineBreakMode::kTruncatingTail || mode == LineBreakMode::kTruncatingMiddle) {
      TextLine line = makeLine(p, p.first, p.last);
      line.rect.origin.x = indent(p, true);
      Truncation truncation = mode == LineBreakMode::kTruncatingHead   ? Truncation::kHead
                              : mode == LineBreakMode::kTruncatingTail ? Truncation::kTail
                              : mode == LineBreakMode::kTruncatingMiddle ? Truncation::kMiddle
                                                                         : Truncation::kNone;
      // The indent must already be in the line's x, since cutLine() subtracts it from the width.
      cutLine(line, p.first, p.last, truncation);
      lines.push_back(std::move(line));
      return lines;
    }
    if (p.first == p.last) {
      TextLine line = makeLine(p, p.first, p.last);
      line.rect.origin.x = indent(p, true);
      lines.push_back(std::move(line));
      return lines;
    }
    bool words = mode != LineBreakMode::kCharWrapping;
    size_t start = p.first;
    while (start < p.last) {
      double lineIndent = indent(p, start == p.first);
      double x = 0;               // advance of everything on the line so far
      std::optional<size_t> opportunity;  // the latest place where a new line may start
      size_t end = p.last;
      for (size_t i = start; i < p.last; ++i) {
        const Glyph& g = glyphs_[i];
        // A line may start at a non-space that follows a space or touches a wide character, so
        // spaces stay at the end of the line before.
        if (i > start && words && !g.space && (glyphs_[i - 1].space || glyphs_[i - 1].wide || g.wide)) {
          opportunity = i;
        }
        // Spaces may hang past the edge, and zero-advance characters stay with what precedes them.
        // Requiring i > start puts at least one glyph on each line, without which the outer loop
        // might never advance.
        if (!g.space && g.advance > 0 && i > start && lineIndent + x + g.advance > options_.width + kSlack) {
          // A word too long for the line is split where it overflows. With advances of 10 and
          // width 50, "abc defg" overflows at "e" and goes back to "d", giving "abc" and "defg".
          end = opportunity ? *opportunity : i;
          break;
        }
        x += g.advance;
      }
      TextLine line = makeLine(p, start, end);
      line.rect.origin.x = lineIndent;
      lines.push_back(std::move(line));
      start = end;
    }
    return lines;
  }

  // Cuts [first, last) to the layout's width less the line's indent (its x), with the truncation's
  // ellipsis; with kNone the line is clipped. A line that fits is left as it is.
  void cutLine(TextLine& line, size_t first, size_t last, Truncation truncation) const {
    double available = options_.width - line.rect.minX();
    if (width(first, last) <= available + kSlack) return;
    while (last > first && glyphs_[last - 1].space) --last;
    std::string ellipsis = truncation == Truncation::kNone ? "" : utf8Encode(kEllipsis);
    // The ellipsis takes the font of the end it stands at: the first glyph's for a head cut,
    // otherwise that of the last non-space glyph.
    size_t fontRun = truncation == Truncation::kHead ? glyphs_[first].run : glyphs_[last - 1].run;
    double ellipsisWidth = ellipsis.empty() ? 0 : measurer_.characterAdvance(kEllipsis, font(fontRun));
    // When the ellipsis alone is wider than the room, the budget is 0 and the ellipsis is still
    // shown.
    double budget = std::max(0.0, available - ellipsisWidth);

    // Takes as many whole glyphs from the start as fit the limit, then gives back the spaces next
    // to the cut. Returns the end index and the width taken.
    auto takeHead = [&](double limit) {
      size_t k = first;
      double w = 0;
      while (k < last && w + glyphs_[k].advance <= limit + kSlack) w += glyphs_[k++].advance;
      while (k > first && glyphs_[k - 1].space) w -= glyphs_[--k].advance;
      return std::pair<size_t, double>(k, w);
    };
    // The mirror of takeHead, returning the start index; floor stops it from taking glyphs that
    // the head already has.
    auto takeTail = [&](double limit, size_t floor) {
      size_t k = last;
      double w = 0;
      while (k > floor && w + glyphs_[k - 1].advance <= limit + kSlack) w += glyphs_[--k].advance;
      while (k < last && glyphs_[k].space) w -= glyphs_[k++].advance;
      return std::pair<size_t, double>(k, w);
    };

    Cut cut;
    if (truncation == Truncation::kHead) {
      auto [k, w] = takeTail(budget, first);
      cut = {ellipsis + bytes(k, last), w + ellipsisWidth};
    } else if (truncation == Truncation::kMiddle) {
      auto [h, hw] = takeHead(budget / 2);
      // The tail also gets what the head left of its half. With ten glyphs and an ellipsis of 10
      // each and width 65, the budget is 55: the head takes 2 glyphs within 27.5, the tail 3
      // within 35, 60 in all.
      auto [t, tw] = takeTail(budget - hw, h);
      cut = {bytes(first, h) + ellipsis + bytes(t, last), hw + ellipsisWidth + tw};
    } else {
      auto [k, w] = takeHead(budget);
      cut = {bytes(first, k) + ellipsis, w + ellipsisWidth};
    }
    // Range, height and baseline stay those of the uncut line, so the range also covers the
    // characters that were cut away.
    line.text = std::move(cut.text);
    line.rect.size.width = cut.width;
    line.truncated = true;
  }

  // The last kept line, cut again from its start to its paragraph's end.
  void truncateLast(TextLine& line, size_t paragraph) const {
    const Paragraph& p = paragraphs_[paragraph];
    size_t first = p.first;
    while (first < p.last && glyphs_[first].begin < line.range.location) ++first;
    // Only an empty paragraph gets here with no glyph found; its line has nothing to cut.
    if (first == p.last) return;
    TextLine longer = makeLine(p, first, p.last);
    // The kept line's place and height are restored because the glyphs added up to the paragraph's
    // end may have taller fonts, and the height limit was checked against the old height.
    longer.rect.origin = line.rect.origin;
    longer.baseline = line.baseline;
    longer.rect.size.height = line.rect.size.height;
    cutLine(longer, first, p.last, options_.truncation);
    // Set even if cutLine() found that the line fits, as when only later paragraphs were dropped.
    longer.truncated = true;
    line = std::move(longer);
  }

  // Within the width that the line's indent (its x) leaves.
  void align(TextLine& line, TextAlignment alignment) const {
    // An unbounded width has no edge or centre to align to, so the line stays at its indent.
    if (!(options_.width < std::numeric_limits<double>::infinity())) return;
    double indent = line.rect.minX();
    double room = options_.width - indent - line.rect.size.width;
    if (alignment == TextAlignment::kCenter) line.rect.origin.x = indent + room / 2;
    if (alignment == TextAlignment::kRight) line.rect.origin.x = indent + room;
  }

  const AttributedText& source_;
  const TextLayoutOptions& options_;
  const CharacterMeasurer& measurer_;
  std::vector<Glyph> glyphs_;
  std::vector<Paragraph> paragraphs_;
};

}  // namespace

TextLayout CharacterMeasurer::layout(const AttributedText& text, const TextLayoutOptions& options) const {
  // The Layouter lives only for this call, so concurrent layouts share no working state.
  return Layouter(text, options, *this).run();
}

}  // namespace kui
