#include "app/inbox/inbox_view_controller.h"

#include <utility>

#include "app/inbox/zero_inbox_view.h"

namespace kestrun {
namespace {

std::shared_ptr<InboxViewController>& shared() {
  static std::shared_ptr<InboxViewController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<InboxViewController> InboxViewController::inboxViewController() {
  if (!shared()) shared() = std::make_shared<InboxViewController>();
  return shared();
}

std::shared_ptr<InboxViewController> InboxViewController::createdInboxViewController() { return shared(); }

void InboxViewController::reset() { shared().reset(); }

InboxViewController::InboxViewController() : KSMultiSelectableTableViewController(1) {}
InboxViewController::~InboxViewController() = default;

void InboxViewController::loadView() {}
void InboxViewController::tearDown() {}
void InboxViewController::refreshInboxWithType(int32_t type, std::optional<std::string> /*param*/) {
  itemContextType_ = type;
}
void InboxViewController::startSearchWithSearchString(const std::string& text, int32_t searchMode) {
  searchString_ = text;
  searchMode_ = searchMode;
}
void InboxViewController::performQuery() {}
void InboxViewController::resetQuery() {}
std::optional<Item> InboxViewController::selectedItem() const { return std::nullopt; }
std::vector<std::string> InboxViewController::selectedItemIDList() const { return {}; }
void InboxViewController::selectRowWithItemID(const std::string& /*itemID*/, bool /*extendSelection*/) {}
void InboxViewController::selectObjectAtIndex(uint64_t /*index*/, bool /*extendSelection*/) {}
void InboxViewController::selectFirstRow() {}
void InboxViewController::displayNextItem(kui::Responder* /*sender*/) {}
void InboxViewController::displayPrevItem(kui::Responder* /*sender*/) {}
void InboxViewController::selectAll(kui::Responder* /*sender*/) {}
void InboxViewController::selectionDidChange() {}
int InboxViewController::getAndResetNavigatedBy() { return std::exchange(navigatedBy_, 0); }
int64_t InboxViewController::lastRowNumber() const { return 0; }
int64_t InboxViewController::rowIndexForItemWithID(const std::string& /*itemID*/) const { return -1; }
std::shared_ptr<ItemCellView> InboxViewController::itemViewAtRow(int64_t /*row*/) const { return nullptr; }
std::shared_ptr<ItemCellView> InboxViewController::itemRowViewWithID(const std::string& /*itemID*/,
                                                                     bool /*isVisible*/) const {
  return nullptr;
}
std::shared_ptr<kui::View> InboxViewController::rowForObjectAtIndex(int64_t /*row*/) { return nullptr; }
std::vector<std::shared_ptr<ItemCellView>> InboxViewController::visibleCells() const { return {}; }
std::optional<Item> InboxViewController::itemAtRow(int64_t /*row*/) const { return std::nullopt; }
bool InboxViewController::shouldShowLoadMoreFooterView() const { return false; }
int64_t InboxViewController::globalServerCountForCurrentContext() const { return 0; }
void InboxViewController::updateLoadMoreFooterView() {}
void InboxViewController::showHideInboxZero() {}
int64_t InboxViewController::numberOfRowsInTableView(kui::TableView& /*table*/) { return 1; }
double InboxViewController::heightOfRow(kui::TableView& /*table*/, int64_t row) {
  return row == 0 ? kHeaderRowHeight : kItemRowHeight;
}
std::shared_ptr<kui::View> InboxViewController::viewForTableColumn(kui::TableView& /*table*/,
                                                                   const kui::TableColumn* /*column*/,
                                                                   int64_t /*row*/) {
  return nullptr;
}
void InboxViewController::queryReturned(KSQueryHandler& /*handler*/) {}
void InboxViewController::queryWillUpdate(KSQueryHandler& /*handler*/) {}
void InboxViewController::querySectionUpdated(const std::optional<std::string>& /*sectionInfo*/,
                                              int32_t /*changeType*/, int32_t /*oldIndex*/,
                                              int32_t /*newIndex*/, KSQueryHandler& /*handler*/) {}
void InboxViewController::queryDataUpdated(const QueryObject& /*object*/, int32_t /*changeType*/,
                                           const kui::IndexPath& /*oldIndexPath*/,
                                           const kui::IndexPath& /*newIndexPath*/,
                                           KSQueryHandler& /*handler*/) {}
void InboxViewController::queryDidUpdate(KSQueryHandler& /*handler*/) {}
void InboxViewController::queryFinished(KSQueryHandler& /*handler*/) {}
void InboxViewController::queryError(KSQueryHandler& /*handler*/) {}
void InboxViewController::changeSelection(int32_t /*changeType*/, int64_t /*row*/,
                                          KSQueryHandler& /*handler*/) {}
void InboxViewController::setupQueryHandler() {}
void InboxViewController::databaseWillReset() {}
void InboxViewController::databaseDidReset() {}
void InboxViewController::inboxTableViewBoundsDidChange() {}
void InboxViewController::workspaceDidAwake() {}

}  // namespace kestrun
