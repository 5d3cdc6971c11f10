// The display as the tests see the program under test: from outside, as another X client. The
// program's top-level windows are the root's mapped children that carry its pid (_NET_WM_PID, which
// GTK sets); their titles, transient parents, places and pictures are read through Xlib. A window
// may go at any moment (an alert answered, the program quitting): every request runs under an
// error handler of this class's own, so a window gone meanwhile reads as gone, never as a crash.
// The handler is installed only for the span of each call, so that GTK's own, in a test program
// that also draws, stays in charge otherwise.
//
// Threads: main thread only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/testing/gtk/picture.h"

// Xlib's headers stay out of this one: their macros (None, Status) clash with the application's
// names, which the tests' headers may bring in.
struct _XDisplay;

namespace e2e {

// An X window's id (Xlib's Window).
using WindowId = unsigned long;

struct TopLevel {
  WindowId id = 0;
  std::string title;        // _NET_WM_NAME, "" when none
  WindowId transientFor = 0;  // WM_TRANSIENT_FOR, 0 when none
  int x = 0, y = 0, width = 0, height = 0;
};

class XDisplay {
 public:
  // Opens $DISPLAY; throws std::runtime_error when it cannot.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The mapped top-level windows of process `pid`, bottom first.
  std::vector<TopLevel> shown(pid_t pid);
  // What the window shows now where no other window covers it; none once the window is gone.
  std::optional<kui::testing::Picture> picture(WindowId window);
  // What a window manager sends when the user clicks the window's close button; false when the
  // window is gone.
  bool askToClose(WindowId window);

 private:
  // The window as a top-level window of process `pid`; none when it is not one or not mapped.
  // Runs under the caller's error trap.
  std::optional<TopLevel> describe(WindowId window, pid_t pid);

  _XDisplay* display_;
  unsigned long pidAtom_, nameAtom_, utf8Atom_, protocolsAtom_, deleteAtom_;  // Xlib Atoms
};

}  // namespace e2e
