// The loading overlay: a dimmed background and a stopped spinner centred in its frame.
#include "app/controls/loading_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

TEST(KTLoadingViewTest, CentresAStoppedSpinnerOverADimmedBackground) {
  auto view = std::make_shared<KTLoadingView>(kui::Rect(10, 20, 200, 100));
  const std::shared_ptr<kui::Spinner>& spinner = view->spinner();
  // An ASSERT, because the next line reads the first subview.
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0], spinner);
  // The frame is in the view's own coordinates, so the origin (10, 20) plays no part: (200 - 25) /
  // 2 = 87.5 and (100 - 25) / 2 = 37.5.
  EXPECT_EQ(spinner->frame(), kui::Rect(87.5, 37.5, 25, 25));
  EXPECT_EQ(spinner->style(), kui::SpinnerStyle::kSpinning);
  EXPECT_TRUE(spinner->isDisplayedWhenStopped());
  EXPECT_FALSE(spinner->isAnimating());
  EXPECT_TRUE(view->isOpaque());
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, view->bounds());
  // Calling drawRect directly records the view's own background alone, without the spinner.
  ASSERT_EQ(drawn.operations().size(), 1u);
  EXPECT_NE(drawn.operations()[0].find(kui::Color::black(0.3).hex()), std::string::npos) << drawn.operations()[0];
}

}  // namespace
}  // namespace kestrun
