// What the application asks of the desktop outside its own windows: opening links and files in
// other programs, the clipboard, drags to other programs, user notifications, the badge, network
// reachability, the handler of a URL scheme ("mailto"), the screens and the pointer, and sounds.
// The GTK backend fills it from GLib and GTK; the headless one (headless/recording_app_services.h)
// records each call and lets a test set what the desktop reports.
//
// Handlers (notification activation, reachability changes, links and reopen requests from another
// run of the program) are kept here and called by the backend on the main thread through
// notificationActivated(), reachabilityChanged(), urlReceived() and reopenRequested().
//
// shared() is the process's services: the recording ones until the program installs its
// backend's. Threads: main thread only (shared() and setShared() from any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsonette/json.h"
#include "ui/kit/drag.h"
#include "ui/kit/geometry.h"
#include "ui/kit/screen.h"

namespace kui {

class View;

struct UserNotification {
  std::string identifier;
  std::string title;
  std::string subtitle;
  std::string informativeText;
  jsonette::Json userInfo;
  int64_t deliveredAtMillis = 0;  // set when delivered

  bool operator==(const UserNotification&) const = default;
};

class AppServices {
 public:
  virtual ~AppServices() = default;

  static std::shared_ptr<AppServices> shared();
  // Null restores the recording services.
  static void setShared(std::shared_ptr<AppServices> services);

  // Links and files. Without activation the program that opens the link stays behind this one.
  virtual bool openURL(const std::string& url, bool activate) = 0;
  // Opens a file with the program the desktop chooses for it.
  virtual bool openFile(const std::string& path) = 0;

  // The clipboard holds one payload, replaced whole; its change count grows with each change.
  virtual DragPayload clipboard() const = 0;
  virtual void setClipboard(const DragPayload& payload) = 0;
  virtual int64_t clipboardChangeCount() const = 0;
  // True while what another program put on the clipboard is still being read: clipboard() may
  // then hold only part of it.
  virtual bool isClipboardBeingRead() const { return false; }
  // Starts a drag of the payload out of the view, for other programs to take.
  virtual void beginDrag(const DragPayload& payload, View& source, Point locationInWindow) = 0;

  // User notifications: delivered ones stay listed until removed (or the user dismisses them).
  // Each change of the list or of the badge posts kDeliveredNotificationsChangedNotification on the
  // default notification centre, with these services as its object, for whoever shows them.
  virtual void deliverNotification(const UserNotification& notification) = 0;
  virtual std::vector<UserNotification> deliveredNotifications() const = 0;
  virtual void removeDeliveredNotification(const std::string& identifier) = 0;
  virtual void removeAllDeliveredNotifications() = 0;
  void setNotificationActivationHandler(std::function<void(const UserNotification&)> handler) {
    activation_ = std::move(handler);
  }
  // Called by the backend when the user activates a notification.
  void notificationActivated(const UserNotification& notification) {
    if (activation_) activation_(notification);
  }

  // The badge on the application's icon (and window title); none removes it.
  virtual void setBadgeLabel(std::optional<std::string> label) = 0;
  virtual std::optional<std::string> badgeLabel() const = 0;
  static constexpr const char* kDeliveredNotificationsChangedNotification = "kui.notifications.changed";

  virtual bool isNetworkReachable() const = 0;
  void setReachabilityHandler(std::function<void(bool reachable)> handler) {
    reachability_ = std::move(handler);
  }
  // Called by the backend when reachability changes: the handler is called, then
  // kReachabilityChangedNotification is posted on the default notification centre with these
  // services as its object and {"reachable": bool}, for any other observer.
  void reachabilityChanged(bool reachable);
  static constexpr const char* kReachabilityChangedNotification = "kui.reachability.changed";

  // Another run of the program handed this one a link (as a desktop opens a "mailto:" link), or
  // asked it to come forward (a second run with no link). Nothing happens while no handler is set.
  void setURLHandler(std::function<void(const std::string& url)> handler) { url_ = std::move(handler); }
  void setReopenHandler(std::function<void()> handler) { reopen_ = std::move(handler); }
  // Called by the backend for each link handed over, and for each request to come forward.
  void urlReceived(const std::string& url) {
    if (url_) url_(url);
  }
  void reopenRequested() {
    if (reopen_) reopen_();
  }

  // The application that handles a URL scheme, by its identifier (the desktop file's name without
  // ".desktop"); none when no handler is set.
  virtual std::optional<std::string> defaultHandlerForURLScheme(const std::string& scheme) const = 0;
  // Makes the application the scheme's handler; the status of the registration: 0 on success, else
  // the registering program's exit status, or -1 when it could not run or the names are unusable.
  virtual int setDefaultHandlerForURLScheme(const std::string& scheme, const std::string& applicationID) = 0;

  // The screens, the main screen first, and the pointer, in global flipped points.
  virtual std::vector<Screen> screens() const = 0;
  virtual Point mouseLocation() const = 0;

  virtual void beep() = 0;
  virtual void playSound(const std::string& name) = 0;

 protected:
  // Called by the backend after each change of the delivered notifications or of the badge.
  void deliveredNotificationsChanged();

 private:
  std::function<void(const UserNotification&)> activation_;
  std::function<void(bool)> reachability_;
  std::function<void(const std::string&)> url_;
  std::function<void()> reopen_;
};

}  // namespace kui
