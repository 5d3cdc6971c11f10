// The user notifications as the delegate and the inbox reach them: the item whose notification
// launched the application. A stand-in until the notifications land: the item kept, every call
// recorded in calls().
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

class UserNotificationManager {
 public:
  // The shared manager, made on first call.
  static std::shared_ptr<UserNotificationManager> instance();
  // Drops the shared manager, as a new process would (tests).
  static void reset();

  // The item of the notification whose click launched the application, if one did.
  void registerLaunchNotification(const std::optional<std::string>& itemID);
  const std::optional<std::string>& launchItemID() const { return launchItemID_; }
  void consumeLaunchNotification();

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::optional<std::string> launchItemID_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
