// The bounded cache under colliding hashes: the caller's hash only narrows the search, so keys
// sharing one must each be found by equality and evicted alone, least recently used first.
#include "ui/kit/internal/bounded_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using Cache = kui::BoundedCache<std::string, int>;

// The value under `key` looked up with a probe of another type, as the callers do; -1 for none.
int valueOf(Cache& cache, size_t hash, std::string_view key) {
  const int* value = cache.find(hash, key);
  return value != nullptr ? *value : -1;
}

TEST(BoundedCacheTest, KeysSharingAHashAreFoundAndEvictedAlone) {
  constexpr size_t kShared = 7;
  Cache cache(3);
  cache.insert(kShared, "a", 1);
  cache.insert(kShared, "b", 2);
  cache.insert(kShared, "c", 3);
  EXPECT_EQ(valueOf(cache, kShared, "a"), 1);  // a is now the most recent; b the least
  cache.insert(kShared, "d", 4);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(valueOf(cache, kShared, "b"), -1);
  EXPECT_EQ(valueOf(cache, kShared, "c"), 3);
  EXPECT_EQ(valueOf(cache, kShared, "a"), 1);
  EXPECT_EQ(valueOf(cache, kShared, "d"), 4);
  cache.insert(kShared, "e", 5);  // c is the least recent now
  EXPECT_EQ(valueOf(cache, kShared, "c"), -1);
  EXPECT_EQ(valueOf(cache, kShared, "a"), 1);
  EXPECT_EQ(valueOf(cache, kShared, "d"), 4);
  EXPECT_EQ(valueOf(cache, kShared, "e"), 5);
  EXPECT_EQ(valueOf(cache, kShared + 1, "e"), -1) << "a key is looked for under its own hash only";
  // Entries go in turn until none of the first is left, each index entry with its own.
  for (int i = 0; i < 6; ++i) cache.insert(i % 2, "k" + std::to_string(i), 10 + i);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(valueOf(cache, kShared, "a"), -1);
  EXPECT_EQ(valueOf(cache, 1, "k3"), 13);
  EXPECT_EQ(valueOf(cache, 0, "k4"), 14);
  EXPECT_EQ(valueOf(cache, 1, "k5"), 15);
  EXPECT_EQ(valueOf(cache, 0, "k2"), -1);
}

}  // namespace
