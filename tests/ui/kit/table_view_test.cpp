// The table: only visible rows have views; batches of inserts, removes, moves and reloads leave
// exactly the expected rows bound; heights, geometry, scrolling to a row; the selection rules
// through real events; dragging rows; keys it does not use go on.
#include "ui/kit/table_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/label.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::IndexSet;
using kui::Point;
using kui::Rect;
using kui::ScrollView;
using kui::Size;
using kui::TableView;
using kui::TextField;
using kui::View;
using kui::Window;

// A cell showing its item in a label.
class Cell : public View {
 public:
  Cell() : label(kui::Label::labelWithString("")) {
    label->setFrame(Rect(0, 0, 200, 20));
    addSubview(label);
  }
  void show(std::string shown) {
    item = std::move(shown);
    label->setStringValue(item);
  }
  // As a view that works out its key view loop when it arrives in a window.
  void viewDidMoveToWindow() override {
    if (layOutWindowOnArrival && window() != nullptr) window()->layoutIfNeeded();
  }
  std::string item;
  std::shared_ptr<kui::Label> label;
  bool layOutWindowOnArrival = false;
};

// A row view that counts how often its frame is set.
class CountingRowView : public kui::TableRowView {
 public:
  void setFrame(const Rect& frame) override {
    ++frames;
    TableRowView::setFrame(frame);
  }
  int frames = 0;
};

// Rows show items[row]; every cell asked for is counted.
class Model : public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  int64_t numberOfRowsInTableView(TableView&) override { return static_cast<int64_t>(items.size()); }
  std::shared_ptr<View> viewForTableColumn(TableView& table, const kui::TableColumn*, int64_t row) override {
    bound.push_back(row);
    auto cell = std::static_pointer_cast<Cell>(table.makeViewWithIdentifier("cell"));
    if (!cell) {
      cell = std::make_shared<Cell>();
      cell->setIdentifier("cell");
    }
    cell->show(items[static_cast<size_t>(row)]);
    cell->layOutWindowOnArrival = eagerCells;
    return cell;
  }
  std::shared_ptr<kui::TableRowView> rowViewForRow(TableView& table, int64_t) override {
    if (!countFrames) return nullptr;
    auto rowView = std::static_pointer_cast<CountingRowView>(table.makeViewWithIdentifier("row"));
    if (!rowView) {
      rowView = std::make_shared<CountingRowView>();
      rowView->setIdentifier("row");
    }
    return rowView;
  }
  double heightOfRow(TableView& table, int64_t row) override {
    heightAsked.push_back(row);
    if (wrapped > 0) {
      double width = table.tableColumn().width;
      return width > 0 ? std::ceil(wrapped / width) * 24 : 24;
    }
    auto found = heights.find(items[static_cast<size_t>(row)]);
    return found == heights.end() ? 96 : found->second;
  }
  bool shouldSelectRow(TableView&, int64_t row) override { return refused.count(row) == 0; }
  void tableViewSelectionDidChange(TableView&) override { ++selectionChanges; }
  void tableViewColumnDidResize(TableView& table) override {
    if (wrapped > 0) table.noteHeightOfRowsWithIndexesChanged(IndexSet::range(0, items.size()));
  }

  bool writeRowsWithIndexes(TableView&, const IndexSet& rows, kui::DragPayload& payload) override {
    payload.custom["rows"] = std::to_string(*rows.first());
    return true;
  }
  uint64_t validateDrop(TableView&, const kui::DraggingInfo&, int64_t row, kui::TableDropOperation) override {
    proposed.push_back(row);
    return kui::kDragOperationMove;
  }
  bool acceptDrop(TableView&, const kui::DraggingInfo& info, int64_t row, kui::TableDropOperation) override {
    accepted.push_back(info.payload.custom.at("rows") + " above " + std::to_string(row));
    return true;
  }

  std::vector<std::string> items;
  std::map<std::string, double> heights;
  std::vector<int64_t> bound;
  std::vector<int64_t> heightAsked;
  std::set<int64_t> refused;
  bool countFrames = false;
  bool eagerCells = false;  // cells lay their window out as they arrive in it
  double wrapped = 0;  // points of text each row wraps to the column's width (0: fixed heights)
  int selectionChanges = 0;
  std::vector<int64_t> proposed;
  std::vector<std::string> accepted;
};

// A 300 x 400 window showing the table in a scroll view; rows are 96 high, so rows 0 to 4 show
// (with the margin below the visible rectangle).
class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override { make(20); }
  void TearDown() override {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }

  void make(int rows, bool countFrames = false) {
    model.items.clear();
    for (int i = 0; i < rows; ++i) model.items.push_back("r" + std::to_string(i));
    model.countFrames = countFrames;
    window = std::make_shared<Window>(Size{300, 400});
    scroll = std::make_shared<ScrollView>();
    window->setContentView(scroll);
    table = std::make_shared<TableView>();
    scroll->setDocumentView(table);
    table->setDataSource(&model);
    table->setDelegate(&model);
    table->reloadData();
    model.bound.clear();
    model.heightAsked.clear();
  }

  // The item each row with views shows; every row's cell must show that row's item.
  std::vector<std::string> shown() {
    std::vector<std::string> items;
    for (int64_t row : table->rowsWithViews()) {
      auto cell = std::static_pointer_cast<Cell>(table->viewAtRow(row, false));
      EXPECT_EQ(cell->item, model.items[static_cast<size_t>(row)]) << "row " << row;
      items.push_back(cell->item);
    }
    return items;
  }

  void click(int64_t row, uint64_t modifiers = 0) {
    Point at{10, table->rectOfRow(row).midY() - scroll->documentVisibleRect().minY()};
    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, at, 0, modifiers));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, at, 0, modifiers));
  }

  kui::testing::ScopedMainLoop loop;
  Model model;
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveViewsAndViewsAreRecycled) {
  EXPECT_EQ(table->rowsWithViews(), (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(shown(), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
  EXPECT_EQ(table->frame().size, (Size{300, 20 * 96}));
  std::shared_ptr<View> first = table->viewAtRow(0, false);

  scroll->contentView()->scrollToPoint({0, 1000});  // rows 9 (from 936) to 15 (to 1464)
  EXPECT_EQ(table->rowsWithViews(), (std::vector<int64_t>{9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(model.bound, (std::vector<int64_t>{9, 10, 11, 12, 13, 14, 15}));
  shown();
  // The views of the rows that left came back for the rows that came.
  EXPECT_NE(first->superview(), nullptr);
  EXPECT_GE(table->rowForView(first.get()), 9);
  EXPECT_EQ(table->viewAtRow(0, false), nullptr);
  EXPECT_NE(table->viewAtRow(0, true), nullptr);
  EXPECT_EQ(table->viewAtRow(20, true), nullptr);
}

TEST_F(TableViewTest, ABatchBindsOnlyInsertedReloadedAndArrivingRows) {
  std::shared_ptr<View> r3 = table->viewAtRow(3, false);
  table->beginUpdates();
  table->removeRowsAtIndexes(IndexSet(1), kui::kTableViewAnimationEffectFade);  // r0 r2 r3 r4 ...
  table->insertRowsAtIndexes(IndexSet(0), kui::kTableViewAnimationSlideUp);     // n r0 r2 r3 ...
  table->moveRowAtIndex(3, 1);                                                  // n r3 r0 r2 r4
  table->reloadDataForRowIndexes(IndexSet(4));
  model.items = {"n", "r3", "r0", "r2", "r4*"};
  for (int i = 5; i < 20; ++i) model.items.push_back("r" + std::to_string(i));
  EXPECT_TRUE(model.bound.empty());  // nothing is asked for before the batch ends
  table->endUpdates();

  EXPECT_EQ(model.heightAsked, (std::vector<int64_t>{0}));
  std::set<int64_t> bound(model.bound.begin(), model.bound.end());
  EXPECT_EQ(bound, (std::set<int64_t>{0, 4}));
  EXPECT_EQ(model.bound.size(), 2u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"n", "r3", "r0", "r2", "r4*"}));
  EXPECT_EQ(table->viewAtRow(1, false), r3);  // the moved row kept its own view
}

// A cell that lays its window out as it arrives sets the table's layout off in the middle of
// binding or rebinding its row: each row is still bound once and shows its one cell.
TEST_F(TableViewTest, ACellThatLaysOutItsWindowOnArrivalIsBoundOnce) {
  model.eagerCells = true;
  table->reloadData();
  EXPECT_EQ(model.bound, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  model.bound.clear();
  table->beginUpdates();
  model.items.insert(model.items.begin() + 2, "n");
  table->insertRowsAtIndexes(IndexSet(2), kui::kTableViewAnimationEffectFade);
  EXPECT_NE(table->viewAtRow(2, true), nullptr);  // made at once, inside the batch
  table->endUpdates();
  EXPECT_EQ(model.bound, (std::vector<int64_t>{2}));
  EXPECT_EQ(shown(), (std::vector<std::string>{"r0", "r1", "n", "r2", "r3"}));
  EXPECT_EQ(table->subviews().size(), 5u) << "one row view per row";

  // Rebound with a layout of the table pending, alone and in a batch.
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    model.bound.clear();
    table->setNeedsLayout();
    if (batch) table->beginUpdates();
    model.items[1] = batch ? "b" : "a";
    table->reloadDataForRowIndexes(IndexSet(1));
    if (batch) table->endUpdates();
    EXPECT_EQ(model.bound, (std::vector<int64_t>{1}));
    EXPECT_EQ(table->subviews().size(), 5u);
  }
  window->layoutIfNeeded();  // the pass put off binds nothing more
  EXPECT_EQ(model.bound, (std::vector<int64_t>{1}));
  EXPECT_EQ(shown(), (std::vector<std::string>{"r0", "b", "n", "r2", "r3"}));
}

TEST_F(TableViewTest, ChangesOffScreenBindNothing) {
  std::vector<std::shared_ptr<View>> before;
  for (int64_t row : table->rowsWithViews()) before.push_back(table->viewAtRow(row, false));
  table->beginUpdates();
  table->removeRowsAtIndexes(IndexSet(15), kui::kTableViewAnimationEffectFade);
  table->insertRowsAtIndexes(IndexSet::range(16, 3), kui::kTableViewAnimationSlideUp);
  table->moveRowAtIndex(12, 18);
  table->reloadDataForRowIndexes(IndexSet(10));
  table->endUpdates();
  EXPECT_TRUE(model.bound.empty());
  std::vector<std::shared_ptr<View>> after;
  for (int64_t row : table->rowsWithViews()) after.push_back(table->viewAtRow(row, false));
  EXPECT_EQ(after, before);
  EXPECT_EQ(table->numberOfRows(), 22);
}

TEST_F(TableViewTest, RemovedRowsAnimateOutThenGoBackToThePool) {
  std::shared_ptr<View> r0 = table->viewAtRow(0, false);
  std::shared_ptr<kui::TableRowView> rowView = table->rowViewAtRow(0, false);
  model.items.erase(model.items.begin());
  table->removeRowsAtIndexes(IndexSet(0), kui::kTableViewAnimationEffectFade);
  EXPECT_EQ(rowView->superview(), table.get());  // still fading
  EXPECT_EQ(table->rowForView(r0.get()), -1);
  EXPECT_EQ(rowView->layer().animationKeys(), (std::vector<std::string>{"tableLeave.opacity"}));
  EXPECT_EQ(model.bound, (std::vector<int64_t>{4}));  // r5 came into view
  // The rows below slide up from where they were.
  EXPECT_NE(table->rowViewAtRow(0, false)->layer().animation("position"), nullptr);
  loop->advance(std::chrono::milliseconds(300));
  EXPECT_EQ(rowView->superview(), nullptr);
  EXPECT_EQ(r0->superview(), nullptr);
  EXPECT_EQ(table->makeViewWithIdentifier("cell"), r0);

  // Without an animation a row goes at once.
  std::shared_ptr<kui::TableRowView> next = table->rowViewAtRow(0, false);
  model.items.erase(model.items.begin());
  table->removeRowsAtIndexes(IndexSet(0), kui::kTableViewAnimationEffectNone);
  EXPECT_EQ(next->superview(), nullptr);
  shown();
}

TEST_F(TableViewTest, AHeightChangeMovesOnlyTheRowsBelowIt) {
  make(20, true);
  std::vector<int> framesBefore;
  for (int64_t row = 0; row < 5; ++row) {
    framesBefore.push_back(
        std::static_pointer_cast<CountingRowView>(table->rowViewAtRow(row, false))->frames);
  }
  model.heights["r2"] = 150;
  table->noteHeightOfRowsWithIndexesChanged(IndexSet(2));
  auto frames = [&](int64_t row) {
    return std::static_pointer_cast<CountingRowView>(table->rowViewAtRow(row, false))->frames;
  };
  EXPECT_EQ(frames(0), framesBefore[0]);
  EXPECT_EQ(frames(1), framesBefore[1]);
  EXPECT_EQ(frames(2), framesBefore[2] + 1);
  EXPECT_EQ(frames(3), framesBefore[3] + 1);
  EXPECT_EQ(table->rectOfRow(3), Rect(0, 96 * 2 + 150, 300, 96));
  EXPECT_EQ(table->rowViewAtRow(3, false)->frame(), table->rectOfRow(3));
  EXPECT_EQ(table->frame().height(), 19 * 96 + 150);
  EXPECT_EQ(model.heightAsked, (std::vector<int64_t>{2}));
}

TEST_F(TableViewTest, RowsThatWrapToTheColumnKeepTheTableAsTallAsThey) {
  // The delegate retells the heights when the column's width changes; the table's height follows
  // them, so the last rows stay within reach.
  model.wrapped = 6000;
  table->reloadData();
  auto rowsEnd = [&] { return table->rectOfRow(table->numberOfRows() - 1).maxY(); };
  EXPECT_EQ(table->frame().height(), rowsEnd());
  for (double width : {600.0, 200.0, 300.0}) {
    window->setContentSize({width, 400});
    EXPECT_EQ(table->tableColumn().width, width);
    EXPECT_EQ(table->frame().height(), rowsEnd()) << "at width " << width;
  }
  window->setContentSize({200, 400});
  table->scrollRowToVisible(19);
  EXPECT_EQ(scroll->documentVisibleRect().minY(), table->rectOfRow(19).minY());  // a row taller than the view
  EXPECT_EQ(table->rowsWithViews().back(), 19);
}

TEST_F(TableViewTest, AScrollerThatComesAndGoesResizesTheTableAndItsColumn) {
  make(2);
  scroll->setHasVerticalScroller(true);  // hidden while the rows fit
  scroll->setScrollerStyle(kui::ScrollerStyle::kLegacy);
  EXPECT_EQ(table->frame().width(), 300);
  for (int i = 2; i < 20; ++i) model.items.push_back("r" + std::to_string(i));
  table->insertRowsAtIndexes(IndexSet::range(2, 18), kui::kTableViewAnimationEffectNone);
  double clipWidth = scroll->contentView()->bounds().width();
  EXPECT_LT(clipWidth, 300);
  EXPECT_EQ(table->frame().width(), clipWidth);
  EXPECT_EQ(table->tableColumn().width, clipWidth);
  EXPECT_EQ(table->rectOfRow(0).width(), clipWidth);
  model.items.resize(2);
  table->removeRowsAtIndexes(IndexSet::range(2, 18), kui::kTableViewAnimationEffectNone);
  EXPECT_EQ(table->frame().width(), 300);
  EXPECT_EQ(table->tableColumn().width, 300);
}

TEST_F(TableViewTest, TheExtraHeightLiesBelowTheClipWhenTheRowsAreShorter) {
  make(2);  // 192 points of rows in a 400-point clip
  table->setExtraHeight(20);
  EXPECT_EQ(table->frame().height(), 420);
  scroll->scrollWheel(Event::scroll({10, 10}, 0, -100, kui::EventPhase::kNone));
  EXPECT_EQ(scroll->documentVisibleRect().minY(), 20);  // it scrolls that far, no further
  table->setExtraHeight(0);
  EXPECT_EQ(table->frame().height(), 400);
}

TEST_F(TableViewTest, GeometryOnVariableHeights) {
  model.heights = {{"r0", 16}, {"r3", 200}};
  table->setIntercellSpacing(Size{0, 4});
  table->setExtraHeight(48);
  table->reloadData();
  // Each row is its height plus 4: 20, 100, 100, 204, 100, ...
  EXPECT_EQ(table->rectOfRow(0), Rect(0, 0, 300, 20));
  EXPECT_EQ(table->rectOfRow(3), Rect(0, 220, 300, 204));
  EXPECT_EQ(table->viewAtRow(3, false)->frame(), Rect(0, 2, 300, 200));  // inset by half the spacing
  EXPECT_EQ(table->rowAtPoint({10, 19.9}), 0);
  EXPECT_EQ(table->rowAtPoint({10, 20}), 1);
  EXPECT_EQ(table->rowAtPoint({10, 423.9}), 3);
  EXPECT_EQ(table->rowAtPoint({10, 424}), 4);
  EXPECT_EQ(table->rowAtPoint({10, -1}), -1);
  EXPECT_EQ(table->rowAtPoint({400, 30}), -1);
  double total = 20 + 204 + 18 * 100;
  EXPECT_EQ(table->rowAtPoint({10, total}), -1);  // in the extra height below the rows
  EXPECT_EQ(table->frame().height(), total + 48);
  EXPECT_EQ(table->rowsInRect(Rect(0, 19, 300, 202)), (kui::RowRange{0, 4}));
  EXPECT_EQ(table->rowsInRect(Rect(0, 20, 300, 200)), (kui::RowRange{1, 2}));  // ends where row 3 starts
  EXPECT_EQ(table->rowsInRect(Rect(0, total + 1, 300, 40)), (kui::RowRange{0, 0}));
}

TEST_F(TableViewTest, ScrollRowToVisibleAtBothEdges) {
  auto origin = [&] { return scroll->contentView()->bounds().minY(); };
  table->scrollRowToVisible(10);  // below: its bottom edge meets the clip's
  EXPECT_EQ(origin(), 11 * 96 - 400);
  EXPECT_EQ(table->rowsWithViews().back(), 11);
  table->scrollRowToVisible(8);  // already visible: stays
  EXPECT_EQ(origin(), 11 * 96 - 400);
  table->scrollRowToVisible(2);  // above: its top edge meets the clip's
  EXPECT_EQ(origin(), 2 * 96);
  shown();
  table->scrollRowToVisible(19);
  EXPECT_EQ(origin(), 20 * 96 - 400);
  table->scrollRowToVisible(25);  // no such row
  EXPECT_EQ(origin(), 20 * 96 - 400);
}

// The row holding the window's keyboard keeps its views (and so the keyboard) while scrolled out
// of sight; once the keyboard has gone, it leaves like any other row.
TEST_F(TableViewTest, TheRowHoldingTheKeyboardKeepsItsViewsOutOfSight) {
  class Field : public View {
   public:
    bool acceptsFirstResponder() const override { return true; }
  };
  const std::shared_ptr<View> cell = table->viewAtRow(1, false);
  auto field = std::make_shared<Field>();
  cell->addSubview(field);
  ASSERT_TRUE(window->makeFirstResponder(field.get()));

  scroll->contentView()->scrollToPoint({0, 1000});
  EXPECT_EQ(table->rowsWithViews(), (std::vector<int64_t>{1, 9, 10, 11, 12, 13, 14, 15}));
  shown();
  EXPECT_EQ(window->firstResponder(), field.get());
  scroll->contentView()->scrollToPoint({0, 0});
  EXPECT_EQ(table->rowsWithViews(), (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(table->viewAtRow(1, false), cell);
  EXPECT_EQ(window->firstResponder(), field.get());

  ASSERT_TRUE(window->makeFirstResponder(nullptr));
  scroll->contentView()->scrollToPoint({0, 1000});
  EXPECT_EQ(table->rowsWithViews(), (std::vector<int64_t>{9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(TableViewTest, SelectionByClicksAndArrowKeys) {
  table->setAllowsMultipleSelection(true);
  window->makeFirstResponder(table.get());
  auto key = [&](char32_t arrow, uint64_t modifiers = 0) {
    window->sendEvent(Event::arrowKey(EventType::kKeyDown, arrow, modifiers));
  };
  constexpr uint64_t kShift = kui::kShiftKeyMask;
  constexpr uint64_t kCommand = kui::kCommandKeyMask;
  struct Step {
    std::function<void()> act;
    std::vector<size_t> selected;
  };
  std::vector<Step> steps = {
      {[&] { click(1); }, {1}},
      {[&] { click(3, kShift); }, {1, 2, 3}},
      {[&] { click(0, kCommand); }, {0, 1, 2, 3}},
      {[&] { click(2, kCommand); }, {0, 1, 3}},
      {[&] { click(1); }, {1}},
      {[&] { key(kui::kDownArrowCharacter, kShift); }, {1, 2}},
      {[&] { key(kui::kDownArrowCharacter, kShift); }, {1, 2, 3}},
      {[&] { key(kui::kUpArrowCharacter, kShift); }, {1, 2}},
      {[&] { key(kui::kUpArrowCharacter); }, {0}},  // two or more selected: above the first
      {[&] { key(kui::kUpArrowCharacter); }, {0}},  // the top holds
      {[&] { key(kui::kDownArrowCharacter); }, {1}},
      {[&] { window->firstResponder()->tryToPerform("selectAll", nullptr); }, {}},
  };
  std::vector<size_t> all;
  for (size_t r = 0; r < 20; ++r) all.push_back(r);
  steps.back().selected = all;
  int changes = 0;
  std::vector<size_t> previous;
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].act();
    EXPECT_EQ(table->selectedRowIndexes().indexes(), steps[i].selected) << "step " << i;
    // The delegate hears of every change, and only of changes.
    if (steps[i].selected != previous) ++changes;
    EXPECT_EQ(model.selectionChanges, changes) << "step " << i;
    previous = steps[i].selected;
  }
  for (int64_t row : table->rowsWithViews()) EXPECT_TRUE(table->rowViewAtRow(row, false)->isSelected());
}

// The selection is emphasized while the table has the keyboard of the key window: the row fills
// with the strong colour and its label's text turns to the selected-text colour. Otherwise the row
// fills with the quiet colour and the text keeps its own.
TEST_F(TableViewTest, TheSelectionIsEmphasizedWhileTheTableHasTheKeyboardOfTheKeyWindow) {
  auto other = std::make_shared<Window>(Size{100, 100});
  window->makeKeyWindow();
  auto drawn = [&](int64_t row) {
    kui::RecordingDrawContext context;
    kui::renderLayer(table->rowViewAtRow(row, false)->layer(), context);
    std::string all;
    for (const std::string& op : context.operations()) all += op + "\n";
    return all;
  };
  auto has = [](const std::string& all, const kui::Color& color) { return all.find(color.hex()) != std::string::npos; };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool emphasized;
  };
  std::vector<Step> steps = {
      {"a click on a row's label", [&] { click(1); }, true},
      {"another window is key", [&] { other->makeKeyWindow(); }, false},
      {"the window is key again", [&] { window->makeKeyWindow(); }, true},
      {"the window takes the keyboard", [&] { window->makeFirstResponder(nullptr); }, false},
      {"the table takes it back", [&] { window->makeFirstResponder(table.get()); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(table->isEmphasized(), step.emphasized);
    std::shared_ptr<kui::TableRowView> selected = table->rowViewAtRow(1, false);
    ASSERT_TRUE(selected->isSelected());
    EXPECT_EQ(selected->isEmphasized(), step.emphasized);
    auto cell = std::static_pointer_cast<Cell>(table->viewAtRow(1, false));
    kui::BackgroundStyle style = step.emphasized ? kui::BackgroundStyle::kEmphasized : kui::BackgroundStyle::kNormal;
    EXPECT_EQ(cell->backgroundStyle(), style);
    EXPECT_EQ(cell->label->backgroundStyle(), style);
    std::string all = drawn(1);
    EXPECT_TRUE(has(all, step.emphasized ? kui::TableRowView::selectionColor() : kui::TableRowView::inactiveSelectionColor())) << all;
    EXPECT_TRUE(has(all, step.emphasized ? TextField::selectedTextColor() : TextField::defaultTextColor())) << all;
    // A row that is not selected keeps the normal look.
    EXPECT_EQ(table->viewAtRow(2, false)->backgroundStyle(), kui::BackgroundStyle::kNormal);
    all = drawn(2);
    EXPECT_TRUE(has(all, TextField::defaultTextColor())) << all;
    EXPECT_FALSE(has(all, kui::TableRowView::selectionColor())) << all;
  }
  // A label a cell adds while its row shows the emphasis (a tag that appears) follows the cell.
  auto late = kui::Label::labelWithString("Draft");
  table->viewAtRow(1, false)->addSubview(late);
  EXPECT_EQ(late->backgroundStyle(), kui::BackgroundStyle::kEmphasized);
  // A row that comes into view selected shows the emphasis at once, with a recycled cell that was
  // emphasized before; the row it left shows none.
  table->selectRowIndexes(IndexSet(15), false);
  table->scrollRowToVisible(15);
  ASSERT_FALSE(table->viewAtRow(1, false));
  EXPECT_EQ(table->viewAtRow(15, false)->backgroundStyle(), kui::BackgroundStyle::kEmphasized);
  table->scrollRowToVisible(1);
  EXPECT_EQ(table->viewAtRow(1, false)->backgroundStyle(), kui::BackgroundStyle::kNormal);
  // A table that leaves its window loses the emphasis.
  table->removeFromSuperview();
  EXPECT_FALSE(table->isEmphasized());
}

// A click on a row's label takes the keyboard from the first responder; one that, as it lets go
// (an edit that ends by changing the window), takes the table out of the window, and with it the
// table's last owner, ends the click there: nothing is selected and nothing of the table is used.
TEST_F(TableViewTest, AClickWhoseResigningResponderRemovesTheTableEndsThere) {
  class Editor : public View {
   public:
    bool acceptsFirstResponder() const override { return true; }
    bool resignFirstResponder() override {
      if (auto leaving = table.lock()) leaving->removeFromSuperview();
      return true;
    }
    std::weak_ptr<View> table;
  };
  Model own;
  own.items = {"a", "b", "c"};
  auto content = std::make_shared<View>();
  window->setContentView(content);
  auto editor = std::make_shared<Editor>();
  content->addSubview(editor);
  std::weak_ptr<TableView> weak;
  {
    auto doomed = std::make_shared<TableView>(Rect(0, 0, 300, 300));
    doomed->setDataSource(&own);
    doomed->setDelegate(&own);
    content->addSubview(doomed);
    doomed->reloadData();
    editor->table = doomed;
    weak = doomed;
  }
  ASSERT_TRUE(window->makeFirstResponder(editor.get()));
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {10, 96 + 48}, 0, 0));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {10, 96 + 48}, 0, 0));
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(own.selectionChanges, 0);
}

// Following its window's key state, a table keeps the observers a subclass of it made.
TEST_F(TableViewTest, MovingToAWindowKeepsTheObserversOfASubclass) {
  class Observing : public TableView {
   public:
    Observing() {
      kui::NotificationCenter::defaultCenter().addObserver(this, "ItemsChanged", nullptr,
                                                           [this](const kui::Notification&) { ++heard; });
    }
    int heard = 0;
  };
  auto observing = std::make_shared<Observing>();
  scroll->setDocumentView(observing);
  kui::NotificationCenter::defaultCenter().post("ItemsChanged");
  EXPECT_EQ(observing->heard, 1);
}

TEST_F(TableViewTest, RefusedRowsAndSingleSelection) {
  model.refused = {2};
  window->makeFirstResponder(table.get());
  click(1);
  click(2);  // refused
  EXPECT_EQ(table->selectedRow(), 1);
  window->sendEvent(Event::arrowKey(EventType::kKeyDown, kui::kDownArrowCharacter));  // to 2: refused
  EXPECT_EQ(table->selectedRow(), 1);
  click(3, kui::kCommandKeyMask);  // without multiple selection a modified click is a click
  EXPECT_EQ(table->selectedRowIndexes(), IndexSet(3));
  // Rows removed and inserted above keep the selection on its row; a removed selected row leaves it.
  model.items.insert(model.items.begin(), "n");
  int changes = model.selectionChanges;
  table->insertRowsAtIndexes(IndexSet(0), kui::kTableViewAnimationEffectNone);
  EXPECT_EQ(table->selectedRowIndexes(), IndexSet(4));
  EXPECT_EQ(model.selectionChanges, changes);
  model.items.erase(model.items.begin() + 4);
  table->removeRowsAtIndexes(IndexSet(4), kui::kTableViewAnimationEffectNone);
  EXPECT_TRUE(table->selectedRowIndexes().isEmpty());
  EXPECT_EQ(model.selectionChanges, changes + 1);
}

// The window controller hears what reaches the end of the chain.
class Ending : public kui::WindowController {
 public:
  bool keyDown(const Event& event) override {
    keys += event.characters;
    return true;
  }
  std::string keys;
};

TEST_F(TableViewTest, KeysItDoesNotUseGoOnUpTheChain) {
  auto ending = std::make_shared<Ending>();
  ending->setWindow(window);
  window->makeFirstResponder(table.get());
  window->sendEvent(Event::key(EventType::kKeyDown, 14, "e"));
  window->sendEvent(Event::key(EventType::kKeyDown, 15, "r"));
  window->sendEvent(Event::arrowKey(EventType::kKeyDown, kui::kDownArrowCharacter));
  EXPECT_EQ(ending->keys, "er");
  EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(TableViewTest, DraggingARowDropsItAboveTheNearestRow) {
  table->registerForDraggedTypes({"rows"});
  auto at = [&](double y) { return Point{10, y}; };
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, at(1 * 96 + 40)));
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, at(1 * 96 + 42)));  // under the threshold
  EXPECT_TRUE(model.proposed.empty());
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, at(2 * 96 + 20)));  // upper half of row 2
  EXPECT_EQ(table->dropRow(), 2);
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, at(3 * 96 + 80)));  // lower half of row 3
  EXPECT_EQ(table->dropRow(), 4);
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, at(3 * 96 + 80)));
  EXPECT_EQ(model.accepted, (std::vector<std::string>{"1 above 4"}));
  EXPECT_EQ(table->dropRow(), -1);

  // A payload of a type the table did not register never drops.
  table->registerForDraggedTypes({"other"});
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, at(40)));
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, at(300)));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, at(300)));
  EXPECT_EQ(model.accepted.size(), 1u);
}

TEST_F(TableViewTest, RandomBatchesKeepEveryRowOnItsItemAndHeight) {
  // Batches of inserts, removes, moves and reloads, with and without animations, between scrolls
  // and animation frames: every row keeps the height of its item, and every row view its row.
  for (uint32_t animation : {0u, kui::kTableViewAnimationSlideUp | kui::kTableViewAnimationEffectFade}) {
    make(60);
    std::mt19937 random(7);
    int next = 0;
    auto add = [&] {
      std::string item = "n" + std::to_string(next++);
      model.heights[item] = 20 + next % 7 * 10;
      return item;
    };
    for (std::string& item : model.items) item = add();
    table->reloadData();
    for (int round = 0; round < 200; ++round) {
      table->beginUpdates();
      for (int change = 0, changes = 1 + static_cast<int>(random() % 6); change < changes; ++change) {
        auto count = static_cast<int64_t>(model.items.size());
        auto at = static_cast<int64_t>(random() % static_cast<uint32_t>(count));
        switch (count < 3 ? 0 : random() % 4) {
          case 0:
            at = static_cast<int64_t>(random() % static_cast<uint32_t>(count + 1));
            model.items.insert(model.items.begin() + at, add());
            table->insertRowsAtIndexes(IndexSet(static_cast<size_t>(at)), animation);
            break;
          case 1:
            model.items.erase(model.items.begin() + at);
            table->removeRowsAtIndexes(IndexSet(static_cast<size_t>(at)), animation);
            break;
          case 2: {
            auto to = static_cast<int64_t>(random() % static_cast<uint32_t>(count));
            std::string item = model.items[static_cast<size_t>(at)];
            model.items.erase(model.items.begin() + at);
            model.items.insert(model.items.begin() + to, item);
            table->moveRowAtIndex(at, to);
            break;
          }
          default:
            model.items[static_cast<size_t>(at)] = add();
            table->reloadDataForRowIndexes(IndexSet(static_cast<size_t>(at)));
            table->noteHeightOfRowsWithIndexesChanged(IndexSet(static_cast<size_t>(at)));
            break;
        }
      }
      table->endUpdates();
      if (random() % 3 == 0) scroll->contentView()->scrollToPoint({0, static_cast<double>(random() % 2000)});
      loop->advance(std::chrono::milliseconds(random() % 400));
      ASSERT_EQ(table->numberOfRows(), static_cast<int64_t>(model.items.size()));
      double y = 0;
      for (size_t row = 0; row < model.items.size(); ++row) {
        Rect rect = table->rectOfRow(static_cast<int64_t>(row));
        ASSERT_EQ(rect.minY(), y) << "round " << round << " row " << row;
        ASSERT_EQ(rect.height(), model.heights[model.items[row]]) << "round " << round << " row " << row;
        y += rect.height();
      }
      shown();
      for (int64_t row : table->rowsWithViews()) {
        ASSERT_EQ(table->rowForView(table->viewAtRow(row, false).get()), row);
        ASSERT_EQ(table->rowViewAtRow(row, false)->frame().minY(), table->rectOfRow(row).minY());
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
