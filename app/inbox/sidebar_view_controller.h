// The sidebar's controller as the main window, the menu and the notifications reach it: the shared
// instance, the place picked and the sync status strip it hosts. A stand-in until the sidebar
// lands: its view is a labelled placeholder; the places are a fixed list of rows, the picked one
// kept; picking a place tells the delegate; every call is recorded in calls().
//
// Ownership: the delegate is not owned; its owner clears it before it goes.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "ui/kit/view_controller.h"

namespace kestrun {

class SyncStatusView;

class SidebarViewControllerDelegate {
 public:
  // The user picked the place `type` (an `ItemGestureContextType`); `param` is the list or
  // account id of places 5 and 6, else empty.
  virtual void sidebarDidChangeContext(int32_t type, const std::string& param) = 0;

 protected:
  ~SidebarViewControllerDelegate() = default;
};

class SidebarViewController : public kui::ViewController {
 public:
  // The places in row order, as `ItemGestureContextType`s: inbox, later, list, archive, spam,
  // trash, sent, drafts.
  static const std::vector<int32_t>& places();

  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<SidebarViewController> sidebarViewController();
  static std::shared_ptr<SidebarViewController> createdSidebarViewController();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  // Registers the select commands as actions; the shared accessor gives it its view.
  SidebarViewController();

  SidebarViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(SidebarViewControllerDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<SyncStatusView>& syncStatusView() const { return syncStatusView_; }
  void setSyncStatusView(std::shared_ptr<SyncStatusView> view);

  // The place picked last, 1 (inbox) at first.
  int32_t selectedPlace() const { return places()[row_]; }

  // The next / previous row (staying at the ends); de-miniaturizes the window.
  void selectNextInbox(kui::Responder* sender);
  void selectPrevInbox(kui::Responder* sender);
  // The place of the item's state: 1 later, 2 inbox, 3 archive, 4 trash, 5 list, 7 drafts,
  // 9 spam; other states nothing.
  void switchToItemInbox(const Item& item);
  void selectKestrun(kui::Responder* sender);
  void selectLater(kui::Responder* sender);
  void selectList(kui::Responder* sender);
  void selectArchive(kui::Responder* sender);
  void selectSpam(kui::Responder* sender);
  void selectTrash(kui::Responder* sender);
  void selectSent(kui::Responder* sender);
  void selectDrafts(kui::Responder* sender);

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  void select(const std::string& call, int32_t place);
  void selectRow(const std::string& call, size_t row);
  void deminiaturizeWindow();

  SidebarViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<SyncStatusView> syncStatusView_;
  size_t row_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
