// The sidebar in the main window over the real core and bridge, with the sample mailbox synced from
// the local sync server: its rows as accounts and lists come and go, the place each row stands for
// and which row shows selected, the select commands, the hotkey digits, the dimming with the
// window, and the navigation events read back from the ledger.
#include "app/inbox/sidebar/sidebar_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/discoverable_button.h"
#include "app/controls/view_geometry.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "support/event_log.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::InboxViewController;
using kestrun::MainWindowController;
using kestrun::SidebarViewCell;
using kestrun::SidebarViewController;
using Lines = std::vector<std::string>;
namespace cell = kestrun::sidebar_cell;
using kestrun::ItemContext;

constexpr const char* kListNames[] = {"Receipts", "Travel", "Family", "Projects", "Newsletters", "Read later"};

class SidebarTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    services_->setScreens({kui::Screen{{0, 0, 1440, 900}, {0, 25, 1440, 875}}});
    resetShellSingletons();
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    ASSERT_NO_FATAL_FAILURE(settle());
    main_ = MainWindowController::mainWindowController();
    main_->launch();
    sidebar_ = SidebarViewController::createdSidebarViewController();
    ASSERT_TRUE(sidebar_) << "the main window makes the sidebar";
    ASSERT_TRUE(drain_until([&] { return sidebar_->prevSelected() == 0; })) << "the lists' first results";
    // The list query's first place; the sidebar highlights what it shows.
    loop_->advance(kui::seconds(InboxViewController::kSetupQueryDelay));
    loop_->drain();
  }

  void TearDown() override {
    if (main_) main_->tearDown();
    resetShellSingletons();
  }

  kui::Window& window() const { return *main_->mainWindow(); }
  InboxViewController& inbox() const { return *InboxViewController::createdInboxViewController(); }
  kestrun::KSTableView& table() const { return *sidebar_->tableView(); }
  int64_t rowCount() const { return table().numberOfRows(); }

  // The rows as "<cell type> <title>" (the controller's title: accounts' and lists' only).
  Lines rows() const {
    Lines lines;
    for (int64_t r = 0; r < rowCount(); ++r) {
      const SidebarViewController::Row row = sidebar_->rowAt(r);
      lines.push_back(std::to_string(row.type) + (row.title.empty() ? "" : " " + row.title));
    }
    return lines;
  }
  // The titles of the list rows.
  Lines listRows() const {
    Lines titles;
    for (int64_t r = 0; r < rowCount(); ++r) {
      if (sidebar_->rowAt(r).type == cell::kList) titles.push_back(sidebar_->rowAt(r).title);
    }
    return titles;
  }
  // The cell of row `r`, made when the row has none.
  SidebarViewCell& cellAt(int64_t r) const {
    auto view = std::dynamic_pointer_cast<SidebarViewCell>(table().viewAtRow(r, true));
    EXPECT_TRUE(view) << "row " << r;
    return *view;
  }
  // The rows that show selected after a reload, as "<cell type> <param>".
  Lines highlighted() {
    table().reloadData();
    window().layoutIfNeeded();
    Lines lines;
    for (int64_t r = 0; r < rowCount(); ++r) {
      if (cellAt(r).isSelected()) lines.push_back(std::to_string(cellAt(r).type()) + " " + sidebar_->rowAt(r).param.value_or("nil"));
    }
    return lines;
  }

  // Each row's count as "<cell type> <count>" ("-" for none): as its cell shows it, and as the
  // bridge gives it for the row's place.
  Lines countsShown() {
    window().layoutIfNeeded();
    Lines lines;
    for (int64_t r = 0; r < rowCount(); ++r) {
      lines.push_back(std::to_string(cellAt(r).type()) + " " + cellAt(r).count().value_or("-"));
    }
    return lines;
  }
  Lines countsFromBridge() const {
    Lines lines;
    for (int64_t r = 0; r < rowCount(); ++r) {
      const SidebarViewController::Row row = sidebar_->rowAt(r);
      std::string count = "-";
      if (row.type == cell::kInbox) count = std::to_string(Api::accumulateActiveCountForAllAccounts());
      if (row.type == cell::kAccount) count = std::to_string(Api::getEmailCountForAccount(row.param.value()));
      if (row.type == cell::kLater) count = std::to_string(Api::getNumberOfDeferredEmails());
      if (row.type == cell::kList) count = std::to_string(Api::listWithName(row.title)->listCount());
      lines.push_back(std::to_string(row.type) + " " + count);
    }
    return lines;
  }

  // The sample's lists that hold items, by name.
  static Lines listsWithItems() {
    Lines names;
    for (const char* name : kListNames) {
      const std::optional<kestrun::List> list = Api::listWithName(name);
      if (list && Api::numberOfItemsInList(list->listID()) > 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Adds the second sample account through the bridge and waits until the sidebar lists it.
  std::string addSecondAccount() {
    const sync_server::SampleAccount& other = sync_server_test::sample_account("acct-example-net");
    auto added = std::make_shared<std::atomic<int>>(0);
    Api::addEmailAccountForEmail(
        other.address, other.password, other.type, [added](const std::string&) { *added = 1; },
        [added](kestrun::KSAccountActionErrorType) { *added = -1; });
    EXPECT_TRUE(drain_until([&] { return *added != 0; }));
    EXPECT_EQ(*added, 1);
    EXPECT_TRUE(drain_until([&] { return sidebar_->numberOfRowsForEmailAccounts() == 2; }));
    for (const kestrun::EmailAccount& account : sidebar_->emailAccounts()) {
      if (account.emailAddress() == other.address) return account.accountID();
    }
    return "";
  }

  // The views of the "user_navigated" events, in order.
  Lines navigations() {
    Lines views;
    for (const jsonette::Json& event : events_.events()) {
      if (event["event_type"].string_value() != "user_navigated") continue;
      EXPECT_EQ(event["extra_data"]["type"].string_value(), "drawer");
      views.push_back(event["extra_data"]["view"].string_value());
    }
    return views;
  }

  ScopedEventLog events_{dir_.file("ledger")};
  std::shared_ptr<MainWindowController> main_;
  std::shared_ptr<SidebarViewController> sidebar_;
};

TEST_F(SidebarTest, OneAccountShowsTheListsBetweenTheFixedPlaces) {
  const Lines lists = listsWithItems();
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(sidebar_->numberOfRowsForEmailAccounts(), 0) << "one primary account has no row of its own";
  ASSERT_EQ(rowCount(), static_cast<int64_t>(lists.size()) + 8);
  const Lines all = rows();
  EXPECT_EQ(Lines(all.begin(), all.begin() + 3), (Lines{"0", "2", "3"}));
  EXPECT_EQ(Lines(all.end() - 5, all.end()), (Lines{"5", "6", "7", "8", "9"}));
  EXPECT_EQ(sorted(listRows()), lists);
  EXPECT_EQ(countsShown(), countsFromBridge());

  // Each row's place, as its block tells the main window, which shows it.
  struct Case {
    int32_t type;
    ItemContext place;
  };
  for (const Case& c : {Case{cell::kLater, ItemContext::Later}, Case{cell::kLists, ItemContext::List},
                        Case{cell::kSpam, ItemContext::Spam}, Case{cell::kDrafts, ItemContext::Drafts},
                        Case{cell::kInbox, ItemContext::Inbox}}) {
    SCOPED_TRACE(c.type);
    table().selectRowIndexes(kui::IndexSet(static_cast<size_t>(sidebar_->rowForCellType(c.type))), false);
    EXPECT_EQ(inbox().itemContextType(), c.place);
    EXPECT_EQ(inbox().displayedFolderID(), std::nullopt);
    EXPECT_EQ(sidebar_->currSelected(), sidebar_->rowForCellType(c.type));
  }
  const int64_t firstList = sidebar_->rowForCellType(cell::kList);
  table().selectRowIndexes(kui::IndexSet(static_cast<size_t>(firstList)), false);
  EXPECT_EQ(inbox().itemContextType(), ItemContext::List);
  EXPECT_EQ(inbox().displayedFolderID(), sidebar_->rowAt(firstList).param);
  EXPECT_EQ(Api::listWithID(*inbox().displayedFolderID())->name(), sidebar_->rowAt(firstList).title);
}

TEST_F(SidebarTest, TwoAccountsGetRowsOfTheirOwnNamedByDescriptionOrAddress) {
  const std::string second = addSecondAccount();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(rows()[3], "2") << "later after the inbox and the two accounts";
  EXPECT_EQ(rowCount(), static_cast<int64_t>(listsWithItems().size()) + 10);
  EXPECT_EQ(sidebar_->rowAt(1).type, cell::kAccount);
  EXPECT_EQ(sidebar_->rowAt(2).type, cell::kAccount);
  const int64_t secondRow = sidebar_->rowAt(1).param == second ? 1 : 2;
  const std::string address = sync_server_test::sample_account("acct-example-net").address;
  EXPECT_EQ(sidebar_->rowAt(secondRow).title, address) << "no description yet";
  // The new account's mail may still be arriving: its counts settle as the bridge announces them.
  EXPECT_TRUE(drain_until([&] { return countsShown() == countsFromBridge(); }));
  EXPECT_EQ(countsShown(), countsFromBridge()) << "each account its own count";
  EXPECT_NE(Api::getEmailCountForAccount(second), Api::accumulateActiveCountForAllAccounts());

  // Each description change reaches the sidebar through the account-modified notification.
  for (const std::string description : {"Home", " \t\n ", ""}) {
    SCOPED_TRACE("\"" + description + "\"");
    auto done = std::make_shared<std::atomic<bool>>(false);
    Api::updateEmailAccountForAccount(
        second, "Jon Ferris", description, [done](const std::string&) { *done = true; },
        [done](kestrun::KSAccountActionErrorType) { *done = true; });
    const std::string expected = description == "Home" ? "Home" : address;
    EXPECT_TRUE(drain_until([&] {
      const int64_t r = sidebar_->rowAt(1).param == second ? 1 : 2;
      return *done && sidebar_->rowAt(r).title == expected;
    })) << sidebar_->rowAt(secondRow).title;
  }

  // An account's row shows that account's inbox; a search begun there highlights its row, one of
  // all accounts the inbox.
  const int64_t row = sidebar_->rowAt(1).param == second ? 1 : 2;
  table().selectRowIndexes(kui::IndexSet(static_cast<size_t>(row)), false);
  EXPECT_EQ(inbox().itemContextType(), ItemContext::AccountInbox);
  EXPECT_EQ(inbox().displayedEmailAccountID(), second);
  EXPECT_EQ(highlighted(), Lines{"1 " + second});
  inbox().startSearchWithSearchString("budget", 0);
  EXPECT_EQ(highlighted(), Lines{"1 " + second});
  inbox().refreshInboxWithType(ItemContext::Inbox, std::nullopt);
  inbox().startSearchWithSearchString("budget", 0);
  EXPECT_EQ(highlighted(), Lines{"0 nil"});
}

TEST_F(SidebarTest, TheSelectedLookFollowsThePlaceShown) {
  const int64_t firstList = sidebar_->rowForCellType(cell::kList);
  ASSERT_GE(firstList, 0);
  const std::string listID = sidebar_->rowAt(firstList).param.value();
  struct Case {
    ItemContext place;
    std::optional<std::string> param;
    Lines rows;
  };
  const Case cases[] = {
      {ItemContext::Inbox, std::nullopt, {"0 nil"}},
      {ItemContext::List, std::nullopt, {"3 nil"}},
      {ItemContext::List, listID, {"4 " + listID}},
      {ItemContext::Archive, std::nullopt, {"5 nil"}},
      {ItemContext::Spam, std::nullopt, {"7 nil"}},
      {ItemContext::Sent, std::nullopt, {"8 nil"}},
      {ItemContext::AutoSwiped, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kestrun::toInt(c.place));
    inbox().refreshInboxWithType(c.place, c.param);
    EXPECT_EQ(highlighted(), c.rows);
  }
}

TEST_F(SidebarTest, ANotificationsItemShowsItsPlace) {
  struct Case {
    int32_t state;
    std::optional<ItemContext> place;  // none: the place stays
  };
  const Case cases[] = {{1, ItemContext::Later},  {2, ItemContext::Inbox},  {3, ItemContext::Archive},
                        {4, ItemContext::Trash},  {5, ItemContext::List},   {7, ItemContext::Drafts},
                        {9, ItemContext::Spam},   {8, std::nullopt},        {6, std::nullopt},
                        {0, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    inbox().refreshInboxWithType(ItemContext::Sent, std::nullopt);
    const int64_t before = sidebar_->currSelected();
    libkestrun::internal::Item row;
    row.set_ITEMID("item-" + std::to_string(c.state));
    row.set_STATE(static_cast<libkestrun::ItemState>(c.state));
    sidebar_->switchToItemInbox(kestrun::Item(std::make_shared<KSItem>(nullptr, row)));
    EXPECT_EQ(inbox().itemContextType(), c.place.value_or(ItemContext::Sent));
    if (!c.place) {
      EXPECT_EQ(sidebar_->currSelected(), before);
    }
  }
}

// A command for the row already selected shows the row's place again only when a search has left
// it; a place still shown keeps the conversation being read.
TEST_F(SidebarTest, ACommandForTheSelectedRowLeavesItsShownPlaceAlone) {
  struct Case {
    const char* what;
    const char* command;
    int32_t type;
    bool search;      // a search begun from the row's place before the command
    int64_t reading;  // the conversation selected after: row 3 kept, or row 1 of the place shown anew
  };
  const Case cases[] = {
      {"search from the inbox, then Command-1", "selectKestrun", cell::kInbox, true, 1},
      {"archive with its third conversation, then Command-4", "selectArchive", cell::kArchive, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sidebar_->selectInboxType(c.type);
    const ItemContext place = sidebar_->rowAt(sidebar_->rowForCellType(c.type)).context;
    ASSERT_EQ(inbox().itemContextType(), place);
    ASSERT_TRUE(drain_until([&] { return inbox().lastRowNumber() >= 3; }));
    if (c.search) {
      inbox().startSearchWithSearchString("a", 0);
      ASSERT_TRUE(drain_until([&] { return inbox().lastRowNumber() >= 3; }));
    }
    inbox().selectObjectAtIndex(2, false);
    inbox().selectionDidChange();
    loop_->drain();
    ASSERT_EQ(table().selectedRow(), sidebar_->rowForCellType(c.type));

    EXPECT_TRUE(sidebar_->perform(c.command, nullptr));
    loop_->drain();
    EXPECT_EQ(inbox().itemContextType(), place);
    EXPECT_EQ(table().selectedRow(), sidebar_->rowForCellType(c.type));
    ASSERT_TRUE(inbox().itemAtRow(c.reading));
    EXPECT_EQ(inbox().selectedItemIDList(), Lines{inbox().itemAtRow(c.reading)->itemID()});
  }
}

// The counts follow the bridge without a hand reload: down to a zero, shown as "0", and one less in
// the inbox for each conversation archived.
TEST_F(SidebarTest, TheCountsFollowTheBridgeDownToZero) {
  const int64_t later = sidebar_->rowForCellType(cell::kLater);
  window().layoutIfNeeded();
  // Later's conversations back in the inbox, from the place that shows them.
  inbox().refreshInboxWithType(ItemContext::Later, std::nullopt);
  const int64_t deferred = Api::getNumberOfDeferredEmails();
  ASSERT_TRUE(drain_until([&] { return inbox().lastRowNumber() == deferred; }));
  FinishedRecorder activated;
  for (int64_t r = 1; r <= deferred; ++r) Api::activateItemWithID(inbox().itemAtRow(r)->itemID(), activated.block());
  ASSERT_TRUE(drain_calls(activated, static_cast<int>(deferred)));
  ASSERT_EQ(Api::getNumberOfDeferredEmails(), 0);
  auto shownCount = [&](int64_t r) {
    auto view = std::dynamic_pointer_cast<SidebarViewCell>(table().viewAtRow(r, false));
    return view ? view->count().value_or("-") : "no view";
  };
  EXPECT_TRUE(drain_until([&] { return shownCount(later) == "0"; })) << shownCount(later);
  EXPECT_EQ(countsShown(), countsFromBridge());

  const int64_t active = Api::accumulateActiveCountForAllAccounts();
  ASSERT_GT(active, 0);
  ASSERT_EQ(shownCount(0), std::to_string(active));
  // One in no list, so that no list query update reloads the rows in the counts' stead.
  std::optional<kestrun::Item> unfiled;
  for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(1000)) {
    if (!unfiled && !item.list()) unfiled = item;
  }
  ASSERT_TRUE(unfiled);
  FinishedRecorder archived;
  Api::archiveItemWithID(unfiled->itemID(), archived.block());
  ASSERT_TRUE(drain_calls(archived, 1));
  EXPECT_TRUE(drain_until([&] { return shownCount(0) == std::to_string(active - 1); })) << shownCount(0);
}

TEST_F(SidebarTest, SelectingLogsTheNavigationFromTheDrawer) {
  const size_t before = navigations().size();
  sidebar_->selectArchive(nullptr);
  sidebar_->selectNextInbox(nullptr);  // trash
  sidebar_->selectNextInbox(nullptr);  // spam
  sidebar_->selectSent(nullptr);
  EXPECT_EQ(inbox().itemContextType(), ItemContext::Sent);
  // A command logs once itself and once as the row's selection, a step once; spam has no view of
  // its own and logs the root it finds, trash's.
  const Lines all = navigations();
  EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (Lines{"archive", "archive", "trash", "trash", "sent", "sent"}));
  EXPECT_EQ(kestrun::PVViewStack::root(), "sent");
}

TEST_F(SidebarTest, AListEmptiedByArchivingLeavesTheSidebar) {
  // The list with the fewest items.
  std::optional<kestrun::List> smallest;
  for (const char* name : kListNames) {
    const std::optional<kestrun::List> list = Api::listWithName(name);
    if (!list || Api::numberOfItemsInList(list->listID()) == 0) continue;
    if (!smallest || list->listCount() < smallest->listCount()) smallest = list;
  }
  ASSERT_TRUE(smallest);
  const int64_t before = rowCount();
  inbox().refreshInboxWithType(ItemContext::List, smallest->listID());
  ASSERT_TRUE(drain_until([&] { return inbox().lastRowNumber() == smallest->listCount(); }));
  FinishedRecorder archived;
  for (int64_t r = 1; r <= inbox().lastRowNumber(); ++r) Api::archiveItemWithID(inbox().itemAtRow(r)->itemID(), archived.block());
  ASSERT_TRUE(drain_calls(archived, static_cast<int>(smallest->listCount())));
  ASSERT_TRUE(drain_until([&] { return rowCount() == before - 1; })) << rowCount();
  const Lines left = listRows();
  EXPECT_EQ(std::count(left.begin(), left.end(), smallest->name()), 0);
}

TEST_F(SidebarTest, ACommandReachesItsRowAmongThirtyLists) {
  const Lines existing = listsWithItems();
  const std::vector<kestrun::Item> inboxItems = Api::getLatestNumberOfItemsInInbox(1000);
  const size_t needed = 30 - existing.size();
  ASSERT_GE(inboxItems.size(), needed);
  FinishedRecorder filed;
  for (size_t i = 0; i < needed; ++i) {
    const std::string itemID = inboxItems[i].itemID();
    Api::createListWithName("Folder " + std::to_string(i), [itemID, block = filed.block()](const FinishedRecorder::Ids& ids) {
      if (ids && !ids->empty()) Api::associateItemWithID(itemID, ids->front(), block);
    });
  }
  ASSERT_TRUE(drain_calls(filed, static_cast<int>(needed)));
  ASSERT_TRUE(drain_until([&] { return listRows().size() == 30; })) << listRows().size();
  window().layoutIfNeeded();
  const int64_t archive = sidebar_->rowForCellType(cell::kArchive);
  EXPECT_EQ(archive, 33);
  EXPECT_EQ(table().viewAtRow(archive, false), nullptr) << "out of sight, without a view";

  EXPECT_TRUE(sidebar_->perform("selectArchive", nullptr)) << "Command-4";
  EXPECT_EQ(sidebar_->currSelected(), archive);
  EXPECT_EQ(table().selectedRow(), archive);
  EXPECT_EQ(inbox().itemContextType(), ItemContext::Archive);
  EXPECT_TRUE(cellAt(archive).isSelected());
  const kui::Rect visible = sidebar_->tableScrollView()->documentVisibleRect();
  const kui::Rect rect = table().rectOfRow(archive);
  EXPECT_TRUE(visible.minY() <= rect.minY() && rect.maxY() <= visible.maxY()) << "scrolled into view";

  // Command-1 again, from far below.
  sidebar_->selectKestrun(nullptr);
  EXPECT_EQ(inbox().itemContextType(), ItemContext::Inbox);
  EXPECT_EQ(sidebar_->tableScrollView()->documentVisibleRect().minY(), 0);
}

TEST_F(SidebarTest, HotkeyDigitsShowOnTheSevenHeaderRows) {
  addSecondAccount();
  window().layoutIfNeeded();
  for (int64_t r = 0; r < rowCount(); ++r) cellAt(r);
  kui::NotificationCenter::defaultCenter().post(kestrun::KTShowHotkeyNotification);
  // The text drawn in the icon box, left of the title, as "<cell type>:<text>".
  Lines digits;
  for (int64_t r = 0; r < rowCount(); ++r) {
    kui::RecordingDrawContext context;
    SidebarViewCell& row = cellAt(r);
    row.drawRect(context, row.bounds());
    std::string found = "-";
    for (const std::string& op : context.operations()) {
      const size_t at = op.find("\" at (");
      if (op.starts_with("text \"") && at != std::string::npos && std::stod(op.substr(at + 6)) < 32) {
        found = op.substr(6, at - 6);
      }
    }
    EXPECT_EQ(row.showHotkeys(), true);
    digits.push_back(std::to_string(row.type()) + ":" + found);
  }
  Lines expected = {"0:1", "1:-", "1:-", "2:2", "3:3"};
  for (size_t i = 0; i < listRows().size(); ++i) expected.push_back("4:-");
  for (const char* tail : {"5:4", "6:5", "7:-", "8:6", "9:7"}) expected.push_back(tail);
  EXPECT_EQ(digits, expected);
}

TEST_F(SidebarTest, TheSidebarDimsWhileItsWindowIsNotMain) {
  kestrun::SidebarView& view = *sidebar_->sidebarView();
  window().makeKeyAndOrderFront();
  EXPECT_EQ(view.alpha(), 1.0);
  auto other = std::make_shared<kui::Window>(kui::Size{300, 200});
  other->makeKeyAndOrderFront();
  ASSERT_FALSE(window().isMainWindow());
  EXPECT_EQ(view.alpha(), 0.6);
  window().makeKeyAndOrderFront();
  EXPECT_EQ(view.alpha(), 1.0);
  other->close();
}

TEST_F(SidebarTest, TheSyncStripFloatsAlongTheBottom) {
  window().layoutIfNeeded();
  kui::ScrollView& scroll = *sidebar_->tableScrollView();
  EXPECT_EQ(scroll.frame().minY(), 16);
  EXPECT_EQ(scroll.frame().maxY(), sidebar_->sidebarView()->bounds().maxY());
  EXPECT_EQ(scroll.frame().width(), 192);
  EXPECT_EQ(table().extraHeight(), 56);
  EXPECT_EQ(table().rectOfRow(1).minY(), 32);
  EXPECT_EQ(table().rectOfRow(1).height(), 32);

  // Each new main window hands over a strip of its own, which takes the old one's place. A strip
  // is as high as its own constraints make it.
  const double heights[] = {30, 40};
  std::vector<std::shared_ptr<kui::View>> strips;
  for (double height : heights) {
    auto strip = std::make_shared<kui::View>(kui::Rect(0, 0, 10, 10));
    kestrun::KestrunView::addVisualConstraintMetricsViews(*strip, "V:[strip(height)]", {{"height", height}},
                                                          {{"strip", strip.get()}});
    sidebar_->setSyncStatusView(strip);
    window().layoutIfNeeded();
    EXPECT_EQ(strip->superview(), &scroll);
    EXPECT_EQ(strip->frame(), kui::Rect(0, scroll.bounds().height() - height, scroll.bounds().width(), height));
    strips.push_back(strip);
  }
  EXPECT_EQ(strips[0]->superview(), nullptr);
}

}  // namespace
}  // namespace kestrun_test
