// Segmented cells: alternate images kept in segment order, and segments drawn at their widths,
// white, with the picture that their selection calls for, and clicks that land where they are drawn.
#include "app/controls/segmented_cell.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

std::string alternateName(const KTSegmentedCell& cell, size_t segment) {
  std::optional<kui::Image> image = cell.alternateImageForSegment(segment);
  return image ? image->name : "none";
}

TEST(SegmentedCellTest, AlternateImagesAreKeptInSegmentOrder) {
  auto cell = std::make_shared<KTSegmentedCell>(kui::Rect(0, 0, 68, 24));
  cell->setSegmentCount(3);
  struct Step {
    size_t segment;
    const char* image;
    std::vector<std::string> after;  // the alternate images of segments 0, 1, 2 and 3
  };
  for (const Step& step : {
           Step{1, "b", {"none", "none", "none", "none"}},  // beyond the next: dropped
           Step{0, "a", {"a", "none", "none", "none"}},     // the next: appended
           Step{1, "b", {"a", "b", "none", "none"}},
           Step{0, "a2", {"a2", "b", "none", "none"}},  // one already kept: replaced
           Step{3, "d", {"a2", "b", "none", "none"}},   // outside the control: ignored
           Step{static_cast<size_t>(-1), "e", {"a2", "b", "none", "none"}},
           Step{2, "c", {"a2", "b", "c", "none"}},
       }) {
    cell->setAlternateImage({step.image, {34, 22}}, step.segment);
    std::vector<std::string> names;
    for (size_t segment = 0; segment < 4; ++segment) names.push_back(alternateName(*cell, segment));
    EXPECT_EQ(names, step.after) << "after " << step.image << " for " << step.segment;
  }
  EXPECT_EQ(alternateName(*cell, static_cast<size_t>(-1)), "none");
  cell->setSegmentCount(2);  // a segment gone takes its image out of reach
  EXPECT_EQ(alternateName(*cell, 2), "none");
}

// Four segments of widths {34, 30, 0, 20} in 100 points: segment 0 selected with an alternate
// image, 1 unselected with one, 2 of width 0, 3 selected without one.
class SegmentedCellLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 100), kui::kWindowStyleTitled);
    cell = std::make_shared<KTSegmentedCell>(kui::Rect(0, 0, 100, 24));
    window->contentView()->addSubview(cell);
    cell->setSegmentCount(4);
    cell->setTrackingMode(kui::SegmentTracking::kSelectAny);
    const double widths[] = {34, 30, 0, 20};
    const char* images[] = {"am", "pm", "none", "eve"};
    for (size_t segment = 0; segment < 4; ++segment) {
      cell->setWidth(widths[segment], segment);
      cell->setImage({images[segment], {34, 22}}, segment);
    }
    cell->setAlternateImage({"am_pressed", {34, 22}}, 0);
    cell->setAlternateImage({"pm_pressed", {34, 22}}, 1);
    cell->setSelected(true, 0);
    cell->setSelected(true, 3);
  }
  void TearDown() override { window->close(); }

  std::shared_ptr<kui::Window> window;
  std::shared_ptr<KTSegmentedCell> cell;
};

TEST_F(SegmentedCellLayoutTest, SegmentsDrawAtTheirWidthsWithThePictureTheirSelectionCallsFor) {
  kui::RecordingDrawContext context;
  cell->drawRect(context, cell->bounds());
  const std::string white = kui::Color::white().hex();
  EXPECT_EQ(context.operations(), (std::vector<std::string>{
                                      "fill rect(0, 1, 34, 22) " + white,
                                      "image am_pressed from (0, 0, 34, 22) to (0, 1, 34, 22) opacity 1",
                                      "fill rect(34, 1, 30, 22) " + white,
                                      "image pm from (0, 0, 34, 22) to (34, 1, 30, 22) opacity 1",
                                      "fill rect(64, 1, 20, 22) " + white,
                                      "image eve from (0, 0, 34, 22) to (64, 1, 20, 22) opacity 1",
                                  }));
}

TEST_F(SegmentedCellLayoutTest, ClicksLandOnTheSegmentDrawnWhereTheyFall) {
  // The segment of width 0 takes no room, and none is drawn past the last width.
  struct Case {
    double x;
    int64_t segment;
  };
  for (const Case& c : {Case{10, 0}, Case{33.5, 0}, Case{34, 1}, Case{63.5, 1}, Case{64, 3}, Case{70, 3},
                        Case{83.5, 3}, Case{84, -1}, Case{95, -1}}) {
    EXPECT_EQ(cell->segmentAtPoint({c.x, 12}), c.segment) << "at " << c.x;
  }
  EXPECT_TRUE(cell->frameOfSegment(2).isEmpty());

  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {70, 12}));
  EXPECT_EQ(cell->selectedSegment(), 3);
  EXPECT_FALSE(cell->isSelectedForSegment(3));  // toggled off
  EXPECT_FALSE(cell->isSelectedForSegment(2));
}

}  // namespace
}  // namespace kestrun
