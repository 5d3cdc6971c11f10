// Drawing recorded by the headless backend, operation by operation.
#include "ui/kit/headless/recording_draw_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/fixed_text_measurer.h"

namespace {

using kui::Color;
using kui::CornerRadii;
using kui::Path;
using kui::Rect;
using kui::RecordingDrawContext;
using Operations = std::vector<std::string>;

// The recorder writes each operation as one line of text with the colour as RGBA in hex, so whole
// drawings can be compared as lists. Setting a colour or a line width adds no line itself; it
// shows in the operations that follow.
TEST(DrawContextTest, ARoundedRectWithOneSquareCorner) {
  RecordingDrawContext context;
  context.setFillColor(Color::white());
  context.fillPath(Path::roundedRect({0, 0, 100, 40}, {4, 4, 0, 4}));
  // Radii beyond half the shorter side are cut to it.
  context.setColor(Color::rgb255(255, 0, 0));
  context.setLineWidth(2);
  // Half the shorter side is 19 / 2 = 9.5, so the radius of 30 is recorded as 9.5 at each corner.
  context.strokePath(Path::roundedRect({0.5, 0.5, 99, 19}, CornerRadii::all(30)));
  // A line is recorded as a path of two points, with the same colour and width as the stroke
  // before it.
  context.strokeLine({0, 39}, {100, 39});
  EXPECT_EQ(context.operations(), (Operations{
                                      "fill roundedRect((0, 0, 100, 40) radii 4 4 0 4) #FFFFFFFF",
                                      "stroke roundedRect((0.5, 0.5, 99, 19) radii 9.5 9.5 9.5 9.5) #FF0000FF width 2",
                                      "stroke M(0, 39) L(100, 39) #FF0000FF width 2",
                                  }));
}

TEST(DrawContextTest, AClippedImageAndTheStateThatSaveAndRestoreKeep) {
  RecordingDrawContext context;
  context.setFillColor(Color::black());
  context.save();
  context.translate(8, 8);
  context.translate(0, 0);  // changes nothing: not recorded
  context.clipToRect({0, 0, 84, 44});
  context.setFillColor(Color::rgb255(0, 0, 255));
  // The first rectangle is the part taken from the image, the second the place it is drawn to.
  // Both are recorded as given, without the translation of (8, 8) added.
  context.drawImage({"tl-mav-close-default", {20, 20}}, {0, 0, 8, 8}, {0, 52, 8, 8});
  context.fillRect({0, 0, 1, 1});
  context.restore();
  context.fillRect({0, 0, 1, 1});  // black again
  // A restore without a save is dropped from the record as well, so the list ends with the black
  // fill.
  context.restore();               // no save left: nothing
  EXPECT_EQ(context.operations(), (Operations{
                                      "save",
                                      "translate(8, 8)",
                                      "clip rect(0, 0, 84, 44)",
                                      "image tl-mav-close-default from (0, 0, 8, 8) to (0, 52, 8, 8) opacity 1",
                                      "fill rect(0, 0, 1, 1) #0000FFFF",
                                      "restore",
                                      "fill rect(0, 0, 1, 1) #000000FF",
                                  }));
}

TEST(DrawContextTest, GradientsAndTransparencyGroups) {
  RecordingDrawContext context;
  context.beginTransparencyGroup(0.15);
  // Half-transparent black ends in 80, since 0.5 × 255 rounds to 128. The stops are recorded in
  // order, each as its position and then its colour.
  context.fillGradient(Path::rect({0, 0, 10, 64}), {{{0, Color::white()}, {1, Color::black(0.5)}}}, {0, 0}, {0, 64});
  context.endTransparencyGroup();
  EXPECT_EQ(context.operations(), (Operations{
                                      "beginGroup(0.15)",
                                      "gradient rect(0, 0, 10, 64) from (0, 0) to (0, 64) stops 0 #FFFFFFFF 1 #00000080",
                                      "endGroup",
                                  }));
}

TEST(DrawContextTest, TextIsDrawnLineByLineTruncatedToItsRectangle) {
  RecordingDrawContext context(std::make_shared<kui::FixedTextMeasurer>());
  kui::TextAttributes attributes;
  attributes.font = kui::Font{"Helvetica Neue", 10, 5, 0};
  attributes.foregroundColor = Color::rgb255(51, 51, 51);
  kui::AttributedText subject("Hello wonderful world", attributes);
  // A width of 50 holds ten characters, so nine of the subject and the ellipsis remain on the one
  // line allowed.
  context.drawText(subject, {32, 46, 50, 24}, {1, kui::Truncation::kTail});
  // "Hello wonderful" would need 75, so each word gets a line. Two lines take 25 of the height of
  // 30, and a third would need 37.5.
  context.drawText(subject, {0, 0, 50, 30});  // two lines fit the height; the third is not drawn
  EXPECT_EQ(context.operations(), (Operations{
                                      "text \"Hello won\u2026\" at (32, 46, 50, 12.5) Helvetica Neue 10 w5 #333333FF",
                                      "text \"Hello\" at (0, 0, 25, 12.5) Helvetica Neue 10 w5 #333333FF",
                                      "text \"wonderful\" at (0, 12.5, 45, 12.5) Helvetica Neue 10 w5 #333333FF",
                                  }));
}

TEST(DrawContextTest, UnderlinedPartsFollowTheirLine) {
  RecordingDrawContext context(std::make_shared<kui::FixedTextMeasurer>());
  kui::TextAttributes plain;
  plain.font = kui::Font{"Helvetica Neue", 10, 5, 0};
  kui::TextAttributes underlined = plain;
  underlined.underlineStyle = 1;
  kui::AttributedText text("see here and there", plain);
  // Ranges are a start and a length: characters 4 to 7 are "here", and 13 to 17 are "there".
  text.addAttributes({4, 4}, underlined);
  text.addAttributes({13, 5}, underlined);
  // "see here and" is twelve characters, exactly 60, and still fits, so "there" moves to the
  // second line. Each underline is recorded straight after the line that holds its part.
  context.drawText(text, {0, 0, 60, 30});
  EXPECT_EQ(context.operations(), (Operations{
                                      "text \"see here and\" at (0, 0, 60, 12.5) Helvetica Neue 10 w5 #000000FF",
                                      "underline \"here\"",
                                      "text \"there\" at (0, 12.5, 25, 12.5) Helvetica Neue 10 w5 #000000FF",
                                      "underline \"there\"",
                                  }));
}

}  // namespace
