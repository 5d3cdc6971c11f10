/*
 * Stands in for the desktop by keeping everything in memory: requests to open, drag or register
 * become journal lines, while clipboard, notifications, badge and scheme handlers live in members
 * that the getters read back. Changes to reachability, notifications and the badge end in a change
 * call, made after the member is updated, so that whoever reads the state back from there sees the
 * new value.
 */
#include "ui/kit/headless/recording_app_services.h"

#include <algorithm>

namespace kui {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string all;
  // The comma goes in only once there is text before it, so an empty first part leaves no leading
  // comma.
  for (const std::string& part : parts) all += (all.empty() ? "" : ",") + part;
  return all;
}

}  // namespace

RecordingAppServices::RecordingAppServices()
    : screens_{Screen{Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875), 1}}, mouse_{720, 450} {}

void RecordingAppServices::setNetworkReachable(bool reachable) {
  // Setting the value it already has tells nobody.
  if (reachable == reachable_) return;
  reachable_ = reachable;
  reachabilityChanged(reachable);
}

bool RecordingAppServices::openURL(const std::string& url, bool activate) {
  journal_.push_back("openURL " + url + (activate ? "" : " without activation"));
  return true;
}

bool RecordingAppServices::openFile(const std::string& path) {
  journal_.push_back("openFile " + path);
  return true;
}

void RecordingAppServices::setClipboard(const DragPayload& payload) {
  clipboard_ = payload;
  // Counts each set, even of an equal payload, so a reader can compare counts instead of contents.
  ++changeCount_;
}

void RecordingAppServices::beginDrag(const DragPayload& payload, View&, Point) {
  journal_.push_back("beginDrag " + joined(payload.types()));
}

void RecordingAppServices::deliverNotification(const UserNotification& notification) {
  // Identifiers stay unique in the list: a second delivery drops the earlier entry and goes to the
  // end.
  std::erase_if(delivered_, [&](const UserNotification& n) { return n.identifier == notification.identifier; });
  UserNotification delivered = notification;
  // Overwrites whatever time the caller's notification carried with the one given to setNow().
  delivered.deliveredAtMillis = now_;
  delivered_.push_back(std::move(delivered));
  deliveredNotificationsChanged();
}

void RecordingAppServices::removeDeliveredNotification(const std::string& identifier) {
  // An unknown identifier makes no change call, whereas removeAllDeliveredNotifications() makes
  // one even when the list was empty.
  if (std::erase_if(delivered_, [&](const UserNotification& n) { return n.identifier == identifier; }) > 0)
    deliveredNotificationsChanged();
}

void RecordingAppServices::removeAllDeliveredNotifications() {
  delivered_.clear();
  deliveredNotificationsChanged();
}

void RecordingAppServices::setBadgeLabel(std::optional<std::string> label) {
  badge_ = std::move(label);
  deliveredNotificationsChanged();
}

std::optional<std::string> RecordingAppServices::defaultHandlerForURLScheme(const std::string& scheme) const {
  auto found = handlers_.find(scheme);
  if (found == handlers_.end()) return std::nullopt;
  return found->second;
}

int RecordingAppServices::setDefaultHandlerForURLScheme(const std::string& scheme,
                                                        const std::string& applicationID) {
  journal_.push_back("setDefaultHandler " + scheme + " " + applicationID);
  // The journal line is already written here, so a failed registration is recorded too but keeps
  // the previous handler.
  if (registrationStatus_ == 0) handlers_[scheme] = applicationID;
  return registrationStatus_;
}

}  // namespace kui
