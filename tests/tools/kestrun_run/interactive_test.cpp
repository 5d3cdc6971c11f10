// The run program with a display: the welcome window opens and stays, nothing done for the user, and
// the program quits through the application's normal path (the core shut down, then the server
// stopped) when the user closes the window, as a window manager asks it to, or presses Ctrl+C.
// Arguments it cannot take, or a display it cannot open, end it with a message before it reaches
// any server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/kestrun_run/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using kestrun_run_test::ChildProcess;
using kestrun_run_test::readFile;
using kestrun_run_test::waitUntil;

// The widest window shown among the root's children (the welcome window, the only one); 0 when none
// shows.
Window widestWindow(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  int widest = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.width > widest) {
      widest = attributes.width;
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when the user clicks the window's close button.
bool askToCloseTheWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = widestWindow(display);
  if (window != 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window != 0;
}

enum class Quit { kCloseTheWindow, kControlC };

TEST(KestrunRunWithADisplay, TheWindowsStayUntilTheUserQuits) {
  for (Quit quit : {Quit::kCloseTheWindow, Quit::kControlC}) {
    SCOPED_TRACE(quit == Quit::kCloseTheWindow ? "closing the welcome window" : "Ctrl+C");
    kestrun_test::TempDir dir;
    const std::string output = dir.file("output.txt");
    // Killed with what it started and reaped on every way out of this iteration.
    ChildProcess program({KESTRUN_RUN_PROGRAM, dir.file("run-state")}, output, false);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(
        waitUntil([&] { return readFile(output).find("the windows stay") != std::string::npos; }, 60s))
        << readFile(output);
    // Still running a while later: nothing quits on its own.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program.running());
    if (quit == Quit::kCloseTheWindow) {
      EXPECT_TRUE(askToCloseTheWindow());
    } else {
      program.signal(SIGINT);
    }
    const std::optional<int> status = program.waitExit(30s);
    ASSERT_TRUE(status.has_value()) << readFile(output);
    EXPECT_EQ(*status, 0) << readFile(output);
    const std::string text = readFile(output);
    const size_t ended = text.find("quit\ncore shut down\nsync server stopped\n");
    ASSERT_NE(ended, std::string::npos) << text;
    EXPECT_LT(text.find("the windows stay"), ended);
    // The user is told what to sign in with, and nothing is done for them.
    EXPECT_NE(text.find("sign in with the sample maker account maya.lind@example.com"), std::string::npos) << text;
    EXPECT_EQ(text.find("signed in"), std::string::npos) << text;
    // With a display there is no walk to picture.
    EXPECT_FALSE(std::filesystem::exists(dir.file("run-state/screens")));
  }
}

TEST(KestrunRunArguments, WhatItCannotRunEndsItWithAMessage) {
  kestrun_test::TempDir dir;
  const std::string server = dir.file("server"), state = dir.file("state");
  const struct {
    std::vector<std::string> arguments;
    bool withoutDisplay;
    int status;
    const char* message;
  } cases[] = {
      {{}, false, 2, "usage: kestrun_run"},
      {{"--server", state}, false, 2, "usage: kestrun_run"},
      {{"--server", server, state, "more"}, false, 2, "usage: kestrun_run"},
      {{"--server", server, state, "mailto:ola@example.com", "more"}, false, 2, "usage: kestrun_run"},
      {{"--server", server, state}, true, 1, "cannot open the display"},
  };
  for (const auto& run : cases) {
    std::vector<std::string> arguments{KESTRUN_RUN_PROGRAM};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    SCOPED_TRACE(testing::PrintToString(arguments));
    const std::string output = dir.file("arguments-output.txt");
    ChildProcess program(arguments, output, run.withoutDisplay);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitExit(30s), run.status) << readFile(output);
    EXPECT_NE(readFile(output).find(run.message), std::string::npos) << readFile(output);
  }
}

}  // namespace
