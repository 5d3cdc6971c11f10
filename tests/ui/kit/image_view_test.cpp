// The image view: the image over its bounds and the size it wants.
#include "ui/kit/image_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"

namespace {

using kui::Image;
using kui::ImageView;
using kui::Rect;
using kui::Size;

// Draws an image view into a recording context and compares the operations as text, so no screen
// is needed. The test goes from no image to an image and back to none.
std::vector<std::string> drawn(ImageView& view) {
  kui::RecordingDrawContext context;
  view.drawRect(context, view.bounds());
  return context.operations();
}

TEST(ImageViewTest, DrawsItsImageOverItsBoundsAndWantsItsSize) {
  auto view = std::make_shared<ImageView>(Rect(10, 10, 48, 24));
  EXPECT_TRUE(drawn(*view).empty());
  EXPECT_EQ(view->intrinsicContentSize(), Size(kui::kNoIntrinsicMetric, kui::kNoIntrinsicMetric));

  // Clears the pending redraw, so that needsDisplay() below can only be due to setImage.
  view->layer().markDisplayed();
  view->setImage(std::make_shared<const Image>(Image{"clock", {24, 24}}));
  EXPECT_TRUE(view->needsDisplay());
  EXPECT_EQ(view->intrinsicContentSize(), Size(24, 24));
  // The 24 by 24 image is stretched to the 48 by 24 bounds, which start at 0, 0 whatever the
  // frame's origin.
  EXPECT_EQ(drawn(*view),
            std::vector<std::string>{"image clock from (0, 0, 24, 24) to (0, 0, 48, 24) opacity 1"});

  view->setImage(nullptr);
  EXPECT_TRUE(drawn(*view).empty());
}

}  // namespace
