#include "app/inbox/inbox_view_controller.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/bridge/item_pages.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/inbox/item_table_view.h"
#include "app/inbox/pickers/picker_popover.h"
#include "app/inbox/zero_inbox_view.h"
#include "ui/kit/application.h"
#include "ui/kit/clip_view.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

namespace {

constexpr int32_t kSearchModeQuick = 0;
constexpr int32_t kSearchModeFull = 1;

std::shared_ptr<InboxViewController>& shared() {
  static std::shared_ptr<InboxViewController> controller;
  return controller;
}

bool shiftHeld() {
  const kui::Event* event = kui::Application::shared().currentEvent();
  return event != nullptr && (event->modifierFlags & kui::kShiftKeyMask) != 0;
}

// The item of a row: the inbox's lists hold ItemRows, the search's Items.
std::optional<Item> asItem(const std::optional<QueryObject>& object) {
  if (!object) return std::nullopt;
  if (const ItemRow* row = std::get_if<ItemRow>(&*object)) return row->item();
  const Item* item = std::get_if<Item>(&*object);
  return item ? std::optional<Item>(*item) : std::nullopt;
}

// The row of an index path's item: row 0 is the header.
int64_t rowOf(const kui::IndexPath& path) { return static_cast<int64_t>(path.item()) + 1; }

template <class View>
std::shared_ptr<View> reused(kui::TableView& table, const char* identifier) {
  return std::dynamic_pointer_cast<View>(table.makeViewWithIdentifier(identifier));
}

}  // namespace

std::shared_ptr<InboxViewController> InboxViewController::inboxViewController() {
  if (!shared()) {
    shared() = std::make_shared<InboxViewController>();
    shared()->loadView();
  }
  return shared();
}

std::shared_ptr<InboxViewController> InboxViewController::createdInboxViewController() { return shared(); }

std::optional<std::string> InboxViewController::shownInboxAccountID() const {
  return itemContextType_ == ItemContext::AccountInbox ? displayedEmailAccountID_ : std::nullopt;
}

void InboxViewController::reset() {
  if (shared()) {
    shared()->tearDown();
    // A main window may still hold the old list; it no longer hears anything.
    shared()->stopListening();
  }
  shared().reset();
  // Its clearing block may have gone with a test's run loop.
  didReportScrollRecently_ = false;
}

InboxViewController::InboxViewController() : KSMultiSelectableTableViewController(1) {
  handleAction("displayNextItem", [this](kui::Responder* sender) { displayNextItem(sender); });
  handleAction("displayPrevItem", [this](kui::Responder* sender) { displayPrevItem(sender); });
  kui::MainQueue::performAfter(
      kui::seconds(kSetupQueryDelay), [this] { setupQueryHandler(); }, this);
  Api::listenToDatabaseWillResetNotificationWithNotificationBlock(
      [this](const std::string&, const std::string&) { databaseWillReset(); }, this);
  Api::listenToDatabaseDidResetNotificationWithNotificationBlock(
      [this](const std::string&, const std::string&) { databaseDidReset(); }, this);
}

InboxViewController::~InboxViewController() {
  stopListening();
  if (handler_) handler_->endQuery();
  if (!itemTableView_) return;
  itemTableView_->setDataSource(nullptr);
  itemTableView_->setDelegate(nullptr);
  // The table may stay in a window's views; its row views must not call back here.
  const auto release = [this](const std::shared_ptr<kui::View>& view) {
    auto cell = std::dynamic_pointer_cast<ItemCellView>(view);
    if (cell && cell->delegate() == this) cell->setDelegate(nullptr);
  };
  for (int64_t row : itemTableView_->rowsWithViews()) release(itemTableView_->viewAtRow(row, false));
  while (std::shared_ptr<kui::View> pooled = itemTableView_->makeViewWithIdentifier(kCellViewIdentifier)) {
    release(pooled);
  }
}

void InboxViewController::stopListening() {
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  kui::MainQueue::cancelAll(this);
  Api::stopListeningForIdentifier(this);
}

std::shared_ptr<InboxViewController> InboxViewController::self() {
  return std::static_pointer_cast<InboxViewController>(shared_from_this());
}

// --- View. ---

void InboxViewController::loadView() {
  itemTableView_ = std::make_shared<ItemTableView>();
  setTableView(itemTableView_);
  itemTableView_->setSendKeyEventToNextResponder(true);
  itemTableView_->setDataSource(this);
  itemTableView_->setDelegate(this);
  itemTableView_->setIntercellSpacing({0, 0});

  scrollView_ = std::make_shared<TrackedScrollView>();
  scrollView_->setViewController(self());
  scrollView_->setHasVerticalScroller(true);
  scrollView_->setScrollerStyle(kui::ScrollerStyle::kOverlay);
  scrollView_->setScrollerKnobStyle(kui::ScrollerKnobStyle::kDark);
  scrollView_->setDocumentView(itemTableView_);
  setView(scrollView_);
  // After setView, which would take the controller off the table: a controller follows one view,
  // and it must follow the table, to hear the table's mouse, key and scroll events.
  itemTableView_->setViewController(self());

  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  center.addObserver(this, kApplicationDidResignActiveNotification, nullptr,
                     [this](const kui::Notification&) { reverseAnimation(); });
  center.addObserver(this, kui::kViewBoundsDidChangeNotification, scrollView_->contentView().get(),
                     [this](const kui::Notification&) { inboxTableViewBoundsDidChange(); });
}

void InboxViewController::tearDown() {
  if (!handler_) return;
  handler_->endQuery();
  handler_->setDelegate(nullptr);
}

// --- The place. ---

void InboxViewController::setupQueryHandler() {
  // A place chosen before now made the handler already and shows; the first place would undo it.
  if (handler_) return;
  handler_ = std::make_shared<KSQueryHandler>();
  handler_->setDelegate(self());
  refreshInboxWithType(ItemContext::Inbox, std::nullopt);
}

void InboxViewController::refreshInboxWithType(ItemContext type, std::optional<std::string> param) {
  resetSelectionSet();
  prevRowContainingMousePosition_ = 0;
  const ItemContext old = itemContextType_;
  itemContextType_ = type;

  if (type == ItemContext::Search) {
    displayedFolderID_.reset();
  } else if (type == ItemContext::AccountInbox) {
    if (param) displayedEmailAccountID_ = std::move(param);
    displayedFolderID_.reset();
  } else {
    displayedEmailAccountID_.reset();
    displayedFolderID_ = type == ItemContext::List ? std::move(param) : std::nullopt;
  }

  if (old == ItemContext::Search && type != ItemContext::Search && delegate_)
    delegate_->inboxViewDidExitSearchMode();

  if (old == ItemContext::Search && type == ItemContext::Search) {
    performQuery();
  } else {
    resetQuery();
  }
  showHideInboxZero();
}

void InboxViewController::startSearchWithSearchString(const std::string& text, int32_t searchMode) {
  searchString_ = text;
  searchMode_ = searchMode;
  refreshInboxWithType(ItemContext::Search, std::nullopt);
}

void InboxViewController::performQuery() {
  // A list made before the core (or in a test without one) stays empty.
  if (!handler_ || !Api::isInstalled()) return;
  const ItemContext context = itemContextType_;
  switch (context) {
    case ItemContext::Inbox:
    case ItemContext::Later:
    case ItemContext::Archive:
    case ItemContext::Trash:
    case ItemContext::Sent:
    case ItemContext::Spam:
    case ItemContext::Drafts:
      LibKestrun::performQueryItemsWithContext(context, 0, "", "", handler_);
      break;
    case ItemContext::List:
      LibKestrun::performQueryItemsWithContext(context, 0, displayedFolderID_.value_or(""), "", handler_);
      break;
    case ItemContext::AccountInbox:
      LibKestrun::performQueryItemsWithContext(context, 0, "", displayedEmailAccountID_.value_or(""),
                                               handler_);
      break;
    case ItemContext::Search:
      if (searchMode_ == kSearchModeQuick) {
        LibKestrun::performQuickQueryWithSearchString(searchString_, displayedEmailAccountID_.value_or(""),
                                                      handler_);
      } else if (searchMode_ == kSearchModeFull) {
        LibKestrun::performFullQueryWithQueryID(handler_->queryID().value_or(""),
                                                displayedFolderID_.value_or(""), handler_);
      }
      break;
    default:  // the auto-swiped items and unknown places list nothing
      break;
  }
}

void InboxViewController::resetQuery() {
  if (!handler_) {
    handler_ = std::make_shared<KSQueryHandler>();
  }
  handler_->endQuery();
  handler_->setDelegate(self());
  // The table is emptied before the query starts: the bridge writes the first result into the
  // handler before the request returns, and the list shows it only with queryReturned.
  shownItemCount_ = 0;
  // The table's rows and the selectable ones agree from the reload on.
  hasLoadMoreFooterView_ = shouldShowLoadMoreFooterView();
  if (itemTableView_) itemTableView_->reloadData();
  performQuery();
}

// --- Selection and navigation. ---

std::optional<Item> InboxViewController::selectedItem() const {
  if (numberOfRowsSelected() != 1) return std::nullopt;
  return itemAtRow(static_cast<int64_t>(*commitedSelectionSet().first()));
}

std::vector<std::string> InboxViewController::selectedItemIDList() const {
  // By the rows' ids: a selection of every row must not read every row's item.
  std::vector<std::string> ids;
  if (!handler_) return ids;
  for (size_t row : commitedSelectionSet().indexes()) {
    if (row < 1 || row > shownItemCount_) continue;
    if (std::optional<std::string> id = handler_->itemIDAtIndexPath({0, row - 1})) ids.push_back(*id);
  }
  return ids;
}

void InboxViewController::selectRowWithItemID(const std::string& itemID, bool extendSelection) {
  const int64_t row = rowIndexForItemWithID(itemID);
  if (row < 0) {
    unselectAll();
    return;
  }
  selectObjectAtIndex(static_cast<uint64_t>(row - 1), extendSelection);
}

void InboxViewController::selectObjectAtIndex(uint64_t index, bool extendSelection) {
  selectRowIndex(index + 1, extendSelection);
}

void InboxViewController::selectFirstRow() {
  if (!handler_ || !handler_->hasObjects()) {
    unselectAll();
    return;
  }
  selectRowIndex(static_cast<uint64_t>(firstRowNumber()), false);
}

void InboxViewController::displayNextItem(kui::Responder* /*sender*/) {
  if (disableLiveUpdates_) return;
  if (shiftHeld()) {
    selectFromAnchorToTarget(targetIndex() + 1);
  } else {
    selectNextRowByExtendingSelection(false);
  }
  selectionDidChange();
}

void InboxViewController::displayPrevItem(kui::Responder* /*sender*/) {
  if (disableLiveUpdates_) return;
  if (shiftHeld()) {
    selectFromAnchorToTarget(targetIndex() - 1);
  } else {
    selectPrevRowByExtendingSelection(false);
  }
  selectionDidChange();
}

void InboxViewController::selectAll(kui::Responder* /*sender*/) {
  PickerPopover::dismissAllPopovers();
  selectAll();
  selectionDidChange();
}

void InboxViewController::selectionDidChange() {
  if (disableLiveUpdates_) return;
  KSMultiSelectableTableViewController::selectionDidChange();
  if (delegate_) delegate_->inboxViewDidChangeSelection();
}

int InboxViewController::getAndResetNavigatedBy() { return std::exchange(navigatedBy_, kNavigatedByNone); }

// --- Rows. ---

int64_t InboxViewController::lastRowNumber() const {
  const int64_t rows = tableView() ? tableView()->numberOfRows() : 0;
  return rows - (hasLoadMoreFooterView_ ? 2 : 1);
}

std::optional<Item> InboxViewController::itemAtRow(int64_t row) const {
  if (row < 1 || static_cast<size_t>(row) > shownItemCount_ || !handler_) return std::nullopt;
  return asItem(handler_->objectAtIndex(static_cast<size_t>(row - 1)));
}

int64_t InboxViewController::rowIndexForItemWithID(const std::string& itemID) const {
  if (!handler_) return -1;
  // By the rows' ids: the list holds keys, and walking its items would read every one.
  std::optional<kui::IndexPath> path = handler_->itemIndexPath(itemID);
  // The handler can hold a result before the list shows it (see resetQuery): such an item has no
  // row yet, and selecting it would select a row the table does not have. (A search run again on
  // the same handler keeps the old rows' count until its results are shown; until then the answer
  // can be a row that still shows an old result.)
  if (!path || path->item() >= shownItemCount_) return -1;
  return rowOf(*path);
}

std::shared_ptr<ItemCellView> InboxViewController::itemViewAtRow(int64_t row) const {
  if (!itemTableView_ || !rowIndexIsValid(row)) return nullptr;
  return std::dynamic_pointer_cast<ItemCellView>(itemTableView_->viewAtRow(row, false));
}

std::shared_ptr<ItemCellView> InboxViewController::itemRowViewWithID(const std::string& itemID,
                                                                     bool /*isVisible*/) const {
  const int64_t row = rowIndexForItemWithID(itemID);
  return row < 0 ? nullptr : itemViewAtRow(row);
}

std::shared_ptr<kui::View> InboxViewController::rowForObjectAtIndex(int64_t row) {
  return itemTableView_ ? itemTableView_->viewAtRow(row, true) : nullptr;
}

std::vector<std::shared_ptr<ItemCellView>> InboxViewController::visibleCells() const {
  std::vector<std::shared_ptr<ItemCellView>> cells;
  if (!itemTableView_ || !scrollView_) return cells;
  const kui::RowRange rows = itemTableView_->rowsInRect(scrollView_->documentVisibleRect());
  for (int64_t row = rows.location; row < rows.location + rows.length; ++row) {
    auto cell = std::dynamic_pointer_cast<ItemCellView>(itemTableView_->viewAtRow(row, false));
    if (cell) cells.push_back(std::move(cell));
  }
  return cells;
}

// --- Load-more row, counts, empty-inbox screen. ---

namespace {

// The name of the list shown: the server keeps list counts by name. None for all lists.
std::optional<std::string> listName(const std::optional<std::string>& listID) {
  if (!listID) return std::nullopt;
  std::optional<List> list = Api::listWithID(*listID);
  return list ? std::optional<std::string>(list->name()) : std::nullopt;
}

}  // namespace

bool InboxViewController::shouldShowLoadMoreFooterView() const {
  if (!Api::isInstalled()) return false;
  switch (itemContextType_) {
    case ItemContext::Inbox:
      return !Api::activeIsExact();
    case ItemContext::Archive:
      return !Api::completedIsExact();
    case ItemContext::Trash:
      return !Api::deletedIsExact();
    case ItemContext::List: {
      // All lists have no count of their own.
      std::optional<std::string> name = listName(displayedFolderID_);
      return name && !Api::listIsExactForList(*name);
    }
    case ItemContext::AccountInbox:
      return !Api::activeIsExactForAccount(displayedEmailAccountID_.value_or(""));
    case ItemContext::Sent:
      return !Api::sentIsExact();
    default:
      return false;
  }
}

int64_t InboxViewController::globalServerCountForCurrentContext() const {
  if (!Api::isInstalled()) return 0;
  switch (itemContextType_) {
    case ItemContext::Inbox:
      return Api::totalSignificantActiveCount();
    case ItemContext::Archive:
      return Api::totalSignificantCompletedCount();
    case ItemContext::Trash:
      return Api::totalSignificantDeletedCount();
    case ItemContext::List: {
      std::optional<std::string> name = listName(displayedFolderID_);
      return name ? Api::totalSignificantListCountForList(*name) : 0;
    }
    case ItemContext::AccountInbox:
      return Api::totalSignificantActiveCountForAccount(displayedEmailAccountID_.value_or(""));
    case ItemContext::Sent:
      return Api::totalSignificantSentCount();
    default:
      return 0;
  }
}

void InboxViewController::updateLoadMoreFooterView() {
  const bool show = shouldShowLoadMoreFooterView();
  if (show == hasLoadMoreFooterView_ || !itemTableView_) return;
  const kui::IndexSet footer(shownItemCount_ + 1);
  if (show) {
    itemTableView_->insertRowsAtIndexes(footer, kui::kTableViewAnimationEffectFade);
  } else {
    itemTableView_->removeRowsAtIndexes(footer, kui::kTableViewAnimationEffectFade);
  }
  hasLoadMoreFooterView_ = show;
}

void InboxViewController::showHideInboxZero() {
  // The screen is reached, and logged, even when no window shows it.
  std::shared_ptr<ZeroInboxView> view = zeroInboxView_.lock();
  const bool zero =
      Api::isInstalled() && Api::accumulateActiveCountForAllAccounts() == 0 &&
      (itemContextType_ == ItemContext::Inbox || itemContextType_ == ItemContext::AccountInbox) &&
      numberOfRowsSelected() == 0 && (!handler_ || !handler_->hasObjects());
  if (zero) {
    if (view) view->fadeIn();
    PVEventLogger::reachedZeroScreen();
  } else if (view) {
    view->fadeOut();
  }
}

void InboxViewController::inboxTableViewBoundsDidChange() {
  const bool pulled = scrollView_->contentView()->bounds().minY() < -kShowStatusPullDistance;
  if (pulled == showingStatus_) return;
  showingStatus_ = pulled;
  if (!delegate_) return;
  if (pulled) {
    delegate_->startDraggingToShowState();
  } else {
    delegate_->stopDraggingToShowState();
  }
}

void InboxViewController::databaseWillReset() {
  kui::MainQueue::performAfter(
      kui::Duration::zero(),
      [this] {
        if (itemTableView_) itemTableView_->setDataSource(nullptr);
        if (handler_) handler_->endQuery();
      },
      this);
}

void InboxViewController::databaseDidReset() {
  kui::MainQueue::performAfter(
      kui::Duration::zero(),
      [this] {
        if (itemTableView_) itemTableView_->setDataSource(this);
        resetQuery();
      },
      this);
}

// --- Table data source and delegate. ---

int64_t InboxViewController::numberOfRowsInTableView(kui::TableView& /*table*/) {
  return static_cast<int64_t>(shownItemCount_) + 1 + (shouldShowLoadMoreFooterView() ? 1 : 0);
}

double InboxViewController::heightOfRow(kui::TableView& /*table*/, int64_t row) {
  return row == 0 ? kHeaderRowHeight : kItemRowHeight;
}

std::shared_ptr<kui::View> InboxViewController::viewForTableColumn(kui::TableView& table,
                                                                   const kui::TableColumn* /*column*/,
                                                                   int64_t row) {
  if (row < 0 || row >= table.numberOfRows()) return nullptr;
  if (row == 0) {
    std::shared_ptr<ItemHeaderView> header = reused<ItemHeaderView>(table, kHeaderViewIdentifier);
    if (!header) {
      header = std::make_shared<ItemHeaderView>();
      header->setIdentifier(kHeaderViewIdentifier);
    }
    return header;
  }
  if (static_cast<size_t>(row) > shownItemCount_) {
    std::shared_ptr<ItemFooterView> footer = reused<ItemFooterView>(table, kFooterViewIdentifier);
    if (!footer) {
      footer = std::make_shared<ItemFooterView>();
      footer->setIdentifier(kFooterViewIdentifier);
      footer->setLoadMoreText(kLoadMoreText);
    }
    char text[96];
    std::snprintf(text, sizeof text, kServerCountFormat,
                  static_cast<long>(globalServerCountForCurrentContext()));
    footer->setNumMessagesOnServerText(text);
    return footer;
  }
  // The table asks for the rows it shows: their neighbourhood is the view whose changes a live
  // pass reads ahead (other reads, the selection's, keyboard steps, do not move it).
  if (std::shared_ptr<ItemPages> pages = handler_ ? handler_->itemPages() : nullptr) {
    pages->showRow(static_cast<size_t>(row - 1));
  }
  std::optional<Item> item = itemAtRow(row);
  if (!item) return nullptr;
  std::shared_ptr<ItemCellView> cell = reused<ItemCellView>(table, kCellViewIdentifier);
  if (!cell) {
    cell = std::make_shared<ItemCellView>();
    cell->setIdentifier(kCellViewIdentifier);
    cell->setDelegate(this);
  }
  cell->setItem(*item, selectionStateForRow(static_cast<uint64_t>(row)), itemContextType_);
  return cell;
}

// --- Live query. ---

void InboxViewController::queryReturned(KSQueryHandler& handler) {
  if (disableLiveUpdates_) return;
  shownItemCount_ = handler.count();
  // Before the reload, which sizes the table with this place's load-more row: the first selection
  // below checks its row against the selectable ones, which leave that row out.
  hasLoadMoreFooterView_ = shouldShowLoadMoreFooterView();
  if (itemTableView_) itemTableView_->reloadData();
  if (itemContextType_ == ItemContext::Search || itemContextType_ == ItemContext::Drafts) {
    unselectAll();
  } else if (std::optional<std::string> launchItem =
                 launchNotification_.launchItemID ? launchNotification_.launchItemID() : std::nullopt) {
    selectRowWithItemID(*launchItem, false);
    if (launchNotification_.consumeLaunchNotification) launchNotification_.consumeLaunchNotification();
  } else {
    selectFirstRow();
  }
  selectionDidChange();
  showHideInboxZero();
}

void InboxViewController::queryWillUpdate(KSQueryHandler& /*handler*/) {
  disableLiveUpdates_ = true;
  if (itemTableView_) itemTableView_->beginUpdates();
}

void InboxViewController::querySectionUpdated(const std::optional<std::string>& /*sectionInfo*/,
                                              int32_t /*changeType*/, int32_t /*oldIndex*/,
                                              int32_t /*newIndex*/, KSQueryHandler& /*handler*/) {
  // The item query has one section; it never changes.
}

void InboxViewController::queryDataUpdated(const QueryObject& /*object*/, int32_t changeType,
                                           const kui::IndexPath& oldIndexPath,
                                           const kui::IndexPath& newIndexPath, KSQueryHandler& handler) {
  if (!disableLiveUpdates_ || !itemTableView_) return;
  // The data source answers for the rows as the batch leaves them.
  shownItemCount_ = handler.count();
  // The table changes first: the selection's rows must be the table's when they are checked and
  // clamped.
  int64_t row = -1;
  switch (changeType) {
    case kChangeInsert:
      row = rowOf(newIndexPath);
      itemTableView_->insertRowsAtIndexes(kui::IndexSet(static_cast<size_t>(row)),
                                          kui::kTableViewAnimationSlideUp);
      break;
    case kChangeUpdate:
      // Updates come after every removal and insertion of the batch, so the table's rows are
      // numbered as after it: the item's row is that of its new place, not of its old one.
      itemTableView_->reloadDataForRowIndexes(kui::IndexSet(static_cast<size_t>(rowOf(newIndexPath))));
      return;
    case kChangeDelete:
      row = rowOf(oldIndexPath);
      itemTableView_->removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(row)),
                                          kui::kTableViewAnimationEffectFade);
      break;
    case kChangeMovedIn:
      row = rowOf(newIndexPath);
      itemTableView_->insertRowsAtIndexes(kui::IndexSet(static_cast<size_t>(row)),
                                          kui::kTableViewAnimationEffectNone);
      break;
    case kChangeMovedOut:
      row = rowOf(oldIndexPath);
      itemTableView_->removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(row)),
                                          kui::kTableViewAnimationEffectNone);
      break;
    default:
      return;
  }
  changeSelection(changeType, row, handler);
}

void InboxViewController::queryDidUpdate(KSQueryHandler& handler) {
  if (!disableLiveUpdates_) return;
  shownItemCount_ = handler.count();
  updateLoadMoreFooterView();
  if (itemTableView_) itemTableView_->endUpdates();
  disableLiveUpdates_ = false;
  setNavigatedBy(kNavigatedByLiveUpdate);
  selectionDidChange();
  showHideInboxZero();
}

void InboxViewController::changeSelection(int32_t changeType, int64_t row, KSQueryHandler& handler) {
  if (itemContextType_ == ItemContext::Search && commitedSelectionSet().isEmpty()) return;
  const auto k = static_cast<uint64_t>(row);
  // The rows selected as the batch has moved them so far.
  const kui::IndexSet& selected = uncommitedSelectionSet();
  switch (changeType) {
    case kChangeMovedIn:
      shiftIndexesStartingAtIndex(k, 1);
      if (selectOnNextMoveInsert_) {
        selectRowIndex(k, true);
        selectOnNextMoveInsert_ = false;
      }
      break;
    case kChangeMovedOut:
      if (selected.contains(k)) selectOnNextMoveInsert_ = true;
      removeRowIndex(k);
      shiftIndexesStartingAtIndex(k + 1, -1);
      break;
    case kChangeInsert:
      shiftIndexesStartingAtIndex(k, 1);
      break;
    case kChangeDelete:
      if (selected.contains(k) && selected.count() == 1) {
        const size_t items = handler.count();
        if (k < items) {
          // The following item now occupies the row, and stays selected there.
        } else if (items > 0) {
          selectRowIndex(std::max<uint64_t>(k - 1, 1), false);
        } else {
          removeRowIndex(k);
        }
      } else {
        shiftIndexesStartingAtIndex(k + 1, -1);
      }
      break;
    default:
      break;
  }
}

void InboxViewController::queryFinished(KSQueryHandler& /*handler*/) {
  if (numberOfRowsSelected() > 0) selectionDidChange();
  PVEventLogger::searchFinishedWithQuery(searchString_);
  if (delegate_) delegate_->inboxViewDidCompleteSearch();
}

void InboxViewController::queryError(KSQueryHandler& /*handler*/) {
  kui::Log::error("Cloud Search Error");
  if (delegate_) delegate_->inboxViewDidCompleteSearch();
}

}  // namespace kestrun
