// The heights of a table's rows with their running sums, so that a table of a million rows finds
// the row at a y, and the y of a row, without walking the rows above it.
//
// Rows are kept in blocks of at most kMaxBlock heights, in order; a tree of partial sums over the
// blocks holds each block's row count and total height, each inner node recomputed from its two
// children. A height change moves its block's leaf by the difference (the leaf is summed anew from
// its block at every insert or remove, so rounding cannot build up across batches). So:
//   set (a height change)          O(log n)
//   offsetOf, rowAt                O(log n + kMaxBlock)
//   insert, remove                 O(kMaxBlock + log n), plus O(n / kMaxBlock) when a block splits
//                                  or merges, which happens at most once per kMaxBlock / 4 changes
//   assign                         O(n)
// Memory: one double per row, plus a few words per block.
//
// Heights are in points and never negative (a negative height counts as 0). Plain value; one
// thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kui {

class RowHeights {
 public:
  static constexpr size_t kMaxBlock = 512;

  size_t count() const { return count_; }
  double totalHeight() const;

  // Replaces every row: `count` rows, row i `height(i)` high.
  void assign(size_t count, const std::function<double(size_t)>& height);
  void clear() { assign(0, nullptr); }

  // Inserts a row before `row` (at the end when row == count()); out-of-range rows are clamped.
  void insert(size_t row, double height);
  // Removes the row; nothing for a row beyond the end.
  void remove(size_t row);
  // Changes the height of an existing row; nothing for a row beyond the end.
  void set(size_t row, double height);

  // 0 for a row beyond the end.
  double height(size_t row) const;
  // The sum of the heights of the rows before `row`: its top edge. offsetOf(count()) is the total.
  double offsetOf(size_t row) const;
  // The row whose span [offset, offset + height) holds y: 0 for y below 0, count() at or beyond
  // the total height. Rows of height 0 are never the answer for a y inside another row.
  size_t rowAt(double y) const;

  // The bytes held, for the memory figures of the benchmarks.
  size_t bytesUsed() const;

 private:
  struct Node {
    size_t rows = 0;
    double height = 0;
  };

  // Walks the tree to the block that holds the point `rest` counted by `key` (rows or points from
  // the top): returns the block, leaves in `rest` what remains of the count within it and adds
  // the blocks passed on the way to `before`.
  template <class Key>
  size_t descend(Key Node::*key, Key& rest, Node& before) const;
  // The block that holds `row`, and the row's index within it; for row == count() the last block
  // and its size.
  void locate(size_t row, size_t& block, size_t& within) const;
  // Recomputes the node of one block and its ancestors.
  void update(size_t block);
  // Rebuilds the whole tree after blocks were added or dropped.
  void rebuild();
  double blockSum(size_t block) const;

  std::vector<std::vector<double>> blocks_;
  std::vector<Node> tree_;  // a complete binary tree; leaves from leafBase_ on
  size_t leafBase_ = 1;
  size_t count_ = 0;
};

}  // namespace kui
