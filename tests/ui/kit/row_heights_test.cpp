// Row heights with running sums: every operation checked against a plain list of heights over
// many random changes, across block splits and merges.
#include "ui/kit/internal/row_heights.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using kui::RowHeights;

// The plain answer: the sum of the heights before `row`.
double offsetOf(const std::vector<double>& heights, size_t row) {
  double sum = 0;
  for (size_t r = 0; r < row && r < heights.size(); ++r) sum += heights[r];
  return sum;
}

void expectSame(const RowHeights& rows, const std::vector<double>& heights) {
  ASSERT_EQ(rows.count(), heights.size());
  EXPECT_DOUBLE_EQ(rows.totalHeight(), offsetOf(heights, heights.size()));
  for (size_t r = 0; r < heights.size(); r += 37) {
    EXPECT_EQ(rows.height(r), heights[r]) << r;
    EXPECT_DOUBLE_EQ(rows.offsetOf(r), offsetOf(heights, r)) << r;
    if (heights[r] > 0) {
      EXPECT_EQ(rows.rowAt(offsetOf(heights, r) + heights[r] / 2), r) << r;
    }
  }
}

TEST(RowHeightsTest, AgreesWithAPlainListThroughSplitsAndMerges) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> height(0, 200);
  RowHeights rows;
  std::vector<double> heights;
  rows.assign(1000, [](size_t r) { return r % 5 == 0 ? 16.0 : 96.0; });
  for (size_t r = 0; r < 1000; ++r) heights.push_back(r % 5 == 0 ? 16.0 : 96.0);
  expectSame(rows, heights);
  // Mostly inserts in one place (splits), then mostly removes (merges), with changes throughout.
  for (int phase = 0; phase < 2; ++phase) {
    for (int step = 0; step < 3000; ++step) {
      int what = std::uniform_int_distribution<int>(0, 9)(random);
      size_t at = heights.empty() ? 0 : std::uniform_int_distribution<size_t>(0, heights.size() - 1)(random);
      if (phase == 0 ? what < 6 : what < 2) {
        size_t place = what % 2 == 0 ? 500 : at;
        double h = height(random) / 4.0;
        rows.insert(place, h);
        heights.insert(heights.begin() + static_cast<long>(std::min(place, heights.size())), h);
      } else if (phase == 1 ? what < 8 : what < 8 && !heights.empty()) {
        if (heights.empty()) continue;
        rows.remove(at);
        heights.erase(heights.begin() + static_cast<long>(at));
      } else if (!heights.empty()) {
        double h = height(random) / 8.0;
        rows.set(at, h);
        heights[at] = h;
      }
    }
    expectSame(rows, heights);
  }
}

TEST(RowHeightsTest, EdgesAndEmptyRows) {
  RowHeights rows;
  EXPECT_EQ(rows.rowAt(10), 0u);
  EXPECT_EQ(rows.totalHeight(), 0);
  rows.assign(3, [](size_t r) { return r == 1 ? 0.0 : 10.0; });
  EXPECT_EQ(rows.rowAt(-5), 0u);
  EXPECT_EQ(rows.rowAt(9.99), 0u);
  EXPECT_EQ(rows.rowAt(10), 2u);  // the empty row 1 is never the answer
  EXPECT_EQ(rows.rowAt(20), 3u);  // at the total: past the end
  EXPECT_EQ(rows.offsetOf(3), 20);
  rows.set(1, -4);  // negative heights count as 0
  EXPECT_EQ(rows.height(1), 0);
  rows.remove(7);      // beyond the end: nothing
  rows.insert(99, 5);  // clamped to the end
  EXPECT_EQ(rows.count(), 4u);
  EXPECT_EQ(rows.height(3), 5);
  for (int i = 0; i < 4; ++i) rows.remove(0);
  EXPECT_EQ(rows.count(), 0u);
  EXPECT_EQ(rows.totalHeight(), 0);
}

TEST(RowHeightsTest, AMillionRowsTakeAboutEightBytesEach) {
  RowHeights rows;
  rows.assign(1000000, [](size_t) { return 96.0; });
  EXPECT_LT(rows.bytesUsed(), 1000000u * 9);
  EXPECT_EQ(rows.rowAt(96.0 * 765432 + 1), 765432u);
  EXPECT_EQ(rows.offsetOf(999999), 96.0 * 999999);
}

}  // namespace
