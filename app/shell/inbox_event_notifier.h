// Turns the core's news into what the user sees outside the window: one user notification per new
// conversation in the inbox, the badge on the application's icon, and a click on a notification
// opening its conversation in the main window.
//
// Made by the main window controller's launch and torn down by its tearDown (a new launch makes a
// new notifier). create() refreshes the badge, registers the badge and new-message listeners of
// the core under the notifier's address, and installs the notifier as the handler of activated
// notifications (kui::AppServices::shared() at that moment). tearDown stops every listener and
// removes the activation handler; a notifier dropped without tearDown stops its listeners, and its
// handler, holding it weakly, does nothing.
//
// The desktop draws the application's icon from its own entry for the program; the badge is all
// the notifier puts on it.
//
// Badge label by Api::getBadgeType():
//   1  the badge count (Api::getMacBadgeCount) when at least 1, else none
//   2  with new-message notifications on: "1" while any notification of the application is
//      delivered; off: "1" when the refresh was caused by newly received messages; else none
//   any other: none
//
// Threads: main thread only; the core's notifications arrive on the main queue and the desktop
// reports activations on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/app_services.h"

namespace kestrun {

class InboxEventNotifier : public std::enable_shared_from_this<InboxEventNotifier> {
 public:
  static constexpr int32_t kBadgeTypeCount = 1;
  static constexpr int32_t kBadgeTypeNewMail = 2;

  static std::shared_ptr<InboxEventNotifier> create();
  ~InboxEventNotifier();
  InboxEventNotifier(const InboxEventNotifier&) = delete;
  InboxEventNotifier& operator=(const InboxEventNotifier&) = delete;

  // Stops the core's listeners and the activation handler; safe to call more than once.
  void tearDown();

  // Sets the badge by the table above; `newMessages`: new messages were just received.
  void refreshBadgeCount(bool newMessages);
  // `count` new conversations arrived: one notification for each of the newest `count` inbox
  // items that has none delivered yet (when new-message notifications are on), then the badge.
  void deliverNewMessageNotification(int64_t count);
  // The user clicked `notification`: it goes, and its item is shown in the main window (in its
  // own place when that is not the one on display).
  void didActivateNotification(kui::AppServices& center, const kui::UserNotification& notification);

 private:
  InboxEventNotifier() = default;
  void setUp();
  void newMessagesReceived(const std::string& name, const std::string& payload);
  static std::optional<std::string> badgeLabel(const kui::AppServices& center, bool newMessages);

  // The services whose activation handler is ours; none before setUp and after tearDown.
  std::weak_ptr<kui::AppServices> center_;
  bool listening_ = false;
};

}  // namespace kestrun
