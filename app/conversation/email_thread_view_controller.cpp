#include "app/conversation/email_thread_view_controller.h"

#include <malloc.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/menu_actions.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_subject_row_view.h"
#include "app/conversation/email_thread_real_row_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "app/inbox/pickers/kt_action_sheet_popover.h"
#include "ui/kit/application.h"
#include "ui/kit/clip_view.h"
#include "ui/kit/constraint.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/process_slot.h"
#include "ui/kit/transaction.h"

namespace kestrun {
namespace {

kui::ProcessSlot<EmailThreadViewController>& shared() {
  static auto* const slot = new kui::ProcessSlot<EmailThreadViewController>;  // lives as long as the process
  return *slot;
}

std::optional<ConvoItem> asConvoItem(const std::optional<QueryObject>& object) {
  const ConvoItem* convoItem = object ? std::get_if<ConvoItem>(&*object) : nullptr;
  return convoItem ? std::optional<ConvoItem>(*convoItem) : std::nullopt;
}

// The table row of an index path's conversation item: row 0 is the subject.
int64_t rowOf(const kui::IndexPath& path) { return static_cast<int64_t>(path.item()) + 1; }

kui::IndexSet rowSet(int64_t row) { return kui::IndexSet(static_cast<size_t>(row)); }

}  // namespace

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::instance() {
  std::shared_ptr<EmailThreadViewController> controller = shared().get();
  if (!controller) {
    controller = std::make_shared<EmailThreadViewController>();
    controller->setupView();
    controller->setupReplyPill();
    controller->observeActivation();
    shared().set(controller);
    // A conversation opened once the first spare stands finds its web process started.
    EmailWebViewCache::warmUp();
  }
  return controller;
}

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::createdInstance() { return shared().get(); }

void EmailThreadViewController::reset() {
  if (std::shared_ptr<EmailThreadViewController> controller = shared().get()) {
    controller->tearDown();
    // A main window may still hold the old controller; it no longer hears anything.
    kui::NotificationCenter::defaultCenter().removeObserver(controller.get());
    kui::MainQueue::cancelAll(controller.get());
  }
  shared().set(nullptr);
  EmailWebViewCache::dropSpare();
}

EmailThreadViewController::EmailThreadViewController() {
  const std::pair<const char*, void (EmailThreadViewController::*)(kui::Responder*)> commands[] = {
      {actions::kReplyButtonPressed, &EmailThreadViewController::replyButtonPressed},
      {actions::kReplyAllButtonPressed, &EmailThreadViewController::replyAllButtonPressed},
      {actions::kForwardButtonPressed, &EmailThreadViewController::forwardButtonPressed},
      {ComposeView::kSendAction, &EmailThreadViewController::sendForCurrentlyFocusedComposeView},
  };
  for (const auto& [action, method] : commands) {
    handleAction(action, [this, method](kui::Responder* sender) { (this->*method)(sender); });
  }
}

EmailThreadViewController::~EmailThreadViewController() {
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  kui::MainQueue::cancelAll(this);
  handler_->endQuery();
  if (pill_) pill_->setDelegate(nullptr);
  for (const auto& [draftID, composeView] : composeViewById_) composeView->setDelegate(nullptr);
  if (std::shared_ptr<KTActionSheetPopover> sheet = actionSheet_.lock()) sheet->setActionSheetDelegate(nullptr);
  if (!tableView_) return;
  // The table may stay in a window's views a while; it must not call back here.
  tableView_->setDataSource(nullptr);
  tableView_->setDelegate(nullptr);
}

std::shared_ptr<EmailThreadViewController> EmailThreadViewController::self() {
  return std::static_pointer_cast<EmailThreadViewController>(shared_from_this());
}

// --- View. ---

void EmailThreadViewController::setupView() {
  tableView_ = std::make_shared<KSTableView>();
  tableView_->setExtraHeight(kExtraHeight);
  tableView_->setSendKeyEventToNextResponder(true);
  tableView_->setIntercellSpacing({0, kRowSpacing});
  // The rows draw their own look; a clicked row shows no selection.
  tableView_->setSelectionHighlightStyle(kui::TableHighlightStyle::kNone);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  tableColumnWidth_ = tableView_->tableColumn().width;

  tableScrollView_ = std::make_shared<TrackedScrollView>();
  tableScrollView_->setDocumentView(tableView_);
  tableScrollView_->setHasVerticalScroller(true);
  tableScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  tableScrollView_->setViewController(self());
  setView(tableScrollView_);
  preloader_.setDelegate(self());
}

void EmailThreadViewController::setupReplyPill() {
  pill_ = std::make_shared<EmailThreadViewReplyPill>();
  pill_->setDelegate(this);
  pill_->setTranslatesAutoresizingMaskIntoConstraints(false);
  pill_->setHidden(true);
  tableScrollView_->addFloatingSubview(pill_, kui::ScrollAxis::kVertical);
  using kui::LayoutAttribute;
  using kui::LayoutRelation;
  tableScrollView_->addConstraints({
      kui::Constraint::make(pill_.get(), LayoutAttribute::kBottom, LayoutRelation::kEqual, tableScrollView_.get(),
                            LayoutAttribute::kBottom, 1, -kPillBottomInset),
      kui::Constraint::make(pill_.get(), LayoutAttribute::kCenterX, LayoutRelation::kEqual, tableScrollView_.get(),
                            LayoutAttribute::kCenterX, 1, 0),
  });
}

void EmailThreadViewController::observeActivation() {
  kui::NotificationCenter::defaultCenter().addObserver(this, kui::kApplicationDidBecomeActiveNotification, nullptr,
                                                       [this](const kui::Notification&) { markExpandedAsRead(); });
}

// --- Showing a conversation. ---

void EmailThreadViewController::displayItem(const std::optional<Item>& item, int32_t navigatedBy) {
  item_ = item;
  navigatedBy_ = navigatedBy;
  numPeopleOnThread_ = item ? item->numberOfThreadParticipants() : 0;

  if (item && item->itemID() == displayedItemID_) {
    kui::Log::info("Displaying item " + item->itemID());
    if (tableView_->numberOfRows() > 0) tableView_->reloadDataForRowIndexes(rowSet(0));
    return;
  }

  tableView_->setHidden(true);
  resetState();
  if (item) {
    kui::Log::info("Displaying item " + item->itemID());
    pill_->setHidden(false);
    displayedItemID_ = item->itemID();
    if (item->threadHasEmails()) {
      threadSubject_ = item->threadSubject();
      tableScrollView_->setHidden(false);
    } else {
      threadSubject_.reset();
      if (item->threadHasDrafts()) openDraftsOnlyConversation(item->itemID());
      tableScrollView_->setHidden(!item->threadHasDrafts());
    }
    resetQuery();
  } else {
    displayedItemID_.reset();
    threadSubject_.reset();
    endQuery();
    tableScrollView_->setHidden(true);
  }

  if (item && !item->deferRead() && canMarkAsReadNow()) {
    kui::MainQueue::performAfter(
        kui::seconds(markAsReadDelayOfType(navigatedBy)),
        [this, itemID = item->itemID()] {
          // Gone to the background meanwhile: coming back marks it.
          if (canMarkAsReadNow()) setItemAsDeferredRead(itemID);
        },
        this);
  }
}

void EmailThreadViewController::resetState() {
  stopPreloads();
  pill_->setHidden(false);
  hoveredRowIndex_ = -1;
  pendingHeightUpdates_.clear();
  dropReplies();
  // Read marks, scrolls and focus scheduled for the conversation shown until now never fire.
  kui::MainQueue::cancelAll(this);
}

void EmailThreadViewController::tearDown() {
  endQuery();
  // Nor does anything of its pages stay: the next account's conversation starts afresh.
  stopPreloads();
  // Nothing of the conversation torn down reaches the core afterwards, but for its inline drafts'
  // last changes while the core and their accounts are there.
  dropReplies();
  kui::MainQueue::cancelAll(this);
  pendingHeightUpdates_.clear();
  item_.reset();
  displayedItemID_.reset();
  threadSubject_.reset();
}

std::optional<Email> EmailThreadViewController::lastEmail() const {
  std::optional<Email> last;
  handler_->enumerateObjectsUsingBlockWithOptions(
      [&last](const QueryObject& object, const kui::IndexPath&, bool* stop) {
        const ConvoItem* convoItem = std::get_if<ConvoItem>(&object);
        if (convoItem == nullptr || !convoItem->isEmail()) return;
        last = convoItem->getEmail();
        *stop = last.has_value();
      },
      kEnumerationReverse);
  return last;
}

// --- Live query. ---

void EmailThreadViewController::performQuery() {
  if (displayedItemID_ && Api::isInstalled()) {
    Api::performQueryConvoItemsWithParentID(*displayedItemID_, handler_);
  }
}

void EmailThreadViewController::endQuery() {
  handler_->endQuery();
  disableLiveUpdates_ = false;
  // The table holds no rows of a query that is gone.
  tableView_->reloadData();
}

void EmailThreadViewController::resetQuery() {
  // The bridge writes the first result into the handler before the request returns; the table
  // shows it only from queryReturned on, and until then has no rows.
  endQuery();
  // A table of no rows still scrolls by its extra height: the new conversation starts at its top,
  // not where the one before was left.
  tableScrollView_->contentView()->scrollToPoint({0, 0});
  tableScrollView_->reflectScrolledClipView(*tableScrollView_->contentView());
  handler_->setDelegate(self());
  performQuery();
}

void EmailThreadViewController::queryReturned(KSQueryHandler& /*handler*/) {
  if (disableLiveUpdates_) return;
  // The conversation's latest draft takes the keyboard when its row is made.
  for (const ConvoItem& convoItem : convoItems()) {
    if (convoItem.isDraft()) draftIdToFocus_ = convoItem.convoItemId();
  }
  const int64_t k = prepopulateExpandedIndices();
  tableView_->reloadData();
  tableView_->setHidden(false);
  // The rows bound, the conversation left is free: its bodies' copies (megabytes each for a large
  // e-mail) lie freed in the heap, among small blocks still in use, which the C library would keep
  // for good.
  kui::MainQueue::performAfter(kui::seconds(kMemoryReturnDelay), [] { malloc_trim(0); }, this);
  showHideReplyPill();
  if (k != 0) {
    kui::Transaction still;
    still.setDisableActions(true);
    tableView_->scrollRowToVisible(k + 1);
  }
  // The rest of the open e-mails load from now on, beside the pages in view.
  preloadsWanted_ = true;
  schedulePreloadCheck();
}

void EmailThreadViewController::queryWillUpdate(KSQueryHandler& /*handler*/) {
  disableLiveUpdates_ = true;
  tableView_->beginUpdates();
}

void EmailThreadViewController::queryDidUpdate(KSQueryHandler& /*handler*/) {
  if (!disableLiveUpdates_) return;
  disableLiveUpdates_ = false;
  tableView_->endUpdates();
  // The batch inserts and removes item rows only; the subject row comes with the first item and
  // goes with the last, which the table learns from a reload.
  if (tableView_->numberOfRows() != numberOfRowsInTableView(*tableView_)) tableView_->reloadData();
  draftsMoved();
}

void EmailThreadViewController::querySectionUpdated(const std::optional<std::string>& /*sectionInfo*/,
                                                    int32_t /*changeType*/, int32_t /*oldIndex*/,
                                                    int32_t /*newIndex*/, KSQueryHandler& /*handler*/) {
  throw std::logic_error("the conversation query has no sections");
}

void EmailThreadViewController::queryDataUpdated(const QueryObject& object, int32_t changeType,
                                                 const kui::IndexPath& oldIndexPath,
                                                 const kui::IndexPath& newIndexPath, KSQueryHandler& /*handler*/) {
  if (!disableLiveUpdates_) return;
  const ConvoItem* convoItem = std::get_if<ConvoItem>(&object);
  assert(convoItem != nullptr && (convoItem->isEmail() || convoItem->isDraft()));
  if (convoItem == nullptr) return;
  const std::optional<Email> email = convoItem->isEmail() ? convoItem->getEmail() : std::nullopt;
  const uint32_t animation = email ? kui::kTableViewAnimationSlideUp : kui::kTableViewAnimationEffectFade;
  switch (changeType) {
    case kChangeInsert:
      if (email) EmailHeightCache::setState(ThreadRowStateExpanded, email->emailID());
      tableView_->insertRowsAtIndexes(rowSet(rowOf(newIndexPath)), animation);
      if (!email) draftInserted(*convoItem, rowOf(newIndexPath));
      break;
    case kChangeUpdate: {
      // Updates come after every removal and insertion of the batch, so the rows are numbered as
      // after it: the item's row is that of its new place.
      const int64_t row = rowOf(newIndexPath.item() != kNoIndex ? newIndexPath : oldIndexPath);
      if (!email) {
        draftUpdated(*convoItem);
        break;
      }
      if (!email->read() && EmailHeightCache::stateForEmailID(email->emailID()) != ThreadRowStateDetailed) {
        EmailHeightCache::setState(ThreadRowStateExpanded, email->emailID());
      }
      // A page loading off screen follows the e-mail as a bound row's does (say, into spam).
      preloader_.update(*email);
      tableView_->reloadDataForRowIndexes(rowSet(row));
      break;
    }
    case kChangeDelete:
      tableView_->removeRowsAtIndexes(rowSet(rowOf(oldIndexPath)), animation);
      if (email) {
        preloader_.forget(email->emailID());
        EmailHeightCache::setState(ThreadRowStateNone, email->emailID());
      } else if (auto found = composeViewById_.find(convoItem->convoItemId()); found != composeViewById_.end()) {
        // A draft that left the conversation is no longer answered here.
        forgetComposeView(*found->second);
      }
      break;
    case kChangeMovedOut:
      // The item comes back at its new place in the same batch: a draft's compose view stays,
      // with what was typed in it since its last save.
      if (!email) draftMovingOut(*convoItem);
      tableView_->removeRowsAtIndexes(rowSet(rowOf(oldIndexPath)), animation);
      break;
    case kChangeMovedIn:
      tableView_->insertRowsAtIndexes(rowSet(rowOf(newIndexPath)), animation);
      break;
    default:
      return;
  }
  showHideReplyPill();
}

int64_t EmailThreadViewController::prepopulateExpandedIndices() {
  int64_t firstUnread = -1;
  int64_t lastEmailIndex = -1;
  int64_t index = 0;
  for (const ConvoItem& convoItem : convoItems()) {
    if (std::optional<Email> email = convoItem.isEmail() ? convoItem.getEmail() : std::nullopt) {
      lastEmailIndex = index;
      if (!email->read()) {
        EmailHeightCache::setState(ThreadRowStateExpanded, email->emailID());
        if (firstUnread < 0) firstUnread = index;
      }
    }
    ++index;
  }
  if (firstUnread >= 0 || lastEmailIndex < 0) return firstUnread;
  if (std::optional<std::string> last = emailIDForRowIndex(static_cast<uint64_t>(lastEmailIndex + 1))) {
    EmailHeightCache::setState(ThreadRowStateExpanded, *last);
  }
  return lastEmailIndex;
}

void EmailThreadViewController::stopPreloads() {
  // The pages still loading for the conversation left stop before the caches let them go.
  preloader_.cancel();
  preloadsWanted_ = false;
  preloadsStarted_ = false;
  preloadCheckScheduled_ = false;
  EmailHeightCache::purgeCache();
  EmailWebViewCache::purgeWebViewCache();
}

void EmailThreadViewController::schedulePreloadCheck() {
  if (!preloadsWanted_ || preloadCheckScheduled_) return;
  preloadCheckScheduled_ = true;
  kui::MainQueue::performAfter(
      kui::seconds(0),
      [this] {
        preloadCheckScheduled_ = false;
        advancePreloads();
      },
      this);
}

void EmailThreadViewController::advancePreloads() {
  if (!preloadsWanted_) return;
  if (!preloadsStarted_) {
    const double width = tableView_->tableColumn().width;
    // Without a width, the column's first one checks again.
    if (width <= 0) return;
    preloadsStarted_ = true;
    preloader_.start(emailsNearestViewFirst(), numPeopleOnThread_, width);
    return;
  }
  preloader_.pump();
}

std::vector<Email> EmailThreadViewController::emailsNearestViewFirst() const {
  const kui::Rect visible = tableScrollView_->documentVisibleRect();
  std::vector<std::pair<double, Email>> byDistance;
  int64_t row = 0;
  for (const ConvoItem& convoItem : convoItems()) {
    ++row;
    std::optional<Email> email = convoItem.isEmail() ? convoItem.getEmail() : std::nullopt;
    if (!email) continue;
    const kui::Rect rect = tableView_->rectOfRow(row);
    const double distance = std::max({0.0, rect.minY() - visible.maxY(), visible.minY() - rect.maxY()});
    byDistance.emplace_back(distance, std::move(*email));
  }
  std::stable_sort(byDistance.begin(), byDistance.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Email> emails;
  for (auto& [distance, email] : byDistance) emails.push_back(std::move(email));
  return emails;
}

void EmailThreadViewController::showHideReplyPill() {
  bool hasDraft = false;
  for (const ConvoItem& convoItem : convoItems()) hasDraft = hasDraft || convoItem.isDraft();
  pill_->setHidden(hasDraft);
}

// --- Rows and e-mails. ---

std::vector<ConvoItem> EmailThreadViewController::convoItems() const {
  std::vector<ConvoItem> items;
  handler_->enumerateObjectsUsingBlock([&items](const QueryObject& object, const kui::IndexPath&, bool*) {
    if (const ConvoItem* convoItem = std::get_if<ConvoItem>(&object)) items.push_back(*convoItem);
  });
  return items;
}

std::optional<ConvoItem> EmailThreadViewController::convoItemAtRow(int64_t row) const {
  if (row < 1) return std::nullopt;
  return asConvoItem(handler_->objectAtIndex(static_cast<size_t>(row - 1)));
}

int64_t EmailThreadViewController::emailIdxWithID(const std::string& emailID) const {
  const std::optional<kui::IndexPath> path =
      handler_->findIndexPathForBlock([&emailID](const QueryObject& object, const kui::IndexPath&, bool*) {
        const ConvoItem* convoItem = std::get_if<ConvoItem>(&object);
        return convoItem != nullptr && convoItem->isEmail() && convoItem->convoItemId() == emailID;
      });
  return path ? static_cast<int64_t>(path->item()) : -1;
}

std::optional<std::string> EmailThreadViewController::emailIDForRowIndex(uint64_t row) const {
  const std::optional<ConvoItem> convoItem = convoItemAtRow(static_cast<int64_t>(row));
  if (!convoItem || !convoItem->isEmail()) return std::nullopt;
  return convoItem->convoItemId();
}

std::vector<std::string> EmailThreadViewController::visibleEmailIDs() const {
  std::vector<std::string> ids;
  const kui::RowRange rows = tableView_->rowsInRect(tableScrollView_->documentVisibleRect());
  for (int64_t row = rows.location; row < rows.location + rows.length; ++row) {
    if (std::optional<std::string> id = emailIDForRowIndex(static_cast<uint64_t>(row))) ids.push_back(*id);
  }
  return ids;
}

std::unordered_set<std::string> EmailThreadViewController::openedEmailIDs() const {
  return EmailHeightCache::openedEmailIDs();
}

std::shared_ptr<kui::View> EmailThreadViewController::rowViewAtIndex(int64_t row) const {
  if (row < 0 || row >= tableView_->numberOfRows()) return nullptr;
  return tableView_->viewAtRow(row, false);
}

// --- Read marking. ---

double EmailThreadViewController::markAsReadDelayOfType(int32_t navigatedBy) {
  switch (navigatedBy) {
    case kNavigatedByLiveUpdate:
      return kLiveUpdateReadDelay;
    case kNavigatedByKeyboard:
      return kKeyboardReadDelay;
    default:
      return 0;
  }
}

bool EmailThreadViewController::canMarkAsReadNow() { return kui::Application::shared().isActive(); }

void EmailThreadViewController::setItemAsDeferredRead(const std::string& itemID) {
  kui::Log::info("Marking Deferred Item " + itemID + " as read");
  Api::deferReadItemWithID(itemID, nullptr);
}

void EmailThreadViewController::setEmailAsReadIfNotManuallyUnread(const std::string& emailID) {
  if (EmailHeightCache::emailMarkedAsUnread(emailID)) return;
  Api::readEmailWithID(emailID, nullptr);
}

void EmailThreadViewController::markExpandedAsRead() {
  // The item as stored now: the copy kept at display time still says unsent after the mark went.
  const std::optional<Item> item =
      item_ && Api::isInstalled() ? Api::itemWithID(item_->itemID()) : std::nullopt;
  if (item && !item->deferRead()) setItemAsDeferredRead(item->itemID());
  for (const ConvoItem& convoItem : convoItems()) {
    if (!convoItem.isEmail()) continue;
    const std::string emailID = convoItem.convoItemId();
    const ThreadRowState state = EmailHeightCache::stateForEmailID(emailID);
    if (isOpen(state)) setEmailAsReadIfNotManuallyUnread(emailID);
  }
}

// --- Table. ---

int64_t EmailThreadViewController::numberOfRowsInTableView(kui::TableView& /*table*/) {
  const size_t count = handler_->count();
  return count == 0 ? 0 : static_cast<int64_t>(count) + 1;
}

std::shared_ptr<kui::TableRowView> EmailThreadViewController::rowViewForRow(kui::TableView& table, int64_t row) {
  const char* identifier = row == 0 ? kSubjectRowViewIdentifier : kRowViewIdentifier;
  auto rowView = std::dynamic_pointer_cast<kui::TableRowView>(table.makeViewWithIdentifier(identifier));
  if (!rowView) {
    rowView = row == 0 ? std::make_shared<kui::TableRowView>() : std::make_shared<EmailThreadRealRowView>();
    rowView->setIdentifier(identifier);
  }
  return rowView;
}

std::shared_ptr<kui::View> EmailThreadViewController::viewForTableColumn(kui::TableView& table,
                                                                         const kui::TableColumn* /*column*/,
                                                                         int64_t row) {
  if (row == 0) {
    auto subject = std::dynamic_pointer_cast<EmailSubjectRowView>(table.makeViewWithIdentifier(kSubjectCellIdentifier));
    if (!subject) {
      subject = std::make_shared<EmailSubjectRowView>();
      subject->setIdentifier(kSubjectCellIdentifier);
    }
    if (item_) subject->updateItem(*item_);
    return subject;
  }
  const std::optional<ConvoItem> convoItem = convoItemAtRow(row);
  assert(convoItem && (convoItem->isEmail() || convoItem->isDraft()));
  if (std::optional<Email> email = convoItem ? convoItem->getEmail() : std::nullopt) return emailCell(table, *email);
  if (std::optional<Draft> draft = convoItem ? convoItem->getDraft() : std::nullopt) {
    return draftCell(convoItem->convoItemId(), *draft, row);
  }
  // Neither: a row that shows nothing, rather than a hole in the table.
  return std::make_shared<kui::View>(kui::Rect(0, 0, view()->bounds().width(), kDraftRowHeight));
}

std::shared_ptr<kui::View> EmailThreadViewController::emailCell(kui::TableView& table, const Email& email) {
  auto cell = std::dynamic_pointer_cast<EmailThreadRowView>(table.makeViewWithIdentifier(kEmailCellIdentifier));
  if (!cell) {
    cell = EmailThreadRowView::create();
    cell->setIdentifier(kEmailCellIdentifier);
    cell->setDelegate(self());
  }
  const std::string emailID = email.emailID();
  // A reused row may leave a page still loading; an off-screen row finishes it for the e-mail's
  // next row, while the e-mail is still open in the conversation on display.
  if (cell->email() && cell->email()->emailID() != emailID) {
    const std::string& left = cell->email()->emailID();
    if (preloadsWanted_ && emailIdxWithID(left) >= 0 && isOpen(EmailHeightCache::stateForEmailID(left)))
      preloader_.takeOver(*cell, numPeopleOnThread_, tableColumnWidth_);
  }
  const ThreadRowState state = EmailHeightCache::stateForEmailID(emailID);
  if (canMarkAsReadNow() && isOpen(state) && !email.read() &&
      !EmailHeightCache::emailMarkedAsUnread(emailID)) {
    kui::MainQueue::performAfter(
        kui::seconds(markAsReadDelayOfType(navigatedBy_)),
        [this, emailID] {
          if (canMarkAsReadNow()) setEmailAsReadIfNotManuallyUnread(emailID);
        },
        this);
    cell->displayEmail(email, state, numPeopleOnThread_);
    // The header shows the e-mail read at once.
    cell->markAsRead();
  } else {
    cell->displayEmail(email, state, numPeopleOnThread_);
  }
  // The off-screen row that loaded this e-mail's page, if any, has handed it over.
  preloader_.dropTakenRows();
  return cell;
}

double EmailThreadViewController::heightOfRow(kui::TableView& table, int64_t row) {
  if (row == 0) {
    if (!item_) return kShortSubjectRowHeight;
    const double height = EmailSubjectRowView::cellHeightForItem(*item_, tableColumnWidth_);
    return table.rowHeight() > height ? kShortSubjectRowHeight : height;
  }
  const std::optional<ConvoItem> convoItem = convoItemAtRow(row);
  if (!convoItem || !convoItem->isEmail()) return kDraftRowHeight;
  const std::optional<Email> email = convoItem->getEmail();
  if (!email) return kDraftRowHeight;
  const std::string emailID = email->emailID();
  double height = EmailHeightCache::heightForEmailID(emailID);
  if (height < 0) {
    // The row replaces the estimate with its measured height after its first layout.
    const bool expanded = EmailHeightCache::stateForEmailID(emailID) > ThreadRowStateCollapsed;
    height = EmailThreadRowView::heightForCellForEmail(*email, expanded, view()->bounds().width());
    EmailHeightCache::setHeight(height, emailID);
  }
  return height;
}

void EmailThreadViewController::tableViewColumnDidResize(kui::TableView& table) {
  tableColumnWidth_ = table.tableColumn().width;
  preloader_.setWidth(tableColumnWidth_);
  schedulePreloadCheck();
  if (table.numberOfRows() > 0) table.noteHeightOfRowsWithIndexesChanged(rowSet(0));
}

void EmailThreadViewController::heightUpdateForRowWithEmailID(const std::string& emailID) {
  // Rows measure themselves while the table binds and places them, and the table must not be
  // re-entered from there: the heights are noted together on the next pass of the run loop (a
  // delayed perform, so that a change of conversation drops them).
  const bool scheduled = !pendingHeightUpdates_.empty();
  pendingHeightUpdates_.insert(emailID);
  if (scheduled) return;
  kui::MainQueue::performAfter(kui::seconds(0), [this] { noteHeightUpdates(); }, this);
}

void EmailThreadViewController::bodyReportedForRowWithEmailID(const std::string& /*emailID*/) {
  // A page settled: a preload slot may be free.
  schedulePreloadCheck();
}

void EmailThreadViewController::noteHeightUpdates() {
  kui::IndexSet rows;
  for (const std::string& emailID : std::exchange(pendingHeightUpdates_, {})) {
    const int64_t index = emailIdxWithID(emailID);
    if (index >= 0) rows.add(static_cast<size_t>(index + 1));
  }
  if (rows.count() == 0) return;
  // The table may have bound rows that took preloaded pages, and freed their places.
  schedulePreloadCheck();
  kui::runAnimationGroup([this, &rows](kui::Transaction&) { tableView_->noteHeightOfRowsWithIndexesChanged(rows); },
                         nullptr);
}

// --- Mouse. ---

// Only e-mail rows hear the mouse: another cell would pass the event up its responder chain, which
// leads back here.
void EmailThreadViewController::mouseMoved(const kui::Event& event) {
  const kui::Point point = tableView_->convertPointFromView(event.locationInWindow, nullptr);
  const int64_t row = tableView_->rowAtPoint(point);
  if (row == hoveredRowIndex_) return;
  if (auto left = std::dynamic_pointer_cast<EmailThreadRowView>(rowViewAtIndex(hoveredRowIndex_))) {
    left->mouseExited(event);
  }
  hoveredRowIndex_ = row;
  if (auto entered = std::dynamic_pointer_cast<EmailThreadRowView>(rowViewAtIndex(row))) entered->mouseEntered(event);
}

void EmailThreadViewController::mouseExited(const kui::Event& event) {
  if (auto left = std::dynamic_pointer_cast<EmailThreadRowView>(rowViewAtIndex(hoveredRowIndex_))) {
    left->mouseExited(event);
  }
  hoveredRowIndex_ = -1;
}

}  // namespace kestrun
