// Animation groups: the default duration, one set by the group, and the completion.
#include "ui/kit/transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/view.h"

namespace {

using namespace std::chrono_literals;

TEST(AnimationGroupTest, ChangesAnimateForTheDefaultDurationUnlessTheGroupSetsOne) {
  kui::testing::ScopedMainLoop loop;
  auto view = std::make_shared<kui::View>();
  // One counter serves all three groups, so the expected totals run 1, 2, 3 and a completion that
  // fired twice would show.
  int completions = 0;
  kui::runAnimationGroup([&](kui::Transaction&) { view->setAlpha(0); }, [&] { ++completions; });
  EXPECT_EQ(view->alpha(), 0) << "the model value at once";
  // Stops 1ms short, so the two advances pin the default at 249 + 1 = 250ms.
  loop->advance(249ms);
  EXPECT_EQ(completions, 0);
  loop->advance(1ms);
  EXPECT_EQ(completions, 1);

  kui::runAnimationGroup(
      [&](kui::Transaction& group) {
        // Counted in seconds: 0.1 is the 100ms advanced below.
        group.setAnimationDuration(0.1);
        view->setAlpha(1);
      },
      [&] { ++completions; });
  loop->advance(100ms);
  EXPECT_EQ(completions, 2);

  // Nothing to animate: done at once.
  kui::runAnimationGroup([](kui::Transaction&) {}, [&] { ++completions; });
  // The loop has not advanced since the call, so the completion ran before it returned.
  EXPECT_EQ(completions, 3);
}

}  // namespace
