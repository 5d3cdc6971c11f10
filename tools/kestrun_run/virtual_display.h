// Where the run program draws when the machine has no display: a virtual X server (xvfb-run) with
// a private D-Bus session inside it, GTK drawing with cairo and the web engine's compositing off,
// as the tests of real windows run (tests/ui/kit/gtk/gui-session).
//
// The virtual display runs as a child in a process group of its own, so that whatever it starts
// (the X server, the bus, the program inside and that program's own children) can be ended
// together, and nothing outlives the run program's return.
//
// Threads: main thread only; the stop-signal handling, and the adoption of orphans (this process
// reaps what is left of the group), are process-wide while runInVirtualDisplay() runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kestrun_run {

// Whether the environment names a display to open (X or Wayland).
bool displayNamed();

struct VirtualDisplayRun {
  std::vector<std::string> arguments;  // the program to run inside, and its arguments
  std::string authFile;                // the X server's cookie, in a folder of the caller's
  // Where the program inside writes its pid once it runs: a SIGINT or SIGTERM to this process is
  // passed on to it, so that it quits through its normal path and the display then ends as usual.
  std::string pidFile;
  std::chrono::seconds limit;  // the longest the whole run may take
  // A descriptor of the caller's the program inside gets open, -1 for none. The display's own
  // programs, which pass it on, have it too until the group ends.
  int handedDown = -1;
};

// Runs `run` and waits for it. The group is killed when it has not ended `limit` after the start,
// or a few seconds after a stop signal was passed on; it is gone on return in every case (a
// process that does not die within a few seconds of SIGKILL is reported on stderr). Answers
// the program's exit status (128 + the signal that ended it); throws std::runtime_error when
// xvfb-run cannot be started.
int runInVirtualDisplay(const VirtualDisplayRun& run);

}  // namespace kestrun_run
