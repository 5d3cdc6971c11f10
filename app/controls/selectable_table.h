// Keyboard-driven single selection over a KSTableView whose rows draw their own selected look.
//
// KSSelectableTableViewCell is the cell of such a row: it keeps whether it is selected and whether
// it draws its top and bottom separators, and draws all of that in redraw(), which every subclass
// must provide. Setting a flag draws nothing until the next redraw(); select() and unselect() set
// it through setIsSelected() and redraw. isSelected() and setIsSelected() are virtual so that a
// subclass can keep the selection in its own state.
//
// KSSelectableTableViewController keeps two row indexes, prevSelected (the row that shows selected)
// and currSelected (the row to select next); both start at kNotFound, no row. The select
// operations set currSelected and call selectionDidChange(), which moves the selected look:
//
//   1. a valid prevSelected: the row above it (when there is one past firstRowNumber()) gets its
//      bottom separator back and redraws, and the row itself is unselected;
//   2. a valid currSelected: the row above it loses its bottom separator (no line lies directly
//      over the selected row), the table selects exactly that row when it does not already, the
//      cell is selected and the table scrolls it into view;
//   3. prevSelected takes currSelected, valid or not.
//
// An index is valid from firstRowNumber() to lastRowNumber(); no other index addresses a cell.
// From kNotFound neither selectNextRow() nor selectPrevRow() reaches a row: the indexes stay at
// kNotFound until selectRow() or a subclass sets them. From any other index (-1 after an empty
// table, say) they step from prevSelected and hold at the ends.
//
// The controller is the delegate of a live query (KSQueryHandlerDelegate): every message does
// nothing here but queryReturned() and querySectionUpdated(), which a subclass must implement.
//
// Ownership: the controller owns its table; cells are the table's. Made with std::make_shared.
// Threads: main thread only; query messages arrive on the main queue.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "app/bridge/query_handler.h"
#include "app/controls/table_view.h"
#include "ui/kit/view.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

// The index that names no row.
inline constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

class KSSelectableTableViewCell : public kui::View {
 public:
  using kui::View::View;

  virtual bool isSelected() const { return isSelected_; }
  virtual void setIsSelected(bool selected) { isSelected_ = selected; }
  bool shouldDrawTopSeparator() const { return shouldDrawTopSeparator_; }
  void setShouldDrawTopSeparator(bool draw) { shouldDrawTopSeparator_ = draw; }
  bool shouldDrawBottomSeparator() const { return shouldDrawBottomSeparator_; }
  void setShouldDrawBottomSeparator(bool draw) { shouldDrawBottomSeparator_ = draw; }

  void select();
  void unselect();
  // Shows the selected or unselected look and the separators as the flags stand.
  virtual void redraw() = 0;

 private:
  bool isSelected_ = false;
  bool shouldDrawTopSeparator_ = false;
  bool shouldDrawBottomSeparator_ = false;
};

class KSSelectableTableViewController : public kui::ViewController, public KSQueryHandlerDelegate {
 public:
  const std::shared_ptr<KSTableView>& tableView() const { return tableView_; }
  void setTableView(std::shared_ptr<KSTableView> tableView) { tableView_ = std::move(tableView); }
  int64_t prevSelected() const { return prevSelected_; }
  void setPrevSelected(int64_t row) { prevSelected_ = row; }
  int64_t currSelected() const { return currSelected_; }
  void setCurrSelected(int64_t row) { currSelected_ = row; }

  // The rows the selection may address: firstRowNumber() to lastRowNumber(), 0 to the table's last
  // row unless a subclass says otherwise.
  virtual int64_t firstRowNumber() const { return 0; }
  virtual int64_t lastRowNumber() const { return tableRowCount() - 1; }
  virtual int64_t numberOfRows() const { return tableRowCount(); }
  virtual bool rowIndexIsValid(int64_t row) const {
    return firstRowNumber() <= row && row <= lastRowNumber();
  }

  // The row after prevSelected, at most the last one.
  virtual void selectNextRow(kui::Responder* sender);
  // The row before prevSelected, at least the first one.
  virtual void selectPrevRow(kui::Responder* sender);
  // The row clamped to the valid rows, first to the first row, then to the last.
  virtual void selectRow(uint64_t row);
  virtual void selectionDidChange();

  void queryWillUpdate(KSQueryHandler& /*handler*/) override {}
  void queryDataUpdated(const QueryObject& /*object*/, int32_t /*changeType*/,
                        const kui::IndexPath& /*oldIndexPath*/, const kui::IndexPath& /*newIndexPath*/,
                        KSQueryHandler& /*handler*/) override {}
  void queryDidUpdate(KSQueryHandler& /*handler*/) override {}
  void queryFinished(KSQueryHandler& /*handler*/) override {}
  void queryError(KSQueryHandler& /*handler*/) override {}

 private:
  int64_t tableRowCount() const { return tableView_ ? tableView_->numberOfRows() : 0; }
  // The selectable cell of a valid row, made when the row has none; null when the row's cell is of
  // another kind.
  std::shared_ptr<KSSelectableTableViewCell> cellAtRow(int64_t row) const;

  std::shared_ptr<KSTableView> tableView_;
  int64_t prevSelected_ = kNotFound;
  int64_t currSelected_ = kNotFound;
};

}  // namespace kestrun
