/*
 * Keeps a list of row heights and answers offsets, positions and the total without adding up all
 * the rows. Heights sit in blocks, and a binary tree stored in an array holds each block's row
 * count and height in its leaves and the sums in the nodes above. Lookups descend the tree to one
 * block, then scan inside it. An edit within a block refreshes one path to the root; a change in
 * the number of blocks rebuilds the tree, so tree and blocks agree between calls.
 */
#include "ui/kit/internal/row_heights.h"

#include <algorithm>

namespace kui {

namespace {

// Blocks are filled to half their capacity, so that inserts find room, and merged with a neighbour
// once they fall to a quarter.
constexpr size_t kFillBlock = RowHeights::kMaxBlock / 2;
constexpr size_t kMinBlock = RowHeights::kMaxBlock / 4;

// NaN fails the comparison too and becomes 0, like a negative height, so offsets never decrease
// from row to row.
double clean(double height) { return height > 0 ? height : 0; }

}  // namespace

double RowHeights::totalHeight() const { return tree_.empty() ? 0 : tree_[1].height; }

void RowHeights::assign(size_t count, const std::function<double(size_t)>& height) {
  blocks_.clear();
  count_ = count;
  for (size_t start = 0; start < count; start += kFillBlock) {
    std::vector<double> block;
    size_t end = std::min(count, start + kFillBlock);
    block.reserve(end - start);
    for (size_t row = start; row < end; ++row) block.push_back(clean(height(row)));
    blocks_.push_back(std::move(block));
  }
  rebuild();
}

// The leaf count is a power of two, so node i has children 2i and 2i + 1. With 5 blocks leafBase_
// is 8: the blocks take nodes 8 to 12, 13 to 15 stay empty, and node 1 is the root.
void RowHeights::rebuild() {
  leafBase_ = 1;
  while (leafBase_ < blocks_.size()) leafBase_ *= 2;
  tree_.assign(2 * leafBase_, Node{});
  for (size_t b = 0; b < blocks_.size(); ++b) tree_[leafBase_ + b] = Node{blocks_[b].size(), blockSum(b)};
  for (size_t i = leafBase_ - 1; i >= 1; --i) {
    tree_[i] = Node{tree_[2 * i].rows + tree_[2 * i + 1].rows, tree_[2 * i].height + tree_[2 * i + 1].height};
  }
}

double RowHeights::blockSum(size_t block) const {
  double sum = 0;
  for (double h : blocks_[block]) sum += h;
  return sum;
}

void RowHeights::update(size_t block) {
  size_t i = leafBase_ + block;
  tree_[i] = Node{blocks_[block].size(), blockSum(block)};
  for (i /= 2; i >= 1; i /= 2) {
    tree_[i] = Node{tree_[2 * i].rows + tree_[2 * i + 1].rows, tree_[2 * i].height + tree_[2 * i + 1].height};
  }
}

// Finds the block holding position `rest`, counted in rows or in height as `key` selects. Going
// right subtracts the left sum: row 130 with 100 rows on the left goes on as row 30, and `before`
// gains those 100 rows and their height. A tie goes right, since a block's end is the next one's
// start.
template <class Key>
size_t RowHeights::descend(Key Node::*key, Key& rest, Node& before) const {
  size_t i = 1;
  while (i < leafBase_) {
    const Node& left = tree_[2 * i];
    if (rest < left.*key) {
      i = 2 * i;
    } else {
      rest -= left.*key;
      before.rows += left.rows;
      before.height += left.height;
      i = 2 * i + 1;
    }
  }
  return i - leafBase_;
}

// A row at or past the end gives the place just after the last block's last row, which is how
// insert appends.
void RowHeights::locate(size_t row, size_t& block, size_t& within) const {
  if (row >= count_) {
    block = blocks_.empty() ? 0 : blocks_.size() - 1;
    within = blocks_.empty() ? 0 : blocks_.back().size();
    return;
  }
  Node before;
  block = descend(&Node::rows, row, before);
  within = row;
}

void RowHeights::insert(size_t row, double height) {
  if (blocks_.empty()) {
    blocks_.push_back({clean(height)});
    count_ = 1;
    rebuild();
    return;
  }
  size_t block = 0;
  size_t within = 0;
  locate(std::min(row, count_), block, within);
  std::vector<double>& heights = blocks_[block];
  heights.insert(heights.begin() + static_cast<std::ptrdiff_t>(within), clean(height));
  ++count_;
  if (heights.size() <= kMaxBlock) {
    update(block);
    return;
  }
  // The upper part is copied out and the block trimmed first, because inserting into blocks_ may
  // move the blocks and leave `heights` dangling.
  std::vector<double> upper(heights.begin() + static_cast<std::ptrdiff_t>(kFillBlock), heights.end());
  heights.resize(kFillBlock);
  heights.shrink_to_fit();
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
  rebuild();
}

void RowHeights::remove(size_t row) {
  if (row >= count_) return;
  size_t block = 0;
  size_t within = 0;
  locate(row, block, within);
  std::vector<double>& heights = blocks_[block];
  heights.erase(heights.begin() + static_cast<std::ptrdiff_t>(within));
  --count_;
  if (heights.size() >= kMinBlock) {
    update(block);
    return;
  }
  // Merges a small block into a neighbour that has room, so blocks never shrink to single rows.
  size_t neighbour = block + 1 < blocks_.size() ? block + 1 : block - 1;
  // The size test must come first: a sole block has no neighbour, and its index has wrapped
  // around.
  if (blocks_.size() > 1 && blocks_[neighbour].size() + heights.size() <= kMaxBlock) {
    size_t first = std::min(block, neighbour);
    std::vector<double>& into = blocks_[first];
    const std::vector<double>& from = blocks_[first + 1];
    into.insert(into.end(), from.begin(), from.end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    rebuild();
  } else if (heights.empty()) {
    // Reached when the sole block loses its last row, as an empty block fits into any neighbour.
    // With blocks_ empty, the next insert starts afresh.
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
    rebuild();
  } else {
    update(block);
  }
}

void RowHeights::set(size_t row, double height) {
  if (row >= count_) return;
  size_t block = 0;
  size_t within = 0;
  locate(row, block, within);
  double& slot = blocks_[block][within];
  double delta = clean(height) - slot;
  slot = clean(height);
  // The leaf moves by the change and its ancestors are recomputed from their children: O(log n).
  size_t i = leafBase_ + block;
  // Adding the change saves summing the block again; rounding it leaves behind lasts until update
  // or rebuild next sums the block.
  tree_[i].height += delta;
  for (i /= 2; i >= 1; i /= 2) tree_[i].height = tree_[2 * i].height + tree_[2 * i + 1].height;
}

double RowHeights::height(size_t row) const {
  if (row >= count_) return 0;
  size_t block = 0;
  size_t within = 0;
  locate(row, block, within);
  return blocks_[block][within];
}

double RowHeights::offsetOf(size_t row) const {
  if (row >= count_) return totalHeight();
  Node before;
  size_t rest = row;
  const std::vector<double>& heights = blocks_[descend(&Node::rows, rest, before)];
  double offset = before.height;
  for (size_t r = 0; r < rest; ++r) offset += heights[r];
  return offset;
}

// Rows of height 0 are passed over: with heights 20, 0 and 30, y = 20 gives row 2. Positions at or
// below the total height give count_, negative ones row 0.
size_t RowHeights::rowAt(double y) const {
  if (count_ == 0 || y >= totalHeight()) return count_;
  if (y < 0) return 0;
  Node before;
  double rest = y;
  const std::vector<double>& heights = blocks_[descend(&Node::height, rest, before)];
  size_t row = before.rows;
  for (double h : heights) {
    if (rest < h) return row;
    rest -= h;
    ++row;
  }
  // Rounding left y just past the block's last row: it belongs to the next row with a height.
  return std::min(row, count_ - 1);
}

// Counts reserved capacity, not just the elements in use.
size_t RowHeights::bytesUsed() const {
  size_t bytes = blocks_.capacity() * sizeof(std::vector<double>) + tree_.capacity() * sizeof(Node);
  for (const std::vector<double>& block : blocks_) bytes += block.capacity() * sizeof(double);
  return bytes;
}

}  // namespace kui
