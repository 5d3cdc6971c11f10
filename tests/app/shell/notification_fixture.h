// The user notifications and the badge over the real bridge and core with the sample account
// synced from the local sync server, and the bridge fixture's recording desktop services: posting
// the core's notice of received messages, mail delivered through the server's control socket, and
// readers of what the desktop shows. The shared notification manager, the main window controller
// and the stand-ins it reaches start and end fresh.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compose/compose_windows_controller.h"
#include "app/conversation/email_height_cache.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/conversation/kt_html_printer.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/pickers/picker_popover.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/inbox_event_notifier.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/notification_names.h"
#include "support/on_loop.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "tools/sync_server/control_socket.h"

namespace notification_test {

using jsonette::Json;
using kestrun::Api;
using kestrun::UserNotificationManager;
using kestrun_test::BridgeProbe;

// One command line sent to the control socket at `path`, its one answer line parsed.
inline Json askControl(const std::string& path, const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string out = line + "\n";
    if (send(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size())) {
      char c;
      while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
  }
  close(fd);
  std::string error;
  return Json::parse(answer, error);
}

class NotificationTest : public kestrun_test::SampleAccountTest {
 protected:
  NotificationTest() { resetShell(); }
  ~NotificationTest() override {
    if (notifier_) notifier_->tearDown();
    notifier_.reset();
    if (auto main = kestrun::MainWindowController::createdMainWindowController()) main->tearDown();
    resetShell();
  }

  static void resetShell() { kestrun_test::resetShellSingletons(); }

  // Syncs the sample account, lets its changes settle and sets the two preferences the
  // notifications read.
  void syncWith(int badgeType, bool pushForNewMessages) {
    sync_sample_account();
    settle();
    changePreferences(2, [&] {
      Api::setBadgeType(badgeType);
      Api::setPushEnabledForNewMessages(pushForNewMessages);
    });
  }

  // Makes the `changes` preference changes `change` makes and waits for the user's state that
  // follows each. The server follows its answer to a change with that state, and the state can
  // arrive after the change has settled, or after a later change was made, when it briefly brings
  // back the value that change replaced. Each state is a preference notice that refreshes the
  // badge, so a test waits for all of them before it looks at the badge.
  void changePreferences(int changes, const std::function<void()>& change) {
    auto states = std::make_shared<std::atomic<int>>(0);
    Api::listenToUpdatedFromStateDoc([states](const std::string&, const std::string&) { ++*states; }, states.get());
    change();
    const bool answered = drain_until([&] { return states->load() >= changes; });
    Api::stopListeningForIdentifier(states.get());
    ASSERT_TRUE(answered);
    settle();
    settleNotices();
  }

  // A notifier of the test's own, for the tests without a main window.
  void startNotifier() {
    notifier_ = kestrun::InboxEventNotifier::create();
    settleNotices();
  }

  // Launches the main window, which makes its own notifier, with the inbox list showing the
  // inbox's conversations from its own query (which starts kSetupQueryDelay after the list is made).
  std::shared_ptr<kestrun::MainWindowController> launchMainWindow() {
    auto controller = kestrun::MainWindowController::mainWindowController();
    controller->launch();
    loop_->advance(kui::seconds(kestrun::InboxViewController::kSetupQueryDelay));
    auto inbox = kestrun::InboxViewController::inboxViewController();
    const auto stored = static_cast<int64_t>(Api::getLatestNumberOfItemsInInbox(1000).size());
    EXPECT_TRUE(drain_until([&] { return inbox->lastRowNumber() >= stored; })) << "the list shows the inbox";
    settleNotices();
    return controller;
  }

  // Posts the core's notice of received messages and runs what it brings to the main queue.
  void postNewMessages(const Json& payload) {
    libkestrun::notification_center_post_notification(libkestrun::kSyncReceivedNewMessages, payload);
    settleNotices();
  }
  // Lets the core thread hand on what it has posted, then runs the main queue.
  void settleNotices() {
    kestrun_test::run_on(BridgeProbe::core(), [] {});
    loop_->drain();
  }

  std::vector<kui::UserNotification> delivered() const { return services_->deliveredNotifications(); }
  // The item ids of the delivered notifications, in the desktop's order.
  std::vector<std::string> deliveredItemIDs() const {
    std::vector<std::string> ids;
    for (const kui::UserNotification& n : delivered()) {
      ids.push_back(UserNotificationManager::itemIDOfNotification(n).value_or("none"));
    }
    return ids;
  }
  std::optional<std::string> badge() const { return services_->badgeLabel(); }

  // The ids of the inbox conversations with unread mail, newest first.
  static std::vector<std::string> unreadInboxIDs() {
    std::vector<std::string> ids;
    for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(1000)) {
      if (!item.threadRead()) ids.push_back(item.itemID());
    }
    return ids;
  }

  std::shared_ptr<kestrun::InboxEventNotifier> notifier_;
};

}  // namespace notification_test
