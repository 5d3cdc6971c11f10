// Where the run program draws when the machine has no display: a virtual X server (xvfb-run) with
// a private D-Bus session inside it, GTK drawing with cairo and the web engine's compositing off,
// as the tests of real windows run (tests/ui/kit/gtk/gui-session).
#pragma once

#include <string>
#include <vector>

namespace kestrun_run {

// Whether the environment names a display to open (X or Wayland).
bool display_named();

// Replaces this process with `arguments` run in a virtual display; returns only when that cannot
// be started, with the reason.
std::string exec_in_virtual_display(const std::vector<std::string>& arguments);

}  // namespace kestrun_run
