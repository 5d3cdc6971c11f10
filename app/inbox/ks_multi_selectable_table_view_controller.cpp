#include "app/inbox/ks_multi_selectable_table_view_controller.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

namespace kestrun {

namespace {

using Cell = KSMultiSelectableTableViewCell;

constexpr const char* kSelectAll = "selectAll";

// The part of a range that an index set can hold (rows from 0), as [begin, end).
kui::IndexSet::Range clipped(kui::RowRange range) {
  if (range.length <= 0) return {0, 0};
  int64_t begin = std::max<int64_t>(range.location, 0);
  int64_t end = range.location > std::numeric_limits<int64_t>::max() - range.length
                    ? std::numeric_limits<int64_t>::max()
                    : range.location + range.length;
  if (end <= begin) return {0, 0};
  return {static_cast<size_t>(begin), static_cast<size_t>(end)};
}

// The rows from a to b, both included, whichever is smaller.
kui::RowRange closedRange(int64_t a, int64_t b) {
  return {std::min(a, b), std::max(a, b) - std::min(a, b) + 1};
}

// A row number as the table's signed rows count them, held below the largest signed value so that
// the row after it is still a number (and never a row of any table).
int64_t signedRow(uint64_t row) {
  return static_cast<int64_t>(std::min<uint64_t>(row, std::numeric_limits<int64_t>::max() - 1));
}

}  // namespace

KSMultiSelectableTableViewController::KSMultiSelectableTableViewController(int64_t firstRow)
    : anchorIndex_(firstRow), targetIndex_(firstRow) {
  handleAction(kSelectAll, [this](kui::Responder* sender) { selectAll(sender); });
}

bool KSMultiSelectableTableViewController::containsRowIndex(uint64_t row) const {
  return commitedSelectionSet_.contains(row);
}

uint64_t KSMultiSelectableTableViewController::numberOfRowsSelected() const {
  return commitedSelectionSet_.count();
}

int32_t KSMultiSelectableTableViewController::selectionStateForRow(uint64_t row) const {
  const kui::IndexSet& set = commitedSelectionSet_;
  if (!set.contains(row)) return 0;
  int32_t state = Cell::kSelected;
  if (row == 0 || !set.contains(row - 1)) state |= Cell::kTopOfRun;
  if (row == std::numeric_limits<uint64_t>::max() || !set.contains(row + 1)) state |= Cell::kBottomOfRun;
  return state;
}

int64_t KSMultiSelectableTableViewController::nearestValidIndex(int64_t row) const {
  return std::min(std::max(row, firstRowNumber()), lastRowNumber());
}

std::shared_ptr<Cell> KSMultiSelectableTableViewController::cellAtRow(int64_t row) const {
  if (!rowIndexIsValid(row) || !tableView()) return nullptr;
  return std::dynamic_pointer_cast<Cell>(tableView()->viewAtRow(row, false));
}

void KSMultiSelectableTableViewController::selectRowIndex(uint64_t row, bool extend) {
  if (!rowIndexIsValid(signedRow(row))) return;
  if (!extend) {
    uncommitedSelectionSet_.clear();
    setSelectionAnchorAndTarget(signedRow(row));
  }
  uncommitedSelectionSet_.add(row);
}

void KSMultiSelectableTableViewController::removeRowIndex(uint64_t row) {
  uncommitedSelectionSet_.remove(row);
}

void KSMultiSelectableTableViewController::selectRowRange(kui::RowRange range, bool extend) {
  if (!extend) uncommitedSelectionSet_.clear();
  auto [begin, end] = clipped(range);
  uncommitedSelectionSet_.addRange(begin, end - begin);
}

void KSMultiSelectableTableViewController::removeRowRange(kui::RowRange range) {
  auto [begin, end] = clipped(range);
  uncommitedSelectionSet_.removeRange(begin, end - begin);
}

void KSMultiSelectableTableViewController::setSelectionAnchorAndTarget(int64_t row) {
  anchorIndex_ = nearestValidIndex(row);
  targetIndex_ = anchorIndex_;
}

void KSMultiSelectableTableViewController::selectFromAnchorToTarget(int64_t row) {
  // With no selectable row the clamped target is no row at all, and the range to it would add
  // rows the table does not have.
  if (firstRowNumber() > lastRowNumber()) return;
  int64_t target = nearestValidIndex(row);
  removeRowRange(closedRange(anchorIndex_, targetIndex_));
  selectRowRange(closedRange(anchorIndex_, target), true);
  targetIndex_ = target;
}

void KSMultiSelectableTableViewController::selectNextRowByExtendingSelection(bool extend) {
  const kui::IndexSet& set = uncommitedSelectionSet_;
  int64_t row = set.isEmpty() ? firstRowNumber() : signedRow(*set.last()) + 1;
  selectRowIndex(static_cast<uint64_t>(nearestValidIndex(row)), extend);
}

void KSMultiSelectableTableViewController::selectPrevRowByExtendingSelection(bool extend) {
  const kui::IndexSet& set = uncommitedSelectionSet_;
  int64_t row = lastRowNumber();
  if (!set.isEmpty()) {
    bool several = set.count() >= 2;
    row = signedRow(!extend && several ? *set.first() : *set.last()) - 1;
  }
  selectRowIndex(static_cast<uint64_t>(nearestValidIndex(row)), extend);
}

void KSMultiSelectableTableViewController::selectNextRow(kui::Responder* /*sender*/) {
  selectNextRowByExtendingSelection(false);
}

void KSMultiSelectableTableViewController::selectPrevRow(kui::Responder* /*sender*/) {
  selectPrevRowByExtendingSelection(false);
}

void KSMultiSelectableTableViewController::selectAll() {
  int64_t first = firstRowNumber();
  int64_t length = numberOfRows();
  selectRowRange({first, length}, false);
  anchorIndex_ = first;
  targetIndex_ = first + length - 1;
}

void KSMultiSelectableTableViewController::selectAll(kui::Responder* /*sender*/) {
  selectAll();
  selectionDidChange();
}

void KSMultiSelectableTableViewController::unselectAll() {
  uncommitedSelectionSet_.clear();
  anchorIndex_ = firstRowNumber();
  targetIndex_ = anchorIndex_;
}

void KSMultiSelectableTableViewController::resetSelectionSet() {
  commitedSelectionSet_.clear();
  unselectAll();
}

void KSMultiSelectableTableViewController::shiftIndexesStartingAtIndex(uint64_t start, int64_t delta) {
  uncommitedSelectionSet_.shift(start, delta);
  // Compared unsigned, as rows are: an end left at -1 by an empty table counts as after `start`.
  // An end before `start` stays, but is clamped too: it may be the last row, just removed.
  for (int64_t* end : {&anchorIndex_, &targetIndex_}) {
    bool moves = static_cast<uint64_t>(*end) >= start;
    *end = nearestValidIndex(moves ? *end + delta : *end);
  }
}

void KSMultiSelectableTableViewController::selectionDidChange() {
  const kui::IndexSet& was = commitedSelectionSet_;
  const kui::IndexSet& now = uncommitedSelectionSet_;
  // Only the rows with views can show anything; the walks below visit those, in the order a walk
  // over the whole sets would reach them, so every cell sees the same sequence of changes.
  std::vector<int64_t> shown = tableView() ? tableView()->rowsWithViews() : std::vector<int64_t>();
  auto selected = [](const kui::IndexSet& set, int64_t row) {
    return row >= 0 && set.contains(static_cast<uint64_t>(row));
  };

  // 1. Clear what was drawn: row i of the old selection touches rows i - 1 and i, so the rows i
  //    that matter are the shown rows and the rows just below them.
  int64_t cleared = -1;
  for (int64_t row : shown) {
    for (int64_t i : {row, row + 1}) {
      if (i <= cleared || !selected(was, i)) continue;
      cleared = i;
      if (auto above = cellAtRow(i - 1)) {
        above->setShouldDrawBottomSeparator(true);
        above->redraw();
      }
      if (auto cell = cellAtRow(i)) {
        cell->setSelectionState(0);
        cell->redraw();
      }
    }
  }

  // 2. Draw each run of the new selection; the row just above a run draws no separator line.
  for (int64_t row : shown) {
    auto cell = cellAtRow(row);
    if (!cell) continue;
    if (selected(now, row)) {
      int32_t state = Cell::kSelected;
      if (!selected(now, row - 1)) state |= Cell::kTopOfRun;
      if (!selected(now, row + 1)) state |= Cell::kBottomOfRun;
      cell->setSelectionState(state);
      cell->redraw();
    } else if (selected(now, row + 1)) {
      cell->setShouldDrawBottomSeparator(false);
      cell->redraw();
    }
  }

  // 3 and 4. Commit, then bring the first newly selected row, and only that one, into view; rows
  // already selected never scroll. Committing first matters: the table makes the views of rows
  // that scroll into view at once, and they read their state from the committed set.
  kui::IndexSet added = now;
  added.remove(was);
  commitedSelectionSet_ = uncommitedSelectionSet_;
  if (auto first = added.first(); first && tableView()) tableView()->scrollRowToVisible(signedRow(*first));
}

}  // namespace kestrun
