/*
 * Drives a search-as-you-type list picker from the typed text to the id its delegate hears. Text
 * goes from searchStringDidChange through resetQuery to the core, and each answer comes back in
 * queryReturned, which settles the create row, the table, the selection and then any waiting
 * Return, in that order. Return and clicks end in addItemToList or addNewList, both of which hand
 * an id to reportAfterPause. The flags chosen_, shutDown_ and rowsCurrent_ decide which input
 * still counts. Table rows are the handler's lists by index, so changes to the create row or the
 * add target must come before a reload.
 */
#include "app/inbox/pickers/list_picker_view_controller.h"

#include <utility>
#include <variant>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/view_geometry.h"
#include "app/inbox/pickers/list_picker_view_cell.h"
#include "ui/kit/color.h"
#include "ui/kit/index_set.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

ListPickerViewController::ListPickerViewController(std::optional<std::string> selectedListID)
    : selectedListID_(std::move(selectedListID)) {}

// The header and the table were given plain pointers to this controller and are shared, so they
// may outlive it; each link is cut here. self() cannot be used at this point, since the last
// strong reference is already gone. The null checks cover a controller whose loadView() never ran.
ListPickerViewController::~ListPickerViewController() {
  kui::MainQueue::cancelAll(this);
  if (headerView_ && headerView_->headerDelegate() == this) headerView_->setHeaderDelegate(nullptr);
  if (const std::shared_ptr<KSTableView>& table = tableView()) {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
  if (handler_) handler_->endQuery();
}

// Works only while a shared_ptr owns the controller: shared_from_this() throws std::bad_weak_ptr
// in the constructor, which is why the setup that needs self() sits in loadView().
std::shared_ptr<ListPickerViewController> ListPickerViewController::self() {
  return std::static_pointer_cast<ListPickerViewController>(shared_from_this());
}

void ListPickerViewController::loadView() {
  auto view = std::make_shared<KSView>(kui::Rect({0, 0}, kViewSize));
  setView(view);

  headerView_ = std::make_shared<ListPickerHeaderView>();
  headerView_->setHeaderDelegate(this);
  headerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(headerView_);

  auto table = std::make_shared<KSTableView>();
  table->setColumnWidth(kColumnWidth);
  table->setRowHeight(kRowHeight);
  table->setIntercellSpacing({0, 0});
  table->layer().setBackgroundColor(kui::Color::clear());
  table->setDataSource(this);
  table->setDelegate(this);
  setTableView(table);
  tableScrollView_ = std::make_shared<TrackedScrollView>(view->frame());
  tableScrollView_->setViewController(self());
  tableScrollView_->setHasVerticalScroller(true);
  tableScrollView_->setDrawsBackground(false);
  tableScrollView_->setDocumentView(table);
  tableScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(tableScrollView_);

  // The keys must match the names in the constraint strings below.
  const KestrunView::Views views = {{"_headerView", headerView_.get()},
                                    {"_tableScrollView", tableScrollView_.get()}};
  // With the 300 point view, the header takes 8 + 32 + 8 = 48 points at the top and the margin 8
  // at the bottom, which leaves the table 244, a little over seven and a half rows of 32.
  view->addVisualConstraints("V:|-(8)-[_headerView(32)]-(8)-[_tableScrollView]-(8)-|", 0, {}, views);
  view->addVisualConstraints("H:|[_tableScrollView]|", 0, {}, views);
  view->addVisualConstraints("H:|-(8)-[_headerView]-(8)-|", 0, {}, views);

  // The query starts last because its answer is written into the table made above.
  handler_ = std::make_shared<KSQueryHandler>();
  handler_->setDelegate(self());
  performQuery();
}

std::shared_ptr<kui::View> ListPickerViewController::firstResponderTarget() const {
  if (!headerView_) return nullptr;
  return headerView_->textField();
}

// --- The query. ---

void ListPickerViewController::performQuery() {
  // Before anything is typed there is no pattern, and the core answers every list.
  Api::performQueryListsMatchingSearchString(searchString_ ? *searchString_ + "%" : std::string(), handler_);
}

void ListPickerViewController::resetQuery() {
  // Cleared before the new query starts, so that a Return pressed from here on waits for its
  // answer.
  rowsCurrent_ = false;
  handler_->endQuery();
  handler_->setDelegate(self());
  performQuery();
}

void ListPickerViewController::shutdown() {
  kui::MainQueue::cancelAll(this);
  // A creation already sent to the bridge is not among the work cancelled above; its answer checks
  // this flag and drops itself.
  shutDown_ = true;
  if (!handler_) return;
  handler_->endQuery();
  handler_->setDelegate(nullptr);
}

void ListPickerViewController::queryReturned(KSQueryHandler& handler) {
  // Comes before the reload because numberOfRowsInTableView counts the create row.
  updateCreateListRow(handler);
  tableView()->reloadData();
  rowsCurrent_ = true;
  selectAfterResult();
  if (returnPending_) {
    // Cleared before the replay so that the Return acts once; rowsCurrent_ is already true,
    // otherwise returnKeyDidPress would put it off again.
    returnPending_ = false;
    returnKeyDidPress();
  }
}

void ListPickerViewController::selectAfterResult() {
  if (tableView()->numberOfRows() == 0) return;
  // Row 0 may be the create row: when no list matches "Trips", it is the sole row, and Return then
  // creates the list.
  int64_t row = 0;
  if (selectedListID_) {
    row = rowIndexForList(selectedListID_);
    if (row == kNotFound) {
      kui::Log::error("query returned: has _selectedListID but selection isn't found");
      row = 0;
    }
  }
  // selectionDidChange selects the row in the table too.
  setCurrSelected(row);
  selectionDidChange();
}

void ListPickerViewController::updateCreateListRow(KSQueryHandler& handler) {
  hasCreateListRow_ = false;
  if (!searchString_ || searchString_->empty()) return;
  bool exact = false;
  handler.enumerateObjectsUsingBlock([&](const QueryObject& object, const kui::IndexPath&, bool* stop) {
    const List* list = std::get_if<List>(&object);
    // Looks for one exact match among the lists the query returned and stops there. With "work"
    // typed, a list "Work" does not count, so the create row stays.
    if (list && list->name() == *searchString_) exact = *stop = true;
  });
  hasCreateListRow_ = !exact;
}

void ListPickerViewController::querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t,
                                                   int32_t, KSQueryHandler&) {}

int64_t ListPickerViewController::rowIndexForList(const std::optional<std::string>& listID) const {
  if (!listID || !handler_) return kNotFound;
  std::optional<kui::IndexPath> path =
      handler_->findIndexPathForBlock([&](const QueryObject& object, const kui::IndexPath&, bool*) {
        const List* list = std::get_if<List>(&object);
        return list && list->listID() == *listID;
      });
  if (!path) return kNotFound;
  // The item index serves as the table row because the lists come first and have no sections.
  return static_cast<int64_t>(path->item());
}

std::optional<List> ListPickerViewController::selectedList() const {
  if (!rowIndexIsValid(currSelected()) || !handler_) return std::nullopt;
  std::optional<QueryObject> object = handler_->objectAtIndex(static_cast<size_t>(currSelected()));
  if (!object || !std::holds_alternative<List>(*object)) return std::nullopt;
  return std::get<List>(*object);
}

// --- Choosing. ---

void ListPickerViewController::addItemToList() {
  if (chosen_) return;
  std::optional<List> list = selectedList();
  // Overwritten even when no list is selected, so the next result then falls back to the first
  // row.
  selectedListID_ = list ? std::optional<std::string>(list->listID()) : std::nullopt;
  // A selection off the lists (none, or a row gone with its list) files nowhere.
  if (!list) {
    kui::Log::error("addItemToList: selection isn't found");
    return;
  }
  // Set before the reload, since viewForTableColumn compares each row with it to mark the target.
  addItemTargetRow_ = currSelected();
  chosen_ = true;
  tableView()->reloadDataForRowIndexes(kui::IndexSet(static_cast<size_t>(addItemTargetRow_)));
  reportAfterPause(list->listID(), &ListPickerViewController::shutdown);
}

void ListPickerViewController::addNewList() {
  if (chosen_) return;
  const std::string name = headerView_->textField()->stringValue();
  if (name.empty()) return;
  // Taken only after the empty-name check, so an empty field does not use up the controller's one
  // choice.
  chosen_ = true;
  std::weak_ptr<ListPickerViewController> weak = self();
  Api::createListWithName(name, [weak](const std::optional<std::vector<std::string>>& ids) {
    std::shared_ptr<ListPickerViewController> controller = weak.lock();
    if (!controller || controller->shutDown_) return;
    if (!ids || ids->empty() || ids->front().empty()) {
      controller->creationFailed();
      return;
    }
    const std::string listID = ids->front();
    // Cleared again because a result that came in while the list was being made may have brought
    // the create row back through updateCreateListRow.
    controller->hasCreateListRow_ = false;
    controller->addItemTargetRow_ = controller->rowIndexForList(listID);
    controller->tableView()->reloadData();
    // Ends with endQuery rather than shutdown, so shutDown_ stays false; chosen_ remains set and
    // keeps further input out.
    controller->reportAfterPause(listID, &ListPickerViewController::endQuery);
  });
}

void ListPickerViewController::creationFailed() {
  // Must come first: searchStringDidChange below returns at once while chosen_ is set.
  chosen_ = false;
  const std::string text = headerView_->textField()->stringValue();
  // Text typed while the list was being made has not been searched for yet.
  if (text != searchString_) {
    searchStringDidChange(text);
    return;
  }
  // The rows stand as they were: the create row comes back, still selected, so Return retries.
  updateCreateListRow(*handler_);
  tableView()->reloadData();
  selectionDidChange();
}

void ListPickerViewController::reportAfterPause(const std::string& listID,
                                                void (ListPickerViewController::*after)()) {
  std::weak_ptr<ListPickerViewController> weak = self();
  kui::MainQueue::performAfter(
      kui::seconds(kChoicePause),
      [weak, listID, after] {
        // The strong reference holds the controller until `after` has run, even if the delegate
        // lets go of it during the call.
        std::shared_ptr<ListPickerViewController> controller = weak.lock();
        if (!controller) return;
        if (controller->delegate_) controller->delegate_->didChooseListWithID(listID);
        ((*controller).*after)();
      },
      this);
}

void ListPickerViewController::endQuery() {
  if (handler_) handler_->endQuery();
}

// The row goes away as soon as the creation is asked for, without waiting for the answer;
// creationFailed brings it back.
void ListPickerViewController::createFromCreateRow() {
  addNewList();
  hasCreateListRow_ = false;
  tableView()->reloadData();
}

// --- The table. ---

int64_t ListPickerViewController::numberOfRowsInTableView(kui::TableView&) {
  // The table gets its data source in loadView before the handler exists, and counts no lists
  // until then.
  const auto lists = static_cast<int64_t>(handler_ ? handler_->count() : 0);
  return lists + (hasCreateListRow_ ? 1 : 0);
}

std::shared_ptr<kui::View> ListPickerViewController::viewForTableColumn(kui::TableView& table,
                                                                        const kui::TableColumn*,
                                                                        int64_t row) {
  auto cell = std::dynamic_pointer_cast<ListPickerViewCell>(
      table.makeViewWithIdentifier(ListPickerViewCell::kIdentifier));
  if (!cell) cell = std::make_shared<ListPickerViewCell>();

  std::string text;
  if (isCreateListRow(row)) {
    text = createListTitle();
  } else if (std::optional<QueryObject> object = handler_->objectAtIndex(static_cast<size_t>(row))) {
    if (const List* list = std::get_if<List>(&*object)) text = list->name();
  }
  // The row just above the selected one leaves out its bottom separator, so that no line touches
  // the fill: with row 2 selected, row 1 passes false. Row 0 alone draws a top separator.
  cell->fillWithListName(text, row == 0, row + 1 != currSelected(), row == currSelected(),
                         row == addItemTargetRow_);
  return cell;
}

bool ListPickerViewController::isCreateListRow(int64_t row) const {
  // The create row's index equals the number of lists: with 3 lists in rows 0 to 2, it is row 3.
  return hasCreateListRow_ && row == static_cast<int64_t>(handler_->count());
}

std::string ListPickerViewController::createListTitle() const {
  return "Create list \"" + searchString_.value_or("") + "\"";
}

bool ListPickerViewController::shouldSelectRow(kui::TableView&, int64_t row) {
  if (chosen_ || shutDown_) return true;
  // Set before either branch, because addItemToList finds its list through currSelected().
  setCurrSelected(row);
  if (isCreateListRow(row)) {
    createFromCreateRow();
    return true;
  }
  if (std::optional<QueryObject> object = handler_->objectAtIndex(static_cast<size_t>(row))) {
    if (const List* list = std::get_if<List>(&*object)) selectedListID_ = list->listID();
  }
  selectionDidChange();
  addItemToList();
  return true;
}

// --- The header. ---

void ListPickerViewController::searchStringDidChange(const std::string& searchString) {
  // Once a choice is made the rows stay as they are: the add target is a row, and a new query
  // would move it onto another list; after shutdown() the query is over for good.
  if (chosen_ || shutDown_) return;
  // Stored before the query restarts, since performQuery builds its pattern from it: "wo" becomes
  // "wo%".
  searchString_ = searchString;
  resetQuery();
}

void ListPickerViewController::returnKeyDidPress() {
  if (chosen_ || shutDown_) return;
  if (!rowsCurrent_) {
    // Typing "Trips" and pressing Return at once lands here; queryReturned later selects a row for
    // "Trips" and calls this method again.
    returnPending_ = true;
    return;
  }
  if (isCreateListRow(currSelected())) {
    createFromCreateRow();
  } else {
    addItemToList();
  }
}

void ListPickerViewController::upArrowKeyDidPress() { selectPrevRow(nullptr); }

void ListPickerViewController::downArrowKeyDidPress() { selectNextRow(nullptr); }

}  // namespace kestrun
