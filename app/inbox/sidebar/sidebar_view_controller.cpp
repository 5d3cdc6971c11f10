/*
 * Builds the table of places, turns row numbers into places and back, and hands the place chosen
 * to the delegate. The row layout is stored nowhere: rowAt, rowForCellType and
 * numberOfRowsInTableView each work it out from the account vector and the live query's count, so
 * a change to one has to be made in all three. A select command finds its row through
 * selectInboxType, and a selection ends in tableViewSelectionDidChange, which runs the block that
 * viewForTableColumn put in the row's cell. Account notifications refetch everything, while query
 * callbacks and count updates reload the table without a refetch.
 */
#include "app/inbox/sidebar/sidebar_view_controller.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/analytics/view_stack.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/menu_actions.h"
#include "app/controls/view_geometry.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view.h"
#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "ui/kit/index_set.h"
#include "ui/kit/utf16.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// Returned by reference so that sidebarViewController() can fill the holder and reset() can empty
// it; it is null until the first and after the second.
std::shared_ptr<SidebarViewController>& shared() {
  static std::shared_ptr<SidebarViewController> controller;
  return controller;
}

// State 7, which the core neither names nor writes: its drafts place lists the conversations
// with a draft, in any state. An item holds 7 only when a server sends it (the core stores a
// state as sent); a click on its notification then shows drafts. Kept out of the switch below,
// whose cases are the type's named states.
constexpr ItemState kDraftState = static_cast<ItemState>(7);

// The places of the rows after the lists, from archive (cell type 5) to drafts (9).
constexpr ItemContext kTrailingPlaces[] = {ItemContext::Archive, ItemContext::Trash, ItemContext::Spam,
                                           ItemContext::Sent, ItemContext::Drafts};
// Has to equal the length of kTrailingPlaces, since rowAt uses it as the bound when it indexes
// that array.
constexpr int64_t kTrailingRows = 5;
// The rows besides the accounts and the lists: the inbox, later and "Lists", and the trailing ones.
constexpr int64_t kFixedRows = 3 + kTrailingRows;

// White space and line breaks, as a description may hold them instead of text.
bool isBlank(char32_t c) {
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed (9
  // to 13).
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// An empty text counts as blank too, so rowAt titles an account without a description by its
// address.
bool isBlankText(std::string_view text) {
  while (!text.empty()) {
    const char32_t c = kui::firstCodePoint(text);
    if (!isBlank(c)) return false;
    // Drops as many bytes as the character just read takes in UTF-8: 1 for a space, 2 for U+00A0,
    // 3 for U+2003. The minimum of 1 makes each round shorten the text, so the loop ends.
    text.remove_prefix(std::max<size_t>(1, kui::utf8Encode(c).size()));
  }
  return true;
}

// The view name of a place's navigation event by its cell type; empty for spam, which has none.
std::string viewNameForCellType(int32_t type) {
  switch (type) {
    case sidebar_cell::kInbox:
      return vocabulary::kViewInbox;
    case sidebar_cell::kAccount:
      return vocabulary::kViewInboxSpecific;
    case sidebar_cell::kLater:
      return vocabulary::kViewDeferred;
    // The heading row and a single list share one view name, so the event does not tell them
    // apart.
    case sidebar_cell::kLists:
    case sidebar_cell::kList:
      return vocabulary::kViewList;
    case sidebar_cell::kArchive:
      return vocabulary::kViewArchive;
    case sidebar_cell::kTrash:
      return vocabulary::kViewTrash;
    case sidebar_cell::kSent:
      return vocabulary::kViewSent;
    case sidebar_cell::kDrafts:
      return vocabulary::kViewDrafts;
    default:
      return "";
  }
}

}  // namespace

// Works in two steps because setUp calls shared_from_this, which needs a shared_ptr that already
// owns the object; called from the constructor it would throw. The holder is filled before setUp
// runs, so a call back into this accessor during setUp gets the same object and not a second one.
std::shared_ptr<SidebarViewController> SidebarViewController::sidebarViewController() {
  if (!shared()) {
    shared() = std::make_shared<SidebarViewController>();
    shared()->setUp();
  }
  return shared();
}

std::shared_ptr<SidebarViewController> SidebarViewController::createdSidebarViewController() { return shared(); }

void SidebarViewController::reset() {
  // A main window may still show the old sidebar; it no longer hears the bridge.
  if (shared()) shared()->stopListening();
  // Lets go of this reference only. A holder of another keeps the old controller alive, while the
  // next sidebarViewController() makes a new one.
  shared().reset();
}

SidebarViewController::SidebarViewController() {
  // Pairs each action name with a member function, so that one loop registers them all. A new
  // command needs an entry here and a method that takes the sender.
  const std::pair<const char*, void (SidebarViewController::*)(kui::Responder*)> commands[] = {
      {actions::kSelectNextInbox, &SidebarViewController::selectNextInbox},
      {actions::kSelectPrevInbox, &SidebarViewController::selectPrevInbox},
      {actions::kSelectKestrun, &SidebarViewController::selectKestrun},
      {actions::kSelectLater, &SidebarViewController::selectLater},
      {actions::kSelectList, &SidebarViewController::selectList},
      {actions::kSelectArchive, &SidebarViewController::selectArchive},
      {actions::kSelectSpam, &SidebarViewController::selectSpam},
      {actions::kSelectTrash, &SidebarViewController::selectTrash},
      {actions::kSelectSent, &SidebarViewController::selectSent},
      {actions::kSelectDrafts, &SidebarViewController::selectDrafts},
  };
  for (const auto& [action, method] : commands) {
    // The member pointer is captured by value, as the array is gone once the constructor returns.
    handleAction(action, [this, method](kui::Responder* sender) { (this->*method)(sender); });
  }
}

// The table holds plain pointers to this object and is itself shared, so it may live on in a
// window; both pointers are cleared before they dangle. There is no table when the controller was
// constructed without setUp.
SidebarViewController::~SidebarViewController() {
  stopListening();
  if (!tableView()) return;
  tableView()->setDataSource(nullptr);
  tableView()->setDelegate(nullptr);
}

// The order matters: refetchAndReloadData uses both the table and the query handler, so both exist
// before it is called, and the listeners that call it again come last.
void SidebarViewController::setUp() {
  auto table = std::make_shared<KSTableView>();
  table->setSendKeyEventToNextResponder(true);
  table->setIntercellSpacing({0, 0});
  table->setExtraHeight(kExtraHeight);
  table->setDataSource(this);
  table->setDelegate(this);
  setTableView(table);

  tableScrollView_ = std::make_shared<KSScrollView>();
  tableScrollView_->setHasVerticalScroller(true);
  tableScrollView_->setDocumentView(table);

  sidebarView_ = std::make_shared<SidebarView>();
  tableScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  sidebarView_->addSubview(tableScrollView_);
  // The keys are the names that the format strings below use for the views.
  const KestrunView::Views views = {{"tableScrollView", tableScrollView_.get()}};
  KestrunView::addVisualConstraintViews(*sidebarView_, "H:|[tableScrollView]|", views);
  // Leaves kTopInset free above the scroll view and nothing below it; the other three edges meet
  // those of the sidebar view.
  KestrunView::addVisualConstraintMetricsViews(*sidebarView_, "V:|-(topInset)-[tableScrollView]|",
                                               {{"topInset", kTopInset}}, views);
  setView(sidebarView_);

  handler_ = std::make_shared<KSQueryHandler>();
  handler_->setDelegate(std::static_pointer_cast<SidebarViewController>(shared_from_this()));
  refetchAndReloadData();

  // The blocks hold a plain `this` and are registered under `this` as identifier, so the single
  // call in stopListening drops them all. That has to happen before the controller is destroyed,
  // which the destructor sees to.
  const NotificationBlock refetch = [this](const std::string&, const std::string&) { refetchAndReloadData(); };
  Api::listenToAccountWasAddedNotificationWithNotificationBlock(refetch, this);
  Api::listenToAccountWasRemovedNotificationWithNotificationBlock(refetch, this);
  Api::listenToAccountWasModifiedNotificationWithNotificationBlock(refetch, this);
  Api::listenToNewDefaultAccountNotificationWithNotificationBlock(refetch, this);
  // New counts change no rows, and rowAt reads the bridge's counts afresh, so a reload is enough
  // here.
  Api::listenToCountsWereUpdatedNotificationWithNotificationBlock(
      [this](const std::string&, const std::string&) { tableView()->reloadData(); }, this);
}

// May run twice on one controller, from reset() and then from the destructor. The handler is null
// if setUp never ran.
void SidebarViewController::stopListening() {
  Api::stopListeningForIdentifier(this);
  if (handler_) handler_->endQuery();
}

void SidebarViewController::setSyncStatusView(std::shared_ptr<kui::View> view) {
  // The old strip leaves the scroll view before its pointer is overwritten. Passing null therefore
  // just removes the strip.
  if (syncStatusView_) syncStatusView_->removeFromSuperview();
  syncStatusView_ = std::move(view);
  if (!syncStatusView_ || !tableScrollView_) return;
  syncStatusView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  tableScrollView_->addFloatingSubview(syncStatusView_, kui::ScrollAxis::kVertical);
  const KestrunView::Views views = {{"syncStatusView", syncStatusView_.get()}};
  KestrunView::addVisualConstraintViews(*tableScrollView_, "H:|[syncStatusView]|", views);
  // Pins the bottom edge only. No top or height is set here, so the height comes from the strip's
  // own content and a taller text grows upward over the rows.
  KestrunView::addVisualConstraintViews(*tableScrollView_, "V:[syncStatusView]|", views);
  KestrunView::matchAttribute(*tableScrollView_, kui::LayoutAttribute::kCenterX, syncStatusView_.get(),
                              tableScrollView_.get());
}

// --- Accounts and lists. ---

// Without a core there are no accounts, lists or counts to read: a sidebar made before the core
// (or in a test without one) shows the fixed places only.
void SidebarViewController::performQuery() {
  if (Api::isInstalled()) LibKestrun::performQueryLists(true, handler_);
}

// Uses the same handler again, so a reference got from handler() stays good. The delegate is set
// before the query starts, so that the first result has somewhere to go. The handler must exist,
// which setUp ensures before its first call.
void SidebarViewController::resetQuery() {
  handler_->endQuery();
  handler_->setDelegate(std::static_pointer_cast<SidebarViewController>(shared_from_this()));
  performQuery();
}

// Replaces the whole vector and leaves the table alone; the caller has to reload it, because the
// row layout depends on the number of accounts.
void SidebarViewController::fetchAccounts() {
  emailAccounts_ = Api::isInstalled() ? Api::allPrimaryEmailAccounts() : std::vector<EmailAccount>();
}

// The reload comes last because it reads what the two steps before it changed. Lists that arrive
// later bring a reload of their own through queryReturned.
void SidebarViewController::refetchAndReloadData() {
  resetQuery();
  fetchAccounts();
  tableView()->reloadData();
}

// One account gives no rows and two give 2, so adding a second account moves every row below the
// inbox down by two.
int64_t SidebarViewController::numberOfRowsForEmailAccounts() const {
  const auto accounts = static_cast<int64_t>(emailAccounts_.size());
  return accounts >= 2 ? accounts : 0;
}

// Gives 0 as long as setUp has not made the handler.
int64_t SidebarViewController::listCount() const { return handler_ ? static_cast<int64_t>(handler_->count()) : 0; }

// --- Rows. ---

SidebarViewController::Row SidebarViewController::rowAt(int64_t row) const {
  // The tests run from top to bottom, each relying on the earlier ones having returned. With 2
  // accounts and 3 lists: 0 is the inbox, 1 and 2 the accounts, 3 later, 4 the heading, 5 to 7 the
  // lists and 8 to 12 the trailing rows. Callers pass a row of 0 or more; one past the end comes
  // out as kNone.
  const int64_t accounts = numberOfRowsForEmailAccounts();
  const int64_t lists = listCount();
  const bool counted = Api::isInstalled();
  if (row == 0) {
    return {sidebar_cell::kInbox, "", counted ? Api::accumulateActiveCountForAllAccounts() : 0,
            ItemContext::Inbox, std::nullopt};
  }
  if (row <= accounts) {
    const EmailAccount& account = emailAccounts_[static_cast<size_t>(row - 1)];
    const std::string description = account.emailDescription();
    return {sidebar_cell::kAccount, isBlankText(description) ? account.emailAddress() : description,
            counted ? Api::getEmailCountForAccount(account.accountID()) : 0, ItemContext::AccountInbox,
            account.accountID()};
  }
  if (row == accounts + 1) {
    return {sidebar_cell::kLater, "", counted ? Api::getNumberOfDeferredEmails() : 0, ItemContext::Later,
            std::nullopt};
  }
  if (row == accounts + 2) return {sidebar_cell::kLists, "", 0, ItemContext::List, std::nullopt};
  if (row <= accounts + 2 + lists) {
    // Row accounts + 3 is the first list, index 0: with 2 accounts, row 5 gives 5 - 2 - 3 = 0.
    const std::optional<QueryObject> object = handler_->objectAtIndex(static_cast<size_t>(row - accounts - 3));
    const List* list = object ? std::get_if<List>(&*object) : nullptr;
    if (list)
      return {sidebar_cell::kList, list->name(), list->listCount(), ItemContext::List, list->listID()};
    // When the query has no list at this index the row keeps its type but has no title and no id,
    // so the layout of the rows below stays the same.
    return {sidebar_cell::kList, "", 0, ItemContext::List, std::nullopt};
  }
  // With 2 accounts and 3 lists, row 8 gives 0 (archive) and row 12 gives 4 (drafts).
  const int64_t trailing = row - (accounts + lists + 3);
  if (trailing < 0 || trailing >= kTrailingRows)
    return {sidebar_cell::kNone, "", 0, ItemContext{}, std::nullopt};
  // The type is counted up from kArchive and the place is read from the array, so the cell types
  // from kArchive on and kTrailingPlaces have to keep the same order.
  return {sidebar_cell::kArchive + static_cast<int32_t>(trailing), "", 0, kTrailingPlaces[trailing], std::nullopt};
}

// The reverse of rowAt for the first row of a type. Only accounts and single lists can be missing
// and so give -1; the other known types always have a row.
int64_t SidebarViewController::rowForCellType(int32_t type) const {
  const int64_t accounts = numberOfRowsForEmailAccounts();
  const int64_t lists = listCount();
  switch (type) {
    case sidebar_cell::kInbox:
      return 0;
    case sidebar_cell::kAccount:
      return accounts > 0 ? 1 : -1;
    case sidebar_cell::kLater:
      return accounts + 1;
    case sidebar_cell::kLists:
      return accounts + 2;
    case sidebar_cell::kList:
      return lists > 0 ? accounts + 3 : -1;
    case sidebar_cell::kArchive:
    case sidebar_cell::kTrash:
    case sidebar_cell::kSpam:
    case sidebar_cell::kSent:
    case sidebar_cell::kDrafts:
      // With 2 accounts and 3 lists, sent is three after archive: 2 + 3 + 3 + 3 = row 11.
      return accounts + lists + 3 + (type - sidebar_cell::kArchive);
    default:
      return -1;
  }
}

bool SidebarViewController::isShown(ItemContext context, const std::optional<std::string>& param) const {
  // Asks for the inbox controller only if it was already made, so filling a sidebar row never
  // creates one. Until then no place counts as shown.
  const std::shared_ptr<InboxViewController> inbox = InboxViewController::createdInboxViewController();
  if (!inbox || inbox->itemContextType() != context) return false;
  // The heading and the single lists share the context List, and accounts share AccountInbox, so
  // the param has to tell their rows apart.
  if (context == ItemContext::List) return param == inbox->displayedFolderID();
  if (context == ItemContext::AccountInbox) return param == inbox->displayedEmailAccountID();
  return true;
}

bool SidebarViewController::isHighlighted(ItemContext context,
                                          const std::optional<std::string>& param) const {
  if (isShown(context, param)) return true;
  const std::shared_ptr<InboxViewController> inbox = InboxViewController::createdInboxViewController();
  if (!inbox) return false;
  const ItemContext shown = inbox->itemContextType();
  // A search is a context of its own, so isShown is false for the place it began in. That
  // difference lets the row stay highlighted while selectInboxType still sees that the place has
  // to be shown again.
  if (shown == ItemContext::Search) {
    const std::optional<std::string>& account = inbox->displayedEmailAccountID();
    if (!account) return context == ItemContext::Inbox;
    return context == ItemContext::AccountInbox && param == account;
  }
  return false;
}

// --- Commands. ---

void SidebarViewController::selectKestrun(kui::Responder*) { selectInboxType(sidebar_cell::kInbox); }
void SidebarViewController::selectLater(kui::Responder*) { selectInboxType(sidebar_cell::kLater); }
// Goes to the heading row, which exists even when there are no lists; kList would then give -1.
void SidebarViewController::selectList(kui::Responder*) { selectInboxType(sidebar_cell::kLists); }
void SidebarViewController::selectArchive(kui::Responder*) { selectInboxType(sidebar_cell::kArchive); }
void SidebarViewController::selectTrash(kui::Responder*) { selectInboxType(sidebar_cell::kTrash); }
void SidebarViewController::selectSpam(kui::Responder*) { selectInboxType(sidebar_cell::kSpam); }
void SidebarViewController::selectSent(kui::Responder*) { selectInboxType(sidebar_cell::kSent); }
void SidebarViewController::selectDrafts(kui::Responder*) { selectInboxType(sidebar_cell::kDrafts); }

// Moves by row and not by type, so nothing is logged here; that is left to
// tableViewSelectionDidChange.
void SidebarViewController::selectNextInbox(kui::Responder* sender) {
  deminiaturizeWindow();
  selectNextRow(sender);
}

void SidebarViewController::selectPrevInbox(kui::Responder* sender) {
  deminiaturizeWindow();
  selectPrevRow(sender);
}

void SidebarViewController::selectInboxType(int32_t type) {
  deminiaturizeWindow();
  // Comes before the row is looked up, so the command is logged even when its type has no row at
  // the moment.
  logNavigation(type);
  const int64_t row = rowForCellType(type);
  if (row >= 0 && row < tableView()->numberOfRows()) {
    setCurrSelected(row);
    if (tableView()->selectedRow() == row) {
      // The table reports no change for its own row. A search begun there left its place: the
      // command shows it again. A place still shown stays as it is, with the conversation read.
      const Row place = rowAt(row);
      if (!isShown(place.context, place.param)) tableViewSelectionDidChange(*tableView());
    } else {
      tableView()->selectRowIndexes(kui::IndexSet(static_cast<size_t>(row)), false);
    }
  }
  selectionDidChange();
}

void SidebarViewController::switchToItemInbox(const Item& item) {
  if (item.state() == kDraftState) return selectDrafts(nullptr);
  switch (item.state()) {
    case ItemState::Later:
      return selectLater(nullptr);
    case ItemState::Inbox:
      return selectKestrun(nullptr);
    case ItemState::Archive:
      return selectArchive(nullptr);
    case ItemState::Trash:
      return selectTrash(nullptr);
    case ItemState::List:
      return selectList(nullptr);
    case ItemState::Spam:
      return selectSpam(nullptr);
    default:
      return;
  }
}

// Spam has no view name, so the current root is logged and then set again. Going from the inbox to
// spam logs the inbox's view name and leaves the root as it was.
void SidebarViewController::logNavigation(int32_t type) {
  std::string view = viewNameForCellType(type);
  if (view.empty()) view = PVViewStack::root();
  PVEventLogger::navigatedToView(view, vocabulary::kNavigationDrawer);
  PVViewStack::resetRoot(view);
}

void SidebarViewController::deminiaturizeWindow() {
  // The view is null before setUp, and the window is null while the view is in none; either way
  // there is nothing to bring back.
  kui::Window* window = view() ? view()->window() : nullptr;
  if (window && window->isMiniaturized()) window->deminiaturize();
}

// --- Live query. ---

void SidebarViewController::queryReturned(KSQueryHandler& /*handler*/) {
  tableView()->reloadData();
  // The first result makes the inbox row the previous selection; a value set since then is kept
  // when the query is restarted.
  if (prevSelected() == kNotFound) setPrevSelected(0);
}

// Reloads the whole table, because a list that comes or goes also shifts the trailing rows.
void SidebarViewController::queryDidUpdate(KSQueryHandler& /*handler*/) { tableView()->reloadData(); }

// --- Table. ---

int64_t SidebarViewController::numberOfRowsInTableView(kui::TableView& /*table*/) {
  // With 2 accounts and 3 lists this gives 2 + 3 + 8 = 13, for rows 0 to 12.
  return numberOfRowsForEmailAccounts() + listCount() + kFixedRows;
}

double SidebarViewController::heightOfRow(kui::TableView& /*table*/, int64_t /*row*/) { return kRowHeight; }

std::shared_ptr<kui::View> SidebarViewController::viewForTableColumn(kui::TableView& table,
                                                                     const kui::TableColumn* /*column*/,
                                                                     int64_t row) {
  if (row < 0 || row >= table.numberOfRows()) return nullptr;
  // Takes a used cell if there is one. A new cell gets the same identifier, by which the table can
  // find it for reuse.
  auto cell = std::dynamic_pointer_cast<SidebarViewCell>(table.makeViewWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = std::make_shared<SidebarViewCell>();
    cell->setIdentifier(kCellIdentifier);
  }
  // Not const, because the block below moves the param out of it. fillWithType reads the param and
  // so has to come first.
  Row place = rowAt(row);
  cell->setType(place.type);
  cell->fillWithType(place.type, place.title, place.count, isHighlighted(place.context, place.param));
  // A cell can outlive the controller inside a table that a window still holds, so the block keeps
  // a weak reference. It holds the place itself and not the row number, so it still means the same
  // place if rows shift before the cell is filled again.
  std::weak_ptr<SidebarViewController> weak = std::static_pointer_cast<SidebarViewController>(shared_from_this());
  cell->setBlock([weak, context = place.context, param = std::move(place.param)] {
    std::shared_ptr<SidebarViewController> controller = weak.lock();
    if (controller && controller->delegate()) controller->delegate()->sidebarDidChangeContext(context, param);
  });
  return cell;
}

void SidebarViewController::tableViewSelectionDidChange(kui::TableView& table) {
  setCurrSelected(table.selectedRow());
  selectionDidChange();
  // With no row selected, the selection is still recorded above, but nothing is logged and the
  // delegate is not told.
  if (table.selectedRow() < 0) return;
  auto cell = std::dynamic_pointer_cast<SidebarViewCell>(table.viewAtRow(table.selectedRow(), true));
  if (!cell) return;
  // Logs and resets the view stack's root before the block makes the delegate change the list.
  logNavigation(cell->type());
  if (cell->block()) cell->block()();
}

}  // namespace kestrun
