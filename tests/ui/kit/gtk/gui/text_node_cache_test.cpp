// Lines of text as render nodes: a line asked for again is the node made the first time, while a
// change of anything the line shows (its text, a font, a colour of any part) makes another; the
// node stands at the line's top left and its baseline is the font's.
#include "ui/kit/gtk/text_node_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/kit/gtk/pango_text_measurer.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::gtk {
namespace {

TextAttributes styled(double size, Color color = Color{0, 0, 0, 1}) {
  TextAttributes attributes;
  attributes.font = Font{"Helvetica Neue", size, Font::kRegularWeight, 0};
  attributes.foregroundColor = color;
  return attributes;
}

class TextNodeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kui::testing::installRealBackend()); }
};

TEST_F(TextNodeCacheTest, ALineAskedForAgainIsTheSameNode) {
  TextNodeCache cache(8);
  AttributedText text("Row 12 of batch 3", styled(13));
  TextNodeCache::Line first = cache.line(text);
  ASSERT_TRUE(first.node);
  EXPECT_EQ(cache.line(text).node.get(), first.node.get());

  graphene_rect_t bounds;
  gsk_render_node_get_bounds(first.node.get(), &bounds);
  const FontMetrics metrics = PangoTextMeasurer().metrics(*styled(13).font);
  EXPECT_NEAR(first.baseline, metrics.ascender, 1);
  EXPECT_GE(bounds.origin.x, -1);
  EXPECT_GE(bounds.origin.y, -1);
  EXPECT_LE(bounds.origin.y + bounds.size.height, metrics.lineHeight + 1);
}

TEST_F(TextNodeCacheTest, WhatTheLineShowsMakesAnotherNode) {
  AttributedText base("Row 12 of batch 3", styled(13));
  AttributedText redPart = base;
  TextAttributes red;
  red.foregroundColor = Color{1, 0, 0, 1};
  redPart.addAttributes({4, 2}, red);
  const std::pair<const char*, AttributedText> cases[] = {
      {"text", AttributedText("Row 12 of batch 4", styled(13))},
      {"font", AttributedText("Row 12 of batch 3", styled(12))},
      {"colour", AttributedText("Row 12 of batch 3", styled(13, Color{0, 0, 1, 1}))},
      {"colour of a part", redPart},
  };
  for (const auto& [name, changed] : cases) {
    SCOPED_TRACE(name);
    TextNodeCache cache(8);
    TextNodeCache::Line kept = cache.line(base);
    TextNodeCache::Line other = cache.line(changed);
    ASSERT_TRUE(other.node);
    EXPECT_NE(other.node.get(), kept.node.get());
    EXPECT_EQ(cache.line(base).node.get(), kept.node.get());
  }
}

TEST_F(TextNodeCacheTest, NoCapacityMakesEachLineAfresh) {
  TextNodeCache cache(0);
  AttributedText text("Row 12", styled(13));
  EXPECT_NE(cache.line(text).node.get(), cache.line(text).node.get());
}

}  // namespace
}  // namespace kui::gtk
