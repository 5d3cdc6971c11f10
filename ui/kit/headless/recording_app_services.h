// The headless application services: each call is recorded as one line of the journal, state
// (clipboard, notifications, badge, scheme handlers) is kept in memory, and a test sets what the
// desktop reports (screens, pointer, reachability) and plays the user (activating a
// notification). Journal lines read:
//
//   openURL <url> | openURL <url> without activation | openFile <path>
//   beginDrag <types, comma-separated> | beep | playSound <name>
//   setDefaultHandler <scheme> <application id>
//
// The default desktop is one 1440 x 900 screen whose top 25 points belong to the system's bar,
// the pointer at its centre, the network reachable.
//
// Threads: main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/kit/app_services.h"

namespace kui {

class RecordingAppServices : public AppServices {
 public:
  RecordingAppServices();

  const std::vector<std::string>& journal() const { return journal_; }
  void clearJournal() { journal_.clear(); }
  // Milliseconds since 1970 stamped on delivered notifications.
  void setNow(int64_t millis) { now_ = millis; }
  void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
  void setMouseLocation(Point location) { mouse_ = location; }
  // Sets reachability and tells the handler when it changed.
  void setNetworkReachable(bool reachable);

  bool openURL(const std::string& url, bool activate) override;
  bool openFile(const std::string& path) override;
  DragPayload clipboard() const override { return clipboard_; }
  void setClipboard(const DragPayload& payload) override;
  int64_t clipboardChangeCount() const override { return changeCount_; }
  bool isClipboardBeingRead() const override { return beingRead_; }
  // Stands for a clipboard of another program that is still being read.
  void setClipboardBeingRead(bool beingRead) { beingRead_ = beingRead; }
  void beginDrag(const DragPayload& payload, View& source, Point locationInWindow) override;
  void deliverNotification(const UserNotification& notification) override;
  std::vector<UserNotification> deliveredNotifications() const override { return delivered_; }
  void removeDeliveredNotification(const std::string& identifier) override;
  void removeAllDeliveredNotifications() override;
  void setBadgeLabel(std::optional<std::string> label) override;
  std::optional<std::string> badgeLabel() const override { return badge_; }
  bool isNetworkReachable() const override { return reachable_; }
  std::optional<std::string> defaultHandlerForURLScheme(const std::string& scheme) const override;
  // Records the call; on the registration status set (0 by default) it takes the handler.
  int setDefaultHandlerForURLScheme(const std::string& scheme, const std::string& applicationID) override;
  // The status the next registrations answer: a non-zero one fails them, leaving the handler.
  void setHandlerRegistrationStatus(int status) { registrationStatus_ = status; }
  std::vector<Screen> screens() const override { return screens_; }
  Point mouseLocation() const override { return mouse_; }
  void beep() override { journal_.emplace_back("beep"); }
  void playSound(const std::string& name) override { journal_.push_back("playSound " + name); }

 private:
  std::vector<std::string> journal_;
  int64_t now_ = 0;
  DragPayload clipboard_;
  int64_t changeCount_ = 0;
  bool beingRead_ = false;
  std::vector<UserNotification> delivered_;
  std::optional<std::string> badge_;
  bool reachable_ = true;
  std::map<std::string, std::string> handlers_;
  int registrationStatus_ = 0;
  std::vector<Screen> screens_;
  Point mouse_;
};

}  // namespace kui
