#include "app/preferences/lists_preferences.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "app/analytics/event_logger.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/kt_button.h"
#include "app/controls/ks_view.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/view_geometry.h"
#include "app/preferences/editable_list_cell.h"
#include "ui/kit/alert.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// The dragged rows travel as their numbers, ascending, separated by commas.
std::string encodeRows(const kui::IndexSet& rows) {
  std::string text;
  for (size_t row : rows.indexes()) text += (text.empty() ? "" : ",") + std::to_string(row);
  return text;
}

int64_t firstEncodedRow(const std::string& text) {
  int64_t row = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
  return error == std::errc() && (end == text.data() + text.size() || *end == ',') ? row : -1;
}

}  // namespace

std::shared_ptr<ListsView> ListsView::make() {
  auto view = std::make_shared<ListsView>(Key());
  view->handler_->setDelegate(view);
  view->performQuery();
  view->tableView()->reloadData();
  std::weak_ptr<ListsView> weak = view;
  LibKestrun::listenToDatabaseWillResetNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        if (auto lists = weak.lock()) lists->databaseWillReset();
      },
      view.get());
  LibKestrun::listenToDatabaseDidResetNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        if (auto lists = weak.lock()) lists->databaseDidReset();
      },
      view.get());
  return view;
}

ListsView::ListsView(Key /*key*/)
    : handler_(std::make_shared<KSQueryHandler>()), createListButton_(std::make_shared<KTLinkButton>()) {
  tableView()->registerForDraggedTypes({kListsTablePasteboardDataType});
  createListButton_->fillTitle("Create New List");
  createListButton_->setTarget(this);
  createListButton_->setAction("createListButtonHandler");
  handleAction("createListButtonHandler", [this](kui::Responder* sender) { createListButtonHandler(sender); });
  handleAction("editButtonHandler", [this](kui::Responder* sender) { editButtonHandler(sender); });
  handleAction("deleteButtonHandler", [this](kui::Responder* sender) { deleteButtonHandler(sender); });
  handleAction("doneButtonHandler", [this](kui::Responder* sender) { doneButtonHandler(sender); });
}

void ListsView::tearDown() {
  tornDown_ = true;
  LibKestrun::stopListeningForIdentifier(this);
  handler_->endQuery();
}

void ListsView::performQuery() { LibKestrun::performQueryLists(false, handler_); }

void ListsView::resetQuery() {
  handler_->endQuery();
  handler_->setDelegate(std::static_pointer_cast<ListsView>(shared_from_this()));
  performQuery();
  tableView()->reloadData();
  announceHeight();
}

void ListsView::databaseWillReset() {
  std::weak_ptr<ListsView> weak = std::static_pointer_cast<ListsView>(shared_from_this());
  kui::MainQueue::postToOwner(weak, [](const auto& lists) {
    if (lists->tornDown_) return;
    lists->tableView()->setDataSource(nullptr);
    lists->handler_->endQuery();
  });
}

void ListsView::databaseDidReset() {
  std::weak_ptr<ListsView> weak = std::static_pointer_cast<ListsView>(shared_from_this());
  kui::MainQueue::postToOwner(weak, [](const auto& lists) {
    if (lists->tornDown_) return;
    lists->tableView()->setDataSource(lists.get());
    lists->resetQuery();
  });
}

int64_t ListsView::lastRow() const {
  const auto n = static_cast<int64_t>(handler_->count());
  return hasNewListRow_ ? n + 1 : n;
}

std::optional<std::string> ListsView::alertMessageForListNameStatus(int status) {
  switch (status) {
    case 1:
      return "Invalid list name.";
    case 2:
      return "List name already exists.";
    case 3:
      return "List name cannot be empty.";
    case 4:
      return "List name contains invalid characters.";
    default:
      return std::nullopt;
  }
}

std::optional<List> ListsView::listAtRow(int64_t row) const {
  if (row < 1) return std::nullopt;
  const std::optional<QueryObject> object = handler_->objectAtIndex(static_cast<size_t>(row - 1));
  if (!object || !std::holds_alternative<List>(*object)) return std::nullopt;
  return std::get<List>(*object);
}

int64_t ListsView::rowForSender(kui::Responder* sender) const {
  const auto* view = dynamic_cast<const kui::View*>(sender);
  return view ? tableView()->rowForView(view) : -1;
}

bool ListsView::isListRow(int64_t row) const {
  return row >= 1 && row <= static_cast<int64_t>(handler_->count());
}

void ListsView::reloadRow(int64_t row) {
  if (row >= 0) tableView()->reloadDataForRowIndexes(kui::IndexSet(static_cast<size_t>(row)));
}

std::shared_ptr<kui::View> ListsView::editRow(const std::string& text, const std::string& placeholder, bool isNew,
                                              bool drawSeparator) {
  auto cell = std::make_shared<EditableListTableCellView>(KTPreferencesCellStyleOneControl,
                                                          EditableListTableCellView::kIdentifier);
  cell->doneButton()->setTarget(this);
  cell->doneButton()->setAction("doneButtonHandler");
  cell->setIsNew(isNew);
  cell->fillWithText(text, placeholder, drawSeparator);
  cell->takeKeyboardWhenShown();
  return cell;
}

void ListsView::announceHeight() { KestrunView::propagateInvalidateIntrinsicContentSize(*this); }

// --- Rows. ---

int64_t ListsView::numberOfRowsInTableView(kui::TableView&) { return lastRow() + 1; }

std::shared_ptr<kui::View> ListsView::viewForTableColumn(kui::TableView& table, const kui::TableColumn*,
                                                         int64_t row) {
  if (row == 0) {
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleOneControl);
    header->fillWithHeaderLabelControlDrawSeparator("Lists", createListButton_, true);
    return header;
  }
  const int64_t n = static_cast<int64_t>(handler_->count());
  if (row == n + 1 && hasNewListRow_) return editRow("", "New List", true, false);
  const std::optional<List> list = listAtRow(row);
  if (!list) return nullptr;
  if (editableRows_.count(list->listID())) return editRow(list->name(), list->name(), false, row != lastRow());
  auto cell = std::dynamic_pointer_cast<KTPreferencesTableViewLabelCell>(
      table.makeViewWithIdentifier(kListsCellIdentifier));
  if (!cell) {
    cell = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleTwoControls,
                                                             kListsCellIdentifier);
    auto edit = std::make_shared<KTLinkButton>();
    edit->fillTitle("Edit");
    edit->changeColor(PellavineColor::kestrunMediumGrayColor());
    edit->setTarget(this);
    edit->setAction("editButtonHandler");
    auto remove = std::make_shared<KTButton>();
    if (ImageRef image = PellavineImage::imageNamed("settings_close")) remove->setImage(*image);
    remove->setTarget(this);
    remove->setAction("deleteButtonHandler");
    cell->setControls({edit, remove});
    cell->redraw();
  }
  cell->label()->setStringValue(list->name());
  cell->setDrawSeparator(row != lastRow());
  return cell;
}

kui::Size ListsView::intrinsicContentSize() const {
  return {KTPreferencesTableView::kWidth, KTPreferencesTableView::kRowHeight * static_cast<double>(lastRow() + 1)};
}

// --- Live query. Result row r is table row r + 1. ---

void ListsView::queryReturned(KSQueryHandler&) {
  if (disableLiveUpdates_) return;
  tableView()->reloadData();
  announceHeight();
}

void ListsView::queryWillUpdate(KSQueryHandler&) {
  disableLiveUpdates_ = true;
  tableView()->beginUpdates();
}

void ListsView::queryDataUpdated(const QueryObject&, int32_t changeType, const kui::IndexPath& oldIndexPath,
                                 const kui::IndexPath& newIndexPath, KSQueryHandler&) {
  if (!disableLiveUpdates_) return;
  const auto oldRow = static_cast<int64_t>(oldIndexPath.item());
  const auto newRow = static_cast<int64_t>(newIndexPath.item());
  kui::TableView& table = *tableView();
  switch (changeType) {
    case kChangeInsert:
    case kChangeMovedIn:
      table.insertRowsAtIndexes(kui::IndexSet(static_cast<size_t>(newRow + 1)), kui::kTableViewAnimationEffectNone);
      break;
    case kChangeUpdate:
      // Updates come after every removal and insertion of the batch, and the table renumbers its
      // rows at each of those: the list's row is that of its new place, not of its old one.
      reloadRow(newRow + 1);
      break;
    case kChangeDelete:
      table.removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(oldRow + 1)), kui::kTableViewAnimationSlideUp);
      break;
    case kChangeMovedOut:
      table.removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(oldRow + 1)), kui::kTableViewAnimationEffectNone);
      break;
    default:
      break;
  }
}

void ListsView::queryDidUpdate(KSQueryHandler&) {
  disableLiveUpdates_ = false;
  // A list that is gone leaves edit mode with it, so that a list of the same name made later
  // does not open in edit mode.
  std::set<std::string> present;
  handler_->enumerateObjectsUsingBlock([&](const QueryObject& object, const kui::IndexPath&, bool*) {
    if (const auto* list = std::get_if<List>(&object)) present.insert(list->listID());
  });
  std::erase_if(editableRows_, [&](const std::string& id) { return !present.count(id); });
  tableView()->endUpdates();
  // A list that comes to end the table (its neighbour below deleted or moved away) had no change
  // of its own: the separators of the rows on show follow their places.
  for (int64_t row : tableView()->rowsWithViews()) {
    auto cell = std::dynamic_pointer_cast<KTPreferencesTableViewCell>(tableView()->viewAtRow(row, false));
    if (cell && row > 0) cell->setDrawSeparator(row != lastRow());
  }
  announceHeight();
}

// The query has no sections.
void ListsView::querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t, int32_t,
                                    KSQueryHandler&) {}

void ListsView::queryFinished(KSQueryHandler&) {}

void ListsView::queryError(KSQueryHandler&) {}

// --- Creating and renaming. ---

void ListsView::createListButtonHandler(kui::Responder*) {
  if (hasNewListRow_) return;
  hasNewListRow_ = true;
  KTLinkButton::disableButton(*createListButton_);
  const auto n = static_cast<int64_t>(handler_->count());
  if (n > 0) reloadRow(n);
  tableView()->insertRowsAtIndexes(kui::IndexSet(static_cast<size_t>(n + 1)), kui::kTableViewAnimationSlideUp);
  announceHeight();
}

void ListsView::doneButtonHandler(kui::Responder* sender) {
  const int64_t row = rowForSender(sender);
  if (row < 0) return;
  auto cell = std::dynamic_pointer_cast<EditableListTableCellView>(tableView()->viewAtRow(row, false));
  if (!cell) return;
  if (cell->isNew()) {
    createNewList();
  } else {
    changeListNameAtRow(row);
  }
}

void ListsView::refuseName(const std::string& messageText, int status, int64_t row) {
  std::shared_ptr<kui::Alert> alert = kui::Alert::alertWithMessageText(
      messageText, "OK", std::nullopt, std::nullopt, alertMessageForListNameStatus(status).value_or(""));
  std::weak_ptr<ListsView> weak = std::static_pointer_cast<ListsView>(shared_from_this());
  alert->runModal([weak, row](int64_t response) {
    auto lists = weak.lock();
    if (!lists || response != kui::kAlertDefaultReturn) return;
    auto cell = std::dynamic_pointer_cast<EditableListTableCellView>(lists->tableView()->viewAtRow(row, false));
    if (cell && cell->window()) cell->window()->makeFirstResponder(cell->label().get());
  });
}

void ListsView::createNewList() {
  const int64_t row = lastRow();
  auto cell = std::dynamic_pointer_cast<EditableListTableCellView>(tableView()->viewAtRow(row, false));
  if (!cell) return;
  const std::string raw = cell->label()->stringValue();
  const std::string name = LibKestrun::sanitizePotentialListName(raw);
  // A second Done while the list is being made would make it again and log it twice.
  if (creatingList_) return;
  const int status = LibKestrun::getStatusOfPotentialListName(name, std::nullopt);
  if (status != 0) {
    refuseName("Cannot Create New List \"" + raw + "\"", status, row);
    return;
  }
  creatingList_ = true;
  std::weak_ptr<ListsView> weak = std::static_pointer_cast<ListsView>(shared_from_this());
  LibKestrun::createListWithName(name, [weak, status](const std::optional<std::vector<std::string>>& ids) {
    const bool made = ids && !ids->empty() && !ids->front().empty();
    kui::MainQueue::post([weak, status, made] {
      // A list that was made is logged whatever became of the pane meanwhile.
      if (made) PVEventLogger::createdListWithStatus(status);
      auto lists = weak.lock();
      if (!lists) return;
      lists->creatingList_ = false;
      if (lists->tornDown_ || !lists->hasNewListRow_) return;
      // The new list's row is always the last; the list itself has its own row by now, or gets
      // it from the batch still to come.
      lists->tableView()->removeRowsAtIndexes(kui::IndexSet(static_cast<size_t>(lists->lastRow())),
                                              kui::kTableViewAnimationEffectNone);
      lists->hasNewListRow_ = false;
      KTLinkButton::enableButton(*lists->createListButton_);
      lists->reloadRow(lists->lastRow());
      lists->announceHeight();
    });
  });
}

void ListsView::editButtonHandler(kui::Responder* sender) {
  const int64_t row = rowForSender(sender);
  const std::optional<List> list = row < 0 ? std::nullopt : listAtRow(row);
  if (!list) return;
  editableRows_.insert(list->listID());
  reloadRow(row);
  if (auto cell = std::dynamic_pointer_cast<EditableListTableCellView>(tableView()->viewAtRow(row, true)))
    cell->focus();
}

void ListsView::changeListNameAtRow(int64_t row) {
  auto cell = std::dynamic_pointer_cast<EditableListTableCellView>(tableView()->viewAtRow(row, false));
  const std::optional<List> list = listAtRow(row);
  if (!cell || !list) return;
  const std::string name = LibKestrun::sanitizePotentialListName(cell->label()->stringValue());
  if (name == list->name()) {
    editableRows_.erase(list->listID());
    reloadRow(row);
    return;
  }
  const int status = LibKestrun::getStatusOfPotentialListName(name, std::nullopt);
  if (status != 0) {
    refuseName("Cannot Change List Name", status, row);
    return;
  }
  // The row keeps showing the edit until the rename's batch replaces it.
  editableRows_.erase(list->listID());
  LibKestrun::renameListWithID(list->listID(), name, nullptr);
  PVEventLogger::renamedList();
}

// --- Deleting. ---

void ListsView::deleteButtonHandler(kui::Responder* sender) {
  const int64_t row = rowForSender(sender);
  const std::optional<List> list = row < 0 ? std::nullopt : listAtRow(row);
  if (!list) return;
  if (LibKestrun::hasNonGmailAccountWithNonexactCountForList(list->name())) {
    kui::Alert::alertWithMessageText("Cannot Delete List", "OK", std::nullopt, std::nullopt,
                                     "Lists with more than 50 emails in a non-Gmail account cannot be deleted at "
                                     "this time. The list can be deleted on your email provider's website.")
        ->runModal([](int64_t) {});
    return;
  }
  kui::Alert::alertWithMessageText("Delete \"" + list->name() + "\"?", "OK", "Cancel", std::nullopt,
                                   "All messages in this list will be moved to your archive.")
      ->runModal([list = *list](int64_t response) {
        if (response != kui::kAlertDefaultReturn) return;
        LibKestrun::deleteListWithID(list.listID(), nullptr);
        PVEventLogger::deletedList(list.name(), static_cast<uint64_t>(std::max(list.listCount(), 0)));
      });
}

// --- Reordering. ---

int64_t ListsView::firstDraggedRow(const kui::DraggingInfo& info) {
  const auto found = info.payload.custom.find(kListsTablePasteboardDataType);
  return found == info.payload.custom.end() ? -1 : firstEncodedRow(found->second);
}

bool ListsView::writeRowsWithIndexes(kui::TableView&, const kui::IndexSet& rows, kui::DragPayload& payload) {
  payload.custom[kListsTablePasteboardDataType] = encodeRows(rows);
  return true;
}

uint64_t ListsView::validateDrop(kui::TableView&, const kui::DraggingInfo& info, int64_t,
                                 kui::TableDropOperation) {
  return isListRow(firstDraggedRow(info)) ? kui::kDragOperationEvery : kui::kDragOperationNone;
}

bool ListsView::acceptDrop(kui::TableView&, const kui::DraggingInfo& info, int64_t row, kui::TableDropOperation) {
  const int64_t first = firstDraggedRow(info);
  const auto n = static_cast<int64_t>(handler_->count());
  // Above the first list through below the last.
  const int64_t r = std::clamp<int64_t>(row, 1, n + 1);
  if (first == r) return true;
  const std::optional<List> list = listAtRow(first);
  if (!list) return false;
  std::vector<std::string> ids;
  ids.reserve(static_cast<size_t>(n));
  handler_->enumerateObjectsUsingBlock([&](const QueryObject& object, const kui::IndexPath&, bool*) {
    if (const auto* each = std::get_if<List>(&object)) ids.push_back(each->listID());
  });
  ids.erase(ids.begin() + (first - 1));
  // With the list taken out, a place below its old one is one index higher up.
  ids.insert(ids.begin() + (first < r ? r - 2 : r - 1), list->listID());
  std::weak_ptr<ListsView> weak = std::static_pointer_cast<ListsView>(shared_from_this());
  LibKestrun::reorderList(ids, [weak](const std::optional<std::vector<std::string>>&) {
    if (auto lists = weak.lock(); lists && !lists->tornDown_) lists->tableView()->reloadData();
  });
  return true;
}

// --- The pane. ---

ListsPreferencesViewController::~ListsPreferencesViewController() {
  if (listsView_) listsView_->tearDown();
}

void ListsPreferencesViewController::init() {
  auto view = std::make_shared<KSView>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  setView(view);
  listsView_ = ListsView::make();
  listsView_->tableView()->setViewController(shared_from_this());
  listsView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(listsView_);
  const std::map<std::string, kui::View*> views{{"_listsView", listsView_.get()}};
  view->addVisualConstraints("V:|[_listsView]|", 0, {}, views);
  view->addVisualConstraints("H:|[_listsView]|", 0, {}, views);
}

}  // namespace kestrun
