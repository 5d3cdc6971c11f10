// The run program's notification cards where no desktop shows notifications (services that reach
// no session bus): the newest delivered notification shows as a card, which follows the
// application's removals, newer deliveries and badge, and a click on it hides it at once and
// activates that notification, unless the application removed it before the activation ran.
#include "tools/kestrun_run/notification_cards.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/kestrun_run/notification_card.h"
#include "ui/kit/application.h"
#include "ui/kit/event.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace notification_cards_test {
namespace {

using kestrun_run::NotificationCard;
using kestrun_run::NotificationCards;

// Services as the run program has them without a session bus: they only list notifications.
std::shared_ptr<kui::gtk::GtkAppServices> servicesWithoutABus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> kept = bus ? std::optional<std::string>(bus) : std::nullopt;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto services = std::make_shared<kui::gtk::GtkAppServices>(nullptr);
  if (kept) setenv("DBUS_SESSION_BUS_ADDRESS", kept->c_str(), 1);
  return services;
}

// The card's window on screen; null when none shows.
std::shared_ptr<kui::Window> shownCard() {
  std::shared_ptr<kui::Window> found;
  for (const std::shared_ptr<kui::Window>& window : kui::Application::shared().orderedWindows()) {
    if (window->title() != NotificationCard::kTitle) continue;
    EXPECT_FALSE(found) << "one card at a time";
    found = window;
  }
  return found;
}

// Turns the main loop until what was posted so far has run.
bool settle() {
  auto ran = std::make_shared<bool>(false);
  kui::MainQueue::post([ran] { *ran = true; });
  return kui::testing::waitFor([ran] { return *ran; });
}

std::optional<kui::testing::Picture> drawn(const kui::Window& window) {
  if (!kui::testing::waitForFrame(window)) return std::nullopt;
  return kui::testing::capture(window);
}

void click(kui::Window& card, kui::Point release) {
  const kui::Point middle(NotificationCard::kWidth / 2, NotificationCard::kHeight / 2);
  card.sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, middle));
  card.sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, release));
}

TEST(NotificationCardsTest, TheCardFollowsTheDeliveredNotificationsAndActivatesOnAClick) {
  ASSERT_TRUE(kui::testing::installRealBackend());
  const kui::Point inside(NotificationCard::kWidth / 2, NotificationCard::kHeight / 2);
  const kui::UserNotification first{"a", "Tickets for Saturday", "Lena to me", "Are you in?", {}, 0};
  const kui::UserNotification newer{"b", "Dinner on Friday", "Ola to me", "At eight?", {}, 0};
  const struct {
    const char* what;
    // Done once the first notification's card shows.
    std::function<void(kui::gtk::GtkAppServices&, kui::Window& card)> act;
    bool cardShows;
    bool sameCard;
    bool redrawn;
    std::vector<std::string> activated;
  } cases[] = {
      {"a delivery shows its card", [](auto&, auto&) {}, true, true, false, {}},
      {"a removal takes the card away", [](auto& services, auto&) { services.removeDeliveredNotification("a"); },
       false, false, false, {}},
      {"a newer delivery replaces the card", [&](auto& services, auto&) { services.deliverNotification(newer); },
       true, false, true, {}},
      {"a badge change redraws the card", [](auto& services, auto&) { services.setBadgeLabel("4"); }, true, true,
       true, {}},
      {"a click hides the card at once and activates it",
       [&](auto&, auto& card) {
         click(card, inside);
         EXPECT_FALSE(card.isVisible());
       },
       false, false, false, {"a"}},
      {"a click on a notification removed in between activates nothing",
       [&](auto& services, auto& card) {
         click(card, inside);
         services.removeDeliveredNotification("a");
       },
       false, false, false, {}},
      {"a press released off the card is no click",
       [](auto&, auto& card) { click(card, kui::Point(NotificationCard::kWidth + 20, -20)); }, true, true, false,
       {}},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(change.what);
    const std::shared_ptr<kui::gtk::GtkAppServices> services = servicesWithoutABus();
    ASSERT_FALSE(services->sendsNotifications());
    std::vector<std::string> activated;
    services->setNotificationActivationHandler(
        [&](const kui::UserNotification& notification) { activated.push_back(notification.identifier); });
    const NotificationCards cards(services);
    services->deliverNotification(first);
    ASSERT_TRUE(kui::testing::waitFor([] { return shownCard() != nullptr; }));
    const std::shared_ptr<kui::Window> card = shownCard();
    const std::optional<kui::testing::Picture> before = drawn(*card);
    ASSERT_TRUE(before);

    change.act(*services, *card);
    ASSERT_TRUE(settle());
    const std::shared_ptr<kui::Window> after = shownCard();
    ASSERT_EQ(after != nullptr, change.cardShows);
    EXPECT_EQ(activated, change.activated);
    if (!after) continue;
    EXPECT_EQ(after == card, change.sameCard);
    const std::optional<kui::testing::Picture> now = drawn(*after);
    ASSERT_TRUE(now);
    EXPECT_EQ(!now->compare(*before, 0).matches(), change.redrawn)
        << kui::testing::savePicture(*now, "notification-card-after");
  }
}

}  // namespace
}  // namespace notification_cards_test
