// The text view label: quiet (no background, no editing, no keyboard) and sized by its text.
#include "app/controls/text_view_label.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

TEST(KSTextViewLabelTest, ShowsTextQuietlyAndSizesToIt) {
  // 10-point text: 5 points a character, lines 12.5 high.
  auto label = std::make_shared<KSTextViewLabel>(kui::Rect(0, 0, 30, 10));
  label->setFont(kui::Font{"Helvetica Neue", 10});
  EXPECT_FALSE(label->isEditable());
  EXPECT_FALSE(label->acceptsFirstResponder());
  label->setString("Sync");
  EXPECT_EQ(label->intrinsicContentSize(), (kui::Size{30, 13}));
  label->setString("Syncing mail");  // two lines at 30 points
  EXPECT_EQ(label->intrinsicContentSize(), (kui::Size{30, 25}));
  kui::RecordingDrawContext drawn;
  label->drawRect(drawn, label->bounds());
  // No background: only text, clipped to the label where its bounds cut a line.
  for (const std::string& op : drawn.operations())
    EXPECT_TRUE(op.starts_with("text ") || op.starts_with("clip ") || op == "save" || op == "restore") << op;
}

}  // namespace
}  // namespace kestrun
