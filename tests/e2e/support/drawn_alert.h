// An alert as the UI kit shows it, drawn by the test program itself with the texts given and read
// back from the display like the program's windows are: a program's alert that shows the same
// texts looks the same, pixel for pixel, so its picture tells what it says.
//
// Threads: main thread only (it turns GTK's main loop while it waits).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "e2e/support/x_display.h"
#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// Shows the alert, focused, reads its picture, answers it and leaves the pointer off every window;
// none when any of it failed.
std::optional<kui::testing::Picture> drawnAlert(XDisplay& display, const std::string& title,
                                                const std::string& text, const std::string& button);
// The same with its buttons in order, the first the default; answered with the first.
std::optional<kui::testing::Picture> drawnAlert(XDisplay& display, const std::string& title,
                                                const std::string& text,
                                                const std::vector<std::string>& buttons);

}  // namespace e2e
