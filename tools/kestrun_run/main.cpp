// `make run`: the application against the local sync server, which runs in a process of its own.
//
//   kestrun_run STATE_DIRECTORY            with a display: the windows, until the user quits;
//                                          without one (or one that cannot be opened): the walk,
//                                          in a virtual display
//   kestrun_run --walk STATE_DIRECTORY     the walk in the display there is (the tests' way)
//
// Both launch the application and take the main path to the inbox (walk.h), scripting the steps
// whose windows are not built yet. The walk then writes a picture of each step to
// STATE_DIRECTORY/screens and quits; with a display the windows stay until the user closes the
// main window or presses Ctrl+C.
//
// Each run starts over: the state directory (in the build tree) is emptied; the server seeds its
// sample mailbox and maker accounts again, and the application's settings and caches live there
// too ($XDG_CONFIG_HOME, $XDG_CACHE_HOME), so the user's own are never touched. Every wait is
// bounded; a step that does not finish in time ends the program with a message and status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/application_main.h"
#include "run_environment.h"
#include "server_process.h"
#include "stand_in_windows.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/timer.h"
#include "virtual_display.h"
#include "walk.h"

namespace {

namespace fs = std::filesystem;

// How often the stand-in windows follow their controllers while the user has the windows.
const std::chrono::milliseconds kWindowUpdate(100);

int run(const std::string& state, bool walk) {
  fs::remove_all(state);
  const std::string screens = state + "/screens";
  for (const char* folder : {"/sync-server", "/config", "/cache"}) fs::create_directories(state + folder);
  if (walk) fs::create_directories(screens);
  setenv("XDG_CONFIG_HOME", (state + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (state + "/cache").c_str(), 1);

  {  // The server outlives the application, which talks to it until it quits.
    kestrun_run::ServerProcess server(KESTRUN_SYNC_SERVER_PROGRAM, state + "/sync-server");
    std::printf("local sync server on 127.0.0.1:%u in its own process (state in %s/sync-server)\n", server.port(),
                state.c_str());

    kestrun::Application application(kestrun_run::run_environment(server, KESTRUN_RESOURCE_DIRECTORY),
                                     kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
    kestrun_run::StandInWindows windows;
    auto path = std::make_shared<kestrun_run::Walk>(application, windows, walk ? screens : "");
    try {
      path->toInbox();
    } catch (...) {
      application.terminate();
      throw;
    }
    if (!walk) {
      std::printf("the windows stay until you quit: close the main window or press Ctrl+C\n");
      kui::Timer follow = kui::Timer::scheduled(kWindowUpdate, true, [&] {
        if (!application.terminated()) windows.update();
      });
      application.setTerminatesAfterLastWindowClosed(true);
      application.run();
      std::printf("quit\ncore shut down\n");
    } else {
      path->quit();
    }
  }
  std::printf("sync server stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool walk = argc == 3 && std::strcmp(argv[1], "--walk") == 0;
  if (argc != 2 && !walk) {
    std::fprintf(stderr, "usage: kestrun_run [--walk] STATE_DIRECTORY\n");
    return 2;
  }
  // Lines appear as they are printed, also when the output goes to a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The settings store takes absolute directories only; a relative argument (the build tree's,
  // from `make run`) is taken from the working directory.
  const std::string state = fs::absolute(argv[argc - 1]).lexically_normal().string();
  const bool display = kestrun_run::display_named() && kui::gtk::install();
  if (!display && !walk) {
    std::printf("no display to open: walking the main path in a virtual display (Xvfb); pictures go to %s/screens\n",
                state.c_str());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::fprintf(stderr, "kestrun_run: %s\n", kestrun_run::exec_in_virtual_display({self, "--walk", state}).c_str());
    return 1;
  }
  if (!display) {
    std::fprintf(stderr, "kestrun_run: cannot open the display\n");
    return 1;
  }
  try {
    return run(state, walk);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrun_run: %s\n", e.what());
    return 1;
  }
}
