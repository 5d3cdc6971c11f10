// An alert as the UI kit shows it, drawn by the test program itself with the texts given and read
// back from the display like the program's windows are: a program's alert that shows the same
// texts looks the same, pixel for pixel, so its picture tells what it says.
//
// Threads: main thread only (it turns GTK's main loop while it waits).
#pragma once

#include <optional>
#include <string>

#include "e2e/support/x_display.h"
#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// Shows the alert, focused, reads its picture and answers it; none when it did not show in time.
std::optional<kui::testing::Picture> drawnAlert(XDisplay& display, const std::string& title,
                                                const std::string& text, const std::string& button);

}  // namespace e2e
