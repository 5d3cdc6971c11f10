// The single-purpose views and the image border.
#include "app/controls/simple_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/controls/image_border_view.h"
#include "app/controls/palette.h"
#include "recorded_drawing.h"

namespace kestrun {
namespace {

using kui::Rect;

// The recorded lines that start with `kind`.
std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& kind) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    if (line.rfind(kind, 0) == 0) kept.push_back(line);
  }
  return kept;
}

TEST(SimpleViewsTest, EachViewDrawsItsOneThing) {
  KTSolidColorView none(std::nullopt);
  EXPECT_TRUE(drawn(none, Rect(0, 0, 10, 10)).empty());
  // Still empty after the drawing above: drawn passes its rectangle to the view for drawing and
  // doesn't make it the frame.
  EXPECT_EQ(none.frame(), Rect());

  KTSolidColorView red(kui::Color::rgb255(255, 0, 0));
  EXPECT_EQ(drawn(red, Rect(1, 2, 3, 4)), (std::vector<std::string>{"fill rect(1, 2, 3, 4) #FF0000FF"}));

  KTOpaqueView opaque;
  EXPECT_TRUE(opaque.isOpaque());
  EXPECT_EQ(drawn(opaque, Rect(0, 0, 5, 5)), (std::vector<std::string>{"fill rect(0, 0, 5, 5) #FFFFFFFF"}));

  KTSeparatorView separator;
  // Meant to be placed by explicit constraints, so its autoresizing mask neither becomes
  // constraints nor lets it stretch.
  EXPECT_FALSE(separator.translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(separator.autoresizingMask(), kui::kViewNotSizable);
  EXPECT_EQ(
      drawn(separator, Rect(0, 0, 300, 1)),
      (std::vector<std::string>{"fill rect(0, 0, 300, 1) " + PellavineColor::kestrunLightGrayColor().hex()}));

  EXPECT_TRUE(FlippedView().isFlipped());

  std::shared_ptr<kui::Layer> layer = kui::Layer::create();
  layer->setFrame(Rect(30, 40, 120, 16));
  // Only the size of the frame counts; its origin (30, 40) is replaced by zero.
  EXPECT_EQ(layerBounds(*layer), Rect(0, 0, 120, 16));
}

// The 4 x 4 crop at (8, 8) of a 20 x 20 image marks the part that stretches and leaves a border of
// 8 on each side: 8 + 4 + 8 = 20.
std::shared_ptr<KTImageBorderView> borderView() {
  auto view = std::make_shared<KTImageBorderView>(Rect(0, 0, 100, 60));
  view->setBorderImage(std::make_shared<kui::Image>(kui::Image{"field_border", {20, 20}}));
  view->setCropRect(Rect(8, 8, 4, 4));
  return view;
}

TEST(ImageBorderViewTest, CornersKeepTheirSizeAndEdgesStretch) {
  auto view = borderView();
  view->setFillColor(kui::Color::white());
  // The pieces start at the lower left corner and go up the left side, along the top, down the
  // right side and back along the bottom. That first corner has its source at y = 20 - 8 = 12,
  // counted from the top. After the single fill line each piece takes five lines, so the second
  // one, the left edge, begins at index 6. It is mirrored about y = 8 + 44 / 2 = 30, which turns y
  // into 60 - y.
  std::vector<std::string> lines = drawn(*view, view->bounds());
  // The fill stays inside the border: 100 - 8 - 8 = 84 wide and 60 - 8 - 8 = 44 high.
  EXPECT_EQ(only(lines, "fill"), (std::vector<std::string>{"fill rect(8, 8, 84, 44) #FFFFFFFF"}));
  // Sources are in the image's own top-left points: the crop rectangle counts from the lower left.
  EXPECT_EQ(only(lines, "image"), (std::vector<std::string>{
                                      "image field_border from (0, 12, 8, 8) to (0, 0, 8, 8) opacity 1",
                                      "image field_border from (0, 8, 8, 4) to (0, 8, 8, 44) opacity 1",
                                      "image field_border from (0, 0, 8, 8) to (0, 52, 8, 8) opacity 1",
                                      "image field_border from (8, 0, 4, 8) to (8, 52, 84, 8) opacity 1",
                                      "image field_border from (12, 0, 8, 8) to (92, 52, 8, 8) opacity 1",
                                      "image field_border from (12, 8, 8, 4) to (92, 8, 8, 44) opacity 1",
                                      "image field_border from (12, 12, 8, 8) to (92, 0, 8, 8) opacity 1",
                                      "image field_border from (8, 12, 4, 8) to (8, 0, 84, 8) opacity 1",
                                  }));
  // Each piece is drawn upright in the upward-running coordinates: flipped about its own middle.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 10),
            (std::vector<std::string>{"save", "translate(0, 60)", "scale(1, -1)",
                                      "image field_border from (0, 8, 8, 4) to (0, 8, 8, 44) opacity 1"}));
}

TEST(ImageBorderViewTest, NoImageDrawsNothingAndNoFillDrawsOnlyTheBorder) {
  auto view = borderView();
  view->setFillColor(kui::Color::white());
  // Without an image the fill is skipped as well, even though a colour is set.
  view->setBorderImage(nullptr);
  EXPECT_TRUE(drawn(*view, view->bounds()).empty());

  auto unfilled = borderView();
  std::vector<std::string> lines = drawn(*unfilled, unfilled->bounds());
  EXPECT_TRUE(only(lines, "fill").empty());
  // Four corners and four edges; the middle of the image isn't drawn, so an unfilled view shows
  // what lies behind it there.
  EXPECT_EQ(only(lines, "image").size(), 8u);
}

// Differs from the real view only in its answer to isFlipped, so the exception can have no other
// cause.
class FlippedBorder : public KTImageBorderView {
 public:
  bool isFlipped() const override { return true; }
};

TEST(ImageBorderViewTest, FlippedUseIsAProgrammingError) {
  auto view = std::make_shared<FlippedBorder>();
  try {
    drawn(*view, Rect(0, 0, 10, 10));
    // FAIL records the failure and returns from the test, so a view that draws without throwing
    // can't pass unnoticed.
    FAIL() << "a flipped border view drew";
  } catch (const std::logic_error& error) {
    std::string message = error.what();
    // Only the start of the message and one phrase are fixed; the words between them may change.
    EXPECT_EQ(message.rfind("ImageBorderError: KTImageBorderView ", 0), 0u) << message;
    EXPECT_NE(message.find("doesn't support flipped view"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace kestrun
