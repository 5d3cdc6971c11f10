// Multiple selection over a KSTableView whose rows draw their own selected look: plain clicks and
// arrow keys select one row, command-clicks toggle rows, shift-clicks and shift-arrows extend a
// range from a fixed anchor, and select-all takes every selectable row. The controller keeps the
// selection itself; the table's own selection is never set.
//
// Two sets of row numbers. Every editing operation changes the uncommitted set only and draws
// nothing; the caller then sends selectionDidChange(), which repaints the rows from the difference
// between the two sets and copies the uncommitted set into the committed one. Every query reads the
// committed set: what the user sees.
//
// The selectable rows are firstRowNumber() to lastRowNumber() (the base class's hooks; a list with
// a header row or a load-more row narrows them), and numberOfRows() is how many rows select-all
// takes from firstRowNumber(). The anchor is the fixed end of a range selection, the target its
// moving end. Both start at the first row the constructor is given: a constructor cannot ask a
// subclass for firstRowNumber(), so a subclass whose first selectable row is not 0 passes it,
// lest a shift-click before any plain click extend from a row that cannot be selected.
// unselectAll() and resetSelectionSet() put both at firstRowNumber(), selectAll() at the ends of
// what it selects, and every other writer clamps them into the selectable rows with
// nearestValidIndex().
//
// Cost. The sets are ranges, and selectionDidChange() visits only the rows that have views (at
// most a screenful): selecting all of a hundred thousand rows costs what the visible rows cost.
// Rows without a view show the selection when their view is made, from selectionStateForRow(),
// which a subclass gives every row view it makes or reuses.
//
// Ownership: as KSSelectableTableViewController (the controller owns its table; cells are the
// table's). Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/controls/selectable_table.h"
#include "ui/kit/index_set.h"
#include "ui/kit/table_view.h"

namespace kestrun {

// A row of a multi-selectable table. selectionState() tells it how to draw itself:
//   kSelected      the row is selected;
//   kTopOfRun      it is the top row of a run of adjacent selected rows;
//   kBottomOfRun   it is the bottom row of such a run.
// A selected row reads 1 (inside a run), 3 (top), 5 (bottom) or 7 (a run of one); an unselected
// row 0. The state is the cell's only selection: isSelected() answers the first bit, and
// setIsSelected(), select() and unselect() go through it (selecting sets the first bit and keeps
// the run bits; unselecting clears the state to 0, as no run ends on an unselected row). Setting
// the state draws nothing until the next redraw(); select() and unselect() redraw.
class KSMultiSelectableTableViewCell : public KSSelectableTableViewCell {
 public:
  static constexpr int32_t kSelected = 1;
  static constexpr int32_t kTopOfRun = 2;
  static constexpr int32_t kBottomOfRun = 4;

  using KSSelectableTableViewCell::KSSelectableTableViewCell;

  int32_t selectionState() const { return selectionState_; }
  void setSelectionState(int32_t state) { selectionState_ = state; }
  bool isSelected() const override { return (selectionState_ & kSelected) != 0; }
  void setIsSelected(bool selected) override { selectionState_ = selected ? selectionState_ | kSelected : 0; }

 private:
  int32_t selectionState_ = 0;
};

class KSMultiSelectableTableViewController : public KSSelectableTableViewController {
 public:
  const kui::IndexSet& commitedSelectionSet() const { return commitedSelectionSet_; }
  const kui::IndexSet& uncommitedSelectionSet() const { return uncommitedSelectionSet_; }
  int64_t anchorIndex() const { return anchorIndex_; }
  int64_t targetIndex() const { return targetIndex_; }

  // Queries of the committed set.
  bool containsRowIndex(uint64_t row) const;
  uint64_t numberOfRowsSelected() const;
  // 0 for a row that is not selected; else kSelected, plus kTopOfRun when the row above is not
  // selected, plus kBottomOfRun when the row below is not.
  int32_t selectionStateForRow(uint64_t row) const;
  // The row clamped first to firstRowNumber(), then to lastRowNumber(): with no selectable row the
  // answer is lastRowNumber(), which is no valid row.
  int64_t nearestValidIndex(int64_t row) const;
  // The existing multi-selectable cell of a valid row; null for a row outside the selectable rows,
  // a row without a view (out of sight) or a cell of another kind. Never makes a view.
  std::shared_ptr<KSMultiSelectableTableViewCell> cellAtRow(int64_t row) const;

  // Editing the uncommitted set; none of these draws.
  //
  // A valid row: without `extend` it becomes the only row, anchor and target; with it, it is added.
  void selectRowIndex(uint64_t row, bool extend);
  // Anchor and target stay.
  void removeRowIndex(uint64_t row);
  // Adds every row of the range (rows below 0 excepted), valid or not; without `extend` replaces
  // the selection. Anchor and target stay.
  void selectRowRange(kui::RowRange range, bool extend);
  void removeRowRange(kui::RowRange range);
  void setSelectionAnchorAndTarget(int64_t row);
  // Moves the target to the row (clamped), the anchor staying: the rows from the anchor to the old
  // target go, those from the anchor to the new target come. Rows selected outside the old range
  // stay. With no selectable row nothing changes.
  void selectFromAnchorToTarget(int64_t row);
  // The row after the last selected one (the first row when none is selected), held at the last.
  void selectNextRowByExtendingSelection(bool extend);
  // The row before the last selected one (the last row when none is selected), held at the first;
  // replacing a selection of several rows, the row before the first of them.
  void selectPrevRowByExtendingSelection(bool extend);
  // Every selectable row: numberOfRows() rows from firstRowNumber(), which becomes the anchor; the
  // last of them becomes the target.
  void selectAll();
  // Empties the uncommitted set; the committed set shows until the next selectionDidChange().
  void unselectAll();
  // Empties both sets without drawing, for a table reloaded with another list whose rows no longer
  // match the old numbers.
  void resetSelectionSet();
  // Keeps the selection on the same items while rows are inserted (delta > 0) or removed
  // (delta < 0) at `start`: the uncommitted set moves as kui::IndexSet::shift moves it (a negative
  // delta first drops the |delta| rows before `start`), an anchor or target at or after `start`
  // moves by delta, and both are clamped into the selectable rows (a removed last row takes
  // neither end with it). Call it once the table's rows are as the change left them. The
  // committed set keeps naming the rows as they are drawn; the next selectionDidChange() clears
  // those and paints the moved ones. An insert at k shifts from k by +1; a removal of row k shifts
  // from k + 1 by -1, which drops k.
  void shiftIndexesStartingAtIndex(uint64_t start, int64_t delta);

  // The arrow-key actions: one row, not extended. They leave selectionDidChange() to the caller.
  void selectNextRow(kui::Responder* sender) override;
  void selectPrevRow(kui::Responder* sender) override;
  // The "selectAll" action, which KSTableView passes up the responder chain to the controller (the
  // table's view controller, so that it follows the table): selectAll(), then selectionDidChange().
  // A subclass that extends it brings the other overload back with
  // `using KSMultiSelectableTableViewController::selectAll;`.
  virtual void selectAll(kui::Responder* sender);

  // Draws the uncommitted selection and commits it, on the rows that have views:
  //   1. each row of the committed set is cleared (state 0) and the row above it gets its bottom
  //      separator back;
  //   2. each run of the uncommitted set takes its states (top and bottom bits at its ends) and the
  //      row just above it loses its bottom separator;
  //   3. the committed set becomes the uncommitted one;
  //   4. the lowest row newly selected, and only that one, is scrolled into view (views that the
  //      scroll makes read the new selection from selectionStateForRow()).
  // Every cell touched is redrawn. A subclass that extends this calls it first. The base class's
  // single-selection version is not called.
  void selectionDidChange() override;

 protected:
  // Both sets empty, anchor and target at `firstRow`: the subclass's firstRowNumber().
  explicit KSMultiSelectableTableViewController(int64_t firstRow = 0);

 private:
  kui::IndexSet commitedSelectionSet_;
  kui::IndexSet uncommitedSelectionSet_;
  int64_t anchorIndex_;
  int64_t targetIndex_;
};

}  // namespace kestrun
