/*
 * Moves a single selection through a table, by steps or by index. The select operations only work
 * out currSelected_; selectionDidChange then takes the look off the old row, puts it on the new
 * one and makes that row the start of the next step. Steps count from prevSelected_, so setting
 * currSelected_ alone does not move them until selectionDidChange runs.
 */
#include "app/controls/selectable_table.h"

#include <algorithm>

#include "ui/kit/index_set.h"

namespace kestrun {

void KSSelectableTableViewCell::select() {
  setIsSelected(true);
  redraw();
}

void KSSelectableTableViewCell::unselect() {
  setIsSelected(false);
  redraw();
}

void KSSelectableTableViewController::selectNextRow(kui::Responder* /*sender*/) {
  // Stepping from kNotFound would wrap around to a row; it stays there instead.
  currSelected_ = prevSelected_ == kNotFound ? kNotFound : std::min(prevSelected_ + 1, lastRowNumber());
  selectionDidChange();
}

void KSSelectableTableViewController::selectPrevRow(kui::Responder* /*sender*/) {
  // Neither kNotFound nor the smallest index has a row before it.
  bool stays = prevSelected_ == kNotFound || prevSelected_ == std::numeric_limits<int64_t>::min();
  currSelected_ = stays ? prevSelected_ : std::max(prevSelected_ - 1, firstRowNumber());
  selectionDidChange();
}

void KSSelectableTableViewController::selectRow(uint64_t row) {
  // Caps the unsigned row before the cast, which could otherwise turn a huge value negative.
  auto index = static_cast<int64_t>(std::min<uint64_t>(row, std::numeric_limits<int64_t>::max()));
  // The last row is applied last, so it wins in an empty table: with first 0 and last -1, row 3
  // becomes -1, which rowIndexIsValid refuses.
  currSelected_ = std::min(std::max(index, firstRowNumber()), lastRowNumber());
  selectionDidChange();
}

void KSSelectableTableViewController::selectionDidChange() {
  int64_t first = firstRowNumber();
  // The old row is cleared before the new one is set. When both are the same row, as when stepping
  // past the end, this order leaves it selected and without a line above it.
  if (rowIndexIsValid(prevSelected_)) {
    if (prevSelected_ > first) {
      if (auto above = cellAtRow(prevSelected_ - 1)) {
        above->setShouldDrawBottomSeparator(true);
        above->redraw();
      }
    }
    if (auto cell = cellAtRow(prevSelected_)) cell->unselect();
  }
  // cellAtRow copes without a table, but the direct calls on tableView_ below do not.
  if (rowIndexIsValid(currSelected_) && tableView_) {
    if (currSelected_ > first) {
      if (auto above = cellAtRow(currSelected_ - 1)) {
        above->setShouldDrawBottomSeparator(false);
        above->redraw();
      }
    }
    if (tableView_->selectedRow() != currSelected_) {
      tableView_->selectRowIndexes(kui::IndexSet(static_cast<size_t>(currSelected_)), false);
    }
    if (auto cell = cellAtRow(currSelected_)) cell->select();
    tableView_->scrollRowToVisible(currSelected_);
  }
  prevSelected_ = currSelected_;
}

std::shared_ptr<KSSelectableTableViewCell> KSSelectableTableViewController::cellAtRow(int64_t row) const {
  if (!tableView_) return nullptr;
  return std::dynamic_pointer_cast<KSSelectableTableViewCell>(tableView_->viewAtRow(row, true));
}

}  // namespace kestrun
