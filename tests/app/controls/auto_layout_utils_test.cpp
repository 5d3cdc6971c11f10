/*
 * Checks the constraints that stack views from top to bottom inside their superview, and the
 * frames that result. Rows with a fixed height are added to a form, the waterfall helper links
 * them, and the test compares the constraints as text before a layout pass turns them into frames.
 * The rows must be in the form before the helper runs, since it pins them to their superview.
 */
#include "app/controls/auto_layout_utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kestrun {
namespace {

class Row : public kui::View {
 public:
  Row(std::string name, double height) : height_(height) { setIdentifier(std::move(name)); }
  // Gives a height but no width, so the width has to come from the leading and trailing
  // constraints.
  kui::Size intrinsicContentSize() const override { return {kui::kNoIntrinsicMetric, height_}; }

 private:
  double height_;
};

// Turns constraints into their printed form, so a failed comparison shows readable lines instead
// of pointers. The order is kept and is part of what the test checks.
std::vector<std::string> described(const std::vector<kui::ConstraintRef>& constraints) {
  std::vector<std::string> lines;
  for (const kui::ConstraintRef& c : constraints) {
    std::ostringstream line;
    line << *c;
    lines.push_back(line.str());
  }
  return lines;
}

TEST(AutoLayoutUtilsTest, ThreeViewsFallFromTopToBottom) {
  // The height of 88 is exactly what the rows need: 10 + 20 + 4 + 20 + 4 + 20 + 10. Any other
  // height would conflict with the rows' own heights.
  auto form = std::make_shared<kui::View>(kui::Rect{0, 0, 100, 88});
  form->setIdentifier("form");
  std::vector<std::shared_ptr<kui::View>> rows = {
      std::make_shared<Row>("a", 20), std::make_shared<Row>("b", 20), std::make_shared<Row>("c", 20)};
  for (const auto& row : rows) form->addSubview(row);

  // The insets read top 10, left 5, bottom 10, right 6. Bottom and right turn up as negative
  // constants, because they move an edge back into the form.
  const auto made = AutoLayoutUtils::autoWaterfallWithInsets(rows, {10, 5, 10, 6}, 4);
  EXPECT_EQ(described(made), (std::vector<std::string>{
                                 "a.top == form.top * 1 + 10 @1000",
                                 "c.bottom == form.bottom * 1 + -10 @1000",
                                 "a.leading == form.leading * 1 + 5 @1000",
                                 "a.trailing == form.trailing * 1 + -6 @1000",
                                 "b.leading == form.leading * 1 + 5 @1000",
                                 "b.trailing == form.trailing * 1 + -6 @1000",
                                 "c.leading == form.leading * 1 + 5 @1000",
                                 "c.trailing == form.trailing * 1 + -6 @1000",
                                 "b.top == a.bottom * 1 + 4 @1000",
                                 "c.top == b.bottom * 1 + 4 @1000",
                             }));
  // The helper installs the constraints on the superview itself, in the order it returns them; the
  // caller must not add them again.
  EXPECT_EQ(form->constraints(), made);
  EXPECT_FALSE(rows[1]->translatesAutoresizingMaskIntoConstraints());

  form->layoutSubtreeIfNeeded();
  // The width is 100 - 5 - 6 = 89. Each row starts 24 below the one before, its height of 20 plus
  // the gap of 4: 10, 34, 58.
  EXPECT_EQ(rows[0]->frame(), (kui::Rect{5, 10, 89, 20}));
  EXPECT_EQ(rows[1]->frame(), (kui::Rect{5, 34, 89, 20}));
  EXPECT_EQ(rows[2]->frame(), (kui::Rect{5, 58, 89, 20}));
}

TEST(AutoLayoutUtilsTest, OneViewIsPinnedOnFourSidesAndNoneMakeNothing) {
  auto form = std::make_shared<kui::View>(kui::Rect{0, 0, 100, 50});
  auto only = std::make_shared<Row>("only", 20);
  form->addSubview(only);
  // A single view is both first and last, so it gets top, bottom, leading and trailing; the
  // spacing of 8 has no pair to go between.
  EXPECT_EQ(AutoLayoutUtils::autoWaterfallWithInsets({only}, {1, 2, 3, 4}, 8).size(), 4u);
  form->layoutSubtreeIfNeeded();
  // The pins win over the row's own height of 20: 100 - 2 - 4 = 94 wide and 50 - 1 - 3 = 46 high.
  EXPECT_EQ(only->frame(), (kui::Rect{2, 1, 94, 46}));

  EXPECT_TRUE(AutoLayoutUtils::autoWaterfallWithInsets({}, {1, 2, 3, 4}, 8).empty());
  // Nothing to pin a view without a superview to.
  EXPECT_TRUE(AutoLayoutUtils::autoWaterfallWithInsets({std::make_shared<Row>("loose", 20)}, {}, 8).empty());
}

}  // namespace
}  // namespace kestrun
