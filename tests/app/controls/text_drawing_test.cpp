/*
 * Checks the measuring and drawing of styled text against exact numbers from the headless
 * measurer. The measuring cases compare returned sizes, while the drawing cases send text to a
 * recording context and compare what it logged. A logged line is matched by its beginning (find
 * returning 0), so whatever follows the rectangle is not compared. Operations pile up in a
 * context, which is why a context used again within a case is cleared first.
 */
#include "app/controls/text_drawing.h"

#include <gtest/gtest.h>

#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

// The headless measurer: at 10 points a character is 5 wide and a line 12.5 high.
const kui::Font kTenUnbold{"Helvetica Neue", 10, 5, kui::kUnboldFontMask};

// The nine characters are 45 points wide. A width of 30 holds six of them, so the text breaks at
// the space into two lines, 2 x 12.5 = 25. Empty text measures zero, not one blank line.
TEST(TextDrawingTest, MeasuringFollowsTheLayout) {
  EXPECT_EQ(heightForWidth(kui::AttributedText(), 100), 0);
  EXPECT_EQ(sizeForWidth(kui::AttributedText(), 100, 100), kui::Size());
  kui::AttributedText two = attributedString("aaaa bbbb", kTenUnbold);
  EXPECT_EQ(heightForWidth(two, 30), 25);
  EXPECT_EQ(heightForWidth(two, 100), 12.5f);
  EXPECT_EQ(widthForHeight(two, 100), 45);
  // A trailing line break adds no height.
  EXPECT_EQ(heightForWidth(attributedString("aaaa bbbb\n", kTenUnbold), 30), 25);
  // With room for one line, the size covers just that line: four characters make 20 points, and
  // the space at the break is not counted.
  EXPECT_EQ(sizeForWidth(two, 30, 12.5f), kui::Size(20, 12.5));
}

// The literal is split after \xA9 because b, c and d are hex digits and would otherwise be read as
// part of the escape.
TEST(TextDrawingTest, ARangeTakesAnotherFontOrColour) {
  const kui::Font bold{"Helvetica Neue", 10, 5, kui::kBoldFontMask};
  const kui::Color red = kui::Color::rgb255(255, 0, 0);
  // "é" is one code unit and two bytes: units 1..3 are bytes 1..4.
  kui::AttributedText text = attributedStringWithOtherFont(
      "a\xC3\xA9"
      "bcd",
      kTenUnbold, red, {1, 2}, bold);
  ASSERT_EQ(text.runs().size(), 3u);
  EXPECT_EQ(text.runs()[1].range, (kui::TextRange{1, 3}));
  EXPECT_EQ(text.runs()[1].attributes.font, bold);
  EXPECT_EQ(text.runs()[1].attributes.foregroundColor, red);

  EXPECT_EQ(attributedStringWithOtherFont("abc", kTenUnbold, red, {1, 0}, bold),
            attributedString("abc", kTenUnbold, red));
  // A range that runs past the end is cut to the text: from 2, one of the three units is left. One
  // that starts past the end, as below, changes nothing.
  EXPECT_EQ(attributedStringWithOtherColor("abc", kTenUnbold, red, {2, 99}, kui::Color::white())
                .runs()
                .back()
                .range,
            (kui::TextRange{2, 1}));
  EXPECT_EQ(attributedStringWithOtherColor("abc", kTenUnbold, red, {9, 2}, kui::Color::white()),
            attributedString("abc", kTenUnbold, red));
}

TEST(TextDrawingTest, CentredTextSitsOnTheMiddle) {
  kui::RecordingDrawContext context;
  // The centring is vertical: 20 + (40 - 12.5) / 2 = 33.75. x stays at the rectangle's left edge,
  // since the text sets no alignment.
  drawCenteredInRect(context, attributedString("ab", kTenUnbold), kui::Rect(10, 20, 100, 40));
  ASSERT_EQ(context.operations().size(), 1u);
  EXPECT_EQ(context.operations()[0].find("text \"ab\" at (10, 33.75, 10, 12.5)"), 0u) << context.operations()[0];

  context.clear();
  drawCenteredInRect(context, kui::AttributedText(), kui::Rect(10, 20, 100, 40));
  EXPECT_TRUE(context.operations().empty());
}

TEST(TextDrawingTest, VerticalCentringLeavesOutTheDescenderWhenAsked) {
  kui::TextAttributes attributes;
  attributes.font = kTenUnbold;
  kui::RecordingDrawContext context;
  // Height 12.5; the descender is -2.5.
  drawVerticallyCenteredInRect(context, "ab", kui::Rect(0, 0, 100, 40), attributes, true, true);
  drawVerticallyCenteredInRect(context, "ab", kui::Rect(0, 0, 100, 40), attributes, false, true);
  // With both flags false, the 10 points left without the descender are centred: (40 - 10) / 2 =
  // 15. Setting the last flag alone takes 2.5 off y. Across, the text is centred in all three
  // calls, (100 - 10) / 2 = 45.
  drawVerticallyCenteredInRect(context, "ab", kui::Rect(0, 0, 100, 40), attributes, false, false);
  ASSERT_EQ(context.operations().size(), 3u);
  EXPECT_EQ(context.operations()[0].find("text \"ab\" at (45, 13.5, 10, 12.5)"), 0u) << context.operations()[0];
  EXPECT_EQ(context.operations()[1].find("text \"ab\" at (45, 12.5, 10, 12.5)"), 0u) << context.operations()[1];
  EXPECT_EQ(context.operations()[2].find("text \"ab\" at (45, 15, 10, 12.5)"), 0u) << context.operations()[2];

  context.clear();
  // Empty text draws nothing, and neither do attributes that hold no font.
  drawVerticallyCenteredInRect(context, "", kui::Rect(0, 0, 100, 40), attributes, true, true);
  drawVerticallyCenteredInRect(context, "ab", kui::Rect(0, 0, 100, 40), kui::TextAttributes{}, true, true);
  EXPECT_TRUE(context.operations().empty());
}

TEST(TextDrawingTest, StringsDrawAndMeasureOnOneLine) {
  kui::RecordingDrawContext context;
  drawInRect(context, "ab", kui::Rect(0, 0, 100, 20), kTenUnbold, kui::Color::white(),
             kui::TextAlignment::kRight);
  ASSERT_EQ(context.operations().size(), 1u);
  EXPECT_EQ(context.operations()[0].find("text \"ab\" at (90, 0, 10, 12.5)"), 0u) << context.operations()[0];

  EXPECT_EQ(boundRectForUnwrappedTextWithSize("aaaa bbbb", kui::Size(30, 100), kTenUnbold),
            kui::Rect(0, 0, 25, 12.5));  // "aaaa…"
  kui::TextAttributes attributes;
  attributes.font = kui::Font{"Helvetica Neue", 11, 5, 0};
  EXPECT_EQ(unwrappedWidthForAttributes("abc", attributes), 17);  // 16.5 rounded up
}

}  // namespace
}  // namespace kestrun
