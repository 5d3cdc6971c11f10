// The catch where GTK calls the kit: a throw from a handler is logged with its type, what() and the
// handler's name, and GTK gets the trampoline's fallback; a boundary that must not go on stops the
// process with the same message.
#include "ui/kit/gtk/callback_guard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/kit/testing/log_capture.h"

namespace kui::gtk {
namespace {

gboolean keyHandlerThatThrows(GtkWidget*, guint keyval) {
  if (keyval != 0) throw std::runtime_error("no view for key " + std::to_string(keyval));
  return FALSE;
}

void* dragHandlerThatThrows(double, double) { throw std::out_of_range("drag source gone"); }

TEST(CallbackGuardTest, AThrowingHandlerIsLoggedByNameAndGtkGetsTheFallback) {
  kui::testing::LogCapture log;
  EXPECT_EQ((Guarded<&keyHandlerThatThrows, TRUE>::call(nullptr, 65)), TRUE);
  EXPECT_EQ((Guarded<&keyHandlerThatThrows, TRUE>::call(nullptr, 0)), FALSE) << "the handler's own answer";
  EXPECT_EQ((Guarded<&dragHandlerThatThrows>::call(1, 2)), nullptr);
  guard("a frame", [] { throw 42; });
  EXPECT_EQ(log.messages(LogLevel::kError),
            (std::vector<std::string>{"uncaught exception in kui::gtk::{anonymous}::keyHandlerThatThrows: "
                                      "std::runtime_error: no view for key 65",
                                      "uncaught exception in kui::gtk::{anonymous}::dragHandlerThatThrows: "
                                      "std::out_of_range: drag source gone",
                                      "uncaught exception in a frame: int"}));
}

TEST(CallbackGuardDeathTest, ABoundaryThatCannotGoOnStopsWithTheMessage) {
  EXPECT_DEATH(guardOrAbort("the run loop", [] { throw std::logic_error("queue order lost"); }),
               "uncaught exception in the run loop: std::logic_error: queue order lost");
  EXPECT_EQ(guardOrAbort("the run loop", [] { return 3; }), 3);
}

}  // namespace
}  // namespace kui::gtk
