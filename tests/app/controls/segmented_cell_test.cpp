// Segmented cells: alternate images kept in segment order, and segments drawn at their widths,
// white, with the picture that their selection calls for.
#include "app/controls/segmented_cell.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"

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

TEST(SegmentedCellTest, SegmentsDrawAtTheirWidthsWithThePictureTheirSelectionCallsFor) {
  auto cell = std::make_shared<KTSegmentedCell>(kui::Rect(0, 0, 100, 24));
  cell->setSegmentCount(4);
  cell->setTrackingMode(kui::SegmentTracking::kSelectAny);
  const double widths[] = {34, 0, 30, 20};
  const char* images[] = {"am", "none", "pm", "eve"};
  for (size_t segment = 0; segment < 4; ++segment) {
    cell->setWidth(widths[segment], segment);
    cell->setImage({images[segment], {34, 22}}, segment);
  }
  cell->setAlternateImage({"am_pressed", {34, 22}}, 0);
  cell->setSelected(true, 0);  // with an alternate image: shows it
  cell->setSelected(true, 2);  // without one: shows its image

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

}  // namespace
}  // namespace kestrun
