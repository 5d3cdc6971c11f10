// The placeholder text view: the placeholder shows only while the view is empty and unfocused,
// over no background of the view's own; typed text takes the view's font, colour and style.
#include "app/controls/placeholder_text_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/render.h"
#include "ui/kit/window.h"
#include "recorded_drawing.h"

namespace kestrun {
namespace {

class KTPlaceHolderTextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_->contentView()->addSubview(view_);
    view_->setPlaceHolderString("Add a note");
  }

  std::vector<std::string> drawn() { return kestrun::drawn(*view_); }

  // Draws the view as its window would, which leaves it displayed.
  void displayed() {
    kui::RecordingDrawContext context;
    kui::renderLayer(view_->layer(), context);
    ASSERT_FALSE(view_->needsDisplay());
  }

  std::shared_ptr<kui::Window> window_ =
      std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  std::shared_ptr<KTPlaceHolderTextView> view_ = std::make_shared<KTPlaceHolderTextView>(kui::Rect(0, 0, 200, 40));
};

TEST_F(KTPlaceHolderTextViewTest, ShowsThePlaceholderOnlyWhileEmptyAndUnfocused) {
  std::vector<std::string> empty = drawn();
  ASSERT_EQ(empty.size(), 1u);  // no background: the placeholder alone
  EXPECT_NE(empty[0].find("\"Add a note\""), std::string::npos);
  EXPECT_NE(empty[0].find(PellavineColor::kestrunLightGrayColor().hex()), std::string::npos) << empty[0];

  // Gaining and losing the keyboard each ask for a redraw of a view already drawn.
  displayed();
  window_->makeFirstResponder(view_.get());
  EXPECT_TRUE(view_->needsDisplay());
  EXPECT_TRUE(drawn().empty());
  displayed();
  window_->makeFirstResponder(nullptr);
  EXPECT_TRUE(view_->needsDisplay());
  EXPECT_EQ(drawn(), empty);  // back once the keyboard leaves and the view is still empty

  window_->makeFirstResponder(view_.get());
  view_->insertText("x");
  window_->makeFirstResponder(nullptr);
  std::vector<std::string> typed = drawn();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_NE(typed[0].find("\"x\""), std::string::npos) << typed[0];

  view_->setString("");
  view_->setPlaceHolderString("");
  EXPECT_TRUE(drawn().empty());
}

TEST_F(KTPlaceHolderTextViewTest, TypedTextTakesTheViewsLookAndTheHeightIsFixed) {
  window_->makeFirstResponder(view_.get());
  view_->insertText("hello");
  kui::TextAttributes typed = view_->attributedString().attributesAt(0);
  EXPECT_EQ(typed.font, PellavineFont::h3());
  EXPECT_EQ(typed.foregroundColor, PellavineColor::kestrunDarkGrayColor());
  ASSERT_TRUE(typed.paragraphStyle);
  EXPECT_EQ(typed.paragraphStyle->alignment, kui::TextAlignment::kLeft);
  EXPECT_EQ(typed.paragraphStyle->lineSpacing, 0);
  EXPECT_EQ(view_->intrinsicContentSize(), (kui::Size{200, KTPlaceHolderTextView::kIntrinsicHeight}));
  EXPECT_EQ(KTPlaceHolderTextView::placeHolderAttributes().font, PellavineFont::h3());
}

}  // namespace
}  // namespace kestrun
