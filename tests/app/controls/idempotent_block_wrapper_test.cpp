#include "app/controls/idempotent_block_wrapper.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrun
