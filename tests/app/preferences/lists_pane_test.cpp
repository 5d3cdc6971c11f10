// The Lists pane over the real bridge and core with the sample mailbox synced from the local sync
// server, in a headless window: the rows and their height, creating a list (refused names in
// alerts, an accepted one at the server and in the ledger), renaming in place, deleting after a
// confirmation, reordering by a drop, and a database reset.
#include "app/preferences/lists_preferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/kt_button.h"
#include "app/preferences/editable_list_cell.h"
#include "app/preferences/preferences_window.h"
#include "core/data/data_center.h"
#include "pane_fixture.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::EditableListTableCellView;
using kestrun::KTPreferencesTableViewLabelCell;
using kestrun::ListsPreferencesViewController;
using kestrun::ListsView;

// The sample mailbox's lists, in their stored order.
const std::vector<std::string> kSampleLists = {"Receipts", "Travel", "Family", "Projects", "Newsletters",
                                               "Read later"};

// Row 0 of the table is the header, so the list at index i of storedNames() sits in row i + 1. The
// pane is not made in SetUp but by open(), so a test can first change lists, items or accounts in
// the core and then see how the pane comes up over them.
class ListsPaneTest : public PaneTest {
 protected:
  // The window lets go of the view before the pane is dropped. Tests that have already reset the
  // pane pass through here unharmed, as resetting an empty pointer does nothing.
  void TearDown() override {
    window_->setContentView(nullptr);
    pane_.reset();
  }

  // The reference points into the pane and is good only while the view lives; a test that resets
  // pane_ and still needs the view must hold a shared pointer to it. Layout is forced here so that
  // rows can be checked without draining first.
  ListsView& open() {
    pane_ = kestrun::PreferencePaneViewController::make<ListsPreferencesViewController>();
    window_->setContentView(pane_->view());
    window_->layoutIfNeeded();
    return *pane_->listsView();
  }
  ListsView& lists() { return *pane_->listsView(); }

  // The row view of a table row, made when need be.
  std::shared_ptr<KTPreferencesTableViewLabelCell> row(int64_t r) {
    // Gives null when there is no such row. A row in edit mode has to pass this cast too: the
    // renaming test expects "Read later" among the shown names while that row is being edited.
    return std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(lists().tableView()->viewAtRow(r, true));
  }
  std::shared_ptr<EditableListTableCellView> editRow(int64_t r) {
    // Null for a row that is not in edit mode, so the tests use the result itself as the check for
    // edit mode.
    return std::dynamic_pointer_cast<EditableListTableCellView>(lists().tableView()->viewAtRow(r, true));
  }
  // The labels of the list rows as the table shows them, rows 1 to n.
  std::vector<std::string> shownNames() {
    std::vector<std::string> names;
    // Counts the query's lists and not the table's rows, which leaves out the header and a new
    // list's row. While the table lags behind the query, a missing row becomes "(no row)", a plain
    // mismatch that showsLists() can wait out.
    const int64_t n = static_cast<int64_t>(lists().handler()->count());
    for (int64_t r = 1; r <= n; ++r) names.push_back(row(r) ? row(r)->label()->stringValue() : "(no row)");
    return names;
  }
  // The names of the lists in the order the core keeps them.
  static std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const kestrun::List& list : kestrun::Api::getAllLists()) names.push_back(list.name());
    return names;
  }
  static std::string idOf(const std::string& name) {
    const std::optional<kestrun::List> list = kestrun::Api::listWithName(name);
    // An unknown or already deleted name gives an empty ID and no failure, so a test that needs an
    // ID after a deletion must fetch it beforehand.
    return list ? list->listID() : "";
  }

  // Clicks a control of a row as the user does.
  static void press(const std::shared_ptr<kui::View>& control) {
    // The assertion leaves this helper only; the calling test runs on after the failure is
    // recorded.
    ASSERT_TRUE(control);
    std::dynamic_pointer_cast<kui::Control>(control)->performClick();
  }
  // The first control of a list row is "Edit" and the second deletes. In the header row the first
  // control is the button that creates a list, so `r` has to be 1 or more here.
  void pressEdit(int64_t r) { press(row(r)->control1()); }
  void pressDelete(int64_t r) { press(row(r)->control2()); }
  // The row must be in edit mode when this is called, since the cell is used without a check.
  void pressDone(int64_t r) { press(editRow(r)->doneButton()); }

  // The label that has the keyboard, if it is the label of row `r`.
  bool hasKeyboard(int64_t r) {
    auto cell = editRow(r);
    // Compares the objects themselves, so another label with the same text does not count. A row
    // outside edit mode gives false.
    return cell && window_->firstResponder() == cell->label().get();
  }

  // The docs of each request of the method the server received, with that name.
  std::vector<Json> sentLists(const std::string& method, const std::string& name) const {
    std::vector<Json> found;
    for (const Json& params : received(method)) {
      // A request may carry the list under "doc" or have the list's fields directly in its params.
      // Both forms are brought down to the list before the name is compared.
      const Json doc = params["doc"].is_object() ? params["doc"] : params;
      if (doc["name"] == Json(name)) found.push_back(doc);
    }
    return found;
  }

  // The events of that type, their extra data, in order.
  std::vector<Json> eventsOf(const std::string& type) {
    std::vector<Json> found;
    for (const Json& event : events_.events()) {
      if (event["event_type"] == Json(type)) found.push_back(event["extra_data"]);
    }
    return found;
  }

  // Waits until the pane's lists are `names`, in that order.
  bool showsLists(const std::vector<std::string>& names) {
    // The names are read afresh at each try, because a change made in the core reaches the table
    // only through later queued steps.
    return drain_until([&] { return shownNames() == names; });
  }

  std::shared_ptr<kui::Window> window_ = std::make_shared<kui::Window>(kui::Size{448, 720});
  std::shared_ptr<ListsPreferencesViewController> pane_;
};

TEST_F(ListsPaneTest, RowsShowTheStoredOrderAndTheHeightFollowsTheLists) {
  ASSERT_EQ(storedNames(), kSampleLists);
  ListsView& view = open();
  EXPECT_EQ(view.tableView()->numberOfRows(), 7);
  EXPECT_EQ(shownNames(), kSampleLists);
  // The header counts as a row of the same height: 1 + 6 lists give 7 * 48 = 336.
  EXPECT_EQ(view.intrinsicContentSize(), (kui::Size{448, 7 * 48}));

  auto header = row(0);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->label()->stringValue(), "Lists");
  EXPECT_EQ(header->control1(), view.createListButton());
  EXPECT_EQ(view.createListButton()->plainTitle(), "Create New List");
  EXPECT_TRUE(view.createListButton()->isEnabled());
  for (int64_t r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(row(r)->identifier(), "ListsCell");
    EXPECT_EQ(row(r)->drawSeparator(), r != 6);
    auto edit = std::dynamic_pointer_cast<kestrun::KTLinkButton>(row(r)->control1());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->plainTitle(), "Edit");
    EXPECT_TRUE(std::dynamic_pointer_cast<kestrun::KTButton>(row(r)->control2()));
  }

  // A list deleted elsewhere: the box hears of the new height after the batch.
  kestrun::PreferencesMainView box;
  box.setContentView(pane_->view());
  // The box adds 24 to the height of its content: 336 + 24 = 360 now, and 6 * 48 + 24 = 312 after
  // the deletion below.
  EXPECT_EQ(box.intrinsicContentSize().height, 7 * 48 + 24);
  kestrun::Api::deleteListWithID(idOf("Read later"), nullptr);
  ASSERT_TRUE(showsLists({"Receipts", "Travel", "Family", "Projects", "Newsletters"}));
  EXPECT_EQ(box.intrinsicContentSize().height, 6 * 48 + 24);
  // Row 5 was drawn with a separator while row 6 existed. It has to be updated although its own
  // list did not change.
  EXPECT_FALSE(row(5)->drawSeparator()) << "the list above the deleted last one ends the table";

  // Every list gone: the header alone.
  for (const char* name : {"Receipts", "Travel", "Family", "Projects", "Newsletters"})
    kestrun::Api::deleteListWithID(idOf(name), nullptr);
  // Waits for the row count, since shownNames() does not cover the header that has to remain.
  ASSERT_TRUE(drain_until([&] { return view.tableView()->numberOfRows() == 1; }));
  EXPECT_EQ(view.intrinsicContentSize(), (kui::Size{448, 48}));
  EXPECT_EQ(box.intrinsicContentSize().height, 48 + 24);
}

TEST_F(ListsPaneTest, ANewListIsRefusedUntilItsNameIsAcceptedAndThenReachesTheServer) {
  ListsView& view = open();
  press(view.createListButton());
  EXPECT_TRUE(view.hasNewListRow());
  EXPECT_FALSE(view.createListButton()->isEnabled());
  // Header, six lists and the new row make 8, which puts the new row at index 7.
  EXPECT_EQ(view.tableView()->numberOfRows(), 8);
  EXPECT_EQ(view.lastRow(), 7);
  EXPECT_EQ(view.intrinsicContentSize().height, 8 * 48);
  EXPECT_TRUE(row(6)->drawSeparator()) << "the former last list";
  auto fresh = editRow(7);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->isNew());
  EXPECT_EQ(fresh->label()->stringValue(), "");
  ASSERT_TRUE(fresh->label()->placeholderAttributedString());
  EXPECT_EQ(fresh->label()->placeholderAttributedString()->text(), "New List");
  EXPECT_FALSE(fresh->drawSeparator());
  EXPECT_TRUE(hasKeyboard(7)) << "typing goes into the new row at once";

  // The cases show the order of cleaning and checking. Two spaces count as empty, the reserved
  // word is matched whatever its case, and the tab in "Tra\tvel" is removed before the search for
  // duplicates, so it collides with "Travel". The alert's title still quotes the text as typed.
  const struct {
    const char* typed;
    const char* message;
    const char* informative;
  } refused[] = {
      {"", "Cannot Create New List \"\"", "List name cannot be empty."},
      {"  ", "Cannot Create New List \"  \"", "List name cannot be empty."},
      {"LaTeR", "Cannot Create New List \"LaTeR\"", "Invalid list name."},
      {"a^b", "Cannot Create New List \"a^b\"", "List name contains invalid characters."},
      {"Travel", "Cannot Create New List \"Travel\"", "List name already exists."},
      {"Tra\tvel", "Cannot Create New List \"Tra\tvel\"", "List name already exists."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.typed);
    // Made anew for each case, so that presentations()[0] is the alert of this case. The answer is
    // queued before the press because the alert is shown and answered within pressDone().
    kui::testing::ScriptedAnswers answers;
    answers.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    // Takes the keyboard away first. Otherwise the check after the alert would pass even if the
    // pane never gave the label the keyboard back.
    window_->makeFirstResponder(nullptr);
    editRow(7)->label()->setStringValue(c.typed);
    pressDone(7);
    ASSERT_EQ(answers.presentations().size(), 1u);
    EXPECT_EQ(answers.presentations()[0].messageText, c.message);
    EXPECT_EQ(answers.presentations()[0].informativeText, c.informative);
    EXPECT_EQ(answers.presentations()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(hasKeyboard(7)) << "the label has the keyboard again";
    EXPECT_TRUE(view.hasNewListRow());
    EXPECT_EQ(view.tableView()->numberOfRows(), 8);
  }
  // Lets requests still under way arrive first; without this the two checks for nothing sent and
  // nothing logged could pass merely by being early.
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_TRUE(received("LIST_SAVE").empty());
  EXPECT_TRUE(eventsOf("user_created_list").empty());

  editRow(7)->label()->setStringValue("To Buy");
  pressDone(7);
  pressDone(7);  // again before the list is made: one list, one event
  // The new row goes away only once the core has made the list, so its absence marks the end of
  // the creation. The count then stays at 8, as the stored list takes the place of the new row.
  ASSERT_TRUE(drain_until([&] { return !view.hasNewListRow(); }));
  std::vector<std::string> expected = kSampleLists;
  expected.push_back("To Buy");
  ASSERT_TRUE(showsLists(expected));
  EXPECT_EQ(view.tableView()->numberOfRows(), 8) << "one row per list, no new row";
  EXPECT_FALSE(std::dynamic_pointer_cast<EditableListTableCellView>(view.tableView()->viewAtRow(7, true)));
  EXPECT_FALSE(row(7)->drawSeparator());
  EXPECT_TRUE(view.createListButton()->isEnabled());
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_FALSE(sentLists("LIST_SAVE", "To Buy").empty());
  EXPECT_EQ(eventsOf("user_created_list").size(), 1u);
  // 0 is the status for an accepted name, the one for which ListNameStatusTest expects no alert
  // text.
  EXPECT_EQ(eventsOf("user_created_list").at(0)["status"], Json(0));
}

TEST_F(ListsPaneTest, RenamingHappensInPlaceAndEditModeFollowsItsList) {
  ListsView& view = open();
  pressEdit(2);
  ASSERT_TRUE(editRow(2));
  EXPECT_FALSE(editRow(2)->isNew());
  EXPECT_EQ(editRow(2)->label()->stringValue(), "Travel");
  EXPECT_EQ(editRow(2)->label()->placeholderAttributedString()->text(), "Travel");
  EXPECT_TRUE(editRow(2)->drawSeparator());
  EXPECT_TRUE(hasKeyboard(2));
  // "Travel" has six characters, hence start 0 and length 6.
  EXPECT_EQ(editRow(2)->label()->selectedRange(), (kui::TextRange{0, 6})) << "the whole name selected";

  // Two rows in edit mode at once.
  pressEdit(6);
  ASSERT_TRUE(editRow(6));
  EXPECT_FALSE(editRow(6)->drawSeparator());
  EXPECT_TRUE(editRow(2)) << "still in edit mode";

  // Only characters the core removes: no rename.
  editRow(2)->label()->setStringValue("Tra\tvel\n");
  pressDone(2);
  EXPECT_FALSE(editRow(2));
  EXPECT_EQ(row(2)->label()->stringValue(), "Travel");
  // Edit mode is kept by list ID and not by row number, which is what lets it follow a list when
  // rows move.
  EXPECT_EQ(view.editableRows(), std::set<std::string>{idOf("Read later")});

  // A refused name keeps the edit.
  {
    kui::testing::ScriptedAnswers answers;
    answers.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    // The same reserved word as in creation and the same reason, but under the title for renaming,
    // which does not quote the name.
    editRow(6)->label()->setStringValue("later");
    pressDone(6);
    ASSERT_EQ(answers.presentations().size(), 1u);
    EXPECT_EQ(answers.presentations()[0].messageText, "Cannot Change List Name");
    EXPECT_EQ(answers.presentations()[0].informativeText, "Invalid list name.");
    EXPECT_TRUE(hasKeyboard(6));
  }

  // A list moved above by another change: the edit stays with "Read later", now row 1... then
  // row 3 once two more lists move above it.
  const std::string readLater = idOf("Read later");
  // The call takes the complete new order, not just the list that moves.
  kestrun::Api::reorderList({readLater, idOf("Receipts"), idOf("Travel"), idOf("Family"), idOf("Projects"),
                             idOf("Newsletters")},
                            nullptr);
  ASSERT_TRUE(showsLists({"Read later", "Receipts", "Travel", "Family", "Projects", "Newsletters"}));
  EXPECT_TRUE(editRow(1));
  EXPECT_FALSE(editRow(6));
  // Separators go by position: "Newsletters" drew one in row 5 and loses it as the last list in
  // row 6, while "Projects" in row 5 has one.
  EXPECT_TRUE(row(5)->drawSeparator());
  EXPECT_FALSE(row(6)->drawSeparator());

  // An accepted name reaches the server and is logged; the edit ends when the change arrives.
  editRow(1)->label()->setStringValue("Someday  Maybe");
  pressDone(1);
  // The set of edits is empty as soon as the press returns, before anything is drained; the row
  // itself is checked after the new name has arrived.
  EXPECT_TRUE(view.editableRows().empty());
  ASSERT_TRUE(showsLists({"SomedayMaybe", "Receipts", "Travel", "Family", "Projects", "Newsletters"}));
  EXPECT_FALSE(editRow(1));
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_FALSE(sentLists("LIST_UPDATE", "SomedayMaybe").empty());
  EXPECT_EQ(eventsOf("user_renamed_list").size(), 1u);
}

TEST_F(ListsPaneTest, EditModeFollowsItsListPastDeletionsAboveAndEndsWithIt) {
  ListsView& view = open();
  // The IDs are fetched while the lists exist, because idOf() gives an empty string once a list is
  // gone.
  const std::string receipts = idOf("Receipts"), family = idOf("Family"), readLater = idOf("Read later");
  pressEdit(3);
  pressEdit(6);
  ASSERT_EQ(view.editableRows(), (std::set<std::string>{family, readLater}));

  // A list deleted above by another device: the edit moves up with "Family".
  kestrun::Api::deleteListWithID(receipts, nullptr);
  ASSERT_TRUE(showsLists({"Travel", "Family", "Projects", "Newsletters", "Read later"}));
  // With row 1 gone, "Family" moves from row 3 to 2 and "Read later" from 6 to 5. Row 3 now holds
  // "Projects" and must not inherit the edit mode of the row that was there.
  EXPECT_TRUE(editRow(2));
  EXPECT_FALSE(editRow(3));
  EXPECT_TRUE(editRow(5));

  // An edited list deleted: its edit goes with it, the other stays.
  kestrun::Api::deleteListWithID(readLater, nullptr);
  ASSERT_TRUE(showsLists({"Travel", "Family", "Projects", "Newsletters"}));
  EXPECT_EQ(view.editableRows(), std::set<std::string>{family});
  EXPECT_TRUE(editRow(2));
  EXPECT_FALSE(row(4)->drawSeparator());

  kestrun::Api::deleteListWithID(family, nullptr);
  ASSERT_TRUE(showsLists({"Travel", "Projects", "Newsletters"}));
  EXPECT_TRUE(view.editableRows().empty());
  // Looks at every remaining row, so that an edit left behind by position would show up even
  // though the set of IDs is empty.
  for (int64_t r = 1; r <= 3; ++r) EXPECT_FALSE(editRow(r)) << r;
}

TEST_F(ListsPaneTest, DeletingAsksFirstAndArchivesTheListsConversations) {
  FinishedRecorder made;
  kestrun::Api::createListWithName("To Buy", made.block());
  ASSERT_TRUE(drain_calls(made));
  const std::vector<kestrun::Item> inbox = kestrun::Api::getLatestNumberOfItemsInInbox(2);
  ASSERT_EQ(inbox.size(), 2u);
  kestrun::Api::associateItemsWithIDs({inbox[0].itemID(), inbox[1].itemID()}, idOf("To Buy"), nullptr);
  // State 5 is an item on a list; after the list is deleted the test expects state 3, the archive.
  // The items have to be on the list before the pane opens, as the count of 2 in the deletion
  // event depends on them.
  ASSERT_TRUE(becomes(inbox[0].itemID(), 5));
  ASSERT_NO_FATAL_FAILURE(settle());
  ListsView& view = open();
  std::vector<std::string> expected = kSampleLists;
  expected.push_back("To Buy");
  ASSERT_TRUE(showsLists(expected));

  // "Cancel" leaves the list.
  {
    kui::testing::ScriptedAnswers answers;
    answers.queue(kui::ScriptedAnswer::pressButtonTitled("Cancel"));
    pressDelete(7);
    ASSERT_EQ(answers.presentations().size(), 1u);
    EXPECT_EQ(answers.presentations()[0].messageText, "Delete \"To Buy\"?");
    EXPECT_EQ(answers.presentations()[0].informativeText, "All messages in this list will be moved to your archive.");
    EXPECT_EQ(answers.presentations()[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
  }
  // Gives a request wrongly sent after "Cancel" the time to arrive, so that the empty results mean
  // something.
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_TRUE(received("LIST_DELETE").empty());
  EXPECT_TRUE(eventsOf("user_deleted_list").empty());

  // "OK": the last row slides up and the list above loses its separator.
  std::shared_ptr<kui::TableRowView> leaving = view.tableView()->rowViewAtRow(7, true);
  {
    kui::testing::ScriptedAnswers answers;
    answers.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    pressDelete(7);
  }
  ASSERT_TRUE(showsLists(kSampleLists));
  EXPECT_TRUE(leaving->layer().animation("tableLeave.position"));
  EXPECT_FALSE(row(6)->drawSeparator());
  EXPECT_TRUE(becomes(inbox[0].itemID(), 3));
  EXPECT_TRUE(becomes(inbox[1].itemID(), 3));
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_FALSE(sentLists("LIST_DELETE", "To Buy").empty());
  // Asserted and not merely expected, since the next lines index into the result.
  ASSERT_EQ(eventsOf("user_deleted_list").size(), 1u);
  EXPECT_EQ(eventsOf("user_deleted_list")[0]["name"], Json("To Buy"));
  EXPECT_EQ(eventsOf("user_deleted_list")[0]["count"], Json(2));

  // A list of the user's own name is logged as "custom".
  {
    kui::testing::ScriptedAnswers answers;
    answers.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    // With "To Buy" gone the rows are those of the sample again, so row 2 is "Travel". Events add
    // up over the test, which is why this one is found at index 1.
    pressDelete(2);
  }
  ASSERT_TRUE(showsLists({"Receipts", "Family", "Projects", "Newsletters", "Read later"}));
  ASSERT_EQ(eventsOf("user_deleted_list").size(), 2u);
  EXPECT_EQ(eventsOf("user_deleted_list")[1]["name"], Json("custom"));
}

TEST_F(ListsPaneTest, AListANonGmailAccountCountsInexactlyCannotBeDeleted) {
  // A second mail account, of iCloud, that has no exact count of any list.
  ASSERT_FALSE(add_icloud_sample_account().empty());
  // A precondition of the test: without the inexact count the press below would bring up the
  // ordinary confirmation, and "OK" would delete the list.
  ASSERT_TRUE(kestrun::Api::hasNonGmailAccountWithNonexactCountForList("Family"));
  ListsView& view = open();
  ASSERT_EQ(row(3)->label()->stringValue(), "Family");
  {
    kui::testing::ScriptedAnswers answers;
    answers.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    pressDelete(3);
    // A single alert with a single button: the refusal comes instead of the question and not after
    // it.
    ASSERT_EQ(answers.presentations().size(), 1u);
    EXPECT_EQ(answers.presentations()[0].messageText, "Cannot Delete List");
    EXPECT_EQ(answers.presentations()[0].informativeText,
              "Lists with more than 50 emails in a non-Gmail account cannot be deleted at this time. The list "
              "can be deleted on your email provider's website.");
    EXPECT_EQ(answers.presentations()[0].buttons, std::vector<std::string>{"OK"});
  }
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_TRUE(received("LIST_DELETE").empty());
  EXPECT_TRUE(eventsOf("user_deleted_list").empty());
  EXPECT_EQ(row(3)->label()->stringValue(), "Family");
  EXPECT_EQ(view.tableView()->numberOfRows(), 7);
}

// The payload of a drag of table rows, as the table asks the pane for it.
kui::DraggingInfo dragOf(ListsView& view, size_t row) {
  kui::DraggingInfo info;
  EXPECT_TRUE(view.writeRowsWithIndexes(*view.tableView(), kui::IndexSet(row), info.payload));
  info.source = view.tableView().get();
  return info;
}

TEST_F(ListsPaneTest, ADropReordersTheListsWithinTheirBounds) {
  ListsView& view = open();
  // `drop` is the row above which the dragged one is inserted, counted before it is taken out. In
  // the first case row 1 dropped above row 4 ends up as row 3, behind "Family". Targets outside
  // the lists are brought to the nearest end: 0 acts as 1, and 40 as the end. Each case starts
  // from the order the previous one left, so they cannot be shuffled or removed singly.
  const struct {
    const char* name;
    size_t dragged;
    int64_t drop;
    bool accepted;
    std::vector<std::string> order;
  } cases[] = {
      {"first to below the third", 1, 4, true, {"Travel", "Family", "Receipts", "Projects", "Newsletters", "Read later"}},
      {"just above itself", 3, 3, true, {"Travel", "Family", "Receipts", "Projects", "Newsletters", "Read later"}},
      {"above the header lands first", 4, 0, true, {"Projects", "Travel", "Family", "Receipts", "Newsletters", "Read later"}},
      {"far below lands last", 1, 40, true, {"Travel", "Family", "Receipts", "Newsletters", "Read later", "Projects"}},
      {"last to first", 6, 1, true, {"Projects", "Travel", "Family", "Receipts", "Newsletters", "Read later"}},
      {"the header", 0, 3, false, {"Projects", "Travel", "Family", "Receipts", "Newsletters", "Read later"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = storedNames();
    // Read before the drop, to tell afterwards whether the table was reloaded.
    const uint64_t bound = view.tableView()->bindCount();
    const kui::DraggingInfo info = dragOf(view, c.dragged);
    // The result is a mask of drag operations, and 0 refuses the drop. Both calls must agree: a
    // drop that validates is also accepted.
    EXPECT_EQ(view.validateDrop(*view.tableView(), info, c.drop, kui::TableDropOperation::kAbove) != 0,
              c.accepted);
    EXPECT_EQ(view.acceptDrop(*view.tableView(), info, c.drop, kui::TableDropOperation::kAbove), c.accepted);
    ASSERT_TRUE(showsLists(c.order));
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    EXPECT_EQ(storedNames(), c.order);
    // A reorder, even to the same order, reloads the table when it is done.
    if (c.order == before) {
      EXPECT_EQ(view.tableView()->bindCount(), bound) << "no reorder asked for";
    }
  }

  // The new list's row cannot move either.
  press(view.createListButton());
  // The six lists fill rows 1 to 6, so 7 is the row being created; it has no stored list that
  // could be reordered.
  const kui::DraggingInfo newRow = dragOf(view, 7);
  EXPECT_EQ(view.validateDrop(*view.tableView(), newRow, 2, kui::TableDropOperation::kAbove), 0u);
  EXPECT_FALSE(view.acceptDrop(*view.tableView(), newRow, 2, kui::TableDropOperation::kAbove));
  // Nor does another payload.
  kui::DraggingInfo text;
  // Text that happens to read like a row number is still not a dragged row.
  text.payload.text = "1";
  EXPECT_EQ(view.validateDrop(*view.tableView(), text, 2, kui::TableDropOperation::kAbove), 0u);
}

TEST_F(ListsPaneTest, ADatabaseResetEndsTheQueryUntilTheRebuiltStoreIsReady) {
  ListsView& view = open();
  const std::optional<std::string> first = view.handler()->queryID();
  ASSERT_TRUE(first);

  // Between the two notices the table has no data source and asks nothing, whatever happens.
  view.databaseWillReset();
  // The data source is taken away by a queued step and not within the call, hence the wait before
  // the query is checked.
  ASSERT_TRUE(drain_until([&] { return view.tableView()->dataSource() == nullptr; }));
  EXPECT_FALSE(view.handler()->queryID());
  // Read after the data source is gone. The reload and the forced layout that follow would bind
  // rows if the table still had one.
  const uint64_t bound = view.tableView()->bindCount();
  view.tableView()->reloadData();
  view.tableView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(view.tableView()->bindCount(), bound);
  view.databaseDidReset();
  ASSERT_TRUE(drain_until([&] { return view.tableView()->dataSource() == &view; }));
  const std::optional<std::string> second = view.handler()->queryID();
  ASSERT_TRUE(second);
  // A different ID shows that a new query was started and the old one not resumed.
  EXPECT_NE(second, first);
  EXPECT_EQ(shownNames(), kSampleLists);
  EXPECT_GT(view.tableView()->bindCount(), bound) << "a full reload";

  // The core's own reset: a new query of the rebuilt store.
  KestrunDataCenter::resetAllDataToDefaultState();
  ASSERT_TRUE(drain_until([&] {
    // The check that there is an ID at all is needed, because an empty optional also differs from
    // `second` and would end the wait between the two notices.
    return view.tableView()->dataSource() == &view && view.handler()->queryID() &&
           view.handler()->queryID() != second;
  }));
  // Compared with the query's own count plus the header, so the check does not depend on which
  // lists the reset store holds.
  EXPECT_EQ(view.tableView()->numberOfRows(), static_cast<int64_t>(view.handler()->count()) + 1);
}

TEST_F(ListsPaneTest, LeavingThePaneEndsItsQueryAndDropsEdits) {
  ListsView& view = open();
  pressEdit(1);
  editRow(1)->label()->setStringValue("Bills");
  // Keeps the handler alive beyond the pane, so that it can still be asked whether its query has
  // ended. `view` must not be used after the reset below.
  std::shared_ptr<kestrun::KSQueryHandler> handler = view.handler();
  // Committing does not save a name that is still being typed: "Bills" must reach neither the
  // store nor the server.
  pane_->commitChanges();
  pane_->tearDown();
  window_->setContentView(nullptr);
  pane_.reset();
  EXPECT_FALSE(handler->queryID());
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_EQ(storedNames(), kSampleLists);
  EXPECT_TRUE(received("LIST_UPDATE").empty());
}

TEST_F(ListsPaneTest, StepsStillQueuedAtTearDownLeaveTheViewAlone) {
  ListsView& view = open();
  // Keeps the view alive past the pane, so that the queued steps find a living object and the test
  // can see whether they touched it.
  std::shared_ptr<ListsView> kept = pane_->listsView();
  press(view.createListButton());
  editRow(7)->label()->setStringValue("To Buy");
  // This press and the two reset notices leave their later steps in the queue. Nothing may be
  // drained before the pane is reset, or the steps would run on a live pane and the test would
  // show nothing.
  pressDone(7);
  view.databaseWillReset();
  view.databaseDidReset();
  pane_.reset();  // tears the view down; the window still shows it
  // Tearing down the pane does not call off the creation, which the core completes on its own.
  ASSERT_TRUE(drain_until([] { return kestrun::Api::listWithName("To Buy").has_value(); }));
  ASSERT_NO_FATAL_FAILURE(settleUpdates());
  EXPECT_FALSE(kept->handler()->queryID()) << "the query stays ended";
  // Read together with the ended query: the first notice's step alone would have left no data
  // source, and both steps would have started a new query. This state results when neither has
  // acted.
  EXPECT_EQ(kept->tableView()->dataSource(), kept.get());
  EXPECT_TRUE(kept->hasNewListRow()) << "the creation's step left the rows alone";
  EXPECT_EQ(eventsOf("user_created_list").size(), 1u) << "the list was made, so it is logged";
}

// Statuses 1 to 4 are the refusals that the pane's alerts show. 0 and 5, the values on either side
// of them, have no text, so an unknown status gives no message instead of a wrong one.
TEST(ListNameStatusTest, EachRefusalHasItsText) {
  EXPECT_EQ(ListsView::alertMessageForListNameStatus(0), std::nullopt);
  EXPECT_EQ(ListsView::alertMessageForListNameStatus(1), "Invalid list name.");
  EXPECT_EQ(ListsView::alertMessageForListNameStatus(2), "List name already exists.");
  EXPECT_EQ(ListsView::alertMessageForListNameStatus(3), "List name cannot be empty.");
  EXPECT_EQ(ListsView::alertMessageForListNameStatus(4), "List name contains invalid characters.");
  EXPECT_EQ(ListsView::alertMessageForListNameStatus(5), std::nullopt);
}

}  // namespace
}  // namespace kestrun_test
