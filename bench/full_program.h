// What the benchmarks of the complete program share: a signed-in profile against the local sync
// server, its store filled with the benchmark's mailbox, and the program started on it in a
// process of its own with every subsystem in, as `kestrun_run --server` starts it.
//
// The profile is made once per benchmark program by the run program's walk (`kestrun_run --walk`,
// tools/kestrun_run/walk.h) in a folder of its own, in the display there is: Maya signed in, the
// sample Gmail and iCloud mailboxes added and synced, the program quit through its normal path. Its
// folders are the walk's: "config", "cache" and "data" the program's ($XDG_CONFIG_HOME,
// $XDG_CACHE_HOME, $XDG_DATA_HOME), "sync-server" the server's state. The benchmark's mailbox is
// then written into the profile's store through the bridge's own set-up over those folders, as the
// other benchmarks fill theirs, and one sync server is started over the state for the program's
// starts, which reach it through its control socket.
//
// A measured process (runProgram) goes through `kestrun_run --server`'s steps with the run
// program's own functions (tools/kestrun_run/run_environment.h): names the profile's folders to
// itself, installs the GTK backend, asks a run already on the profile to take over (none is
// there), reaches the server, and makes and launches the application with the run program's
// environment (the sync connection, the event logger and its ledger, the maker-account service,
// the notifications, shown as the run program's cards where no desktop shows them) as the platform
// does: the app delegate's launch, the sign-in check, the main window. The benchmark then turns
// the main loop until what it measures is there, from the outside of the application: the
// controllers' own accessors of the views they made.
//
// The profile and its server go when the benchmark program ends: the server is stopped before the
// profile's folder is removed (the owner keeps the profile in a static, made after the folder's
// removal was registered, so destroyed before it runs).
//
// Threads: main thread only. Header-only, for the benchmark programs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/shell/application_main.h"
#include "bench_support.h"
#include "core/data/data_center.h"
#include "core/model/db_context.h"
#include "offline_core.h"
#include "tools/kestrun_run/run_environment.h"
#include "tools/kestrun_run/server_process.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/headless/headless_run_loop.h"

extern char** environ;

namespace full_program {

// The longest the walk to a signed-in profile may take (its own bound is 240 s, and its display's).
inline constexpr std::chrono::seconds kWalkLimit(300);
// The longest the program's start may wait for the server, and its quit for the core.
inline constexpr std::chrono::seconds kServerDeadline(20);
inline constexpr std::chrono::seconds kQuitLimit(30);

// The values the profile's variables (kestrun_run::kProfileFolders) had, put back when it goes;
// and the process's main run loop and bundle, which a set-up of the core replaces.
class SavedProcessState {
 public:
  SavedProcessState() : loop_(kui::RunLoop::main()), bundle_(kui::Bundle::main()) {
    for (const auto& [variable, folder] : kestrun_run::kProfileFolders) {
      const char* was = std::getenv(variable);
      variables_.emplace_back(variable, was ? std::optional<std::string>(was) : std::nullopt);
    }
  }
  ~SavedProcessState() {
    for (const auto& [variable, value] : variables_) {
      if (value)
        setenv(variable.c_str(), value->c_str(), 1);
      else
        unsetenv(variable.c_str());
    }
    kui::RunLoop::setMain(loop_);
    kui::Bundle::setMain(bundle_);
  }
  SavedProcessState(const SavedProcessState&) = delete;
  SavedProcessState& operator=(const SavedProcessState&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> variables_;
  std::shared_ptr<kui::RunLoop> loop_;
  std::shared_ptr<const kui::Bundle> bundle_;
};

// Prints the last `bytes` of the file at `path` to standard error.
inline void printTail(const std::string& path, long bytes = 4000) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return;
  if (std::fseek(file, -bytes, SEEK_END) != 0) std::rewind(file);  // a shorter file: all of it
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) std::fwrite(buffer, 1, n, stderr);
  std::fclose(file);
}

// A signed-in profile and the server's state beside it, made by the run program's walk; removed
// when the benchmark program ends. The server runs from startServer() on, until the profile goes.
class SignedInProfile {
 public:
  // Walks to the profile in /tmp/kestrun-<name>-XXXXXX; ok() tells whether the walk ended well (when
  // not, the end of its output, walk.log there, goes to standard error).
  explicit SignedInProfile(const std::string& name) {
    dir_ = "/tmp/kestrun-" + name + "-XXXXXX";
    if (mkdtemp(dir_.data()) == nullptr) abort();
    bench::remove_at_exit(dir_);
    const std::string state = dir_ + "/profile";
    const std::string log = dir_ + "/walk.log";
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    // The walk's standard output and error: open across the exec, so no close-on-exec flag.
    int spawned = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (spawned == 0) spawned = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = KESTRUN_RUN_PROGRAM, walk = "--walk";
    std::string stateArgument = state;
    char* const argv[] = {program.data(), walk.data(), stateArgument.data(), nullptr};
    pid_t child = 0;
    if (spawned == 0) spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    ok_ = bench::wait_bounded(child, kWalkLimit);
    if (!ok_) {
      std::fprintf(stderr, "the walk to a signed-in profile failed; the end of its output:\n");
      printTail(log);
    }
  }
  SignedInProfile(const SignedInProfile&) = delete;
  SignedInProfile& operator=(const SignedInProfile&) = delete;

  bool ok() const { return ok_; }
  // The run program's state directory: the profile's folders and the server's state.
  std::string profile() const { return dir_ + "/profile"; }

  // Writes into the profile's store: `task` runs inside a data task of the core, set up over the
  // profile's folders against no server, as the other benchmarks fill theirs; the core is shut
  // down after. This process's folders, main run loop and bundle are put back as they were. False
  // when no core could be set up.
  bool fill(const std::function<void(DBContext&)>& task) {
    const SavedProcessState saved;
    kestrun_run::useProfile(profile());
    auto loop = kui::HeadlessRunLoop::create();
    kui::RunLoop::setMain(loop);
    const bool set = !bench::setUpOfflineCore();
    if (set) {
      KestrunDataCenter::performSyncDataTask([&task](std::vector<std::string>&, DBContext& context) { task(context); });
      kestrun::Api::shutDown();
    }
    loop->drain();
    return set;
  }

  // Starts the sync server over the walk's state, for the starts that follow. False, with the
  // reason printed, when it does not answer.
  bool startServer() {
    if (server_) return true;
    try {
      server_ = std::make_unique<kestrun_run::ServerProcess>(KESTRUN_SYNC_SERVER_PROGRAM, profile() + "/sync-server");
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return false;
    }
    return true;
  }
  // Stops the sync server, whose state is then still until startServer().
  void stopServer() { server_.reset(); }

 private:
  std::string dir_;
  bool ok_ = false;
  std::unique_ptr<kestrun_run::ServerProcess> server_;
};

// A profile walked to under `name`, filled by `task` and with its server started: what the start
// and open benchmarks measure the program on. Null, with the reason printed, when a step failed.
inline std::unique_ptr<SignedInProfile> servedProfile(const std::string& name,
                                                      const std::function<void(DBContext&)>& task) {
  auto made = std::make_unique<SignedInProfile>(name);
  if (!made->ok() || !made->fill(task) || !made->startServer()) return nullptr;
  return made;
}

// Prints when a phase of a start ended ("phase <name> <monotonic ns>").
inline void mark(const char* phase, int64_t at = bench::monotonicNs()) {
  std::printf("phase %s %lld\n", phase, static_cast<long long>(at));
}

// Runs the program on the profile in the state directory `profile`, in this process, marking the
// phases of its start: "gtk" (the backend installed), "server" (the server reached), "launch" (the
// environment asked of the server, the application made and launched, the notifications' cards
// made). Then `measure` turns the main
// loop (kui::gtk::runUntil) until what it measures has come and prints it; true when it came.
// Then the application quits through its normal path (the core shut down) and the process ends:
// 0 when `measure` did, else the step that failed (3 no display, 4 another run on the profile,
// 5 no server, 6 no measure).
[[noreturn]] inline void runProgram(const std::string& profile, const std::function<bool()>& measure) {
  kestrun_run::useProfile(profile);
  if (!kui::gtk::install()) _exit(3);
  mark("gtk");
  if (kui::gtk::handOverIfRunning({})) _exit(4);
  kestrun_run::LaunchedApplication launched;
  try {
    kestrun_run::ServerControl server(profile + "/sync-server");
    server.reach(kServerDeadline);
    mark("server");
    launched = kestrun_run::launchApplication(server, KESTRUN_BUNDLE_RESOURCES, {});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    _exit(5);
  }
  mark("launch");
  const bool measured = measure();
  std::fflush(stdout);
  kestrun::Application& application = *launched.application;
  application.terminate();
  kui::gtk::runUntil([&] { return application.terminated(); }, kQuitLimit);
  std::fflush(stdout);
  _exit(measured ? 0 : 6);  // the windows, GTK and the web engine's processes go with the process
}

}  // namespace full_program
