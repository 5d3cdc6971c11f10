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

// The variable that names the bus address for the run alone (ARunWithoutAWorkingSessionBus); "-"
// for none.
constexpr char kAloneBus[] = "KESTRUN_TEST_ALONE_BUS";

// Whether someone holds `name` on the session bus; nothing when the bus did not answer.
std::optional<bool> nameHeld(const std::string& name) {
  GObjectRef<GDBusConnection> bus =
      GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  gboolean held = FALSE;
  g_variant_get(reply, "(b)", &held);
  g_variant_unref(reply);
  return held != FALSE;
}

TEST(ApplicationRunsTest, TheFirstRunHoldsTheNameUntilItsLoopQuits) {
  ASSERT_TRUE(testing::installRealBackend());
  const std::shared_ptr<GtkAppServices> services = appServices();
  EXPECT_TRUE(services->sendsNotifications());
  EXPECT_FALSE(services->isSecondRun());
  EXPECT_FALSE(services->handToFirstRun({"mailto:ola@example.com"})) << "there is no other run";
  EXPECT_EQ(handOverIfRunning({"mailto:ola@example.com"}), std::nullopt) << "a first run hands nothing over";
  EXPECT_EQ(nameHeld(services->applicationID()), std::optional<bool>(true));
  quit();
  EXPECT_EQ(nameHeld(services->applicationID()), std::optional<bool>(false));
}

// The run itself, in a process of its own (GIO keeps the first bus it reaches for the whole process,
// and the environment cannot change under GLib's threads): see below.
TEST(ApplicationRunsTest, DISABLED_RunAlone) {
  const char* address = std::getenv(kAloneBus);
  ASSERT_NE(address, nullptr);
  if (std::string(address) == "-") {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
  }
  ASSERT_TRUE(gtk_init_check());
  GtkAppServices services(nullptr);
  EXPECT_FALSE(services.isSecondRun());
  EXPECT_FALSE(services.handToFirstRun({"mailto:ola@example.com?subject=Hello"}));
  EXPECT_FALSE(services.sendsNotifications());
  services.releaseName();
}

// A bus that does not answer, then none at all: each time the run is a first run of its own.
TEST(ApplicationRunsTest, ARunWithoutAWorkingSessionBusRunsAlone) {
  for (const char* address : {"unix:path=/nonexistent/kestrun-bus", "-"}) {
    SCOPED_TRACE(address);
    const std::string self = "/proc/self/exe";
    gchar* argv[] = {const_cast<gchar*>(self.c_str()),
                     const_cast<gchar*>("--gtest_filter=ApplicationRunsTest.DISABLED_RunAlone"),
                     const_cast<gchar*>("--gtest_also_run_disabled_tests"), nullptr};
    gchar** environment = g_environ_setenv(g_get_environ(), kAloneBus, address, TRUE);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran =
        g_spawn_sync(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
    g_strfreev(environment);
    GCharPtr output(out), errors(err);
    ASSERT_TRUE(ran) << error->message;
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output.get() << errors.get();
    EXPECT_NE(std::string(output.get()).find("[  PASSED  ] 1 test"), std::string::npos) << output.get();
    // The unanswering bus was tried, and given up as it should be.
    if (std::string(address) != "-") {
      EXPECT_NE(std::string(errors.get()).find("running alone"), std::string::npos) << errors.get();
    }
  }
}

}  // namespace
}  // namespace kui::gtk
