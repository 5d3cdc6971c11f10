#include "notification_cards.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/gtk_app_services.h"

namespace kestrun_run {

namespace {

// The bus names GIO hands notifications to (its GTK and freedesktop backends).
constexpr const char* kNotificationServices[] = {"org.gtk.Notifications", "org.freedesktop.Notifications"};

// The names the session bus answers `method` of org.freedesktop.DBus with (ListNames,
// ListActivatableNames); none when it does not answer.
std::vector<std::string> busNames(GDBusConnection* bus, const char* method) {
  GError* error = nullptr;
  const std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error),
      &g_variant_unref);
  std::vector<std::string> names;
  if (!reply) {
    g_error_free(error);
    return names;
  }
  const std::unique_ptr<GVariant, decltype(&g_variant_unref)> list(g_variant_get_child_value(reply.get(), 0),
                                                                   &g_variant_unref);
  for (size_t i = 0; i < g_variant_n_children(list.get()); ++i) {
    const std::unique_ptr<GVariant, decltype(&g_variant_unref)> name(g_variant_get_child_value(list.get(), i),
                                                                     &g_variant_unref);
    names.emplace_back(g_variant_get_string(name.get(), nullptr));
  }
  return names;
}

// Whether the desktop shows the notifications the services send: they reach the session bus, and
// a notification service runs there or is started on demand.
bool desktopShowsNotifications(const kui::gtk::GtkAppServices& services) {
  if (!services.sendsNotifications()) return false;
  GError* error = nullptr;
  const kui::gtk::GObjectRef<GDBusConnection> bus =
      kui::gtk::GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_error_free(error);
    return false;
  }
  bool shows = false;
  for (const char* method : {"ListNames", "ListActivatableNames"}) {
    for (const std::string& name : busNames(bus.get(), method))
      for (const char* service : kNotificationServices) shows = shows || name == service;
  }
  return shows;
}

}  // namespace

NotificationCards::NotificationCards() {
  const auto services = std::dynamic_pointer_cast<kui::gtk::GtkAppServices>(kui::AppServices::shared());
  if (!services || desktopShowsNotifications(*services)) return;
  timer_ = kui::Timer::scheduled(kLookInterval, true, [this] { look(); });
}

void NotificationCards::look() {
  kui::AppServices& services = *kui::AppServices::shared();
  if (clicked_ && shown_) {
    clicked_ = false;
    card_.reset();
    services.notificationActivated(*shown_);
    return;
  }
  const std::vector<kui::UserNotification> delivered = services.deliveredNotifications();
  if (delivered.empty()) {
    card_.reset();
    shown_.reset();
    return;
  }
  const kui::UserNotification& newest = delivered.back();
  const std::optional<std::string> badge = services.badgeLabel();
  // A clicked card stays away; a shown one is drawn again only when what it shows changed.
  if (newest == shown_ && (!card_ || badge == shownBadge_)) return;
  if (newest != shown_) {
    card_ = std::make_unique<NotificationCard>();
    card_->setClickHandler([this] { clicked_ = true; });
  }
  card_->show(newest, badge);
  shown_ = newest;
  shownBadge_ = badge;
}

}  // namespace kestrun_run
