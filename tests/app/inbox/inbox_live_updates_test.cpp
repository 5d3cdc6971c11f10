// The inbox list's live updates over the real core, bridge and main window controller with the
// sample mailbox synced: triage through the bridge and mail delivered by the sync server change the
// list in batches, and the selection stays on the same items as the rows move.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/inbox/item_table_view.h"
#include "app/inbox/zero_inbox_view.h"
#include "support/wait.h"
#include "tests/app/shell/notification_fixture.h"
#include "tests/app/shell/shell_fixture.h"
#include "tools/sync_server/control_socket.h"

namespace shell_test {
namespace {

using kestrun::Api;
using kestrun::GestureType;
using kestrun::InboxViewControllerDelegate;
using notification_test::askControl;
using Ids = std::vector<std::string>;

// Passes everything on to the main window controller and counts the selection reports.
class CountingDelegate : public InboxViewControllerDelegate {
 public:
  explicit CountingDelegate(InboxViewControllerDelegate& target) : target_(target) {}
  void inboxViewDidChangeSelection() override {
    ++selectionReports;
    target_.inboxViewDidChangeSelection();
  }
  void inboxViewDidCompleteSearch() override { target_.inboxViewDidCompleteSearch(); }
  void inboxViewDidExitSearchMode() override { target_.inboxViewDidExitSearchMode(); }
  void performGestureTypeOnSelection(GestureType type, kui::View* button) override {
    target_.performGestureTypeOnSelection(type, button);
  }
  void performGestureType(GestureType type, const std::string& itemID, kui::View* button) override {
    target_.performGestureType(type, itemID, button);
  }
  void inboxViewWantsSuggestionPopoverAtPoint(kui::Point point, const std::string& itemID,
                                              std::function<void()> onComplete) override {
    target_.inboxViewWantsSuggestionPopoverAtPoint(point, itemID, std::move(onComplete));
  }
  void inboxViewDidScroll() override { target_.inboxViewDidScroll(); }
  void startDraggingToShowState() override { target_.startDraggingToShowState(); }
  void stopDraggingToShowState() override { target_.stopDraggingToShowState(); }

  int selectionReports = 0;

 private:
  InboxViewControllerDelegate& target_;
};

class LiveUpdatesTest : public MainWindowTest {
 protected:
  void select(const Ids& ids) {
    for (size_t i = 0; i < ids.size(); ++i) list().selectRowWithItemID(ids[i], i > 0);
    list().selectionDidChange();
  }
  // Archives through the bridge and waits for the batch that takes the rows out.
  void archive(const Ids& ids) {
    Api::archiveItemsWithIDs(ids, nullptr);
    ASSERT_TRUE(drain_until([&] {
      for (const std::string& itemID : ids) {
        if (list().rowIndexForItemWithID(itemID) > 0) return false;
      }
      return true;
    })) << ids.size()
        << " rows";
  }
  // New mail delivered by the server into the sample account, in conversation `itemID` or a new one.
  std::string deliver(const std::optional<std::string>& itemID = std::nullopt) {
    jsonette::Json::object line{{"op", "deliver"},         {"account_id", sample().account_id},
                                {"from_name", "Ola Berg"}, {"from_address", "ola@nowhere.example"},
                                {"subject", "Half price"}, {"html", "<p>Now</p>"}};
    if (itemID) line["item_id"] = *itemID;
    const jsonette::Json answer = askControl(socket(), jsonette::Json(line).dump());
    EXPECT_EQ(answer["ok"], jsonette::Json(true)) << answer.dump();
    return answer["item_id"].string_value();
  }
  std::string socket() const { return dir_.file("control.sock"); }
  // The server's status of the sample account pushed to this device, its inbox count exact, and
  // applied before this returns. The count alone cannot tell: the local moves may have brought it
  // there before the status comes. So a status of an account the device does not hold follows,
  // with one list count of its own; the device hears the server's notifications in order, and
  // no status of the sample account touches that count.
  void pushActiveCount(int count) {
    sync_server::ControlSocket control(*server_, socket());
    const jsonette::Json exact = jsonette::Json::object{{"count", count}, {"exact", true}};
    ASSERT_NO_FATAL_FAILURE(notifyStatus(items_[0].accountID(), jsonette::Json::object{{"active", exact}}));
    ++statusesPushed_;
    const jsonette::Json heard = jsonette::Json::object{
        {"name", kHeardList}, {"count", statusesPushed_}, {"exact", true}};
    ASSERT_NO_FATAL_FAILURE(
        notifyStatus("acct-not-on-this-device", jsonette::Json::object{{"lists", jsonette::Json::array{heard}}}));
    ASSERT_TRUE(drain_until([this, count] {
      return Api::totalListCountForList(kHeardList) == statusesPushed_ &&
             Api::accumulateActiveCountForAllAccounts() == count;
    }));
  }
  void notifyStatus(const std::string& accountID, const jsonette::Json& counts) {
    const jsonette::Json params = jsonette::Json::object{{"acct_id", accountID}, {"counts", counts}};
    const jsonette::Json line = jsonette::Json::object{
        {"op", "notify"}, {"user_id", "1001"}, {"method", "ACCOUNT_STATUS"}, {"params", params}};
    ASSERT_EQ(askControl(socket(), line.dump())["ok"], jsonette::Json(true));
  }
  std::string shown(size_t index) const {
    return list().itemAtRow(static_cast<int64_t>(index) + 1).value().itemID();
  }
  // The item views of the rows that have one, by item id, and the header's view under "".
  std::map<std::string, std::shared_ptr<kui::View>> rowViewsByItem() const {
    std::map<std::string, std::shared_ptr<kui::View>> views;
    kui::TableView& table = *list().itemTableView();
    for (int64_t row : table.rowsWithViews()) {
      if (row == 0) {
        views[""] = table.viewAtRow(row, false);
      } else if (std::optional<kestrun::Item> item = list().itemAtRow(row)) {
        views[item->itemID()] = table.viewAtRow(row, false);
      }
    }
    return views;
  }
  // Whether a row view of the table plays the table's arriving or leaving animation `key`.
  static bool animates(const kui::View& rowView, const std::string& key) {
    return rowView.layer().animation(key) != nullptr;
  }

  static constexpr char kHeardList[] = "statuses heard";
  int statusesPushed_ = 0;
};

TEST_F(LiveUpdatesTest, ArchivingTheSelectedRowSelectsTheRowThatTakesItsPlaceOrTheOneAbove) {
  struct Case {
    const char* name;
    std::function<size_t(size_t)> row;   // of the rows shown (their count given), 0 the top one
    std::function<size_t(size_t)> next;  // the row selected after, counted before the archive
  };
  const Case cases[] = {
      {"from the middle: the next", [](size_t) { return 1; }, [](size_t) { return 2; }},
      {"the last: the new last", [](size_t n) { return n - 1; }, [](size_t n) { return n - 2; }},
      {"the last but one: the one above", [](size_t n) { return n - 2; }, [](size_t n) { return n - 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = list().handler()->count();
    ASSERT_GE(n, 4u);
    const std::string archived = shown(c.row(n)), expected = shown(c.next(n));
    select({archived});
    list().getAndResetNavigatedBy();
    ASSERT_NO_FATAL_FAILURE(archive({archived}));
    EXPECT_EQ(list().selectedItemIDList(), Ids{expected});
    EXPECT_EQ(list().navigatedBy(), 3) << "moved by a live change";
  }
}

TEST_F(LiveUpdatesTest, ArchivingTheOnlyRowLeavesNoneSelectedAndShowsTheEmptyInbox) {
  std::shared_ptr<kestrun::ZeroInboxView> zero = controller().zeroInboxView();
  ASSERT_TRUE(zero);
  Ids others;
  for (size_t row = 1; row < items_.size(); ++row) others.push_back(items_[row].itemID());
  ASSERT_NO_FATAL_FAILURE(archive(others));
  ASSERT_EQ(list().handler()->count(), 1u);
  // The server's status of the account says it holds one inbox conversation, the one left.
  ASSERT_NO_FATAL_FAILURE(pushActiveCount(1));
  select({id(0)});
  loop_->advance(std::chrono::seconds(2));
  EXPECT_TRUE(zero->isHidden()) << "a row is left";
  // The empty store before the first sync showed it already.
  const size_t reached = eventData("user_reached_zero_screen").size();

  ASSERT_NO_FATAL_FAILURE(archive({id(0)}));
  EXPECT_EQ(list().numberOfRowsSelected(), 0u);
  // The account's count reaches the bridge apart from the list's live change, sometimes later.
  EXPECT_TRUE(drain_until([] { return Api::accumulateActiveCountForAllAccounts() == 0; }));
  loop_->advance(std::chrono::seconds(2));
  EXPECT_FALSE(zero->isHidden());
  EXPECT_TRUE(
      kestrun_test::wait_until([&] { return eventData("user_reached_zero_screen").size() > reached; }));

  // Another place, even empty, is no empty inbox.
  list().refreshInboxWithType(kestrun::ItemContext::Drafts, std::nullopt);
  loop_->advance(std::chrono::seconds(2));
  EXPECT_TRUE(zero->isHidden());
}

TEST_F(LiveUpdatesTest, AMovedSelectedRowIsSelectedAgainAndTheRowAboveStays) {
  sync_server::ControlSocket control(*server_, socket());
  select({id(1), id(2)});
  deliver(id(2));
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(2)) == 1; })) << "moved to the top";
  EXPECT_EQ(list().selectedItemIDList(), (Ids{id(2), id(1)}));
  // A move neither fades nor slides: the row leaves and arrives at once.
  for (const std::shared_ptr<kui::View>& rowView : list().itemTableView()->subviews()) {
    for (const char* key :
         {"tableArrive.opacity", "tableArrive.position", "tableLeave.opacity", "tableLeave.position"}) {
      EXPECT_FALSE(animates(*rowView, key)) << key;
    }
  }
}

TEST_F(LiveUpdatesTest, ARowInsertedAboveMovesTheSelectionDownWithItsItems) {
  sync_server::ControlSocket control(*server_, socket());
  select({id(1)});
  const std::string added = deliver();
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(added) == 1; }));
  EXPECT_EQ(list().rowIndexForItemWithID(id(1)), 3);
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(1)});
  // The new row slides up into its place; it does not fade in.
  const std::shared_ptr<kui::TableRowView> arrived = list().itemTableView()->rowViewAtRow(1, false);
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(animates(*arrived, "tableArrive.position"));
  EXPECT_FALSE(animates(*arrived, "tableArrive.opacity"));
}

TEST_F(LiveUpdatesTest, OneOfThreeSelectedRowsLeavingKeepsTheOtherTwo) {
  select({id(0), id(1), id(2)});
  Api::deleteItemWithID(id(1), nullptr);
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(1)) < 0; }));
  EXPECT_EQ(list().selectedItemIDList(), (Ids{id(0), id(2)}));
  EXPECT_EQ(list().rowIndexForItemWithID(id(2)), 2) << "one row higher";
}

// The same through the server: another device of the user trashes the conversation, and this one
// hears the pushed document.
TEST_F(LiveUpdatesTest, OneOfThreeSelectedRowsTrashedOnAnotherDeviceKeepsTheOtherTwo) {
  std::unique_ptr<sync_server_test::SyncClient> device = otherDevice();
  select({id(0), id(1), id(2)});
  const jsonette::Json reply = device->request(
      "ITEM_UPDATE",
      jsonette::Json::object{
          {"doc", jsonette::Json::object{{"_id", id(1)}, {"acct_id", items_[1].accountID()}, {"state", 4}}}});
  EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
  EXPECT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(1)) < 0; })) << "the push is heard";
  EXPECT_EQ(list().selectedItemIDList(), (Ids{id(0), id(2)}));
  EXPECT_EQ(list().rowIndexForItemWithID(id(2)), 2) << "one row higher";
  EXPECT_TRUE(becomes(id(1), 4));
}

// A batch changes the table row by row: the archived row fades out, the rows that stay keep their
// views, and only a row that comes into view is bound. A full reload would bind every row again.
TEST_F(LiveUpdatesTest, ABatchRemovesItsRowAndKeepsTheOtherViews) {
  kui::TableView& table = *list().itemTableView();
  const std::map<std::string, std::shared_ptr<kui::View>> before = rowViewsByItem();
  ASSERT_GE(before.size(), 4u) << "the header and some rows in view";
  const std::shared_ptr<kui::TableRowView> leaving = table.rowViewAtRow(2, false);
  ASSERT_TRUE(leaving);
  const uint64_t binds = table.bindCount();

  ASSERT_NO_FATAL_FAILURE(archive({id(1)}));
  EXPECT_TRUE(animates(*leaving, "tableLeave.opacity"));
  EXPECT_FALSE(animates(*leaving, "tableLeave.position"));
  EXPECT_EQ(leaving->superview(), &table) << "it stays while it fades";

  uint64_t fresh = 0;
  for (const auto& [itemID, view] : rowViewsByItem()) {
    SCOPED_TRACE(itemID);
    auto kept = before.find(itemID);
    if (kept == before.end()) {
      ++fresh;
    } else {
      EXPECT_EQ(view, kept->second) << "the same view";
    }
  }
  EXPECT_EQ(table.bindCount() - binds, fresh);
  EXPECT_LE(fresh, 1u) << "at most the row that comes up into view";
}

TEST_F(LiveUpdatesTest, AChangedRowIsRedrawnWithoutMovingTheSelection) {
  select({id(1)});
  const bool read = items_[1].threadRead();
  if (read) {
    Api::unreadItemWithID(id(1), nullptr);
  } else {
    Api::readItemWithID(id(1), nullptr);
  }
  ASSERT_TRUE(drain_until([&] {
    std::shared_ptr<kestrun::ItemCellView> row = list().itemViewAtRow(2);
    return row && row->displayedItemID() == id(1) && (row->leftIconType() == 1) == read;
  })) << "the row shows the new read state";
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(1)});
  EXPECT_EQ(list().rowIndexForItemWithID(id(1)), 2);
}

TEST_F(LiveUpdatesTest, EachBatchReportsTheSelectionOnce) {
  CountingDelegate counting(controller());
  list().setDelegate(&counting);
  select({id(0)});
  counting.selectionReports = 0;
  ASSERT_NO_FATAL_FAILURE(archive({id(0), id(1), id(2)}));
  EXPECT_EQ(counting.selectionReports, 1);
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(3)});
  list().setDelegate(&controller());
}

TEST_F(LiveUpdatesTest, KeysAndMouseDownsInsideABatchDoNothing) {
  select({id(1)});
  kestrun::KSQueryHandler& handler = *list().handler();
  list().queryWillUpdate(handler);
  EXPECT_TRUE(list().liveUpdatesDisabled());
  list().displayNextItem(nullptr);
  list().displayPrevItem(nullptr);
  const std::shared_ptr<kestrun::InboxGestureProcessor> processor = list().gestureProcessor();
  const kui::Rect row = list().itemTableView()->rectOfRow(3);
  list().itemTableView()->mouseDown(
      kui::Event::mouse(kui::EventType::kLeftMouseDown,
                        list().itemTableView()->convertPointToView({row.midX(), row.midY()}, nullptr)));
  EXPECT_EQ(list().gestureProcessor(), processor) << "no gesture starts";
  list().queryDidUpdate(handler);
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(1)});
  list().displayNextItem(nullptr);
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(2)}) << "after the batch the key works";
}

}  // namespace
}  // namespace shell_test
