// The Lists pane in a real window, over the real core and bridge with the sample mailbox synced
// from the local sync server: chosen in the sidebar through the X server it draws the sample's
// lists (compared with the expected picture), and a drag of the first list to below the third,
// sent through the X server, gives the lists their new order.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/editable_list_cell.h"
#include "app/preferences/lists_preferences.h"
#include "app/preferences/preferences_window_controller.h"
#include "tests/app/inbox/gui/sample_main_window.h"
#include "ui/kit/application.h"
#include "ui/kit/testing/gtk/picture.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::waitFor;

constexpr int kTolerance = 24;  // per channel, for antialiasing that a renderer update may move
constexpr size_t kStrayPixels = 4;

class ListsPaneRealTest : public SampleMainWindowTest {
 protected:
  ListsPaneRealTest() : SampleMainWindowTest("com.kestrun.lists-pane-gui-test") {}

  void TearDown() override {
    if (auto preferences = PreferencesWindowController::createdPreferencesWindowController())
      preferences->tearDown();
    SampleMainWindowTest::TearDown();
  }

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
  ASSERT_TRUE(kui::Application::shared().sendAction("showPreferencesWindow", controller_.get(), nullptr));
  std::shared_ptr<PreferencesWindowController> preferences =
      PreferencesWindowController::createdPreferencesWindowController();
  ASSERT_TRUE(preferences && preferences->window());
  std::shared_ptr<kui::Window> window = preferences->window();
  ASSERT_TRUE(kui::testing::showAndWait(window));
  kui::testing::RealInput input(*window);

  // "Lists" in the sidebar.
  const std::shared_ptr<KSTableView>& sidebar = preferences->sidebarController()->tableView();
  ASSERT_TRUE(input.click(inRow(*sidebar, 2, sidebar->rectOfRow(2).width() / 2, 16)));
  ASSERT_TRUE(waitFor([&] {
    return std::dynamic_pointer_cast<ListsPreferencesViewController>(preferences->currentViewController()) !=
           nullptr;
  }));
  auto pane = std::dynamic_pointer_cast<ListsPreferencesViewController>(preferences->currentViewController());
  const std::shared_ptr<KTPreferencesTableView>& table = pane->listsView()->tableView();
  ASSERT_EQ(storedNames(), (std::vector<std::string>{"Receipts", "Travel", "Family", "Projects", "Newsletters",
                                                     "Read later"}));

  ASSERT_TRUE(input.moveTo({630, 710}));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> shown = kui::testing::capture(*window);
  ASSERT_TRUE(shown);
  kui::testing::savePicture(*shown, "preferences-lists");
  std::optional<Picture> wanted = kui::testing::expectedPicture(
      std::string(KESTRUN_SOURCE_DIR) + "/tests/app/preferences/gui/expected", "preferences-lists", *shown);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  kui::testing::PictureDifference difference = shown->compare(*wanted, kTolerance);
  EXPECT_FALSE(difference.sizesDiffer);
  EXPECT_LE(difference.differingPixels, kStrayPixels) << "largest channel difference " << difference.largest;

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
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> after = kui::testing::capture(*window);
  ASSERT_TRUE(after);
  kui::testing::savePicture(*after, "preferences-lists-reordered");

  // "Create New List", a name typed through the X server, "Done": the list is made.
  ListsView& view = *pane->listsView();
  const kui::Point link = view.createListButton()->convertPointToView(
      {view.createListButton()->bounds().midX(), view.createListButton()->bounds().midY()}, nullptr);
  ASSERT_TRUE(input.click(link));
  ASSERT_TRUE(waitFor([&] { return view.hasNewListRow(); }));
  ASSERT_TRUE(input.key("B"));
  ASSERT_TRUE(input.key("i"));
  ASSERT_TRUE(input.key("l"));
  ASSERT_TRUE(input.key("l"));
  ASSERT_TRUE(input.key("s"));
  auto fresh = std::dynamic_pointer_cast<EditableListTableCellView>(table->viewAtRow(7, false));
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(waitFor([&] { return fresh->label()->stringValue() == "Bills"; }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> editing = kui::testing::capture(*window);
  ASSERT_TRUE(editing);
  kui::testing::savePicture(*editing, "preferences-lists-new");
  const kui::Point done =
      fresh->doneButton()->convertPointToView({fresh->doneButton()->bounds().midX(),
                                               fresh->doneButton()->bounds().midY()}, nullptr);
  ASSERT_TRUE(input.click(done));
  ASSERT_TRUE(waitFor([&] { return !view.hasNewListRow() && storedNames().size() == 7; }));
  EXPECT_EQ(storedNames().back(), "Bills");
}

}  // namespace
}  // namespace kestrun
