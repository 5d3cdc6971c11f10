// Multiple selection: where each edit leaves the selection, its anchor and its target; that the rows
// draw the committed selection (states, separators) and only after selectionDidChange; which row
// is scrolled to; that the controller looks only at the rows that have views, even when all of a
// hundred thousand rows are selected.
#include "app/inbox/ks_multi_selectable_table_view_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls/scroll_views.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kestrun::KSMultiSelectableTableViewCell;
using kestrun::KSMultiSelectableTableViewController;
using kestrun::KSQueryHandler;
using kestrun::KSTableView;

// Each redraw writes "<row>:<state>,<b|->" (selection state, bottom separator) to the log.
class Cell : public KSMultiSelectableTableViewCell {
 public:
  Cell(int64_t row, std::vector<std::string>& log) : row_(row), log_(log) {}
  void redraw() override {
    log_.push_back(std::to_string(row_) + ":" + std::to_string(selectionState()) + "," +
                   (shouldDrawBottomSeparator() ? "b" : "-"));
  }

 private:
  int64_t row_;  // where it was made; rows may move since
  std::vector<std::string>& log_;
};

// A KSTableView that records where each scroll took it: the top of what shows.
class RecordingTable : public KSTableView {
 public:
  void visibleRectDidChange() override {
    KSTableView::visibleRectDidChange();
    double top = visibleRect().minY();
    if (top != top_) scrolls.push_back(top);
    top_ = top;
  }
  std::vector<double> scrolls;

 private:
  double top_ = 0;
};

// Makes each row's cell as a list would: drawn from the committed selection, with its bottom line
// unless a selected run starts right below it. Counts the cells it is asked for and the rows the
// controller checks.
class Controller : public KSMultiSelectableTableViewController,
                   public kui::TableViewDataSource,
                   public kui::TableViewDelegate {
 public:
  explicit Controller(int64_t firstRow) : KSMultiSelectableTableViewController(firstRow), first(firstRow) {}
  void querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t, int32_t,
                           KSQueryHandler&) override {}
  void queryReturned(KSQueryHandler&) override {}
  int64_t firstRowNumber() const override { return first; }
  bool rowIndexIsValid(int64_t row) const override {
    ++rowChecks;
    return KSMultiSelectableTableViewController::rowIndexIsValid(row);
  }

  int64_t numberOfRowsInTableView(kui::TableView&) override { return rows; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView&, const kui::TableColumn*,
                                                int64_t row) override {
    ++cellsMade;
    auto cell = std::make_shared<Cell>(row, log);
    auto r = static_cast<uint64_t>(row);
    cell->setSelectionState(selectionStateForRow(r));
    cell->setShouldDrawBottomSeparator(!(containsRowIndex(r + 1) && !containsRowIndex(r)));
    return cell;
  }
  double heightOfRow(kui::TableView&, int64_t) override { return 40; }

  int64_t rows = 10;
  int64_t first;
  std::vector<std::string> log;
  uint64_t cellsMade = 0;
  mutable uint64_t rowChecks = 0;
};

std::string text(const kui::IndexSet& set) {
  std::ostringstream out;
  out << set;
  return out.str();
}

// A 300 x 400 window: ten 40-point rows fill it; rows 0 to 11 have views at the top (the table
// keeps views a margin beyond what shows).
class MultiSelectableTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(kui::Size{300, 400});
    scroll = std::make_shared<kestrun::KSScrollView>();
    window->setContentView(scroll);
    controller = std::make_shared<Controller>(firstRow);
    controller->setTableView(std::make_shared<RecordingTable>());
    table().setDataSource(controller.get());
    table().setDelegate(controller.get());
    table().setViewController(controller);
    scroll->setDocumentView(controller->tableView());
  }
  void TearDown() override {
    table().setDataSource(nullptr);
    table().setDelegate(nullptr);
  }
  RecordingTable& table() { return static_cast<RecordingTable&>(*controller->tableView()); }
  void reload(int64_t rows, int64_t first = 0) {
    controller->rows = rows;
    controller->first = first;
    controller->resetSelectionSet();
    table().reloadData();
  }
  std::shared_ptr<Cell> cell(int64_t row) {
    return std::static_pointer_cast<Cell>(table().viewAtRow(row, false));
  }

  // Runs edits, one word each:
  //   next prev next+ prev+    the arrow steps; "+" extends
  //   r5 r5+                   selectRowIndex
  //   x5                       removeRowIndex
  //   R8,5 R8,5+ X8,5          selectRowRange, removeRowRange (location, length)
  //   a5 t5                    setSelectionAnchorAndTarget, selectFromAnchorToTarget
  //   t+ t-                    the shift-arrows: the target moves by one
  //   all none                 selectAll, unselectAll
  //   ins2 del2                row 2 is inserted or deleted, and the selection follows
  //   top                      the table is scrolled to its top
  //   |                        selectionDidChange
  void run(const std::string& edits) {
    std::istringstream in(edits);
    for (std::string word; in >> word;) {
      bool extend = word.back() == '+' && word != "t+";
      std::string body = extend ? word.substr(0, word.size() - 1) : word;
      auto number = [&](size_t from) { return std::stoll(body.substr(from)); };
      auto range = [&] {
        size_t comma = body.find(',');
        return kui::RowRange{std::stoll(body.substr(1, comma - 1)), std::stoll(body.substr(comma + 1))};
      };
      KSMultiSelectableTableViewController& c = *controller;
      if (body == "next") {
        extend ? c.selectNextRowByExtendingSelection(true) : c.selectNextRow(nullptr);
      } else if (body == "prev") {
        extend ? c.selectPrevRowByExtendingSelection(true) : c.selectPrevRow(nullptr);
      } else if (body == "all") {
        c.selectAll();
      } else if (body == "none") {
        c.unselectAll();
      } else if (body == "top") {
        scroll->contentView()->scrollToPoint({0, 0});
      } else if (body == "|") {
        c.selectionDidChange();
      } else if (body == "t+" || body == "t-") {
        c.selectFromAnchorToTarget(c.targetIndex() + (body == "t+" ? 1 : -1));
      } else if (body.rfind("ins", 0) == 0) {
        int64_t row = number(3);
        ++controller->rows;
        table().insertRowsAtIndexes(kui::IndexSet(static_cast<size_t>(row)),
                                    kui::kTableViewAnimationEffectNone);
        c.shiftIndexesStartingAtIndex(static_cast<uint64_t>(row), 1);
      } else if (body.rfind("del", 0) == 0) {
        int64_t row = number(3);
        --controller->rows;
        table().removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(row)),
                                    kui::kTableViewAnimationEffectNone);
        c.shiftIndexesStartingAtIndex(static_cast<uint64_t>(row + 1), -1);
      } else if (body[0] == 'r') {
        c.selectRowIndex(std::stoull(body.substr(1)), extend);
      } else if (body[0] == 'x') {
        c.removeRowIndex(static_cast<uint64_t>(number(1)));
      } else if (body[0] == 'R') {
        c.selectRowRange(range(), extend);
      } else if (body[0] == 'X') {
        c.removeRowRange(range());
      } else if (body[0] == 'a') {
        c.setSelectionAnchorAndTarget(number(1));
      } else if (body[0] == 't') {
        c.selectFromAnchorToTarget(number(1));
      } else {
        FAIL() << "unknown edit " << word;
      }
    }
  }

  // Every selectable row with a view draws the selection `expected` as committed: its state bits,
  // and its bottom line unless a selected run starts right below it.
  void expectDrawn(const kui::IndexSet& expected) {
    auto selected = [&](int64_t row) { return row >= 0 && expected.contains(static_cast<size_t>(row)); };
    for (int64_t row : table().rowsWithViews()) {
      if (row < controller->first) continue;  // never touched
      SCOPED_TRACE("row " + std::to_string(row));
      int32_t state = 0;
      if (selected(row)) state = 1 | (selected(row - 1) ? 0 : 2) | (selected(row + 1) ? 0 : 4);
      EXPECT_EQ(cell(row)->selectionState(), state);
      EXPECT_EQ(controller->selectionStateForRow(static_cast<uint64_t>(row)), state);
      EXPECT_EQ(cell(row)->shouldDrawBottomSeparator(), !(selected(row + 1) && !selected(row)));
    }
  }

  int64_t firstRow = 0;  // of the controller SetUp makes
  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<kestrun::KSScrollView> scroll;
  std::shared_ptr<Controller> controller;
};

TEST_F(MultiSelectableTableTest, WhereEditsLeaveTheSelection) {
  struct Case {
    std::string edits;  // committed once more at the end
    std::string selected;
    int64_t anchor;
    int64_t target;
    int64_t rows = 10;
    int64_t first = 0;
    std::string states = "";   // the cells' states from row 0 on, when given
    std::string scrolls = "";  // the top of what shows after each scroll
  };
  const std::vector<Case> cases = {
      // An empty table changes nothing.
      {.edits = "next | prev | r0 | t+ | t- | next+ prev+",
       .selected = "[]",
       .anchor = 0,
       .target = 0,
       .rows = 0},
      // With nothing selected, next takes the first row and previous the last.
      {.edits = "next", .selected = "[0]", .anchor = 0, .target = 0},
      {.edits = "prev", .selected = "[9]", .anchor = 9, .target = 9},
      {.edits = "next", .selected = "[2]", .anchor = 2, .target = 2, .first = 2},
      // At the ends the end row stays selected alone.
      {.edits = "r9 | next", .selected = "[9]", .anchor = 9, .target = 9},
      {.edits = "r0 | prev", .selected = "[0]", .anchor = 0, .target = 0},
      {.edits = "r2 | prev", .selected = "[2]", .anchor = 2, .target = 2, .first = 2},
      // From rows 4 to 7, previous gives 3 alone and next 8 alone.
      {.edits = "r4 t7 | prev", .selected = "[3]", .anchor = 3, .target = 3},
      {.edits = "r4 t7 | next", .selected = "[8]", .anchor = 8, .target = 8},
      {.edits = "r4 r5+ r6+ r7+ | prev", .selected = "[3]", .anchor = 3, .target = 3},
      // Extending with the arrows adds the neighbour of the last row; anchor and target stay.
      {.edits = "r4 | next+ | next+", .selected = "[4-6]", .anchor = 4, .target = 4},
      {.edits = "r4 | prev+", .selected = "[3-4]", .anchor = 4, .target = 4},
      // Shift-extension from anchor 3.
      {.edits = "r3 t6", .selected = "[3-6]", .anchor = 3, .target = 6},
      {.edits = "r3 t6 | t4", .selected = "[3-4]", .anchor = 3, .target = 4},
      {.edits = "r3 t6 | t4 | t1", .selected = "[1-3]", .anchor = 3, .target = 1},
      {.edits = "r3 t+ t+ t+ t-", .selected = "[3-5]", .anchor = 3, .target = 5},
      {.edits = "r3 t25", .selected = "[3-9]", .anchor = 3, .target = 9},  // clamped
      // Before any plain click the range starts at the first selectable row.
      {.edits = "t5", .selected = "[0-5]", .anchor = 0, .target = 5},
      {.edits = "t5", .selected = "[1-5]", .anchor = 1, .target = 5, .first = 1},
      // A row added outside the anchor-to-target range survives its growing and shrinking.
      {.edits = "r3 t6 r9+ | t4", .selected = "[3-4, 9]", .anchor = 3, .target = 4},
      {.edits = "r3 t6 r9+ | t8 | t1", .selected = "[1-3, 9]", .anchor = 3, .target = 1},
      {.edits = "r3 t6 r0+ | t5", .selected = "[0, 3-5]", .anchor = 3, .target = 5},
      {.edits = "r3 t6 x5 | a8 t9", .selected = "[3-4, 6, 8-9]", .anchor = 8, .target = 9},
      // Select-all, and a shift-previous after it drops the last row.
      {.edits = "all", .selected = "[0-9]", .anchor = 0, .target = 9},
      {.edits = "all | t-", .selected = "[0-8]", .anchor = 0, .target = 8},
      {.edits = "all | none", .selected = "[]", .anchor = 0, .target = 0},
      // Ranges take rows without checking them; what lies below row 0 is left out.
      {.edits = "r1 R8,5+", .selected = "[1, 8-12]", .anchor = 1, .target = 1},
      {.edits = "r1 R8,5", .selected = "[8-12]", .anchor = 1, .target = 1},
      {.edits = "all X-2,4 X5,2", .selected = "[2-4, 7-9]", .anchor = 0, .target = 9},
      {.edits = "r4 R-3,5+", .selected = "[0-1, 4]", .anchor = 4, .target = 4},
      // Rows far past the table: refused one by one; from a range of them, next comes back.
      {.edits = "r3 | r18446744073709551615 r18446744073709551615+ r10+",
       .selected = "[3]",
       .anchor = 3,
       .target = 3},
      {.edits = "R9223372036854775806,1 | next", .selected = "[9]", .anchor = 9, .target = 9},
      // Inserts and deletes above keep the same items; a deleted selected row leaves; anchor and
      // target follow and stay selectable.
      {.edits = "r4 t6 | ins2", .selected = "[5-7]", .anchor = 5, .target = 7},
      {.edits = "r4 t6 | del1", .selected = "[3-5]", .anchor = 3, .target = 5},
      {.edits = "r4 t6 | del5", .selected = "[4-5]", .anchor = 4, .target = 5},
      {.edits = "r4 t6 | del4", .selected = "[4-5]", .anchor = 4, .target = 5},
      {.edits = "r4 t6 | del8", .selected = "[4-6]", .anchor = 4, .target = 6},
      // Row 10 is new to the drawn selection, and below what shows.
      {.edits = "r7 t9 | ins0", .selected = "[8-10]", .anchor = 8, .target = 10, .scrolls = "40"},
      {.edits = "r2 t4 | del1", .selected = "[1-3]", .anchor = 1, .target = 3, .first = 1},
      {.edits = "r1 | del1", .selected = "[]", .anchor = 1, .target = 1, .first = 1},
      {.edits = "r9 | del9 | t+", .selected = "[8]", .anchor = 8, .target = 8},
      {.edits = "all | del9", .selected = "[0-8]", .anchor = 0, .target = 8},
      // How runs draw: one row reads 7, three read 3, 1, 5; the row above loses its line and
      // gets it back.
      {.edits = "r4", .selected = "[4]", .anchor = 4, .target = 4, .states = "0000700"},
      {.edits = "r4 t6", .selected = "[4-6]", .anchor = 4, .target = 6, .states = "00003150"},
      {.edits = "r4 t6 r8+ r0+", .selected = "[0, 4-6, 8]", .anchor = 4, .target = 6, .states = "7000315070"},
      {.edits = "r4 t6 | none", .selected = "[]", .anchor = 0, .target = 0, .states = "0000000"},
      {.edits = "r4 t6 | t3", .selected = "[3-4]", .anchor = 4, .target = 3, .states = "00035000"},
      // The last row with a view gets its line back when the row below it, which has none, leaves.
      {.edits = "r0 r12+ | r0", .selected = "[0]", .anchor = 0, .target = 0, .rows = 30},
      // Only the first newly selected row is scrolled to; rows already selected never are.
      {.edits = "r15 r20+", .selected = "[15, 20]", .anchor = 15, .target = 15, .rows = 30, .scrolls = "240"},
      {.edits = "r15 r3+", .selected = "[3, 15]", .anchor = 15, .target = 15, .rows = 30},
      {.edits = "r15 | top | r15 r16+",
       .selected = "[15-16]",
       .anchor = 15,
       .target = 15,
       .rows = 30,
       .scrolls = "240 0 280"},
      {.edits = "r15 | r25+ r20+",
       .selected = "[15, 20, 25]",
       .anchor = 15,
       .target = 15,
       .rows = 30,
       .scrolls = "240 440"},
      {.edits = "r20 | r5", .selected = "[5]", .anchor = 5, .target = 5, .rows = 30, .scrolls = "440 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows from " + std::to_string(c.first) + ": " + c.edits);
    // A new controller for each case, never reset: a case sees it as it starts.
    firstRow = c.first;
    TearDown();
    SetUp();
    controller->rows = c.rows;
    table().reloadData();
    table().scrolls.clear();
    run(c.edits + " |");
    EXPECT_EQ(text(controller->commitedSelectionSet()), c.selected);
    EXPECT_EQ(controller->uncommitedSelectionSet(), controller->commitedSelectionSet());
    EXPECT_EQ(controller->anchorIndex(), c.anchor);
    EXPECT_EQ(controller->targetIndex(), c.target);
    EXPECT_EQ(controller->numberOfRowsSelected(), controller->commitedSelectionSet().count());
    expectDrawn(controller->commitedSelectionSet());
    std::string states;
    for (size_t row = 0; row < c.states.size(); ++row) {
      states += std::to_string(cell(static_cast<int64_t>(row))->selectionState());
    }
    EXPECT_EQ(states, c.states);
    std::string scrolls;
    for (double top : table().scrolls)
      scrolls += (scrolls.empty() ? "" : " ") + std::to_string(static_cast<int>(top));
    EXPECT_EQ(scrolls, c.scrolls);
  }
}

TEST_F(MultiSelectableTableTest, EditsShowOnlyOnceCommitted) {
  reload(10);
  controller->selectRowIndex(4, false);
  controller->selectFromAnchorToTarget(6);
  EXPECT_EQ(text(controller->uncommitedSelectionSet()), "[4-6]");
  EXPECT_TRUE(controller->commitedSelectionSet().isEmpty());
  EXPECT_FALSE(controller->containsRowIndex(5));
  EXPECT_EQ(controller->numberOfRowsSelected(), 0u);
  EXPECT_EQ(controller->selectionStateForRow(5), 0);
  EXPECT_TRUE(controller->log.empty());

  // Nothing to clear; then the row above the run loses its line and the run draws, in row order.
  controller->selectionDidChange();
  EXPECT_EQ(controller->log, (std::vector<std::string>{"3:0,-", "4:3,b", "5:1,b", "6:5,b"}));
  EXPECT_TRUE(controller->containsRowIndex(5));
  EXPECT_EQ(controller->numberOfRowsSelected(), 3u);

  // Moving on: the old rows are cleared and their upper neighbour gets its line back first.
  controller->log.clear();
  controller->selectNextRow(nullptr);
  EXPECT_TRUE(controller->log.empty());
  EXPECT_EQ(text(controller->commitedSelectionSet()), "[4-6]");
  controller->selectionDidChange();
  EXPECT_EQ(controller->log, (std::vector<std::string>{"3:0,b", "4:0,b", "4:0,b", "5:0,b", "5:0,b", "6:0,b",
                                                       "6:0,-", "7:7,b"}));

  // Unselecting shows at the next commit; a reset empties both sets and draws nothing.
  controller->unselectAll();
  EXPECT_TRUE(controller->containsRowIndex(7));
  controller->selectRowIndex(2, false);
  controller->log.clear();
  controller->first = 1;
  controller->resetSelectionSet();
  EXPECT_TRUE(controller->commitedSelectionSet().isEmpty());
  EXPECT_TRUE(controller->uncommitedSelectionSet().isEmpty());
  EXPECT_EQ(controller->anchorIndex(), 1);
  EXPECT_EQ(controller->targetIndex(), 1);
  EXPECT_TRUE(controller->log.empty());
  EXPECT_EQ(cell(7)->selectionState(), 7);  // until the table is reloaded
}

TEST_F(MultiSelectableTableTest, SelectionStateAndNearestValidRow) {
  reload(10);
  controller->selectRowRange({2, 3}, false);
  controller->selectRowIndex(0, true);
  controller->selectRowIndex(7, true);
  controller->selectionDidChange();
  const std::vector<std::pair<uint64_t, int32_t>> states = {{0, 7}, {1, 0}, {2, 3}, {3, 1},         {4, 5},
                                                            {5, 0}, {7, 7}, {9, 0}, {UINT64_MAX, 0}};
  for (auto [row, state] : states) EXPECT_EQ(controller->selectionStateForRow(row), state) << row;

  struct Nearest {
    int64_t rows, first, row, nearest;
  };
  const std::vector<Nearest> nearest = {
      {10, 0, -5, 0}, {10, 0, 0, 0},         {10, 0, 4, 4},         {10, 0, 9, 9},
      {10, 0, 12, 9}, {10, 1, 0, 1},         {0, 0, -5, -1},        {0, 0, 0, -1},
      {0, 0, 5, -1},  {10, 0, INT64_MAX, 9}, {10, 0, INT64_MIN, 0},
  };
  for (const Nearest& n : nearest) {
    reload(n.rows, n.first);
    EXPECT_EQ(controller->nearestValidIndex(n.row), n.nearest)
        << n.rows << " rows from " << n.first << ": " << n.row;
  }
}

TEST_F(MultiSelectableTableTest, CellAtRowOnlyFindsExistingViewsOfSelectableRows) {
  reload(30, 1);
  uint64_t made = controller->cellsMade;
  EXPECT_EQ(controller->cellAtRow(5), cell(5));
  EXPECT_NE(controller->cellAtRow(5), nullptr);
  EXPECT_NE(controller->cellAtRow(11), nullptr);
  for (int64_t row : {-1, 0, 12, 25, 29, 30}) EXPECT_EQ(controller->cellAtRow(row), nullptr) << row;
  EXPECT_EQ(controller->cellsMade, made);
  EXPECT_NE(table().viewAtRow(0, false), nullptr);  // row 0 has a view, but is not selectable
}

TEST_F(MultiSelectableTableTest, TheCellIsSelectedByItsFirstStateBit) {
  Cell c(0, controller->log);
  for (int32_t state = 0; state < 8; ++state) {
    c.setSelectionState(state);
    EXPECT_EQ(c.isSelected(), (state & 1) != 0) << state;
    EXPECT_EQ(c.selectionState(), state);
  }

  // The base class's ways of selecting set and clear that bit: selecting keeps the run bits.
  c.setSelectionState(6);
  c.select();
  EXPECT_EQ(c.selectionState(), 7);
  EXPECT_TRUE(c.isSelected());
  c.unselect();
  EXPECT_EQ(c.selectionState(), 0);
  EXPECT_FALSE(c.isSelected());
  c.setIsSelected(true);
  EXPECT_EQ(c.selectionState(), 1);
  c.setIsSelected(false);
  EXPECT_EQ(c.selectionState(), 0);
  EXPECT_EQ(controller->log, (std::vector<std::string>{"0:7,-", "0:0,-"}));  // each redraws
}

TEST_F(MultiSelectableTableTest, SelectAllOfAHundredThousandRowsLooksOnlyAtRowsWithViews) {
  reload(100000);
  std::vector<int64_t> shown = table().rowsWithViews();
  ASSERT_EQ(shown.size(), 12u);
  uint64_t made = controller->cellsMade;
  controller->rowChecks = 0;

  // The table's select-all command reaches the controller up the responder chain.
  EXPECT_TRUE(table().tryToPerform("selectAll", nullptr));
  EXPECT_EQ(controller->numberOfRowsSelected(), 100000u);
  EXPECT_EQ(controller->anchorIndex(), 0);
  EXPECT_EQ(controller->targetIndex(), 99999);
  EXPECT_EQ(controller->log.size(), shown.size());  // each row with a view drawn once
  EXPECT_LE(controller->rowChecks, 2 * shown.size());
  EXPECT_EQ(controller->cellsMade, made);
  EXPECT_TRUE(table().scrolls.empty());
  expectDrawn(kui::IndexSet::range(0, 100000));

  // Unselecting all of them costs as little.
  controller->log.clear();
  controller->rowChecks = 0;
  controller->unselectAll();
  controller->selectionDidChange();
  EXPECT_EQ(controller->numberOfRowsSelected(), 0u);
  EXPECT_LE(controller->log.size(), 2 * shown.size());
  EXPECT_LE(controller->rowChecks, 4 * shown.size());
  EXPECT_EQ(controller->cellsMade, made);
  expectDrawn(kui::IndexSet());

  // Rows that the scroll to the first new row brings into view show the new selection.
  controller->selectRowIndex(99999, false);
  controller->selectRowIndex(50000, true);
  controller->selectionDidChange();
  EXPECT_EQ(table().scrolls, (std::vector<double>{50001 * 40 - 400}));
  ASSERT_NE(cell(50000), nullptr);
  EXPECT_EQ(cell(50000)->selectionState(), 7);
  expectDrawn(controller->commitedSelectionSet());
}

}  // namespace
