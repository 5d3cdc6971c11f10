// The desktop's part in notifications where no desktop takes them: with no session bus the UI kit
// only lists what the application delivers (gtk_app_services.h), and on a bus where no
// notification service runs (a private one, as the tests' display has) the desktop drops them, so
// a user of the run program would see nothing of new mail. The newest delivered notification shows as its
// card (notification_card.h), with the badge, until the application removes it; a click on the card activates
// it, as a click on the desktop's notification would, and takes the card away.
//
// The kit tells no one of a delivery, so the list is looked at a few times a second.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "notification_card.h"
#include "ui/kit/app_services.h"
#include "ui/kit/clock.h"
#include "ui/kit/timer.h"

namespace kestrun_run {

class NotificationCards {
 public:
  static constexpr kui::Duration kLookInterval = std::chrono::milliseconds(200);

  // Watches the shared services' notifications when no desktop shows them; with a desktop that
  // does, it does nothing. The kit's backend is installed. Asks the session bus, waiting for its
  // answers.
  NotificationCards();
  NotificationCards(const NotificationCards&) = delete;
  NotificationCards& operator=(const NotificationCards&) = delete;

 private:
  // Shows the newest delivered notification, or none; activates the shown one once clicked.
  void look();

  kui::Timer timer_;
  std::unique_ptr<NotificationCard> card_;
  // What the card shows, so that it is drawn again only when that changes.
  std::optional<kui::UserNotification> shown_;
  std::optional<std::string> shownBadge_;
  // Set by a click on the card; the activation waits for the next look, outside the card's own
  // handling of the click, since it takes the card away.
  bool clicked_ = false;
};

}  // namespace kestrun_run
