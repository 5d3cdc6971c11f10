// A window as the tests of real windows draw it: a title label, a button and a table of 100,000
// rows, each a label "Row <n>", in a scroll view under them. The rows are made on demand, so the
// table holds only those in view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/button.h"
#include "ui/kit/label.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/window.h"

namespace kui::testing {

class TableWindow : public TableViewDataSource, public TableViewDelegate {
 public:
  static constexpr int64_t kRows = 100000;
  static constexpr double kRowHeight = 24;
  static constexpr double kTop = 40;  // the table's top, under the label and the button

  explicit TableWindow(std::shared_ptr<TableView> tableView = std::make_shared<TableView>())
      : table(std::move(tableView)) {
    window = std::make_shared<Window>(Rect(0, 0, 360, 280), kWindowStyleTitled | kWindowStyleClosable);
    window->setTitle("Rows");
    title = Label::labelWithString("Inbox");
    title->setFont(Font{"Helvetica Neue", 17, Font::kBoldWeight, 0});
    title->setFrame(Rect(12, 8, 200, 24));
    button = std::make_shared<Button>(Rect(250, 6, 98, 28));
    button->setTitle("Refresh");
    scroll = std::make_shared<ScrollView>(Rect(0, kTop, 360, 240));
    table->setRowHeight(kRowHeight);
    scroll->setDocumentView(table);
    table->setDataSource(this);
    table->setDelegate(this);
    window->contentView()->addSubview(title);
    window->contentView()->addSubview(button);
    window->contentView()->addSubview(scroll);
    table->reloadData();
  }
  ~TableWindow() {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
    window->close();
  }

  int64_t numberOfRowsInTableView(TableView&) override { return kRows; }
  std::shared_ptr<View> viewForTableColumn(TableView& t, const TableColumn*, int64_t row) override {
    auto cell = std::dynamic_pointer_cast<Label>(t.makeViewWithIdentifier("row"));
    if (!cell) {
      cell = std::make_shared<Label>();
      cell->setIdentifier("row");
      cell->setFont(Font{"Helvetica Neue", 13, Font::kRegularWeight, 0});
      cell->setVerticallyCentered(true);
    }
    cell->setStringValue("Row " + std::to_string(row));
    return cell;
  }
  double heightOfRow(TableView&, int64_t) override { return kRowHeight; }

  // Where row `row` lies in the window when the table is scrolled to the top.
  Rect rowInWindow(int64_t row) const { return table->convertRectToView(table->rectOfRow(row), nullptr); }

  std::shared_ptr<Window> window;
  std::shared_ptr<Label> title;
  std::shared_ptr<Button> button;
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<TableView> table;
};

}  // namespace kui::testing
