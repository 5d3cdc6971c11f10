// The list table: its set-up, the extra height it keeps below its rows, keys handed on, select-all
// never taking its own rows, and the controller spliced in after it.
#include "app/controls/table_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/scroll_views.h"
#include "ui/kit/color.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/view_controller.h"
#include "ui/kit/window.h"

namespace {

using kestrun::KSScrollView;
using kestrun::KSTableView;
using kui::Event;
using kui::EventType;
using kui::Size;

// A responder that records the keys and the select-alls that reach it.
class Recorder : public kui::ViewController {
 public:
  explicit Recorder(bool handlesSelectAll) {
    if (handlesSelectAll)
      handleAction("selectAll", [this](kui::Responder* sender) { selectAllSenders.push_back(sender); });
  }
  bool keyDown(const Event& event) override {
    keys.push_back(event.characters);
    return true;
  }
  std::vector<std::string> keys;
  std::vector<kui::Responder*> selectAllSenders;
};

class Rows : public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  int64_t numberOfRowsInTableView(kui::TableView&) override { return count; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView&, const kui::TableColumn*, int64_t) override {
    return std::make_shared<kui::View>();
  }
  double heightOfRow(kui::TableView&, int64_t) override { return 30; }
  int64_t count = 0;
};

// A 300 x 300 window showing the table in a scroll view.
class KSTableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(Size{300, 300});
    scroll = std::make_shared<KSScrollView>();
    window->setContentView(scroll);
    table = std::make_shared<KSTableView>();
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    scroll->setDocumentView(table);
  }
  void TearDown() override {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
  void reload(int64_t count) {
    rows.count = count;
    table->reloadData();
  }

  kui::testing::ScopedMainLoop loop;
  Rows rows;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<KSScrollView> scroll;
  std::shared_ptr<KSTableView> table;
};

TEST_F(KSTableViewTest, OneColumnOnWhiteWithoutASelectionHighlight) {
  EXPECT_EQ(table->tableColumn().identifier, "c1");
  EXPECT_EQ(table->selectionHighlightStyle(), kui::TableHighlightStyle::kNone);
  EXPECT_EQ(table->layer().backgroundColor(), kui::Color::white());
  reload(3);
  table->selectRowIndexes(kui::IndexSet(1), false);
  EXPECT_EQ(table->rowViewAtRow(1, false)->selectionHighlightStyle(), kui::TableHighlightStyle::kNone);
  table->setColumnWidth(120);
  EXPECT_EQ(table->tableColumn().width, 120);
}

TEST_F(KSTableViewTest, TheExtraHeightIsAddedToTheHeightTheTableIsGiven) {
  table->setExtraHeight(20);
  EXPECT_EQ(table->frame().height(), 320);  // the 300-point clip, plus 20
  reload(20);                               // 600 points of rows
  EXPECT_EQ(table->frame().height(), 620);
  reload(0);
  EXPECT_EQ(table->extraHeight(), 20);
  EXPECT_EQ(table->frame().height(), 320);
}

TEST_F(KSTableViewTest, KeysGoToTheNextResponderOnlyWhenAsked) {
  reload(5);
  auto next = std::make_shared<Recorder>(false);
  table->setNextResponder(next.get());
  table->selectRowIndexes(kui::IndexSet(1), false);
  Event down = Event::arrowKey(EventType::kKeyDown, kui::kDownArrowCharacter);

  EXPECT_TRUE(table->keyDown(down));
  EXPECT_EQ(table->selectedRow(), 2);
  EXPECT_TRUE(next->keys.empty());

  table->setSendKeyEventToNextResponder(true);
  EXPECT_TRUE(table->keyDown(down));
  EXPECT_EQ(table->selectedRow(), 2);  // the table did not move
  EXPECT_EQ(next->keys.size(), 1u);

  table->setNextResponder(nullptr);
  scroll->setDocumentView(nullptr);  // no responder after the table at all
  EXPECT_FALSE(table->keyDown(down));
}

TEST_F(KSTableViewTest, SelectAllGoesToTheFirstResponderAfterTheTableThatHandlesIt) {
  reload(5);
  table->setAllowsMultipleSelection(true);
  auto controller = std::make_shared<Recorder>(false);  // spliced in, but does not handle it
  auto handler = std::make_shared<Recorder>(true);
  auto further = std::make_shared<Recorder>(true);
  table->setNextResponder(handler.get());
  table->setViewController(controller);  // spliced in before the earlier next responder
  handler->setNextResponder(further.get());
  EXPECT_EQ(table->nextResponder(), controller.get());
  EXPECT_EQ(controller->nextResponder(), handler.get());
  table->setNextResponder(further.get());  // a later one lands behind the controller too
  EXPECT_EQ(controller->nextResponder(), further.get());
  table->setNextResponder(handler.get());

  kui::UserInterfaceItem item;
  item.action = "selectAll";
  EXPECT_TRUE(table->validateUserInterfaceItem(item));
  EXPECT_TRUE(table->tryToPerform("selectAll", controller.get()));
  ASSERT_EQ(handler->selectAllSenders.size(), 1u);
  EXPECT_EQ(handler->selectAllSenders[0], controller.get());
  EXPECT_TRUE(further->selectAllSenders.empty());
  EXPECT_EQ(table->numberOfSelectedRows(), 0);

  handler->setNextResponder(nullptr);
  table->setNextResponder(nullptr);
  table->setViewController(nullptr);
  scroll->setDocumentView(nullptr);
  table->tryToPerform("selectAll", nullptr);  // nobody after the table: nothing happens
  EXPECT_EQ(table->numberOfSelectedRows(), 0);
  EXPECT_TRUE(table->validateUserInterfaceItem(item));
}

}  // namespace
