/*
 * Keeps one picked row in a list of sidebar places and tells the delegate when a command picks
 * one. Named actions, direct calls and an item's state lead through select(), which finds the row
 * for a place, or straight to selectRow(), which stores the index and notifies. Calls that find no
 * row to move to are still logged but leave the pick alone. The shared accessor builds the view,
 * which setSyncStatusView() needs in order to place the strip.
 */
#include "app/inbox/sidebar_view_controller.h"

#include <algorithm>
#include <utility>

#include "app/bridge/triage_values.h"
#include "app/inbox/sidebar/sync_status_view.h"
#include "ui/kit/label.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// Empty until sidebarViewController() fills it; returned by reference so that reset() can empty
// the same pointer.
std::shared_ptr<SidebarViewController>& shared() {
  static std::shared_ptr<SidebarViewController> controller;
  return controller;
}

}  // namespace

const std::vector<int32_t>& SidebarViewController::places() {
  static const std::vector<int32_t> places = {
      item_context::kInbox, item_context::kLater, item_context::kLists, item_context::kArchive,
      item_context::kTrash, item_context::kSpam,  item_context::kSent,  item_context::kDrafts};
  return places;
}

std::shared_ptr<SidebarViewController> SidebarViewController::sidebarViewController() {
  if (!shared()) {
    shared() = std::make_shared<SidebarViewController>();
    auto view = std::make_shared<kui::View>();
    view->addSubview(shared()->title_);
    shared()->setView(std::move(view));
  }
  return shared();
}

std::shared_ptr<SidebarViewController> SidebarViewController::createdSidebarViewController() {
  return shared();
}

// Gives up only this reference: a holder of the old controller keeps it alive, while the next
// sidebarViewController() call builds a fresh one.
void SidebarViewController::reset() { shared().reset(); }

SidebarViewController::SidebarViewController() : title_(kui::Label::labelWithString("Sidebar")) {
  // Its own size, so that the sync status strip can sit under it.
  title_->setFrameSize(title_->intrinsicContentSize());
  // One row for each place, with an empty param, until setRows() replaces them.
  for (int32_t place : places()) rows_.push_back({place, std::string()});
  const std::pair<const char*, void (SidebarViewController::*)(kui::Responder*)> commands[] = {
      {"selectNextInbox", &SidebarViewController::selectNextInbox},
      {"selectPrevInbox", &SidebarViewController::selectPrevInbox},
      {"selectKestrun", &SidebarViewController::selectKestrun},
      {"selectLater", &SidebarViewController::selectLater},
      {"selectList", &SidebarViewController::selectList},
      {"selectArchive", &SidebarViewController::selectArchive},
      {"selectSpam", &SidebarViewController::selectSpam},
      {"selectTrash", &SidebarViewController::selectTrash},
      {"selectSent", &SidebarViewController::selectSent},
      {"selectDrafts", &SidebarViewController::selectDrafts},
  };
  for (const auto& [action, method] : commands) {
    handleAction(action, [this, method](kui::Responder* sender) { (this->*method)(sender); });
  }
}

// Goes back to the first row without telling the delegate; an index kept from the old list could
// lie past the end of the new one.
void SidebarViewController::setRows(std::vector<Place> rows) {
  rows_ = std::move(rows);
  row_ = 0;
}

// The old strip leaves the view before its pointer is overwritten. Null just removes it. Without a
// view the strip is only stored, and nothing here adds it later.
void SidebarViewController::setSyncStatusView(std::shared_ptr<SyncStatusView> statusView) {
  if (syncStatusView_) syncStatusView_->removeFromSuperview();
  syncStatusView_ = std::move(statusView);
  if (!view() || !syncStatusView_) return;
  // A title ending at y = 20 puts the strip's origin at (0, 20).
  syncStatusView_->setFrameOrigin({0, title_->frame().maxY()});
  view()->addSubview(syncStatusView_);
}

void SidebarViewController::selectNextInbox(kui::Responder*) {
  deminiaturizeWindow();
  // Adding to row_ keeps an empty list correct, where size() - 1 would wrap round. With 8 rows,
  // row 7 gives 8 < 8, so the pick stays.
  if (row_ + 1 < rows_.size()) {
    selectRow("selectNextInbox", row_ + 1);
  } else {
    calls_.push_back("selectNextInbox");
  }
}

void SidebarViewController::selectPrevInbox(kui::Responder*) {
  deminiaturizeWindow();
  if (row_ > 0) {
    selectRow("selectPrevInbox", row_ - 1);
  } else {
    calls_.push_back("selectPrevInbox");
  }
}

// Logs twice for a mapped state: state 4 adds the switch entry, then "selectTrash".
void SidebarViewController::switchToItemInbox(const Item& item) {
  calls_.push_back("switchToItemInbox " + item.itemID() + " " + std::to_string(item.state()));
  switch (item.state()) {
    case 1:
      return selectLater(nullptr);
    case 2:
      return selectKestrun(nullptr);
    case 3:
      return selectArchive(nullptr);
    case 4:
      return selectTrash(nullptr);
    case 5:
      return selectList(nullptr);
    case 7:
      return selectDrafts(nullptr);
    case 9:
      return selectSpam(nullptr);
    default:
      return;
  }
}

void SidebarViewController::selectKestrun(kui::Responder*) { select("selectKestrun", item_context::kInbox); }
void SidebarViewController::selectLater(kui::Responder*) { select("selectLater", item_context::kLater); }
void SidebarViewController::selectList(kui::Responder*) { select("selectList", item_context::kLists); }
void SidebarViewController::selectArchive(kui::Responder*) {
  select("selectArchive", item_context::kArchive);
}
void SidebarViewController::selectSpam(kui::Responder*) { select("selectSpam", item_context::kSpam); }
void SidebarViewController::selectTrash(kui::Responder*) { select("selectTrash", item_context::kTrash); }
void SidebarViewController::selectSent(kui::Responder*) { select("selectSent", item_context::kSent); }
void SidebarViewController::selectDrafts(kui::Responder*) { select("selectDrafts", item_context::kDrafts); }

// The first row of the type wins, so of several list rows with different params this reaches only
// the topmost.
void SidebarViewController::select(const std::string& call, int32_t place) {
  const auto found =
      std::find_if(rows_.begin(), rows_.end(), [place](const Place& row) { return row.type == place; });
  if (found == rows_.end()) {
    calls_.push_back(call);
    return;
  }
  selectRow(call, found - rows_.begin());
}

// `row` must be a valid index into rows_. The index is stored before the delegate runs, so a
// delegate that asks back sees the new pick. Picking the current row again notifies again.
void SidebarViewController::selectRow(const std::string& call, size_t row) {
  calls_.push_back(call);
  row_ = row;
  if (delegate_) delegate_->sidebarDidChangeContext(rows_[row_].type, rows_[row_].param);
}

void SidebarViewController::deminiaturizeWindow() {
  kui::Window* window = view() ? view()->window() : nullptr;
  if (window && window->isMiniaturized()) window->deminiaturize();
}

}  // namespace kestrun
