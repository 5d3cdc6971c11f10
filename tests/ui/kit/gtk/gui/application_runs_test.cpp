// The program as one application on the session bus. The first run holds the application's name
// until its main loop quits, so that a run started after it is a first run again; a run that
// finds no bus to register on runs alone, as the first and only run, hands nothing over and only
// lists notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::gtk {
namespace {

// Whether someone holds the application's name on the session bus, asked on a connection of the
// test's own.
bool nameHeld() {
  GObjectRef<GDBusConnection> bus =
      GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", GtkAppServices::kApplicationID), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean held = FALSE;
  g_variant_get(reply, "(b)", &held);
  g_variant_unref(reply);
  return held;
}

TEST(ApplicationRunsTest, TheFirstRunHoldsTheNameUntilItsLoopQuits) {
  ASSERT_TRUE(testing::installRealBackend());
  const std::shared_ptr<GtkAppServices> services = appServices();
  EXPECT_TRUE(services->sendsNotifications());
  EXPECT_FALSE(services->isSecondRun());
  EXPECT_FALSE(services->handToFirstRun({"mailto:ola@example.com"})) << "there is no other run";
  EXPECT_TRUE(nameHeld());
  quit();
  EXPECT_FALSE(nameHeld());
}

TEST(ApplicationRunsTest, ARunWithoutAWorkingSessionBusRunsAlone) {
  // GDK only: the backend's own services would register on the test's bus first, and GIO keeps
  // the bus it reached for every later registration.
  ASSERT_TRUE(gtk_init_check());
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> kept = bus ? std::optional<std::string>(bus) : std::nullopt;
  // A bus that does not answer, then none at all.
  for (const char* address : {"unix:path=/nonexistent/kestrun-bus", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(address ? address : "no bus");
    if (address) {
      setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    GtkAppServices services(nullptr);
    EXPECT_FALSE(services.isSecondRun());
    EXPECT_FALSE(services.handToFirstRun({"mailto:ola@example.com?subject=Hello"}));
    EXPECT_FALSE(services.sendsNotifications());
    services.releaseName();
  }
  if (kept) setenv("DBUS_SESSION_BUS_ADDRESS", kept->c_str(), 1);
}

}  // namespace
}  // namespace kui::gtk
