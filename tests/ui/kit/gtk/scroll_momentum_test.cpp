// Momentum after a scroll gesture: it begins, carries on with shrinking steps and ends, covering
// the distance that friction allows; a slow gesture has none, and a new one stops it.
#include "ui/kit/gtk/scroll_momentum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kui::gtk {
namespace {

TEST(ScrollMomentumTest, AFastGestureCarriesOnAndSlowsToAStop) {
  ScrollMomentum momentum;
  ASSERT_TRUE(momentum.start(0, -1000, 10.0));
  std::vector<ScrollMomentum::Step> steps;
  double time = 10.0;
  while (std::optional<ScrollMomentum::Step> step = momentum.step(time += 1.0 / 60)) {
    steps.push_back(*step);
    ASSERT_LT(steps.size(), 1000u);
  }
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front().phase, EventPhase::kBegan);
  EXPECT_EQ(steps.back().phase, EventPhase::kEnded);
  EXPECT_EQ(steps.back().dy, 0);
  double travelled = 0;
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(steps[i].phase, EventPhase::kChanged);
      EXPECT_GE(steps[i].dy, steps[i - 1].dy) << "steps shrink";
    }
    EXPECT_LT(steps[i].dy, 0);
    EXPECT_EQ(steps[i].dx, 0);
    travelled += steps[i].dy;
  }
  // Nearly the whole distance friction allows: speed times the time constant.
  EXPECT_NEAR(travelled, -1000 * ScrollMomentum::kTimeConstant, 10);
  EXPECT_FALSE(momentum.isRunning());
}

TEST(ScrollMomentumTest, ASlowGestureHasNoneAndANewGestureStopsIt) {
  ScrollMomentum momentum;
  EXPECT_FALSE(momentum.start(10, 20, 0));
  EXPECT_FALSE(momentum.step(0.1));
  ASSERT_TRUE(momentum.start(800, 0, 0));
  EXPECT_TRUE(momentum.step(0.016));
  momentum.cancel();
  EXPECT_FALSE(momentum.step(0.032));
}

}  // namespace
}  // namespace kui::gtk
