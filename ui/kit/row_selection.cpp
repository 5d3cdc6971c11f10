/*
 * Applies clicks, arrow keys and row edits to a set of selected rows and the two ends of its
 * range. Plain clicks and moves replace the set, while extending swaps only the range between
 * anchor and target. The ends are clamped through nearest(), so callers pass the row count with
 * each change.
 */
#include "ui/kit/row_selection.h"

#include <algorithm>
#include <cstdlib>

namespace kui {

namespace {

// Takes its ends in either order: 5 and 2 give four rows from 2.
IndexSet closedRange(int64_t a, int64_t b) {
  int64_t low = std::min(a, b);
  return IndexSet::range(static_cast<size_t>(low), static_cast<size_t>(std::abs(a - b) + 1));
}

}  // namespace

int64_t RowSelection::nearest(int64_t row, int64_t count) {
  if (count <= 0) return 0;
  return std::clamp<int64_t>(row, 0, count - 1);
}

void RowSelection::select(const IndexSet& rows, bool extend, int64_t count) {
  IndexSet kept = rows;
  // A negative count skips this trimming.
  if (count >= 0) kept.removeRange(static_cast<size_t>(count), SIZE_MAX - static_cast<size_t>(count));
  if (!extend) {
    rows_ = kept;
    // An empty result leaves anchor and target where they were.
    if (std::optional<size_t> last = kept.last()) setEnds(static_cast<int64_t>(*last), count);
    return;
  }
  rows_.add(kept);
}

void RowSelection::clear(int64_t count) {
  rows_.clear();
  setEnds(0, count);
}

void RowSelection::click(int64_t row, int64_t count) {
  if (row < 0 || row >= count) return;
  rows_ = IndexSet(static_cast<size_t>(row));
  setEnds(row, count);
}

void RowSelection::commandClick(int64_t row, int64_t count) {
  if (row < 0 || row >= count) return;
  if (contains(row)) {
    // Anchor and target stay put when a row is toggled off.
    deselect(row);
    return;
  }
  rows_.add(static_cast<size_t>(row));
  setEnds(row, count);
}

void RowSelection::extendTo(int64_t row, int64_t count) {
  if (count <= 0) return;
  int64_t to = nearest(row, count);
  // The old range goes first because both ranges share the anchor: with anchor 2 and target 5,
  // extending to 3 leaves 2 and 3.
  rows_.remove(closedRange(anchor_, target_));
  rows_.add(closedRange(anchor_, to));
  target_ = to;
}

int64_t RowSelection::rowAfterDown(int64_t count) const {
  std::optional<size_t> last = rows_.last();
  return last ? nearest(static_cast<int64_t>(*last) + 1, count) : 0;
}

int64_t RowSelection::rowAfterUp(int64_t count) const {
  std::optional<size_t> last = rows_.last();
  if (!last) return count - 1;
  // With rows 3 to 5 selected this starts from 3 and gives 2.
  int64_t from = rows_.count() >= 2 ? static_cast<int64_t>(*rows_.first()) : static_cast<int64_t>(*last);
  return nearest(from - 1, count);
}

void RowSelection::moveDown(bool extend, int64_t count) {
  if (count <= 0) return;
  if (extend) {
    extendTo(target_ + 1, count);
  } else {
    click(rowAfterDown(count), count);
  }
}

void RowSelection::moveUp(bool extend, int64_t count) {
  if (count <= 0) return;
  if (extend) {
    extendTo(target_ - 1, count);
  } else {
    click(rowAfterUp(count), count);
  }
}

void RowSelection::selectAll(int64_t count) {
  if (count <= 0) return;
  rows_ = IndexSet::range(0, static_cast<size_t>(count));
  anchor_ = 0;
  target_ = count - 1;
}

// Here count already includes the new row: inserting into an empty list passes 1, which holds the
// anchor at 0.
void RowSelection::insert(int64_t at, int64_t count) {
  rows_.shift(static_cast<size_t>(at), 1);
  if (anchor_ >= at) anchor_ = nearest(anchor_ + 1, count);
  if (target_ >= at) target_ = nearest(target_ + 1, count);
}

void RowSelection::remove(int64_t at, int64_t count) {
  rows_.shift(static_cast<size_t>(at) + 1, -1);
  if (anchor_ > at) anchor_ = nearest(anchor_ - 1, count);
  if (target_ > at) target_ = nearest(target_ - 1, count);
  // An end on the removed row keeps its index unless that was the last row: removing row 4 of 5
  // moves it to 3.
  anchor_ = nearest(anchor_, count);
  target_ = nearest(target_, count);
}

void RowSelection::move(int64_t from, int64_t to, int64_t count) {
  // Read first, because remove() drops the row's state. `to` is an index in the list after the
  // removal.
  bool selected = contains(from);
  remove(from, count - 1);
  insert(to, count);
  if (selected) rows_.add(static_cast<size_t>(to));
}

}  // namespace kui
