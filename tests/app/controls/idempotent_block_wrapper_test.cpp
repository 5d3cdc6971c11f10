#include "app/controls/idempotent_block_wrapper.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrun {
namespace {

TEST(IdempotentBlockWrapperTest, RunsOnceUntilCalledIsCleared) {
  int runs = 0;
  KTIdempotentBlockWrapper wrapper([&runs] { ++runs; });
  EXPECT_FALSE(wrapper.called());
  for (int i = 0; i < 3; ++i) wrapper.invokeBlock();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(wrapper.called());
  wrapper.setCalled(false);
  wrapper.invokeBlock();
  wrapper.invokeBlock();
  EXPECT_EQ(runs, 2);
}

TEST(IdempotentBlockWrapperTest, WithoutABlockNothingRunsAndItStaysUncalled) {
  KTIdempotentBlockWrapper wrapper;
  wrapper.invokeBlock();
  EXPECT_FALSE(wrapper.called());
  int runs = 0;
  wrapper.setBlock([&runs] { ++runs; });
  wrapper.invokeBlock();
  EXPECT_EQ(runs, 1);
}

// The data call of a gesture can end the other rows' animations at once, whose completions call
// the wrapper again before the first call has returned.
TEST(IdempotentBlockWrapperTest, ACallFromWithinTheBlockDoesNotRunItAgain) {
  int runs = 0;
  KTIdempotentBlockWrapper wrapper;
  wrapper.setBlock([&] {
    ++runs;
    if (runs < 3) wrapper.invokeBlock();
  });
  wrapper.invokeBlock();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(wrapper.called());

  // The block may drop itself from the wrapper while it runs.
  auto counter = std::make_shared<int>(0);
  wrapper.setCalled(false);
  wrapper.setBlock([&wrapper, counter] {
    wrapper.setBlock(nullptr);
    ++*counter;
  });
  wrapper.invokeBlock();
  EXPECT_EQ(*counter, 1);
}

}  // namespace
}  // namespace kestrun
