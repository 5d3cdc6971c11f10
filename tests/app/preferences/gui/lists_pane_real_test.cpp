// The Lists pane in a real window, over the real core and bridge with the sample mailbox synced
// from the local sync server: chosen in the sidebar through the X server it draws the sample's
// lists (compared with the expected picture), and a drag of the first list to below the third,
// sent through the X server, gives the lists their new order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/editable_list_cell.h"
#include "app/preferences/lists_preferences.h"
#include "tests/app/preferences/gui/preferences_real_fixture.h"

namespace kestrun {
namespace {

using kui::testing::waitFor;

class ListsPaneRealTest : public PreferencesRealTest {
 protected:
  ListsPaneRealTest() : PreferencesRealTest("com.kestrun.lists-pane-gui-test") {}

  // The names of the lists in the order the core keeps them.
  static std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const List& list : Api::getAllLists()) names.push_back(list.name());
    return names;
  }
  // A point of a table row in the window: `x` from the row's left, `dy` below its top.
  static kui::Point inRow(const kui::TableView& table, int64_t row, double x, double dy) {
    const kui::Rect r = table.rectOfRow(row);
    return table.convertPointToView({r.minX() + x, r.minY() + dy}, nullptr);
  }
};

TEST_F(ListsPaneRealTest, DrawsTheListsAndADragReordersThem) {
  ASSERT_NO_FATAL_FAILURE(openPreferences());
  kui::testing::RealInput input(*window_);

  // "Lists" in the sidebar.
  ASSERT_TRUE(input.click(sidebarRow(2)));
  ASSERT_TRUE(waitFor([&] { return currentPane<ListsPreferencesViewController>() != nullptr; }));
  auto pane = currentPane<ListsPreferencesViewController>();
  const std::shared_ptr<KTPreferencesTableView>& table = pane->listsView()->tableView();
  ASSERT_EQ(storedNames(), (std::vector<std::string>{"Receipts", "Travel", "Family", "Projects", "Newsletters",
                                                     "Read later"}));

  ASSERT_TRUE(input.moveTo({630, 710}));
  ASSERT_NO_FATAL_FAILURE(expectPicture(*window_, "preferences-lists"));

  // The first list, taken by its name, dropped just inside the top of the fourth row: above it.
  ASSERT_TRUE(input.drag(inRow(*table, 1, 40, 24), inRow(*table, 4, 40, 6), 12));
  ASSERT_TRUE(waitFor([&] {
    return storedNames() ==
           std::vector<std::string>{"Travel", "Family", "Receipts", "Projects", "Newsletters", "Read later"};
  })) << "stored order after the drag";
  ASSERT_TRUE(waitFor([&] {
    auto third = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(table->viewAtRow(3, false));
    return third && third->label()->stringValue() == "Receipts";
  }));
  ASSERT_NO_FATAL_FAILURE(snapshot(*window_, "preferences-lists-reordered"));

  // "Create New List", a name typed through the X server, "Done": the list is made.
  ListsView& view = *pane->listsView();
  ASSERT_TRUE(input.click(middle(*view.createListButton())));
  ASSERT_TRUE(waitFor([&] { return view.hasNewListRow(); }));
  ASSERT_TRUE(input.key("B"));
  ASSERT_TRUE(input.key("i"));
  ASSERT_TRUE(input.key("l"));
  ASSERT_TRUE(input.key("l"));
  ASSERT_TRUE(input.key("s"));
  auto fresh = std::dynamic_pointer_cast<EditableListTableCellView>(table->viewAtRow(7, false));
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(waitFor([&] { return fresh->label()->stringValue() == "Bills"; }));
  ASSERT_NO_FATAL_FAILURE(snapshot(*window_, "preferences-lists-new"));
  ASSERT_TRUE(input.click(middle(*fresh->doneButton())));
  ASSERT_TRUE(waitFor([&] { return !view.hasNewListRow() && storedNames().size() == 7; }));
  EXPECT_EQ(storedNames().back(), "Bills");
}

}  // namespace
}  // namespace kestrun
