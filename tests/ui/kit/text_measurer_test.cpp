// Text layout with the headless measurer's fixed advances: widths, wrapping, heights, alignment and
// truncation, worked out by hand (em = the font size; most characters 0.5 em, wide ones 1 em).
#include "ui/kit/headless/fixed_text_measurer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kui::AttributedText;
using kui::Font;
using kui::FixedTextMeasurer;
using kui::ParagraphStyle;
using kui::Rect;
using kui::TextAttributes;
using kui::TextLayoutOptions;
using kui::Truncation;

constexpr double kInf = std::numeric_limits<double>::infinity();

TextAttributes helvetica(double size) {
  TextAttributes attributes;
  attributes.font = Font{"Helvetica Neue", size, 5, 0};
  return attributes;
}

AttributedText text(const std::string& s, double size = 10) { return AttributedText(s, helvetica(size)); }

std::vector<std::string> line_texts(const kui::TextLayout& layout) {
  std::vector<std::string> shown;
  for (const kui::TextLine& line : layout.lines) shown.push_back(line.text);
  return shown;
}

TEST(FixedTextMeasurerTest, WidthsOfOneLine) {
  FixedTextMeasurer measurer;
  const std::pair<std::string, double> cases[] = {
      {"", 0},
      {"Hello", 25},
      {"Hello world", 55},
      {"Hello ", 25},  // a trailing space takes no width
      {"\u4e2d\u6587", 20},
      {"\u00e9", 5},
      {"e\u0301", 5},  // a combining accent takes none
      {"\U0001F600", 10},
      {"\u2026", 5},
      {"ab\ncdef", 20},  // the widest line
  };
  for (const auto& [s, width] : cases) EXPECT_EQ(measurer.lineWidth(text(s)), width) << s;
  EXPECT_EQ(measurer.metrics(Font{"Helvetica Neue", 10, 5, 0}), (kui::FontMetrics{10, -2.5, 12.5}));
  // Mixed sizes: each character at its own font's advance; the line as high as the tallest.
  AttributedText mixed = text("ab");
  mixed.append("cd", helvetica(20));
  EXPECT_EQ(measurer.boundingRect(mixed, kInf), Rect(0, 0, 30, 25));
}

TEST(FixedTextMeasurerTest, WrappingTable) {
  FixedTextMeasurer measurer;
  const struct {
    std::string text;
    double width;
    std::vector<std::string> lines;
    Rect bounds;
  } cases[] = {
      {"Hello world", 55, {"Hello world"}, {0, 0, 55, 12.5}},
      {"Hello world", 54.5, {"Hello", "world"}, {0, 0, 25, 25}},
      {"Hello world", 30, {"Hello", "world"}, {0, 0, 25, 25}},
      {"one two three", 40, {"one two", "three"}, {0, 0, 35, 25}},
      {"Supercalifragilistic", 30, {"Superc", "alifra", "gilist", "ic"}, {0, 0, 30, 50}},
      {"\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587", 25, {"\u4e2d\u6587", "\u4e2d\u6587", "\u4e2d\u6587"}, {0, 0, 20, 37.5}},
      {"line1\nline2", kInf, {"line1", "line2"}, {0, 0, 25, 25}},
      {"abc\n", kInf, {"abc"}, {0, 0, 15, 12.5}},  // a trailing break adds no line
      {"abc\r\n\ndef", kInf, {"abc", "", "def"}, {0, 0, 15, 37.5}},
      {"\n", kInf, {""}, {0, 0, 0, 12.5}},
      {"", 100, {}, {0, 0, 0, 0}},
      {"x", 1, {"x"}, {0, 0, 5, 12.5}},  // a character wider than the width still takes a line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.width));
    TextLayoutOptions options;
    options.width = c.width;
    kui::TextLayout layout = measurer.layout(text(c.text), options);
    EXPECT_EQ(line_texts(layout), c.lines);
    EXPECT_EQ(Rect({0, 0}, layout.size), c.bounds);
    EXPECT_EQ(measurer.lineCount(text(c.text), c.width), c.lines.size());
  }
}

TEST(FixedTextMeasurerTest, ParagraphStylesSpaceAlignAndBoundLines) {
  FixedTextMeasurer measurer;
  ParagraphStyle spaced;
  spaced.lineSpacing = 5;
  TextAttributes attributes = helvetica(10);
  attributes.paragraphStyle = spaced;
  EXPECT_EQ(measurer.boundingRect(AttributedText("Hello world", attributes), 30), Rect(0, 0, 25, 30));

  ParagraphStyle tall;
  tall.minimumLineHeight = 20;
  attributes.paragraphStyle = tall;
  kui::TextLayout layout = measurer.layout(AttributedText("Hello world", attributes), {30, kInf, 0, Truncation::kNone});
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[1].rect, Rect(0, 20, 25, 20));
  EXPECT_EQ(layout.lines[1].baseline, 37.5);  // the descender at the bottom of the line

  ParagraphStyle centred;
  centred.alignment = kui::TextAlignment::kCenter;
  attributes.paragraphStyle = centred;
  layout = measurer.layout(AttributedText("Hello", attributes), {45, kInf, 0, Truncation::kNone});
  EXPECT_EQ(layout.lines[0].rect, Rect(10, 0, 25, 12.5));

  // An attachment is as wide as its size and makes its line as tall as it stands on the baseline.
  AttributedText withImage = text("ab");
  withImage.append(AttributedText::attachment({{"icon", {16, 30}}, {16, 30}}));
  EXPECT_EQ(measurer.boundingRect(withImage, kInf), Rect(0, 0, 26, 32.5));
}

TEST(FixedTextMeasurerTest, IndentsMoveLinesAndNarrowTheirWidth) {
  FixedTextMeasurer measurer;
  ParagraphStyle quoted;
  quoted.firstLineHeadIndent = 10;
  quoted.headIndent = 20;
  TextAttributes attributes = helvetica(10);
  attributes.paragraphStyle = quoted;
  // Two paragraphs: each starts again at the first-line indent.
  kui::TextLayout layout = measurer.layout(AttributedText("one two three four\nfive", attributes), {50});
  EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"one two", "three", "four", "five"}));
  ASSERT_EQ(layout.lines.size(), 4u);
  EXPECT_EQ(layout.lines[0].rect, Rect(10, 0, 35, 12.5)) << "40 points left: \"one two t\" would take 45";
  EXPECT_EQ(layout.lines[1].rect, Rect(20, 12.5, 25, 12.5));
  EXPECT_EQ(layout.lines[2].rect.minX(), 20);
  EXPECT_EQ(layout.lines[3].rect.minX(), 10);
  EXPECT_EQ(layout.size, (kui::Size{45, 50})) << "to the right end of the widest line";

  // Alignment and truncation work in the width the indent leaves.
  quoted.alignment = kui::TextAlignment::kRight;
  attributes.paragraphStyle = quoted;
  layout = measurer.layout(AttributedText("Hello", attributes), {45});
  EXPECT_EQ(layout.lines[0].rect, Rect(20, 0, 25, 12.5));
  quoted.alignment = kui::TextAlignment::kNatural;
  quoted.lineBreakMode = kui::LineBreakMode::kTruncatingTail;
  attributes.paragraphStyle = quoted;
  layout = measurer.layout(AttributedText("Hello wonderful world", attributes), {50});
  EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"Hello w\u2026"}));
  EXPECT_EQ(layout.lines[0].rect, Rect(10, 0, 40, 12.5));
  layout = measurer.layout(AttributedText("Hello wonderful world", helvetica(10)),
                           {50, kInf, 1, Truncation::kTail});
  EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"Hello won\u2026"})) << "no indent, as before";

  // An indent as wide as the layout leaves one em (10 points: two characters) of it.
  ParagraphStyle full;
  full.firstLineHeadIndent = full.headIndent = 50;
  attributes.paragraphStyle = full;
  layout = measurer.layout(AttributedText("abcd", attributes), {50});
  EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(layout.lines[1].rect, Rect(40, 12.5, 10, 12.5));
}

TEST(FixedTextMeasurerTest, TruncationCutsTheLastVisibleLine) {
  FixedTextMeasurer measurer;
  const struct {
    std::string text;
    TextLayoutOptions options;
    std::vector<std::string> lines;
  } cases[] = {
      {"Hello wonderful world", {50, 12.5, 0, Truncation::kTail}, {"Hello won\u2026"}},
      {"Hello wonderful world", {50, kInf, 1, Truncation::kMiddle}, {"Hell\u2026world"}},
      {"Hello wonderful world", {50, kInf, 1, Truncation::kHead}, {"\u2026ful world"}},
      {"one two three four five", {40, kInf, 2, Truncation::kTail}, {"one two", "three f\u2026"}},
      {"one two three four five", {40, kInf, 2, Truncation::kNone}, {"one two", "three"}},
      {"short", {50, kInf, 1, Truncation::kTail}, {"short"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    kui::TextLayout layout = measurer.layout(text(c.text), c.options);
    EXPECT_EQ(line_texts(layout), c.lines);
    EXPECT_EQ(layout.truncated, c.lines.back() != "short");
    for (const kui::TextLine& line : layout.lines) EXPECT_LE(line.rect.width(), c.options.width);
  }

  // A paragraph whose style truncates is one line, cut to the width.
  ParagraphStyle unwrapped;
  unwrapped.lineBreakMode = kui::LineBreakMode::kTruncatingTail;
  TextAttributes attributes = helvetica(10);
  attributes.paragraphStyle = unwrapped;
  kui::TextLayout layout = measurer.layout(AttributedText("Hello wonderful world", attributes), {50, kInf, 0, Truncation::kNone});
  EXPECT_EQ(line_texts(layout), std::vector<std::string>{"Hello won\u2026"});
}

}  // namespace
