// Text measured with Pango in our fonts: the application's families resolve to the Liberation
// fonts whatever the machine has, measures are those of the real font, and lines keep the layout
// rules of every measurer (wrapping at the width, truncation with "…" within it).
#include "ui/kit/gtk/pango_text_measurer.h"

#include <gtest/gtest.h>
#include <pango/pangofc-font.h>

#include "ui/kit/gtk/fonts.h"

namespace kui::gtk {
namespace {

std::string familyOf(const Font& font) {
  PangoContext* context = pango_font_map_create_context(fontMap());
  FontDescription description = fontDescription(font);
  PangoFont* loaded = pango_font_map_load_font(fontMap(), context, description.get());
  PangoFontDescription* resolved = pango_font_describe(loaded);
  std::string family = pango_font_description_get_family(resolved);
  int weight = pango_font_description_get_weight(resolved);
  pango_font_description_free(resolved);
  g_object_unref(loaded);
  g_object_unref(context);
  return family + (weight >= 700 ? " bold" : "");
}

TEST(PangoTextMeasurerTest, TheApplicationsFamiliesAreTheLiberationFonts) {
  EXPECT_EQ(familyOf(Font::defaultFont()), "Liberation Sans");
  EXPECT_EQ(familyOf(Font{"Helvetica Neue", 13, Font::kBoldWeight, 0}), "Liberation Sans bold");
  EXPECT_EQ(familyOf(Font{"Helvetica Neue", 13, 5, kBoldFontMask}), "Liberation Sans bold");
  EXPECT_EQ(familyOf(Font{"Menlo", 11, 5, 0}), "Liberation Mono");
  EXPECT_EQ(pangoWeight(5), 400);
  EXPECT_EQ(pangoWeight(9), 700);
  EXPECT_NE(fontConfiguration().find("Helvetica Neue"), std::string::npos);
}

TEST(PangoTextMeasurerTest, MeasuresAreTheFontsAndLinesKeepTheRules) {
  PangoTextMeasurer measurer;
  Font font{"Helvetica Neue", 20, 5, 0};
  // Liberation Sans is metric-compatible with Arial: "i" is narrow, "W" wide, an em is the size.
  EXPECT_NEAR(measurer.characterAdvance('W', font), 18.88, 0.1);
  EXPECT_NEAR(measurer.characterAdvance('i', font), 4.44, 0.1);
  EXPECT_EQ(measurer.characterAdvance(0x0301, font), 0);  // a combining mark
  FontMetrics metrics = measurer.metrics(font);
  EXPECT_NEAR(metrics.ascender, 18.1, 0.5);
  EXPECT_NEAR(metrics.descender, -4.2, 0.5);
  EXPECT_GE(metrics.lineHeight, metrics.ascender - metrics.descender);

  TextAttributes attributes;
  attributes.font = font;
  AttributedText text("The quick brown fox jumps over the lazy dog", attributes);
  double oneLine = measurer.lineWidth(text);
  EXPECT_GT(oneLine, 300);
  TextLayoutOptions narrow;
  narrow.width = oneLine * 0.6;
  TextLayout wrapped = measurer.layout(text, narrow);
  ASSERT_EQ(wrapped.lines.size(), 2u);
  // The first line holds as many words as fit, and one more would not.
  const std::string& first = wrapped.lines[0].text;
  std::string withNext = text.text().substr(0, text.text().find(' ', first.size() + 1));
  EXPECT_LE(measurer.lineWidth(AttributedText(first, attributes)), narrow.width);
  EXPECT_GT(measurer.lineWidth(AttributedText(withNext, attributes)), narrow.width);
  EXPECT_EQ(first + " " + wrapped.lines[1].text, text.text());
  EXPECT_DOUBLE_EQ(wrapped.lines[1].rect.minY(), wrapped.lines[0].rect.maxY());

  TextLayoutOptions cut;
  cut.width = 100;
  cut.maxLines = 1;
  cut.truncation = Truncation::kTail;
  TextLayout truncated = measurer.layout(text, cut);
  ASSERT_EQ(truncated.lines.size(), 1u);
  EXPECT_TRUE(truncated.truncated);
  EXPECT_TRUE(truncated.lines[0].text.ends_with("\xE2\x80\xA6"));
  EXPECT_LE(truncated.lines[0].rect.width(), 100);
  EXPECT_GT(truncated.lines[0].rect.width(), 80);
}

}  // namespace
}  // namespace kui::gtk
