// The delivered notification as a desktop shows it, for the walk's picture: the GTK backend hands
// notifications to the desktop (GNotification), which draws them outside this program's windows,
// so a picture of the X screen cannot show them. The card is a small window of the run program's
// own, placed at the top right of the main screen as desktops place notifications, labelled as the
// delivered notification: the application's name and the badge on its icon, then the
// notification's title, subtitle and text as the application delivered them (kui::AppServices'
// list). A click on the card calls the click handler, as a click on the desktop's would activate
// the notification.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/app_services.h"
#include "ui/kit/label.h"
#include "ui/kit/window.h"

namespace kestrun_run {

class NotificationCard {
 public:
  static constexpr double kWidth = 380;
  static constexpr double kHeight = 136;
  static constexpr char kTitle[] = "Delivered notification";

  NotificationCard();
  ~NotificationCard();
  NotificationCard(const NotificationCard&) = delete;
  NotificationCard& operator=(const NotificationCard&) = delete;

  // Shows `notification` with the badge (none shows no badge) in front of the other windows,
  // without taking the keyboard from them. The card goes with the object.
  void show(const kui::UserNotification& notification, const std::optional<std::string>& badge);

  // Called on the main thread, from the window's handling of the click; none ignores clicks.
  void setClickHandler(std::function<void()> handler);
  // Where the card shows the notification's title, in its window.
  static kui::Rect titleFrame();

  const std::shared_ptr<kui::Window>& window() const { return window_; }

 private:
  class Surface;

  std::shared_ptr<Surface> surface_;
  std::shared_ptr<kui::Window> window_;
  std::shared_ptr<kui::Label> title_;
  std::shared_ptr<kui::Label> subtitle_;
  std::shared_ptr<kui::Label> text_;
  std::shared_ptr<kui::Label> badge_;
};

}  // namespace kestrun_run
