#include "app/shell/user_notification_manager.h"

namespace kestrun {
namespace {

std::shared_ptr<UserNotificationManager>& shared() {
  static std::shared_ptr<UserNotificationManager> manager;
  return manager;
}

}  // namespace

std::shared_ptr<UserNotificationManager> UserNotificationManager::instance() {
  if (!shared()) shared() = std::make_shared<UserNotificationManager>();
  return shared();
}

void UserNotificationManager::reset() { shared().reset(); }

void UserNotificationManager::registerLaunchNotification(const std::optional<std::string>& itemID) {
  calls_.push_back("registerLaunchNotification " + itemID.value_or("nil"));
  launchItemID_ = itemID;
}

void UserNotificationManager::consumeLaunchNotification() {
  calls_.push_back("consumeLaunchNotification");
  launchItemID_.reset();
}

}  // namespace kestrun
