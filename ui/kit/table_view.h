// A table of one column of rows, each shown by a view that the delegate makes on demand and the
// table recycles by identifier. Only the rows that intersect the visible rectangle, widened by
// kVisibleMargin above and below, have views; a table of a million rows holds a dozen.
//
// Rows and heights. The data source says how many rows there are; the delegate gives each row's
// height (the table's rowHeight() by default). Heights are kept with their running sums
// (internal/row_heights.h): rowAtPoint, rowsInRect and rectOfRow cost O(log n), a height change
// (noteHeightOfRowsWithIndexesChanged) O(log n) and moves only the rows below it. Each row's rect
// is its height plus the vertical intercell spacing; the row view fills the rect and the cell
// view lies inside it, inset by half the spacing at the top and the bottom. The table is as tall
// as its rows, at least as tall as the clip view it scrolls in, and extraHeight() taller than
// that: it always scrolls that far past its last row, however few rows there are. It is as wide
// as that clip (its column with it unless setColumnWidth fixed the column's width).
//
// Views. For each row that comes into view the table asks the delegate for a row view
// (rowViewForRow; a plain TableRowView when it gives none) and for the cell (viewForTableColumn),
// each of which the delegate usually takes from makeViewWithIdentifier. Views of rows that leave
// the visible area go back to the table's pool under their identifier (views without one are
// dropped), but for the row holding the window's first responder, which keeps its views while it
// holds it. reloadData asks for everything anew; reloadDataForRowIndexes asks again for the cells
// of those rows that have views. bindCount() counts the cells asked for. A layout of the table set
// off while a row is being bound (by a view that lays its window out as it arrives in it) waits
// for the next pass.
//
// Batches. Between beginUpdates and endUpdates (nested pairs count as one), inserts, removes and
// moves apply to the row numbers at once, each against the rows as the calls before it left them
// (insert indexes are those after the insert, remove indexes those before it); the data source
// must already answer for the rows as they are after the batch. At the outermost endUpdates the
// table asks the heights of the inserted rows, rebinds the reloaded ones, and lays the rows out
// once: views of rows that stay keep their view (a moved row keeps its own), rows that come into
// view are bound, rows that left are recycled. Calls made outside a batch are batches of one.
//
// Animations of a batch (the platform's option values): an inserted row fades in (kFade) or
// slides in from below (kSlideUp) or above (kSlideDown) or from the side; a removed row fades out
// or slides away the same ways, then goes back to the pool; with kNone it appears and goes at once.
// When any change of the batch animates, rows that stay in view slide from their old place to the
// new one. Each animation lasts kRowAnimationDuration on the main run loop.
//
// Selection. The table keeps a RowSelection (row_selection.h) with its rules: a click selects a
// row alone, command-click toggles it, shift-click extends from the anchor; down and up arrows
// move the selection and with shift extend it; "selectAll" (the select-all action) takes every row
// when multiple selection is allowed. The delegate may refuse a row (shouldSelectRow) that a click
// or key would select. Row views show the selection; the delegate hears
// tableViewSelectionDidChange after every change, programmatic ones included. Inserts, removes and
// moves keep the selection on the same rows. Keys the table does not use (everything but up and
// down) go on up the responder chain.
// The selection is emphasized while the table is the first responder of the key window (a click
// on a row makes it so); row views show it (table_row_view.h).
//
// Dragging rows. With a data source that writes rows (writeRowsWithIndexes), a drag from a row
// (the selected rows when it starts on one of them) carries the payload the data source fills;
// while it moves over the table the data source validates the drop above the row nearest the
// pointer (proposedRow 0 to numberOfRows), and at mouse-up it accepts it. Only payloads of a type
// given to registerForDraggedTypes drop.
//
// Ownership: the table owns its row views and the pool; data source and delegate are not owned
// and are cleared by their owners before they go. Threads: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/drag.h"
#include "ui/kit/index_set.h"
#include "ui/kit/internal/row_heights.h"
#include "ui/kit/row_selection.h"
#include "ui/kit/table_row_view.h"
#include "ui/kit/view.h"

namespace kui {

class ClipView;
class TableView;

struct TableColumn {
  std::string identifier = "c1";
  double width = 0;
};

// The platform's row animation options.
enum TableViewAnimation : uint32_t {
  kTableViewAnimationEffectNone = 0,
  kTableViewAnimationEffectFade = 0x1,
  kTableViewAnimationEffectGap = 0x2,
  kTableViewAnimationSlideUp = 0x10,
  kTableViewAnimationSlideDown = 0x20,
  kTableViewAnimationSlideLeft = 0x30,
  kTableViewAnimationSlideRight = 0x40,
};

enum class TableDropOperation : int { kOn = 0, kAbove = 1 };

struct RowRange {
  int64_t location = 0;
  int64_t length = 0;
  bool operator==(const RowRange&) const = default;
};

class TableViewDataSource {
 public:
  virtual int64_t numberOfRowsInTableView(TableView& table) = 0;
  // Fills the payload of a drag of `rows`; false refuses the drag.
  virtual bool writeRowsWithIndexes(TableView& /*table*/, const IndexSet& /*rows*/,
                                    DragPayload& /*payload*/) {
    return false;
  }
  // The operation a drop above `row` would do; none refuses it.
  virtual uint64_t validateDrop(TableView& /*table*/, const DraggingInfo& /*info*/, int64_t /*row*/,
                                TableDropOperation /*operation*/) {
    return kDragOperationNone;
  }
  virtual bool acceptDrop(TableView& /*table*/, const DraggingInfo& /*info*/, int64_t /*row*/,
                          TableDropOperation /*operation*/) {
    return false;
  }

 protected:
  ~TableViewDataSource() = default;
};

class TableViewDelegate {
 public:
  virtual std::shared_ptr<View> viewForTableColumn(TableView& table, const TableColumn* column,
                                                   int64_t row) = 0;
  virtual std::shared_ptr<TableRowView> rowViewForRow(TableView& /*table*/, int64_t /*row*/) {
    return nullptr;
  }
  virtual double heightOfRow(TableView& table, int64_t row);
  virtual bool shouldSelectRow(TableView& /*table*/, int64_t /*row*/) { return true; }
  virtual void tableViewSelectionDidChange(TableView& /*table*/) {}
  virtual void tableViewColumnDidResize(TableView& /*table*/) {}

 protected:
  ~TableViewDelegate() = default;
};

class TableView : public View {
 public:
  static constexpr double kVisibleMargin = 64;
  static constexpr double kRowAnimationDuration = 0.25;
  // How far the pointer moves before a press on a row becomes a drag.
  static constexpr double kDragThreshold = 4;

  TableView();
  explicit TableView(const Rect& frame);
  ~TableView() override;

  TableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
  TableViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }

  // Geometry.
  const TableColumn& tableColumn() const { return column_; }
  void setColumnIdentifier(std::string identifier) { column_.identifier = std::move(identifier); }
  // Fixes the column's width; a negative width lets it follow the table's width again.
  void setColumnWidth(double width);
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; }
  Size intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(Size spacing) { spacing_ = spacing; }
  double extraHeight() const { return extraHeight_; }
  void setExtraHeight(double height);
  TableHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
  void setSelectionHighlightStyle(TableHighlightStyle style) { highlightStyle_ = style; }

  // Rows.
  int64_t numberOfRows() const { return static_cast<int64_t>(heights_.count()); }
  void reloadData();
  void reloadDataForRowIndexes(const IndexSet& rows);
  void beginUpdates();
  void endUpdates();
  void insertRowsAtIndexes(const IndexSet& rows, uint32_t animation);
  void removeRowsAtIndexes(const IndexSet& rows, uint32_t animation);
  void moveRowAtIndex(int64_t from, int64_t to);
  void noteHeightOfRowsWithIndexesChanged(const IndexSet& rows);

  // Views.
  // A pooled view with that identifier, or null.
  std::shared_ptr<View> makeViewWithIdentifier(const std::string& identifier);
  // The cell of the row; with `make`, bound now when the row has none. Null for rows outside the
  // table.
  std::shared_ptr<View> viewAtRow(int64_t row, bool makeIfNecessary);
  std::shared_ptr<TableRowView> rowViewAtRow(int64_t row, bool makeIfNecessary);
  // The row whose row view holds the view; -1 for a view outside the rows (or leaving).
  int64_t rowForView(const View* view) const;
  // The rows that have views, ascending.
  std::vector<int64_t> rowsWithViews() const;
  // How many cells the delegate was asked for, ever.
  uint64_t bindCount() const { return bindCount_; }
  size_t heightsBytesUsed() const { return heights_.bytesUsed(); }

  // Geometry of rows, in the table's coordinates.
  Rect rectOfRow(int64_t row) const;
  // -1 outside every row.
  int64_t rowAtPoint(Point point) const;
  RowRange rowsInRect(const Rect& rect) const;
  void scrollRowToVisible(int64_t row);

  // Selection.
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultiple_ = allows; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool allows) { allowsEmpty_ = allows; }
  const IndexSet& selectedRowIndexes() const { return selection_.rows(); }
  // The row last selected (the moving end of a range), or the last selected row; -1 for none.
  int64_t selectedRow() const;
  int64_t numberOfSelectedRows() const { return static_cast<int64_t>(selection_.rows().count()); }
  bool isRowSelected(int64_t row) const { return selection_.contains(row); }
  void selectRowIndexes(const IndexSet& rows, bool extend);
  void deselectRow(int64_t row);
  void deselectAll();
  void selectAll();

  // Whether the selection shows emphasized.
  bool isEmphasized() const { return emphasized_; }

  // Dragging.
  void registerForDraggedTypes(std::vector<std::string> types) { draggedTypes_ = std::move(types); }
  // The row a drag in progress would drop above; -1 when none.
  int64_t dropRow() const { return dropRow_; }

  // View.
  bool acceptsFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void viewDidMoveToWindow() override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool keyDown(const Event& event) override;
  void layout() override;
  void visibleRectDidChange() override;
  void setFrame(const Rect& frame) override;

 private:
  // A row with views.
  struct Slot {
    int64_t row = 0;
    std::shared_ptr<TableRowView> rowView;
    std::shared_ptr<View> cell;
    bool stale = false;          // reloaded in this batch
    bool fresh = true;           // bound since it was last placed
    std::optional<double> oldY;  // where it stood when the batch began
  };
  // Inserted rows of the open batch that animate as they arrive.
  struct Arriving {
    IndexSet rows;
    uint32_t animation;
  };

  void begin();
  void end();
  // Moves every row number at or after `start` by one (insert) or back by one (remove at start - 1).
  void shiftRowsFrom(int64_t start, int delta);
  // Sizes the table to its rows and its clip, and the column to the table.
  void tile();
  // Binds the rows that show, recycles those that left, places each row; animates when asked.
  void layOutRows(bool animate);
  void place(Slot& slot, bool animate);
  Slot& bind(int64_t row);
  void rebind(Slot& slot);
  void recycle(const std::shared_ptr<View>& view);
  void recycleSlot(Slot& slot);
  void animateLeaving(Slot slot, uint32_t animation);
  std::vector<Slot>::iterator slotAt(int64_t row);
  double heightFor(int64_t row);
  ClipView* clipView() const;
  double columnWidth() const;
  // Shows the selection on the row views and, outside a batch, tells the delegate when it differs
  // from `before`.
  void selectionChanged(const IndexSet& before);
  void showSelection();
  void setEmphasized(bool emphasized);
  void clickRow(int64_t row, uint64_t modifiers);
  bool selectable(int64_t row);
  // The drop position nearest a point: above row 0 to numberOfRows.
  int64_t dropRowAt(Point point) const;

  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  TableColumn column_;
  bool columnWidthFixed_ = false;
  double rowHeight_ = 24;
  Size spacing_;
  double extraHeight_ = 0;
  TableHighlightStyle highlightStyle_ = TableHighlightStyle::kRegular;

  RowHeights heights_;
  std::vector<Slot> slots_;  // ascending rows
  std::map<std::string, std::vector<std::shared_ptr<View>>> pool_;
  std::vector<std::shared_ptr<TableRowView>> plainRowViews_;
  uint64_t bindCount_ = 0;

  int batchDepth_ = 0;
  bool batchAnimates_ = false;
  IndexSet pendingHeights_;
  std::vector<Arriving> arriving_;
  std::vector<std::pair<Slot, uint32_t>> removed_;
  bool selectionTouched_ = false;  // a selected row went, or the selection was set, in the batch
  IndexSet selectionAtBegin_;
  bool tiling_ = false;
  bool retile_ = false;  // asked to size again while sizing
  // Rows being bound. Laid out meanwhile, the table would bind the row again before the first
  // binding has its slot, and could replace the slots a rebinding holds.
  int binding_ = 0;
  static constexpr int kMaxTilePasses = 4;

  RowSelection selection_;
  bool allowsMultiple_ = false;
  bool allowsEmpty_ = true;
  bool emphasized_ = false;

  std::vector<std::string> draggedTypes_;
  int64_t pressRow_ = -1;
  Point pressPoint_;
  bool dragging_ = false;
  DraggingInfo drag_;
  int64_t dropRow_ = -1;
  uint64_t dropOperation_ = kDragOperationNone;
};

}  // namespace kui
