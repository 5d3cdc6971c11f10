#include "app/shell/user_notification_manager.h"

#include <atomic>
#include <limits>

#include "app/controls/url_escaping.h"

namespace kestrun {
namespace {

// The sender label is never shortened for space: the widest width and the most people.
constexpr double kUnlimitedWidth = std::numeric_limits<float>::max();
constexpr int32_t kUnlimitedPeople = std::numeric_limits<int32_t>::max();

std::shared_ptr<UserNotificationManager>& shared_manager() {
  static std::shared_ptr<UserNotificationManager> manager;
  return manager;
}

// The desktop replaces a delivered notification of the same identifier, and one item may carry
// several notifications: each gets an identifier of its own for the life of the process.
std::string nextIdentifier(const std::string& itemID) {
  static std::atomic<uint64_t> sequence{0};
  return "item." + itemID + "." + std::to_string(++sequence);
}

kui::AppServices& center() { return *kui::AppServices::shared(); }

}  // namespace

std::shared_ptr<UserNotificationManager> UserNotificationManager::instance() {
  if (!shared_manager()) shared_manager() = std::make_shared<UserNotificationManager>();
  return shared_manager();
}

void UserNotificationManager::reset() { shared_manager().reset(); }

void UserNotificationManager::registerLaunchNotification(const std::optional<kui::UserNotification>& notification) {
  launchNotification_ = notification;
}

void UserNotificationManager::registerLaunchNotification(const std::optional<std::string>& itemID) {
  if (!itemID) {
    launchNotification_.reset();
    return;
  }
  kui::UserNotification notification;
  notification.userInfo = jsonette::Json::object{{kItemIDKey, *itemID}};
  launchNotification_ = std::move(notification);
}

void UserNotificationManager::consumeLaunchNotification() { launchNotification_.reset(); }

std::optional<std::string> UserNotificationManager::launchItemID() const {
  if (!launchNotification_) return std::nullopt;
  return itemIDOfNotification(*launchNotification_);
}

std::optional<std::string> UserNotificationManager::itemIDOfNotification(const kui::UserNotification& notification) {
  const jsonette::Json& itemID = notification.userInfo[kItemIDKey];
  if (!itemID.is_string()) return std::nullopt;
  return itemID.string_value();
}

void UserNotificationManager::deliverNotificationForItem(const Item& item) {
  // The newest unread e-mail; of two at the same time the earlier in the list stays.
  std::optional<Email> newest;
  for (const Email& email : item.emails()) {
    if (email.read()) continue;
    if (!newest || email.createdAt() > newest->createdAt()) newest = email;
  }
  if (!newest) return;

  kui::UserNotification notification;
  notification.identifier = nextIdentifier(item.itemID());
  notification.title = item.threadSubject();
  notification.subtitle = newest->emailFromLabelWithFont(kui::Font::defaultFont(), kUnlimitedWidth, kUnlimitedPeople);
  // A preview with a malformed escape keeps no text rather than showing the escape.
  notification.informativeText = percentUnescape(item.previewText()).value_or("");
  notification.userInfo = jsonette::Json::object{{kItemIDKey, item.itemID()}};
  center().deliverNotification(notification);
}

std::vector<kui::UserNotification> UserNotificationManager::getNotificationsWithItemID(const std::string& itemID) const {
  std::vector<kui::UserNotification> found;
  for (kui::UserNotification& notification : center().deliveredNotifications()) {
    if (itemIDOfNotification(notification) == itemID) found.push_back(std::move(notification));
  }
  return found;
}

void UserNotificationManager::clearNotificationsWithItemID(const std::string& itemID) {
  for (const kui::UserNotification& notification : getNotificationsWithItemID(itemID)) {
    center().removeDeliveredNotification(notification.identifier);
  }
}

void UserNotificationManager::clearNotificationsForItemsWithIDs(const std::vector<std::string>& itemIDs) {
  for (const std::string& itemID : itemIDs) clearNotificationsWithItemID(itemID);
}

}  // namespace kestrun
