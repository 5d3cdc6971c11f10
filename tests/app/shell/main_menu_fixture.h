// The main menu installed over the shell tests' application delegate as the program installs it,
// the main window reached through the start-up states, and the inbox list's stand-in given rows and
// a selection. Keys go through the main window as a user's do: the window offers them to the
// responder chain and the main menu by the UI layer's rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar_view_controller.h"
#include "app/shell/kt_main_menu.h"
#include "app/shell/main_window_controller.h"
#include "core/model/ks_item.h"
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
  // Both, then the inbox shows `rows` with `selected` selected, in place `place`.
  void inboxWithRows(const std::vector<kestrun::InboxViewController::Row>& rows,
                     const std::vector<std::string>& selected, int32_t place = 1) {
    launchSignedOut();
    enterInbox();
    kestrun::InboxViewController& list = inbox();
    list.refreshInboxWithType(place, "");
    list.setRows(rows);
    for (const std::string& id : selected) list.selectRowWithItemID(id, true);
  }

  void inboxWith(const std::vector<std::string>& ids, const std::vector<std::string>& selected,
                 int32_t place = 1) {
    inboxWithRows(std::vector<kestrun::InboxViewController::Row>(ids.begin(), ids.end()), selected, place);
  }
  // The inbox shows rows of these ids, with no items known.
  static void setRows(const std::vector<std::string>& ids) {
    inbox().setRows(std::vector<kestrun::InboxViewController::Row>(ids.begin(), ids.end()));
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

  // An item outside any store, read or unread, starred or not.
  static kestrun::Item item(const std::string& id, bool read, bool starred) {
    libkestrun::internal::Item row;
    row.set_ITEMID(id);
    row.set_ACCOUNTID("acct");
    row.set_THREADREAD(read);
    row.set_THREADSTARRED(starred);
    return kestrun::Item(std::make_shared<KSItem>(nullptr, row));
  }

  // The calls of the inbox stand-in that start with `prefix`.
  static std::vector<std::string> inboxCalls(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : inbox().calls()) {
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
  }

  kestrun::MainMenu menu_;
};

}  // namespace shell_test
