// The inbox list over the real core, bridge and main window controller with the sample mailbox
// synced: the places and their queries, first results, search, the selection API, the load-more
// row with the server's counts, the rows' heights and views, and the pull-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/inbox/search/item_search_field.h"
#include "app/inbox/item_table_view.h"
#include "app/inbox/sidebar/sync_status_view.h"
#include "app/inbox/zero_inbox_view.h"
#include "app/shell/user_notification_manager.h"
#include "core/foundation/notification_center.h"
#include "tests/app/bridge/handoff.h"
#include "tests/app/shell/notification_fixture.h"
#include "tests/app/shell/shell_fixture.h"
#include "tools/sync_server/control_socket.h"
#include "ui/kit/clip_view.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace shell_test {
namespace {

using kestrun::Api;
using kestrun::InboxViewController;
using notification_test::askControl;
using Ids = std::vector<std::string>;

class InboxListTest : public MainWindowTest {
 protected:
  // Runs what the first results of the place shown bring (the quick search answers from the core's
  // thread).
  void awaitFirstResults() {
    ASSERT_TRUE(drain_until([&] { return list().handler()->queryID().has_value(); }));
    loop_->drain();
  }
  // The ids of the rows shown, top to bottom.
  Ids shownIDs() const {
    Ids ids;
    for (const kestrun::Item& item : inboxRowItems()) ids.push_back(item.itemID());
    return ids;
  }
  // Text the main window's search field keeps until the list tells it that the search ended.
  void markSearchField() const { controller().searchField()->setStringValue("marker"); }
  bool exitedSearch() const { return controller().searchField()->stringValue().empty(); }
  // The server's status of the sample account pushed to this device: the inbox's count `exact` or
  // not, the other places' exact, the lists' as given.
  void pushCounts(int64_t active, bool exact, jsonette::Json::array lists = {}) {
    const std::string socket = dir_.file("control.sock");
    const jsonette::Json count = jsonette::Json::object{{"count", 40}, {"exact", true}};
    const jsonette::Json params = jsonette::Json::object{
        {"acct_id", items_[0].accountID()},
        {"counts",
         jsonette::Json::object{
             {"active", jsonette::Json::object{{"count", static_cast<int>(active)}, {"exact", exact}}},
             {"completed", count},
             {"deleted", count},
             {"sent", count},
             {"lists", lists}}}};
    const jsonette::Json line = jsonette::Json::object{
        {"op", "notify"}, {"user_id", "1001"}, {"method", "ACCOUNT_STATUS"}, {"params", params}};
    ASSERT_EQ(askControl(socket, line.dump())["ok"], jsonette::Json(true));
    ASSERT_TRUE(drain_until([&] { return Api::activeIsExact() == exact; }));
  }
};

TEST_F(InboxListTest, EachPlaceStartsItsQueryAndShowsNothingUntilItsFirstResults) {
  struct Case {
    int32_t place;
    bool queried;
    bool selectsFirst;
  };
  const Case cases[] = {{1, true, true},  {2, true, true},   {3, true, true}, {4, true, true},
                        {5, true, true},  {6, true, true},   {7, true, true}, {8, false, false},
                        {10, true, true}, {11, true, false}, {1, true, true}};
  markSearchField();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const std::optional<std::string> before = list().handler()->queryID();
    std::optional<std::string> param;
    if (c.place == 5) param = "list_Home";
    if (c.place == 6) param = items_[0].accountID();
    list().refreshInboxWithType(static_cast<kestrun::ItemContext>(c.place), param);
    EXPECT_EQ(kestrun::toInt(list().itemContextType()), c.place);
    EXPECT_EQ(list().displayedFolderID(), c.place == 5 ? param : std::nullopt);
    EXPECT_EQ(list().displayedEmailAccountID(), c.place == 6 ? param : std::nullopt);
    EXPECT_FALSE(list().itemAtRow(1)) << "nothing shows before the first results";
    EXPECT_EQ(list().numberOfRowsSelected(), 0u);
    EXPECT_EQ(list().handler()->queryID().has_value(), c.queried);
    if (c.queried) {
      EXPECT_NE(list().handler()->queryID(), before) << "a query of its own";
    }
    loop_->drain();
    const Ids shown = shownIDs();
    EXPECT_EQ(shown.size(), list().handler()->count());
    EXPECT_EQ(list().selectedItemIDList(), c.selectsFirst && !shown.empty() ? Ids{shown[0]} : Ids{});
  }
  EXPECT_FALSE(exitedSearch());
}

// A new list starts the inbox's query 0.15 s after it is made; a place chosen before then stays.
TEST_F(InboxListTest, TheFirstQueryWaitsAMomentAndKeepsAPlaceChosenMeanwhile) {
  InboxViewController::reset();
  std::shared_ptr<InboxViewController> fresh = InboxViewController::inboxViewController();
  EXPECT_FALSE(fresh->handler());
  loop_->advance(std::chrono::milliseconds(149));
  EXPECT_FALSE(fresh->handler());
  loop_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(fresh->handler());
  EXPECT_EQ(fresh->itemContextType(), kestrun::ItemContext::Inbox);
  EXPECT_TRUE(fresh->handler()->queryID());

  InboxViewController::reset();
  fresh = InboxViewController::inboxViewController();
  fresh->refreshInboxWithType(kestrun::ItemContext::Archive, std::nullopt);
  loop_->advance(std::chrono::milliseconds(200));
  EXPECT_EQ(fresh->itemContextType(), kestrun::ItemContext::Archive);
  EXPECT_GE(fresh->lastRowNumber(), 1) << "the archive's rows";
}

TEST_F(InboxListTest, ASecondSearchReusesTheQueryAndLeavingSearchIsToldOnce) {
  markSearchField();
  const std::string subject = items_[0].threadSubject();
  list().startSearchWithSearchString(subject, 0);
  ASSERT_NO_FATAL_FAILURE(awaitFirstResults());
  const kestrun::KSQueryHandler* handler = list().handler().get();
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(0)) > 0; }));
  EXPECT_EQ(list().numberOfRowsSelected(), 0u) << "search results select nothing";
  const std::optional<std::string> first = list().handler()->queryID();

  list().startSearchWithSearchString(items_[1].threadSubject(), 0);
  EXPECT_EQ(list().handler().get(), handler);
  EXPECT_NE(list().handler()->queryID(), first) << "the search ran again";
  EXPECT_GT(list().rowIndexForItemWithID(id(0)), 0) << "the old results show until the new ones come";
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(1)) > 0; }));
  EXPECT_FALSE(exitedSearch());

  // Continued on the servers, the search ends, which is logged with its text.
  list().startSearchWithSearchString(items_[1].threadSubject(), 1);
  EXPECT_TRUE(drain_until([&] {
    const std::vector<jsonette::Json> searches = eventData("user_searched_for_item");
    return !searches.empty() && searches.back()["query"].string_value() == items_[1].threadSubject();
  }));

  list().refreshInboxWithType(kestrun::ItemContext::Inbox, std::nullopt);
  EXPECT_TRUE(exitedSearch());
  markSearchField();
  list().refreshInboxWithType(kestrun::ItemContext::Archive, std::nullopt);
  EXPECT_FALSE(exitedSearch()) << "told once";
}

TEST_F(InboxListTest, AFailedCloudSearchIsLoggedAndEndsTheSearchWithTheRowsKept) {
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  ASSERT_EQ(askControl(dir_.file("control.sock"),
                       R"({"op":"fail","method":"SEARCH_QUERY","count":5,"code":500})")["ok"],
            jsonette::Json(true));
  const std::string subject = items_[0].threadSubject();
  list().startSearchWithSearchString(subject, 0);
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(0)) > 0; }));
  // Everything the core has handed on for the local search is shown before the rows are taken.
  kestrun_test::run_on(kestrun_test::BridgeProbe::core(), [] {});
  loop_->drain();
  const Ids shown = shownIDs();
  kestrun::ItemSearchField& field = *controller().searchField();
  field.showSpinner();

  list().startSearchWithSearchString(subject, 1);
  ASSERT_TRUE(drain_until([&] {
    const std::vector<std::string> errors = logged_->messages(kui::LogLevel::kError);
    return std::find(errors.begin(), errors.end(), "Cloud Search Error") != errors.end();
  }));
  EXPECT_FALSE(field.showsSpinner()) << "the main window hears the search ended";
  // The second search's rows from the store may come after the servers' failure.
  EXPECT_TRUE(drain_until([&] { return shownIDs() == shown; }))
      << "the failure leaves the rows: " << testing::PrintToString(shown) << " became "
      << testing::PrintToString(shownIDs());
}

TEST_F(InboxListTest, FirstResultsSelectTheItemOfTheLaunchNotification) {
  kestrun::UserNotificationManager::instance()->registerLaunchNotification(id(2));
  list().refreshInboxWithType(kestrun::ItemContext::Inbox, std::nullopt);
  EXPECT_EQ(list().numberOfRowsSelected(), 0u);
  loop_->drain();
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(2)});
  EXPECT_EQ(kestrun::UserNotificationManager::instance()->launchItemID(), std::nullopt) << "consumed";
}

// The first selection of a place checks its rows against that place's load-more row, not the last
// place's: here the inbox had one and the archive has none.
TEST_F(InboxListTest, FirstResultsAfterAPlaceWithTheLoadMoreRowCanSelectTheLastRow) {
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  list().refreshInboxWithType(kestrun::ItemContext::Archive, std::nullopt);
  loop_->drain();
  const Ids archive = shownIDs();
  ASSERT_FALSE(archive.empty());
  ASSERT_NO_FATAL_FAILURE(pushCounts(1234, false));
  ASSERT_TRUE(Api::completedIsExact());
  list().refreshInboxWithType(kestrun::ItemContext::Inbox, std::nullopt);
  loop_->drain();
  ASSERT_TRUE(list().hasLoadMoreFooterView());

  kestrun::UserNotificationManager::instance()->registerLaunchNotification(archive.back());
  list().refreshInboxWithType(kestrun::ItemContext::Archive, std::nullopt);
  EXPECT_FALSE(list().hasLoadMoreFooterView()) << "from the reload on";
  loop_->drain();
  ASSERT_EQ(shownIDs(), archive);
  EXPECT_EQ(list().lastRowNumber(), static_cast<int64_t>(archive.size()));
  EXPECT_EQ(list().selectedItemIDList(), Ids{archive.back()});
}

// The core rebuilding its store: the table lets go of its rows and the query ends, then both come
// back with a new query, each on the main queue after the core's notice.
TEST_F(InboxListTest, ADatabaseResetDropsTheRowsAndRestartsTheQuery) {
  kestrun::ItemTableView& table = *list().itemTableView();
  kui::TableViewDataSource* const source = &list();
  const std::optional<std::string> query = list().handler()->queryID();
  ASSERT_TRUE(query);
  select({id(2)});
  // Posted by the core, heard on its thread; the bridge hands the notice to the main queue.
  const auto notice = [](const char* name) {
    libkestrun::notification_center_post_notification(name, jsonette::Json());
    kestrun_test::run_on(kestrun_test::BridgeProbe::core(), [] {});
  };

  notice("com.kestrun.data.center.will.reset");
  EXPECT_EQ(table.dataSource(), source) << "nothing before the main queue runs";
  EXPECT_EQ(list().handler()->queryID(), query);
  loop_->drain();
  EXPECT_EQ(table.dataSource(), nullptr);
  EXPECT_FALSE(list().handler()->queryID()) << "the query ended";

  notice("com.kestrun.data.center.did.reset");
  EXPECT_EQ(table.dataSource(), nullptr);
  EXPECT_FALSE(list().handler()->queryID());
  loop_->drain();
  EXPECT_EQ(table.dataSource(), source);
  ASSERT_TRUE(list().handler()->queryID());
  EXPECT_NE(list().handler()->queryID(), query) << "a new query";
  ASSERT_TRUE(drain_until([&] { return list().lastRowNumber() == static_cast<int64_t>(items_.size()); }));
  EXPECT_EQ(shownIDs(), [&] {
    Ids ids;
    for (const kestrun::Item& item : items_) ids.push_back(item.itemID());
    return ids;
  }());
  EXPECT_EQ(list().selectedItemIDList(), Ids{id(0)}) << "the first results select the first row";

  // A list dropped for a new one, though a window still holds it, hears no more of them.
  const std::shared_ptr<InboxViewController> dropped = controller().inboxViewController();
  InboxViewController::reset();
  notice("com.kestrun.data.center.will.reset");
  loop_->drain();
  EXPECT_EQ(dropped->itemTableView()->dataSource(), source);
}

// The main window owns the empty-inbox view; the list, which outlives every window, does not keep
// one alive, and shows or hides none once it is gone.
TEST_F(InboxListTest, TheEmptyInboxViewIsTheWindowsToKeep) {
  auto own = std::make_shared<kestrun::ZeroInboxView>();
  std::weak_ptr<kestrun::ZeroInboxView> weak = own;
  list().setZeroInboxView(own);
  EXPECT_EQ(list().zeroInboxView(), own);
  own.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(list().zeroInboxView(), nullptr);
  list().showHideInboxZero();
  list().setZeroInboxView(controller().zeroInboxView());
}

TEST_F(InboxListTest, SelectionReadsBackInRowOrderAndOneItemOnlyAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> picks;  // item id, extend
    Ids selected;
  };
  const Case cases[] = {
      {"one row", {{id(2), false}}, {id(2)}},
      {"extended upwards", {{id(2), false}, {id(0), true}}, {id(0), id(2)}},
      {"a plain pick replaces", {{id(2), false}, {id(0), true}, {id(3), false}}, {id(3)}},
      {"an id without a row selects nothing", {{id(1), false}, {"zz", false}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [itemID, extend] : c.picks) list().selectRowWithItemID(itemID, extend);
    list().selectionDidChange();
    EXPECT_EQ(list().selectedItemIDList(), c.selected);
    const std::optional<kestrun::Item> selected = list().selectedItem();
    ASSERT_EQ(selected.has_value(), c.selected.size() == 1) << "no single item for two rows";
    if (selected) {
      EXPECT_EQ(selected->itemID(), c.selected[0]);
    }
  }
  EXPECT_EQ(list().rowIndexForItemWithID(id(1)), 2);
  EXPECT_EQ(list().rowIndexForItemWithID("zz"), -1);
}

// A long list holds keys: selecting every row, reading the selection back and finding a row far
// down go by the rows' ids and read no item.
TEST_F(InboxListTest, SelectionOfALongListReadsNoItem) {
  kestrun::KSQueryHandler& handler = *list().handler();
  const std::shared_ptr<kestrun::ItemPages> pages = handler.itemPages();
  ASSERT_TRUE(pages) << "the inbox holds its rows as keys";
  constexpr size_t kRows = 3000;
  auto section = std::make_shared<kestrun::KSQuerySection>();
  Ids ids;
  for (size_t r = 0; r < kRows; ++r) {
    ids.push_back("long-" + std::to_string(r));
    section->objects.emplace_back(
        kestrun::ItemRow(kestrun::ItemKey(std::make_shared<KSItemKey>(nullptr, ids.back(), 0, 0, 0))));
  }
  kestrun::QuerySections sections{section};
  ASSERT_TRUE(handler.updateObjectsForQuery(*handler.queryID(), sections));
  list().queryReturned(handler);
  loop_->drain();
  const size_t reads = pages->reads();

  list().selectAll(nullptr);
  EXPECT_EQ(list().numberOfRowsSelected(), kRows);
  EXPECT_EQ(list().selectedItemIDList(), ids);
  EXPECT_EQ(pages->reads(), reads) << "no page was read for the selection";

  list().selectRowWithItemID(ids[kRows - 10], false);
  list().selectionDidChange();
  EXPECT_EQ(list().selectedItemIDList(), Ids{ids[kRows - 10]});
  EXPECT_EQ(list().rowIndexForItemWithID(ids[kRows - 10]), static_cast<int64_t>(kRows - 10 + 1));
  EXPECT_EQ(pages->reads(), reads) << "no page was read to find the row";
}

TEST_F(InboxListTest, RowsAreAHeaderItemsAndReusedViews) {
  kestrun::ItemTableView& table = *list().itemTableView();
  EXPECT_EQ(list().heightOfRow(table, 0), 16);
  EXPECT_EQ(list().heightOfRow(table, 1), 96);
  EXPECT_EQ(table.rectOfRow(2), (kui::Rect{0, 16 + 96, table.frame().width(), 96}));
  EXPECT_TRUE(std::dynamic_pointer_cast<kestrun::ItemHeaderView>(table.viewAtRow(0, true)));
  std::shared_ptr<kestrun::ItemCellView> row = list().itemViewAtRow(2);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->displayedItemID(), id(1));
  EXPECT_EQ(row->identifier(), "ItemCellView");
  EXPECT_EQ(list().itemRowViewWithID(id(1), false), row);
  EXPECT_EQ(list().itemViewAtRow(0), nullptr) << "the header is no item row";
  const std::vector<std::shared_ptr<kestrun::ItemCellView>> visible = list().visibleCells();
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible[0]->displayedItemID(), id(0));

  // A place change hands the views back to the table, which gives them out again by identifier.
  const std::shared_ptr<kui::View> header = table.viewAtRow(0, false);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->identifier(), "ItemHeaderView");
  std::vector<std::shared_ptr<kui::View>> handedBack;
  for (int64_t r : table.rowsWithViews()) handedBack.push_back(table.viewAtRow(r, false));
  list().refreshInboxWithType(kestrun::ItemContext::Archive, std::nullopt);
  loop_->drain();
  EXPECT_EQ(table.viewAtRow(0, false), header);
  std::shared_ptr<kestrun::ItemCellView> reused = list().itemViewAtRow(1);
  ASSERT_TRUE(reused) << "the archive's first row";
  EXPECT_NE(std::find(handedBack.begin(), handedBack.end(), reused), handedBack.end())
      << "a view handed back";
  EXPECT_EQ(reused->delegate(), &list());
  EXPECT_EQ(reused->displayedItemID(), list().itemAtRow(1)->itemID());
}

TEST_F(InboxListTest, TheLoadMoreRowShowsTheServersCountUntilThePlaceIsExact) {
  sync_server::ControlSocket control(*server_, dir_.file("control.sock"));
  ASSERT_NO_FATAL_FAILURE(pushCounts(1234, false));
  list().refreshInboxWithType(kestrun::ItemContext::Inbox, std::nullopt);
  loop_->drain();
  ASSERT_TRUE(list().shouldShowLoadMoreFooterView());
  EXPECT_TRUE(list().hasLoadMoreFooterView());
  const int64_t rows = list().itemTableView()->numberOfRows();
  EXPECT_EQ(list().lastRowNumber(), rows - 2) << "the footer is no item row";
  EXPECT_EQ(list().numberOfRows(), list().lastRowNumber());
  auto footer = std::dynamic_pointer_cast<kestrun::ItemFooterView>(list().rowForObjectAtIndex(rows - 1));
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->numMessagesOnServerText(), "About 1200 conversations total");
  EXPECT_EQ(footer->loadMoreText(),
            "All messages currently synced with Kestrun have been loaded. We're working on improving this "
            "feature - stay tuned!");
  EXPECT_DOUBLE_EQ(footer->layer().zPosition(), 100);

  // Its drawing, in the row's coordinates.
  footer->setLoadMoreText("Loaded.");
  kui::RecordingDrawContext context;
  footer->drawRect(context, footer->bounds());
  ASSERT_EQ(context.operations().size(), 2u);
  EXPECT_EQ(context.operations()[0].rfind("text \"Loaded.\" at (32, 16, ", 0), 0u) << context.operations()[0];
  EXPECT_NE(context.operations()[0].find(kestrun::PellavineColor::kestrunMediumGrayColor().hex()),
            std::string::npos);
  EXPECT_EQ(context.operations()[1].rfind("text \"About 1200 conversations total\" at (32, 68, ", 0), 0u)
      << context.operations()[1];
  EXPECT_NE(context.operations()[1].find(kestrun::PellavineColor::kestrunMediumLightGrayColor().hex()),
            std::string::npos);

  // Exact again: the next batch takes the row out, fading, in sight at the bottom of the list.
  ASSERT_NO_FATAL_FAILURE(pushCounts(40, true));
  list().itemTableView()->scrollRowToVisible(rows - 1);
  const std::shared_ptr<kui::TableRowView> footerRow = list().itemTableView()->rowViewAtRow(rows - 1, false);
  ASSERT_TRUE(footerRow) << "in sight";
  Api::archiveItemWithID(id(3), nullptr);
  ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(3)) < 0; }));
  EXPECT_FALSE(list().hasLoadMoreFooterView());
  EXPECT_EQ(list().lastRowNumber(), list().itemTableView()->numberOfRows() - 1);
  EXPECT_TRUE(footerRow->layer().animation("tableLeave.opacity"));
  EXPECT_FALSE(footerRow->layer().animation("tableLeave.position"));
  EXPECT_FALSE(std::dynamic_pointer_cast<kestrun::ItemFooterView>(
      list().itemTableView()->viewAtRow(list().itemTableView()->numberOfRows() - 1, false)));

  // In a list, the list's count and exactness, which the server gives by the list's name; all lists
  // have none of their own.
  auto lists = std::make_shared<kestrun::KSQueryHandler>();
  Api::performQueryLists(false, lists);
  ASSERT_TRUE(drain_until([&] { return lists->count() > 0; })) << "the sample mailbox has lists";
  const kestrun::List home = std::get<kestrun::List>(*lists->objectAtIndex(0));
  const std::string listID = home.listID();
  lists->endQuery();
  ASSERT_NO_FATAL_FAILURE(pushCounts(
      40, true, {jsonette::Json::object{{"name", home.name()}, {"count", 321}, {"exact", false}}}));
  ASSERT_TRUE(drain_until([&] { return !Api::listIsExactForList(home.name()); }));
  list().refreshInboxWithType(kestrun::ItemContext::List, listID);
  EXPECT_TRUE(list().shouldShowLoadMoreFooterView());
  EXPECT_EQ(list().globalServerCountForCurrentContext(), 320);
  list().refreshInboxWithType(kestrun::ItemContext::List, std::nullopt);
  EXPECT_FALSE(list().shouldShowLoadMoreFooterView());

  // Never in later, search, spam or drafts, whatever the counts.
  ASSERT_NO_FATAL_FAILURE(pushCounts(1234, false));
  for (int32_t place : {2, 9, 10, 11}) {
    list().refreshInboxWithType(static_cast<kestrun::ItemContext>(place), std::nullopt);
    EXPECT_FALSE(list().shouldShowLoadMoreFooterView()) << place;
  }
}

TEST_F(InboxListTest, PullingPastThirtyPointsShowsTheSyncStatusOnce) {
  kestrun::SyncStatusView& sync = *controller().syncStatusView();
  kui::ClipView& clip = *list().scrollView()->contentView();
  // Quiet after a sync: a pull shows "Kestrun in sync", and a second start would take back that
  // it has been up long enough.
  sync.enterState(kestrun::status_bar_state::kInSync, 0, 0, std::nullopt);
  struct Step {
    double y;
    double wait;  // seconds, after scrolling
    bool pulling;
    bool upLongEnough;
  };
  const Step steps[] = {
      {-10, 0, false, false}, {-30, 0, false, false}, {-31, 2, true, true}, {-45, 0, true, true},
      {-60, 0, true, true},   {-31, 0, true, true},   {-29, 0, false, true}, {-20, 0, false, true},
      {0, 0, false, true},
  };
  for (const Step& step : steps) {
    clip.scrollToPointUnconstrained({0, step.y});
    loop_->advance(kui::seconds(step.wait));
    EXPECT_EQ(sync.userCurrentlyDraggingToShowConnectionState(), step.pulling) << "at " << step.y;
    EXPECT_EQ(sync.timerHitForShowingConnectionStateFromUserDrag(), step.upLongEnough) << "at " << step.y;
  }
  EXPECT_EQ(sync.statusString(), "Kestrun in sync");
}

TEST_F(InboxListTest, LeavingTheApplicationSpringsBackWhatATriageLeftMoved) {
  select({id(0)});
  list().animateSelectionToGestureState(kestrun::GestureState::Defer,
                                        nullptr);  // as a defer waiting for its picker
  ASSERT_EQ(triagedRows(), Ids{"1 " + id(0)});
  delegate_->applicationDidResignActive();
  EXPECT_TRUE(triagedRows().empty());
}

TEST_F(InboxListTest, NavigatedByIsReadOnce) {
  list().getAndResetNavigatedBy();  // what the first sync's batches left
  EXPECT_EQ(list().getAndResetNavigatedBy(), 0);
  list().setNavigatedBy(InboxViewController::kNavigatedByKeyboard);
  EXPECT_EQ(list().getAndResetNavigatedBy(), 1);
  EXPECT_EQ(list().getAndResetNavigatedBy(), 0);
}

}  // namespace
}  // namespace shell_test
