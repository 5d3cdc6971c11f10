// A fresh main loop and fresh shared inbox controllers for each test, items made outside any store
// (their rows set directly), and a delegate that records what the list and the sidebar tell it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/pickers/picker_popover.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {

// Records each call as one line: its name and its arguments.
class RecordingDelegate : public kestrun::InboxViewControllerDelegate,
                          public kestrun::SidebarViewControllerDelegate {
 public:
  void inboxViewDidChangeSelection() override { calls.push_back("didChangeSelection"); }
  void inboxViewDidCompleteSearch() override { calls.push_back("didCompleteSearch"); }
  void inboxViewDidExitSearchMode() override { calls.push_back("didExitSearchMode"); }
  void performGestureTypeOnSelection(kestrun::GestureType, kui::View*) override {}
  void performGestureType(kestrun::GestureType, const std::string&, kui::View*) override {}
  void inboxViewWantsSuggestionPopoverAtPoint(kui::Point, const std::string&,
                                              std::function<void()>) override {}
  void inboxViewDidScroll() override {}
  void startDraggingToShowState() override {}
  void stopDraggingToShowState() override {}
  void sidebarDidChangeContext(kestrun::ItemContext type, const std::optional<std::string>& param) override {
    calls.push_back("sidebarDidChangeContext " + std::to_string(kestrun::toInt(type)) + " " +
                    param.value_or("nil"));
  }

  std::vector<std::string> calls;
};

class InboxTest : public ::testing::Test {
 protected:
  InboxTest() {
    inbox_ = kestrun::InboxViewController::inboxViewController();
    inbox_->setDelegate(&delegate_);
  }

  ~InboxTest() override {
    kestrun::PickerPopover::reset();
    kestrun::InboxViewController::reset();
    kestrun::SidebarViewController::reset();
  }

  // An item with the id and the `ItemState`.
  static kestrun::Item item(const std::string& itemID,
                            libkestrun::ItemState state = libkestrun::ItemState::Inbox) {
    libkestrun::internal::Item row;
    row.set_ITEMID(itemID);
    row.set_STATE(state);
    return kestrun::Item(std::make_shared<KSItem>(nullptr, row));
  }

  kui::testing::ScopedMainLoop loop_;
  RecordingDelegate delegate_;
  std::shared_ptr<kestrun::InboxViewController> inbox_;
};

}  // namespace kestrun_test
