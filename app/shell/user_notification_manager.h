// The application's user notifications, one per new conversation: delivering the notification of
// an item, finding and removing an item's delivered notifications, and keeping the notification
// that launched or reactivated the application until the inbox list has selected its item.
//
// Notifications go through the desktop's services (kui::AppServices::shared(), read on each call,
// so a test's recording services take effect at once). Every notification carries its item's id
// in its user information under kItemIDKey; that key is how an item's notifications are found.
//
// Who uses the launch notification: the application delegate registers the one whose click
// launched the process, the inbox event notifier one whose item is in another place than the one
// on display, and the inbox list, when its query returns, selects launchItemID's row and then
// consumes it.
//
// The shared manager lives for the process. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "ui/kit/app_services.h"

namespace kestrun {

class UserNotificationManager {
 public:
  // The user information key holding the item's id.
  static constexpr const char* kItemIDKey = "itemID";

  // The shared manager, made on first call.
  static std::shared_ptr<UserNotificationManager> instance();
  // Drops the shared manager, as a new process would (tests).
  static void reset();

  // --- The launch notification: at most one, kept until consumed or replaced. ---
  // Keeps `notification` (none clears), replacing the earlier one.
  void registerLaunchNotification(const std::optional<kui::UserNotification>& notification);
  // The delegate's form: a click that started the process is known only by its item's id (the
  // list of delivered notifications went with the earlier process). A notification with that id
  // in its user information is kept; none clears.
  void registerLaunchNotification(const std::optional<std::string>& itemID);
  void consumeLaunchNotification();
  const std::optional<kui::UserNotification>& launchNotification() const { return launchNotification_; }
  // The item id of the launch notification; none when there is none or it carries no id.
  std::optional<std::string> launchItemID() const;

  // --- Delivered notifications. ---
  // Delivers one notification for the item: title its subject, subtitle the sender label of its
  // newest unread e-mail, text its preview with percent-encoding removed. An item whose e-mails are
  // all read gets none.
  void deliverNotificationForItem(const Item& item);
  // The delivered notifications of the item, in the desktop's order.
  std::vector<kui::UserNotification> getNotificationsWithItemID(const std::string& itemID) const;
  // Removes each delivered notification of the item / of each item in order.
  void clearNotificationsWithItemID(const std::string& itemID);
  void clearNotificationsForItemsWithIDs(const std::vector<std::string>& itemIDs);

  // The item id in a notification's user information; none when it has no text there.
  static std::optional<std::string> itemIDOfNotification(const kui::UserNotification& notification);

 private:
  std::optional<kui::UserNotification> launchNotification_;
};

}  // namespace kestrun
