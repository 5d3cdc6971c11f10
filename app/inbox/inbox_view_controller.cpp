#include "app/inbox/inbox_view_controller.h"

#include <utility>

#include "app/inbox/inbox_list_view.h"
#include "app/inbox/zero_inbox_view.h"
#include "ui/kit/application.h"
#include "ui/kit/event.h"
#include "ui/kit/main_queue.h"

namespace kestrun {
namespace {

std::shared_ptr<InboxViewController>& shared() {
  static std::shared_ptr<InboxViewController> controller;
  return controller;
}

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ",") + id;
  return text;
}

// The block runs on the main queue, as it would when the rows' animation reaches its data call.
void runDataCall(std::function<void()> dataCall) {
  if (dataCall) kui::MainQueue::post(std::move(dataCall));
}

bool shiftHeld() {
  const kui::Event* event = kui::Application::shared().currentEvent();
  return event && (event->modifierFlags & kui::kShiftKeyMask);
}

}  // namespace

std::shared_ptr<InboxViewController> InboxViewController::inboxViewController() {
  if (!shared()) {
    shared() = std::make_shared<InboxViewController>();
    shared()->listView_ = std::make_shared<InboxListView>();
    shared()->setView(shared()->listView_);
  }
  return shared();
}

std::shared_ptr<InboxViewController> InboxViewController::createdInboxViewController() { return shared(); }

void InboxViewController::reset() { shared().reset(); }

InboxViewController::InboxViewController() {
  handleAction("selectAll", [this](kui::Responder* sender) { selectAll(sender); });
  handleAction("displayNextItem", [this](kui::Responder* sender) { displayNextItem(sender); });
  handleAction("displayPrevItem", [this](kui::Responder* sender) { displayPrevItem(sender); });
}

void InboxViewController::setZeroInboxView(std::shared_ptr<ZeroInboxView> view) {
  zeroInboxView_ = std::move(view);
  showRows();
}

void InboxViewController::refreshInboxWithType(int32_t type, const std::string& param) {
  calls_.push_back("refreshInboxWithType " + std::to_string(type) + " " + param);
  selected_.clear();
  const bool leftSearch = itemContextType_ == kSearchContext && type != kSearchContext;
  itemContextType_ = type;
  placeParam_ = param;
  if (leftSearch && delegate_) delegate_->inboxViewDidExitSearchMode();
  showRows();
}

void InboxViewController::setRows(std::vector<Row> rows) {
  const std::vector<std::string> kept = selectedItemIDList();
  rows_ = std::move(rows);
  selected_.clear();
  for (const std::string& id : kept) selectRowWithItemID(id, true);
  showRows();
}

void InboxViewController::queryReturned(std::vector<Row> rows) {
  calls_.push_back("queryReturned " + std::to_string(rows.size()));
  setRows(std::move(rows));
  if (itemContextType_ == kSearchContext || itemContextType_ == kDraftsContext) return;
  std::optional<std::string> launchItemID;
  if (launchNotification_.launchItemID) launchItemID = launchNotification_.launchItemID();
  selected_.clear();
  if (launchItemID) {
    selectRowWithItemID(*launchItemID, false);
    if (launchNotification_.consumeLaunchNotification) launchNotification_.consumeLaunchNotification();
  }
  // A launch item no longer in the place falls back to the first row rather than leaving the list
  // without a selection.
  if (selected_.empty() && !rows_.empty()) selected_.insert(0);
  selectionDidChange();
}

std::optional<Item> InboxViewController::selectedItem() const {
  if (selected_.size() != 1) return std::nullopt;
  return rows_[*selected_.begin()].item;
}

std::vector<std::string> InboxViewController::selectedItemIDList() const {
  std::vector<std::string> ids;
  for (size_t row : selected_) ids.push_back(rows_[row].itemID);
  return ids;
}

void InboxViewController::selectRowWithItemID(const std::string& itemID, bool extendSelection) {
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].itemID != itemID) continue;
    if (!extendSelection) selected_.clear();
    selected_.insert(row);
    showRows();
    return;
  }
}

void InboxViewController::selectionDidChange() {
  showRows();
  if (delegate_) delegate_->inboxViewDidChangeSelection();
}

void InboxViewController::selectAll(kui::Responder*) {
  calls_.push_back("selectAll");
  for (size_t row = 0; row < rows_.size(); ++row) selected_.insert(row);
  selectionDidChange();
}

void InboxViewController::displayNextItem(kui::Responder*) {
  calls_.push_back("displayNextItem");
  moveSelection(1);
}

void InboxViewController::displayPrevItem(kui::Responder*) {
  calls_.push_back("displayPrevItem");
  moveSelection(-1);
}

void InboxViewController::moveSelection(int step) {
  if (!liveUpdatesEnabled_ || rows_.empty()) return;
  size_t target = step > 0 ? 0 : rows_.size() - 1;
  if (!selected_.empty()) {
    const size_t from = step > 0 ? *selected_.rbegin() : *selected_.begin();
    if ((step > 0 && from + 1 >= rows_.size()) || (step < 0 && from == 0)) return;
    target = step > 0 ? from + 1 : from - 1;
  }
  if (!shiftHeld()) selected_.clear();
  selected_.insert(target);
  selectionDidChange();
}

int InboxViewController::getAndResetNavigatedBy() {
  const int navigatedBy = navigatedBy_;
  navigatedBy_ = 0;
  return navigatedBy;
}

void InboxViewController::animateSelectionToGestureState(int gestureState, std::function<void()> dataCall) {
  calls_.push_back("animateSelectionToGestureState " + std::to_string(gestureState) + " " +
                   joined(selectedItemIDList()));
  animationTarget_.reset();
  // Each selected row's animation would reach the block; it runs once, and not at all without rows.
  if (!selected_.empty()) runDataCall(std::move(dataCall));
}

void InboxViewController::animateItemWithID(const std::string& itemID, int gestureState,
                                            std::function<void()> dataCall) {
  calls_.push_back("animateItemWithID " + itemID + " " + std::to_string(gestureState));
  animationTarget_ = itemID;
  runDataCall(std::move(dataCall));
}

void InboxViewController::reverseAnimation() {
  calls_.push_back("reverseAnimation " +
                   (animationTarget_ ? *animationTarget_ : joined(selectedItemIDList())));
  animationTarget_.reset();
}

void InboxViewController::tearDown() { calls_.push_back("tearDown"); }

void InboxViewController::showRows() {
  if (zeroInboxView_) zeroInboxView_->setHidden(!rows_.empty());
  if (!listView_) return;
  std::vector<InboxListView::Line> lines;
  lines.reserve(rows_.size());
  for (size_t row = 0; row < rows_.size(); ++row) {
    lines.push_back({rows_[row].itemID, rows_[row].item, selected_.count(row) > 0});
  }
  listView_->setLines(std::move(lines));
}

}  // namespace kestrun
