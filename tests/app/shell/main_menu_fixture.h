// The main menu installed over the shell tests' application delegate as the program installs it,
// the main window reached through the start-up states, and the inbox list showing the synced sample
// mailbox with a selection. Keys go through the main window as a user's do: the window offers them to the
// responder chain and the main menu by the UI layer's rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/kt_main_menu.h"
#include "app/shell/main_window_controller.h"
#include "shell_fixture.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/window.h"

namespace shell_test {

class MainMenuTest : public ShellTest {
 protected:
  ~MainMenuTest() override {
    kui::NotificationCenter::defaultCenter().removeObserver(this);
    kestrun::uninstallMainMenu(menu_);
    kestrun::SidebarViewController::reset();
    kestrun::EmailThreadViewController::reset();
  }

  // Launched signed out: the chain ends in the sign-in state, and the menu is installed.
  void launchSignedOut() {
    launch();
    menu_ = kestrun::installMainMenu(delegate_);
    ASSERT_EQ(stateName(), "KSAppStateHarnvikAuth");
  }
  // The inbox state installed, which launches the main window and makes it key.
  void enterInbox() {
    delegate_->appStateChanged(kestrun::setUpState<kestrun::KSAppStateInbox>(delegate_));
    ASSERT_EQ(stateName(), "KSAppStateInbox");
    ASSERT_TRUE(controller().window());
    ASSERT_TRUE(controller().window()->isKeyWindow());
  }
  // Launched into the inbox state with the sample mailbox synced and the menu installed; the inbox
  // list shows place `place` with the rows `selected` (0 the top row) selected.
  void sampleInbox(const std::vector<size_t>& selected, int32_t place = 1) {
    // As launchIntoInbox, with the menu in place before the main window launches.
    ASSERT_NO_FATAL_FAILURE(previousRun("1001", true, "1001"));
    const size_t authentications = server_->received("USER_AUTH_DEVICE").size();
    makeDelegate();
    menu_ = kestrun::installMainMenu(delegate_);
    delegate_->applicationWillFinishLaunching();
    delegate_->applicationDidFinishLaunching();
    ASSERT_EQ(stateName(), "KSAppStateInbox");
    ASSERT_TRUE(kestrun_test::wait_until(
        [&] { return server_->received("USER_AUTH_DEVICE").size() > authentications; }));
    ASSERT_TRUE(controller().window());
    ASSERT_TRUE(controller().window()->isKeyWindow());
    ASSERT_NO_FATAL_FAILURE(awaitInboxRows(3));
    ASSERT_NO_FATAL_FAILURE(showPlace(place, selected));
  }
  // Signed out on this device: the sign-in state, which stays with nobody signed in.
  void signOut() {
    if (std::shared_ptr<kestrun::KSUser> user = kestrun::KSUser::currentUser()) user->unlink();
    if (stateName() != "KSAppStateHarnvikAuth")
      delegate_->appStateChanged(kestrun::setUpState<kestrun::KSAppStateHarnvikAuth>(delegate_));
    ASSERT_EQ(stateName(), "KSAppStateHarnvikAuth");
  }
  // The list shows place `place`, at least three rows of it, with the rows `selected` selected (and
  // the selection committed).
  void showPlace(int32_t place, const std::vector<size_t>& selected) {
    kestrun::InboxViewController& list = inbox();
    if (kestrun::toInt(list.itemContextType()) != place) {
      list.refreshInboxWithType(static_cast<kestrun::ItemContext>(place), std::nullopt);
      ASSERT_TRUE(drain_until([&list] { return list.lastRowNumber() >= 3; })) << "place " << place;
    }
    list.unselectAll();
    for (size_t i = 0; i < selected.size(); ++i) list.selectObjectAtIndex(selected[i], i > 0);
    list.selectionDidChange();
  }
  // The list shows place `place` (an account's inbox: the sample account's) with its top row
  // selected, its conversation made read or not and starred or not through the bridge (in drafts
  // it stays as it is).
  void selectTopRowOf(int32_t place, bool read, bool starred) {
    kestrun::InboxViewController& list = inbox();
    std::optional<std::string> param;
    if (place == 6) param = list.itemAtRow(1).value().accountID();
    list.refreshInboxWithType(static_cast<kestrun::ItemContext>(place), param);
    ASSERT_TRUE(drain_until([&list] { return list.lastRowNumber() >= 1; })) << "place " << place;
    const std::string id = rowID(0);
    if (place != 11) {
      if (read) {
        kestrun::Api::readItemWithID(id, nullptr);
      } else {
        kestrun::Api::unreadItemWithID(id, nullptr);
      }
      if (starred) {
        kestrun::Api::starItemWithID(id, nullptr);
      } else {
        kestrun::Api::unstarItemWithID(id, nullptr);
      }
      ASSERT_TRUE(drain_until([&] {
        std::optional<kestrun::Item> item = list.itemAtRow(1);
        return item && item->itemID() == id && item->threadRead() == read && item->threadStarred() == starred;
      })) << "place "
          << place;
    }
    list.selectObjectAtIndex(0, false);
    list.selectionDidChange();
  }
  // The id of the list's row `index` (0 the top row).
  static std::string rowID(size_t index) {
    std::optional<kestrun::Item> item = inbox().itemAtRow(static_cast<int64_t>(index) + 1);
    return item ? item->itemID() : "";
  }
  // The first row (0 the top one) whose conversation is read.
  static size_t readRow() {
    size_t index = 0;
    while (std::optional<kestrun::Item> item = inbox().itemAtRow(static_cast<int64_t>(index) + 1)) {
      if (item->threadRead()) return index;
      ++index;
    }
    ADD_FAILURE() << "no read conversation in the list";
    return 0;
  }
  static kestrun::MainWindowController& controller() {
    return *kestrun::MainWindowController::mainWindowController();
  }
  static kestrun::InboxViewController& inbox() {
    return *kestrun::InboxViewController::inboxViewController();
  }
  static kestrun::SidebarViewController& sidebar() {
    return *kestrun::SidebarViewController::sidebarViewController();
  }
  static kestrun::EmailThreadViewController& conversation() {
    return *kestrun::EmailThreadViewController::instance();
  }

  // The key typed into the main window (down, then up unless `release` is false).
  void type(const kui::Event& down, bool release = true) {
    std::shared_ptr<kui::Window> window = controller().window();
    window->sendEvent(down);
    if (!release) return;
    kui::Event up = down;
    up.type = kui::EventType::kKeyUp;
    window->sendEvent(up);
  }
  static kui::Event key(uint16_t keyCode, const std::string& characters, uint64_t modifiers = 0) {
    return kui::Event::key(kui::EventType::kKeyDown, keyCode, characters, modifiers);
  }

  // Counts the posts of `name` from now on.
  std::shared_ptr<int> count(const char* name) {
    auto posts = std::make_shared<int>(0);
    kui::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                         [posts](const kui::Notification&) { ++*posts; });
    return posts;
  }

  kestrun::MainMenu menu_;
};

}  // namespace shell_test
