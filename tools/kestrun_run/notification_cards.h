// The desktop's part in notifications where no desktop takes them: with no session bus the UI kit
// only lists what the application delivers (gtk_app_services.h), and on a bus where no
// notification service runs (a private one, as the tests' display has) the desktop drops them, so
// a user of the run program would see nothing of new mail. The newest delivered notification shows
// as its card (notification_card.h), with the badge, until the application removes it; a click on
// the card takes it away and activates the notification, as a click on the desktop's would, when
// the application still lists it.
//
// The card follows the services' kDeliveredNotificationsChangedNotification. It is made, redrawn
// and closed on a later turn of the main loop, never inside the application's own call that
// changed the list.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "notification_card.h"
#include "ui/kit/app_services.h"
#include "ui/kit/gtk/gtk_app_services.h"

namespace kestrun_run {

class NotificationCards {
 public:
  // The longest each question to the session bus may wait for its answer.
  static constexpr int kBusTimeoutMillis = 1000;

  // Shows the notifications of `services` when no desktop shows them; with a desktop that does, it
  // does nothing. Asks the session bus (when the services reach one), waiting for its answers.
  explicit NotificationCards(std::shared_ptr<kui::gtk::GtkAppServices> services);
  ~NotificationCards();
  NotificationCards(const NotificationCards&) = delete;
  NotificationCards& operator=(const NotificationCards&) = delete;

 private:
  // Shows the newest delivered notification, or none.
  void update();
  // Hides the card at once; the activation follows on a later turn.
  void clicked();

  const std::shared_ptr<kui::gtk::GtkAppServices> services_;
  // Dropped first, so that work posted for this object finds it gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::unique_ptr<NotificationCard> card_;
  // What the card shows, so that it is drawn again only when that changes; a clicked card stays
  // hidden until a newer notification comes.
  std::optional<kui::UserNotification> shown_;
  std::optional<std::string> shownBadge_;
};

}  // namespace kestrun_run
