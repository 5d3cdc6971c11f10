// The selection controller: where each move lands, from no row, at the ends and on an empty table;
// which cells it selects and whose separators it hides and gives back; that it never addresses a
// row outside the table; that the selected row is scrolled into view.
#include "app/controls/selectable_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls/scroll_views.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kestrun::kNotFound;
using kestrun::KSQueryHandler;
using kestrun::KSSelectableTableViewCell;
using kestrun::KSSelectableTableViewController;
using kestrun::KSTableView;

// Each redraw writes "<row>:<s|->,<b|->" (selected, bottom separator) to the log.
class Cell : public KSSelectableTableViewCell {
 public:
  // The log is borrowed from the controller that makes the cell, so a cell must not redraw once
  // that controller is gone.
  explicit Cell(std::vector<std::string>& log) : log_(log) {}
  void redraw() override {
    log_.push_back(std::to_string(row) + ":" + (isSelected() ? "s" : "-") + "," +
                   (shouldDrawBottomSeparator() ? "b" : "-"));
  }
  int64_t row = -1;

 private:
  std::vector<std::string>& log_;
};

// Acts as selection controller, data source and delegate at once, so a test gets another table by
// changing rows or first and reloading. The query callbacks are empty because no test here runs a
// query.
class TableController : public KSSelectableTableViewController,
                        public kui::TableViewDataSource,
                        public kui::TableViewDelegate {
 public:
  void querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t, int32_t,
                           KSQueryHandler&) override {}
  void queryReturned(KSQueryHandler&) override {}
  // The lowest row that may be selected. With first = 2, rows 0 and 1 are shown but the selection
  // never lands on them.
  int64_t firstRowNumber() const override { return first; }

  int64_t numberOfRowsInTableView(kui::TableView&) override { return rows; }
  // Builds a new cell on each request, so flags set on a cell don't survive a new request for its
  // row. Tests therefore reload first and set separators afterwards.
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                int64_t row) override {
    auto cell = std::make_shared<Cell>(log);
    cell->row = row;
    return cell;
  }
  double heightOfRow(kui::TableView&, int64_t) override { return 40; }

  int64_t rows = 10;
  int64_t first = 0;
  std::vector<std::string> log;
};

// A 300 x 400 window: ten 40-point rows fill it.
class SelectableTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(kui::Size{300, 400});
    scroll = std::make_shared<kestrun::KSScrollView>();
    window->setContentView(scroll);
    controller = std::make_shared<TableController>();
    controller->setTableView(std::make_shared<KSTableView>());
    table().setDataSource(controller.get());
    table().setDelegate(controller.get());
    scroll->setDocumentView(controller->tableView());
  }
  // The table was given plain pointers to the controller, so both are cleared while it still
  // exists.
  void TearDown() override {
    table().setDataSource(nullptr);
    table().setDelegate(nullptr);
  }
  KSTableView& table() { return *controller->tableView(); }
  // The count has to change before reloadData, which makes the table ask its data source again.
  void reload(int64_t rows) {
    controller->rows = rows;
    table().reloadData();
  }
  // Runs moves written "next", "prev" or a row number.
  void run(const std::string& moves) {
    std::istringstream in(moves);
    for (std::string move; in >> move;) {
      if (move == "next") {
        controller->selectNextRow(nullptr);
      } else if (move == "prev") {
        controller->selectPrevRow(nullptr);
      } else {
        // Parsed as unsigned, because the cases go up to 18446744073709551615, which a signed
        // 64-bit parse would reject by throwing.
        controller->selectRow(std::stoull(move));
      }
    }
  }
  // The cell is used without a null check, so ask only for a row that has one at that moment.
  bool cellSelected(int64_t row) {
    return std::static_pointer_cast<Cell>(table().viewAtRow(row, false))->isSelected();
  }
  bool bottomSeparator(int64_t row) {
    return std::static_pointer_cast<Cell>(table().viewAtRow(row, false))->shouldDrawBottomSeparator();
  }

  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<kestrun::KSScrollView> scroll;
  std::shared_ptr<TableController> controller;
};

TEST_F(SelectableTableTest, BothIndexesStartAtNoRow) {
  // "No row yet" is the largest int64 and not -1, which keeps it apart from the -1 that a
  // selection on an empty table leaves behind.
  EXPECT_EQ(kNotFound, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(controller->prevSelected(), kNotFound);
  EXPECT_EQ(controller->currSelected(), kNotFound);
  EXPECT_EQ(controller->numberOfRows(), 0);
  EXPECT_EQ(controller->lastRowNumber(), -1);
}

TEST_F(SelectableTableTest, WhereTheMovesLand) {
  struct Case {
    int64_t rows;
    int64_t first;
    std::string moves;
    int64_t prev;      // prevSelected afterwards (currSelected equals it)
    int64_t selected;  // the table's selected row
  };
  // A row number is raised to the first row, then cut to the last: "25" of ten rows gives 9, and
  // "0" with first = 2 gives 2. With no rows the last row is -1, and being applied second it wins.
  // The largest unsigned number must be cut before it is taken as signed, or it would read as -1
  // and land on row 0.
  const std::vector<Case> cases = {
      {10, 0, "next", kNotFound, -1},  // from no row, no move reaches a row
      {10, 0, "prev", kNotFound, -1},
      {10, 0, "prev next next prev", kNotFound, -1},
      {0, 0, "0", -1, -1},           // empty table: clamped to 0, then to -1
      {0, 0, "0 next prev", 0, -1},  // steps from -1 as from a row; 0 is still no row
      {10, 0, "3 next next", 5, 5},
      {10, 0, "9 next", 9, 9},  // the last row holds
      {10, 0, "0 prev", 0, 0},  // so does the first
      {10, 0, "25", 9, 9},
      {10, 0, "18446744073709551615", 9, 9},
      {10, 2, "0", 2, 2},  // a subclass's first row
      {10, 2, "2 prev", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows from " + std::to_string(c.first) + ": " + c.moves);
    // Starts each case with a new controller and table, since the indexes left by one case would
    // decide where the next one's moves begin.
    TearDown();
    SetUp();
    controller->first = c.first;
    reload(c.rows);
    run(c.moves);
    // The indexes and the table's own selection are checked apart because they can differ: an
    // index of kNotFound, or of 0 on an empty table, leaves the table at -1.
    EXPECT_EQ(controller->prevSelected(), c.prev);
    EXPECT_EQ(controller->currSelected(), c.prev);
    EXPECT_EQ(table().selectedRow(), c.selected);
  }
}

TEST_F(SelectableTableTest, AnEmptyTableThatFillsSelectsFromTheTop) {
  reload(0);
  run("0");
  EXPECT_EQ(controller->prevSelected(), -1);
  EXPECT_TRUE(controller->log.empty());
  reload(4);
  // From -1 the step lands on -1 + 1 = 0, unlike a step from kNotFound, which goes nowhere.
  run("next");
  EXPECT_EQ(controller->prevSelected(), 0);
  EXPECT_TRUE(cellSelected(0));
}

TEST_F(SelectableTableTest, TheRowAboveTheSelectionLosesItsSeparatorUntilTheSelectionMovesOn) {
  reload(10);
  // Setting the flag doesn't redraw a cell: the log holds a single line after the first selection,
  // although it wasn't cleared in between.
  for (int64_t row = 0; row < 10; ++row) {
    std::static_pointer_cast<Cell>(table().viewAtRow(row, false))->setShouldDrawBottomSeparator(true);
  }
  run("0");
  EXPECT_EQ(controller->log, (std::vector<std::string>{"0:s,b"}));  // nothing above row 0 is touched

  controller->log.clear();
  run("5");
  // The old row is deselected first, then the row above the new one loses its separator, then the
  // new row is selected. Row 0 had no row above it, so there is no separator to give back.
  EXPECT_EQ(controller->log, (std::vector<std::string>{"0:-,b", "4:-,-", "5:s,b"}));
  EXPECT_FALSE(bottomSeparator(4));

  controller->log.clear();
  run("next");
  // Row 4 gets its separator back before anything else. Row 5 is redrawn twice: once as it is
  // deselected, and once more as it loses its separator for being the row above 6.
  EXPECT_EQ(controller->log, (std::vector<std::string>{"4:-,b", "5:-,b", "5:-,-", "6:s,b"}));
  EXPECT_TRUE(bottomSeparator(4));
  EXPECT_FALSE(bottomSeparator(5));
  EXPECT_FALSE(cellSelected(5));
  EXPECT_TRUE(cellSelected(6));
  EXPECT_EQ(table().selectedRow(), 6);

  controller->log.clear();
  // Three steps go from 6 to 9 and the fourth stays there. Selecting row 9 again must leave it
  // selected and row 8 without its separator, not undo either.
  run("next next next next");  // onto the last row, then staying there
  EXPECT_EQ(controller->prevSelected(), 9);
  EXPECT_EQ(controller->log.back(), "9:s,b");
  EXPECT_TRUE(cellSelected(9));
  EXPECT_FALSE(bottomSeparator(8));
  EXPECT_TRUE(bottomSeparator(7));
}

TEST_F(SelectableTableTest, TheRowAboveTheFirstSelectableRowKeepsItsSeparator) {
  controller->first = 2;
  reload(10);
  for (int64_t row = 0; row < 10; ++row) {
    std::static_pointer_cast<Cell>(table().viewAtRow(row, false))->setShouldDrawBottomSeparator(true);
  }
  run("2");
  // Row 1 lies directly above the selection but before the first selectable row, so it is left
  // alone.
  EXPECT_EQ(controller->log, (std::vector<std::string>{"2:s,b"}));
  EXPECT_TRUE(bottomSeparator(1));

  controller->log.clear();
  run("next");
  // Row 2 is selectable, so as the row above 3 it does lose its separator. Nothing is logged for
  // row 1, which had nothing to get back.
  EXPECT_EQ(controller->log, (std::vector<std::string>{"2:-,b", "2:-,-", "3:s,b"}));
  EXPECT_TRUE(bottomSeparator(1));
}

TEST_F(SelectableTableTest, TheSelectedRowIsScrolledIntoView) {
  reload(30);
  // Row 20 starts at 20 * 40 = 800 points, well below the 400 the window shows. The checks ask
  // that the whole row be visible, not where it ends up.
  run("20");
  kui::Rect shown = scroll->documentVisibleRect();
  kui::Rect row = table().rectOfRow(20);
  EXPECT_LE(shown.minY(), row.minY());
  EXPECT_GE(shown.maxY(), row.maxY());
  EXPECT_TRUE(cellSelected(20));
}

}  // namespace
