#include "notification_cards.h"

#include <gio/gio.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/notification_center.h"

namespace kestrun_run {

namespace {

// Whether the session bus's answer to `method` of org.freedesktop.DBus (ListNames,
// ListActivatableNames) holds one of `services`; false, logged, when the bus does not answer.
bool busLists(GDBusConnection* bus, const char* method, std::initializer_list<std::string_view> services) {
  GError* error = nullptr;
  const std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  method, nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                  NotificationCards::kBusTimeoutMillis, nullptr, &error),
      &g_variant_unref);
  if (!reply) {
    kui::Log::warning(std::string("notifications show as cards: the session bus did not answer ") + method +
                      ": " + error->message);
    g_error_free(error);
    return false;
  }
  const gchar** names = nullptr;
  g_variant_get(reply.get(), "(^a&s)", &names);  // the strings stay the reply's
  const std::unique_ptr<const gchar*, decltype(&g_free)> array(names, &g_free);
  for (const gchar** name = names; *name != nullptr; ++name)
    if (std::ranges::find(services, std::string_view(*name)) != services.end()) return true;
  return false;
}

// Whether the desktop shows the notifications the services send: they reach the session bus, and
// a notification service runs there (GIO's GTK or freedesktop backend takes the notifications), or
// the freedesktop one is started on demand (GIO picks its GTK backend only when that one runs).
bool desktopShowsNotifications(const kui::gtk::GtkAppServices& services) {
  if (!services.sendsNotifications()) return false;
  GError* error = nullptr;
  const kui::gtk::GObjectRef<GDBusConnection> bus =
      kui::gtk::GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    kui::Log::warning(std::string("notifications show as cards: no session bus: ") + error->message);
    g_error_free(error);
    return false;
  }
  return busLists(bus.get(), "ListNames", {"org.gtk.Notifications", "org.freedesktop.Notifications"}) ||
         busLists(bus.get(), "ListActivatableNames", {"org.freedesktop.Notifications"});
}

}  // namespace

NotificationCards::NotificationCards(std::shared_ptr<kui::gtk::GtkAppServices> services)
    : services_(std::move(services)) {
  if (!services_ || desktopShowsNotifications(*services_)) return;
  kui::NotificationCenter::defaultCenter().addObserver(
      this, kui::AppServices::kDeliveredNotificationsChangedNotification, services_.get(),
      [this](const kui::Notification&) {
        kui::MainQueue::post([this, alive = std::weak_ptr<const bool>(alive_)] {
          if (alive.lock()) update();
        });
      });
  // What was delivered before.
  update();
}

NotificationCards::~NotificationCards() {
  alive_.reset();
  kui::NotificationCenter::defaultCenter().removeObserver(this);
}

void NotificationCards::update() {
  const std::vector<kui::UserNotification> delivered = services_->deliveredNotifications();
  if (delivered.empty()) {
    card_.reset();
    shown_.reset();
    return;
  }
  const kui::UserNotification& newest = delivered.back();
  const std::optional<std::string> badge = services_->badgeLabel();
  if (newest == shown_ && (!card_->window()->isVisible() || badge == shownBadge_)) return;
  if (newest != shown_) {
    card_ = std::make_unique<NotificationCard>();
    card_->setClickHandler([this] { clicked(); });
  }
  card_->show(newest, badge);
  shown_ = newest;
  shownBadge_ = badge;
}

void NotificationCards::clicked() {
  card_->window()->orderOut();
  kui::MainQueue::post([this, alive = std::weak_ptr<const bool>(alive_), identifier = shown_->identifier] {
    if (!alive.lock()) return;
    // The application may have removed it meanwhile (read in the main window): then there is
    // nothing to open, as with the desktop's.
    for (const kui::UserNotification& listed : services_->deliveredNotifications()) {
      if (listed.identifier == identifier) {
        services_->notificationActivated(listed);
        return;
      }
    }
  });
}

}  // namespace kestrun_run
