// The fixed-baseline typesetter: in a text view of contact tokens every line's baseline lies the
// same distance below its top, whatever the line holds, and the text is drawn there.
#include "app/controls/fixed_baseline_typesetter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/typography.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

TEST(KSFixedBaselineTypesetterTest, EveryLineSharesOneBaseline) {
  auto view = std::make_shared<kui::TextView>(kui::Rect(0, 0, 300, 100));
  view->setDrawsBackground(false);
  kui::TextAttributes attributes;
  attributes.font = kui::Font{"Helvetica Neue", 14};
  attributes.paragraphStyle = PellavineParagraphStyle::contactTokenParagraphStyle();  // lines 25 high, 5 apart
  kui::AttributedText text("ann ", attributes);
  text.append(kui::AttributedText::attachment({kui::Image{}, {40, 20}}));
  text.append(kui::AttributedText("\nbob", attributes));
  view->setAttributedString(text);
  kui::TextLayout natural = view->lineFragments();
  ASSERT_EQ(natural.lines.size(), 2u);
  EXPECT_EQ(natural.lines[0].baseline, 21.5);

  auto typesetter = std::make_shared<KSFixedBaselineTypesetter>();
  typesetter->setBaseline(17);
  view->setTypesetter(typesetter);
  kui::TextLayout placed = view->lineFragments();
  ASSERT_EQ(placed.lines.size(), 2u);
  for (size_t i = 0; i < placed.lines.size(); ++i) {
    EXPECT_EQ(placed.lines[i].baseline - placed.lines[i].rect.minY(), 17) << i;
    EXPECT_EQ(placed.lines[i].rect, natural.lines[i].rect) << i;
  }
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, view->bounds());
  std::vector<std::string> lines = drawn.operations();
  ASSERT_EQ(lines.size(), 2u);
  // The measurer puts a 14-point baseline 21.5 below the top of a 25-point line (3.5 above its
  // foot): both lines are drawn 4.5 higher, the second still 30 below the first.
  EXPECT_NE(lines[0].find("\"ann \xEF\xBF\xBC\" at (0, -4.5, 68, 25)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"bob\" at (0, 25.5, 21, 25)"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace kestrun
