// Where the process draws without GL, no GL driver comes into it.
//
// With no GPU (a virtual display: the tests' gui-session, the run program's display) GTK draws
// with cairo, GDK's own GL is turned off (GDK_DEBUG=gl-disable) and the web engine's compositing
// is off (WEBKIT_DISABLE_COMPOSITING_MODE), so the web process hands its pages over as bitmaps.
// The engine's UI side still opens an EGL display as the first page loads, and with no GPU that
// loads the software GL driver, LLVM and all: about 55 MiB of the UI process's memory for
// nothing that draws.
//
// keepEglOutWhereGlIsOff(), when both are off, has the GL dispatch library (libglvnd) read its
// list of EGL vendors, which it reads once per process, from an empty list, so that no EGL
// display can be made here; then it puts the environment back as it was, so that the web
// engine's processes, started later, find the driver they draw with. When either is on (or GDK's
// debug keys say "all", which this does not read) it does nothing.
//
// Threads: main thread, before other threads start (it sets an environment variable) and before
// anything in the process has used EGL.
#pragma once

namespace kui::gtk {

void keepEglOutWhereGlIsOff();

}  // namespace kui::gtk
