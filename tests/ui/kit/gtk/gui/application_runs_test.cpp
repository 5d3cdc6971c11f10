// The program as one application on the session bus, seen from a run that finds no bus to register
// on: it runs alone, as the first and only run, hands nothing over and only lists notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ui/kit/gtk/gtk_app_services.h"

namespace kui::gtk {
namespace {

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
