// The sidebar: the main window's left column of places (the inbox of all accounts, each account's
// inbox when there are two or more accounts, later, the lists, archive, trash, spam, sent, drafts).
// Choosing a row, a menu command, Command-Up/Down or a user notification selects a place; the
// controller then tells its delegate (the main window controller) which item context type to show.
// It also hosts the sync status strip along its bottom edge.
//
// Rows, top to bottom (A = the number of primary accounts when two or more, else 0; L = the lists
// of the live list query, which holds only lists with items, in the user's order):
//
//   row              cell type    title                    count                 place (context, param)
//   0                0 inbox      "Kestrun"                all accounts' inbox   1, none
//   1 .. A           1 account    description or address   the account's count   6, account id
//   A + 1            2 later      "Later"                  deferred items        2, none
//   A + 2            3 lists      "Lists"                  -                     5, none
//   A + 3 .. A+2+L   4 one list   the list's name          its item count        5, list id
//   A + L + 3 .. +7  5 .. 9       archive, trash, spam, sent, drafts             3, 4, 10, 7, 11
//
// The counts are read from the bridge each time a row view is filled. A row shows selected while its
// place is the one the inbox list shows (isHighlighted): a search of one account highlights that
// account, a search of all accounts the inbox.
//
// Selecting a row (by the table or by selectInboxType) logs the navigation ("user_navigated" via
// "drawer"; spam under the view stack's current root), resets the view stack's root and runs the
// row's block, which tells the delegate the row's place. A select command logs the navigation once
// itself before that, then finds its row in the row table whether or not the row has a view,
// selects it and scrolls it into view. When its row was selected already, it tells the delegate
// only if the inbox list no longer shows the row's place (a search began there): a place still
// shown keeps its list and the conversation being read.
//
// The account and list rows follow the bridge: the account notifications refetch the accounts and
// restart the list query, a counts update redraws the rows.
//
// Ownership: one shared instance for the life of the process (made by sidebarViewController());
// the delegate is not owned (its owner clears it before it goes). The controller owns its query
// handler, table, scroll view and view; the sync status strip it is handed is its scroll view's.
// Threads: main thread only; query results and the bridge's notification blocks arrive on the main
// queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/query_handler.h"
#include "app/bridge/shared_values.h"
#include "app/controls/scroll_views.h"
#include "app/controls/selectable_table.h"
#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "ui/kit/table_view.h"

namespace kestrun {

class SidebarView;

class SidebarViewControllerDelegate {
 public:
  // The user chose place `type`; `param` is the list id of one list (List) or the account id of
  // one account (AccountInbox), else none.
  virtual void sidebarDidChangeContext(ItemContext type, const std::optional<std::string>& param) = 0;

 protected:
  ~SidebarViewControllerDelegate() = default;
};

class SidebarViewController : public KSSelectableTableViewController,
                              public kui::TableViewDataSource,
                              public kui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 32;
  static constexpr double kExtraHeight = 56;
  static constexpr double kTopInset = 16;
  static constexpr const char* kCellIdentifier = "SidebarViewCell";
  static constexpr const char* kListEntityName = "KSLIST";

  // One row of the table: what its view shows and the place it stands for.
  struct Row {
    int32_t type;
    std::string title;  // the account's or the list's; the cell gives the others their own
    int64_t count;      // 0 where the row shows none
    ItemContext context;
    std::optional<std::string> param;
  };

  // The shared controller, made (with its views, query and listeners) on first call / or null when
  // never made.
  static std::shared_ptr<SidebarViewController> sidebarViewController();
  static std::shared_ptr<SidebarViewController> createdSidebarViewController();
  // Drops the shared controller, its query ended and its listeners stopped, as a new process would
  // (tests).
  static void reset();

  // Use sidebarViewController(); registers the select commands as actions.
  SidebarViewController();
  ~SidebarViewController() override;

  SidebarViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(SidebarViewControllerDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }
  const std::vector<EmailAccount>& emailAccounts() const { return emailAccounts_; }
  const std::shared_ptr<KSScrollView>& tableScrollView() const { return tableScrollView_; }
  const std::shared_ptr<SidebarView>& sidebarView() const { return sidebarView_; }

  // Floats the strip over the scroll view along its bottom edge, the full width, in place of the
  // one floated before (the shared sidebar outlives a main window, and a new window brings its own).
  void setSyncStatusView(std::shared_ptr<kui::View> view);

  // --- Accounts and lists. ---

  // Starts the live query of the lists that hold items.
  void performQuery();
  // Ends the query and starts it again.
  void resetQuery();
  void fetchAccounts();
  // resetQuery, fetchAccounts, then reloads the table.
  void refetchAndReloadData();
  // A: the number of primary accounts when two or more, else 0.
  int64_t numberOfRowsForEmailAccounts() const;

  // --- Rows. ---

  // The row `row` of the table (0 .. A + L + 7).
  Row rowAt(int64_t row) const;
  // The first row of cell type `type` (sidebar_cell); -1 when there is none.
  int64_t rowForCellType(int32_t type) const;
  // Whether place (context, param) is the one the inbox list shows.
  bool isShown(ItemContext context, const std::optional<std::string>& param) const;
  // Whether the row of place (context, param) shows selected: its place is shown, or a search
  // begun there (of all accounts for the inbox, of one account for its row).
  bool isHighlighted(ItemContext context, const std::optional<std::string>& param) const;

  // --- Commands. The sender is not used. ---

  void selectKestrun(kui::Responder* sender);
  void selectLater(kui::Responder* sender);
  void selectList(kui::Responder* sender);
  void selectArchive(kui::Responder* sender);
  void selectTrash(kui::Responder* sender);
  void selectSpam(kui::Responder* sender);
  void selectSent(kui::Responder* sender);
  void selectDrafts(kui::Responder* sender);
  // One row down / up (Command-Down / Command-Up); bring a minimized window back first.
  void selectNextInbox(kui::Responder* sender);
  void selectPrevInbox(kui::Responder* sender);
  // Brings the window back, logs the navigation to `type` and selects its first row.
  void selectInboxType(int32_t type);
  // The place of the item's state: Later, Inbox, Archive, Trash, List (the lists), Spam, and
  // drafts for the unnamed state 7; any other state changes nothing.
  void switchToItemInbox(const Item& item);
  // Logs that the user went to the place of cell type `type` from the sidebar.
  static void logNavigation(int32_t type);

  // --- Live query. ---

  void queryReturned(KSQueryHandler& handler) override;
  void queryDidUpdate(KSQueryHandler& handler) override;
  // The list query has no sections.
  void querySectionUpdated(const std::optional<std::string>& /*sectionInfo*/, int32_t /*changeType*/,
                           int32_t /*oldIndex*/, int32_t /*newIndex*/, KSQueryHandler& /*handler*/) override {}

  // --- Table. ---

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  void tableViewSelectionDidChange(kui::TableView& table) override;

 private:
  // Builds the views, the query and the listeners (the shared accessor, once).
  void setUp();
  void stopListening();
  void deminiaturizeWindow();
  int64_t listCount() const;

  SidebarViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<KSQueryHandler> handler_;
  std::vector<EmailAccount> emailAccounts_;
  std::shared_ptr<KSScrollView> tableScrollView_;
  std::shared_ptr<SidebarView> sidebarView_;
  std::shared_ptr<kui::View> syncStatusView_;
};

}  // namespace kestrun
