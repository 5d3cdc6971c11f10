// The GTK backend of the UI layer, installed once by the program (or a test of real windows):
// install() opens GTK on the display ($DISPLAY) and makes its parts the process's UI objects —
// no GL driver where nothing draws with GL (gl_off.h), our fonts (fonts.h), GDK as the decoder of
// pictures made from bytes (offscreen_image.h), the GLib run loop as the main run loop
// (gtk_run_loop.h), the Pango text measurer, the presenter (gtk_presenter.h), the WebKit web views
// (gtk_web_view.h) and the desktop services (gtk_app_services.h) — wired so that any kit work asks
// the windows for a frame. Call it before other threads start: it sets environment variables.
//
// run() turns GTK's main loop until quit(); runUntil() turns it until a condition holds or a time
// passes, for bounded waits. quit() is the program's end as another run sees it: the application's
// name on the session bus is given up (GtkAppServices::releaseName), as nothing answers it any more.
//
// Threads: main thread only. The parts live until the process ends (GTK cannot be closed and
// opened again).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/clock.h"

namespace kui::gtk {

class GtkAppServices;
class GtkPresenter;

// False, installing nothing, when GTK cannot open a display. Later calls answer as the first.
bool install();
bool isInstalled();

void run();
void quit();
// Turns the main loop until `done` answers true (checked after each turn) or `timeout` passes;
// false on the timeout.
bool runUntil(const std::function<bool()>& done, Duration timeout);

// A program's start as a desktop makes it (after install()): when the program already runs on this
// profile, hands it `links` (already checked by the caller), or with none asks it to come forward,
// and answers the exit status for this run: 0 once the running one took the request, 1 when it
// did not (the reason printed to the standard error). Nothing, touching nothing, when this run is
// the first.
std::optional<int> handOverIfRunning(const std::vector<std::string>& links);

// The installed parts; null before install().
std::shared_ptr<GtkPresenter> presenter();
std::shared_ptr<GtkAppServices> appServices();

}  // namespace kui::gtk
