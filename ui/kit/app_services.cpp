/*
 * Holds the process-wide desktop services and turns their change reports into posts on the default
 * notification centre. The slot starts with recording services, and setShared swaps in others.
 * Both change methods pass the reporting services as the notification's object.
 */
#include "ui/kit/app_services.h"

#include <utility>

#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace {

ProcessSlot<AppServices>& slot() {
  // Never destroyed: windows may ask for the screens at exit.
  static auto* const current = new ProcessSlot<AppServices>(std::make_shared<RecordingAppServices>());
  return *current;
}

}  // namespace

std::shared_ptr<AppServices> AppServices::shared() { return slot().get(); }

void AppServices::setShared(std::shared_ptr<AppServices> services) {
  // Null is replaced before it reaches the slot, by a new recording object that starts without
  // earlier records.
  slot().set(services ? std::move(services) : std::make_shared<RecordingAppServices>());
}

void AppServices::reachabilityChanged(bool reachable) {
  if (reachability_) reachability_(reachable);
  NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this,
                                           jsonette::Json::object{{"reachable", reachable}});
}

void AppServices::deliveredNotificationsChanged() {
  NotificationCenter::defaultCenter().post(kDeliveredNotificationsChangedNotification, this);
}

}  // namespace kui
