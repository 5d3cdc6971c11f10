// Index sets kept as ranges, as table selections use them, and index paths.
#include "ui/kit/index_set.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kui::IndexPath;
using kui::IndexSet;

// Compares index sets through their printed ranges, which show at once whether neighbours were
// joined and gaps kept. The tests add, remove, query and shift indexes, and the last one covers
// the order and the parts of index paths.
std::string text(const IndexSet& set) {
  std::ostringstream out;
  out << set;
  return out.str();
}

TEST(IndexSetTest, AddingAndRemovingKeepsDisjointRanges) {
  IndexSet set;
  set.addRange(10, 5);  // 10-14
  set.add(16);
  set.add(15);  // joins both
  set.addRange(2, 2);
  EXPECT_EQ(text(set), "[2-3, 10-16]");
  EXPECT_EQ(set.ranges().size(), 2u);
  EXPECT_EQ(set.count(), 9u);
  set.remove(12);
  EXPECT_EQ(text(set), "[2-3, 10-11, 13-16]");
  // Takes out 3 to 11: the end of 2-3 and all of 10-11, while 13-16 lies beyond it.
  set.removeRange(3, 9);
  EXPECT_EQ(text(set), "[2, 13-16]");
  EXPECT_TRUE(set.contains(14));
  EXPECT_FALSE(set.contains(3));
  EXPECT_EQ(set.first(), 2u);
  EXPECT_EQ(set.last(), 16u);
  EXPECT_EQ(set.indexGreaterThan(2), 13u);
  EXPECT_EQ(set.indexGreaterThan(16), std::nullopt);
  EXPECT_EQ(set.indexLessThan(13), 2u);
  EXPECT_EQ(set.indexLessThan(2), std::nullopt);
  EXPECT_EQ(set.indexes(), (std::vector<size_t>{2, 13, 14, 15, 16}));
  EXPECT_TRUE(set.containsAll(IndexSet::range(13, 3)));
  EXPECT_FALSE(set.containsAll(IndexSet::range(12, 3)));
  EXPECT_TRUE(set.intersects(IndexSet(16)));
  // The range 3-12 lies wholly in the gap between 2 and 13.
  EXPECT_FALSE(set.intersects(IndexSet::range(3, 10)));
  EXPECT_EQ(IndexSet().first(), std::nullopt);
}

TEST(IndexSetTest, ShiftingFollowsRowsInsertedAndRemoved) {
  // Each case starts from 1-6 and 10. A negative delta drops the indexes just below start and
  // moves the rest down: with 2 and -5, index 5 becomes 0, 6 becomes 1 and 10 becomes 5.
  const struct {
    size_t start;
    std::ptrdiff_t delta;
    const char* result;
  } cases[] = {
      {5, 2, "[1-4, 7-8, 12]"},     // two rows inserted at 5 split the run 1-6
      {0, 1, "[2-7, 11]"},          // everything moves
      {11, 1, "[1-6, 10]"},         // nothing is at or above 11
      {7, -2, "[1-4, 8]"},          // rows 5 and 6 go; 10 becomes 8
      {2, -5, "[0-1, 5]"},          // rows 0-1 go; 2-4 would fall below 0
  };
  for (const auto& c : cases) {
    IndexSet set = IndexSet::range(1, 6);
    set.add(10);
    set.shift(c.start, c.delta);
    EXPECT_EQ(text(set), c.result) << c.start << " by " << c.delta;
  }
}

TEST(IndexPathTest, OrdersBySectionThenItem) {
  IndexPath a = IndexPath::forItem(3, 0);
  IndexPath b = IndexPath::forItem(1, 1);
  EXPECT_EQ(a.section(), 0u);
  EXPECT_EQ(a.item(), 3u);
  EXPECT_LT(a, b);
  EXPECT_EQ(IndexPath{1}.appending(4), (IndexPath{1, 4}));
  // Reading past the end of a path gives 0.
  EXPECT_EQ(IndexPath{}.at(5), 0u);
}

}  // namespace
