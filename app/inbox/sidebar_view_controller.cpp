#include "app/inbox/sidebar_view_controller.h"

#include <algorithm>
#include <utility>

#include "app/inbox/sync_status_view.h"
#include "ui/kit/label.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// `ItemGestureContextType`s of the places.
constexpr int32_t kInbox = 1, kLater = 2, kArchive = 3, kTrash = 4, kList = 5, kSent = 7, kSpam = 10,
                  kDrafts = 11;

std::shared_ptr<SidebarViewController>& shared() {
  static std::shared_ptr<SidebarViewController> controller;
  return controller;
}

}  // namespace

const std::vector<int32_t>& SidebarViewController::places() {
  static const std::vector<int32_t> places = {kInbox, kLater, kList, kArchive, kSpam, kTrash, kSent, kDrafts};
  return places;
}

std::shared_ptr<SidebarViewController> SidebarViewController::sidebarViewController() {
  if (!shared()) {
    shared() = std::make_shared<SidebarViewController>();
    auto view = std::make_shared<kui::View>();
    view->addSubview(kui::Label::labelWithString("Sidebar"));
    shared()->setView(std::move(view));
  }
  return shared();
}

std::shared_ptr<SidebarViewController> SidebarViewController::createdSidebarViewController() {
  return shared();
}

void SidebarViewController::reset() { shared().reset(); }

SidebarViewController::SidebarViewController() {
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

void SidebarViewController::setSyncStatusView(std::shared_ptr<SyncStatusView> statusView) {
  syncStatusView_ = std::move(statusView);
  if (view() && syncStatusView_) view()->addSubview(syncStatusView_);
}

void SidebarViewController::selectNextInbox(kui::Responder*) {
  deminiaturizeWindow();
  selectRow("selectNextInbox", std::min(row_ + 1, places().size() - 1));
}

void SidebarViewController::selectPrevInbox(kui::Responder*) {
  deminiaturizeWindow();
  selectRow("selectPrevInbox", row_ == 0 ? 0 : row_ - 1);
}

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

void SidebarViewController::selectKestrun(kui::Responder*) { select("selectKestrun", kInbox); }
void SidebarViewController::selectLater(kui::Responder*) { select("selectLater", kLater); }
void SidebarViewController::selectList(kui::Responder*) { select("selectList", kList); }
void SidebarViewController::selectArchive(kui::Responder*) { select("selectArchive", kArchive); }
void SidebarViewController::selectSpam(kui::Responder*) { select("selectSpam", kSpam); }
void SidebarViewController::selectTrash(kui::Responder*) { select("selectTrash", kTrash); }
void SidebarViewController::selectSent(kui::Responder*) { select("selectSent", kSent); }
void SidebarViewController::selectDrafts(kui::Responder*) { select("selectDrafts", kDrafts); }

void SidebarViewController::select(const std::string& call, int32_t place) {
  selectRow(call, std::find(places().begin(), places().end(), place) - places().begin());
}

void SidebarViewController::selectRow(const std::string& call, size_t row) {
  calls_.push_back(call);
  row_ = row;
  if (delegate_) delegate_->sidebarDidChangeContext(places()[row_], std::string());
}

void SidebarViewController::deminiaturizeWindow() {
  kui::Window* window = view() ? view()->window() : nullptr;
  if (window && window->isMiniaturized()) window->deminiaturize();
}

}  // namespace kestrun
