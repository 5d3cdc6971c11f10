// The start of the program to its first inbox frame, with 10,000 conversations in the store, in a
// real window (GTK backend, under Xvfb when there is no display).
//
// Each start is a new process made from this program's file: it installs the GTK backend as the
// program does, names the application's bundle, sets the bridge up over the store kept in the
// application's caches folder (an SQLite file, as the program keeps it) and launches the main
// window controller, whose inbox list starts its query; it reports the end of the first frame
// whose paint draws inbox rows (the frame clock's after-paint with row views laid out in the
// list), and quits. The time runs from just before the process is spawned to that moment:
// exec, dynamic loading, GTK's start, the core's opening of the store, the first query, the
// first layout and paint.
//
// What a start of the program does besides, and this one leaves out: the maker-account link
// round trip of a signed-in user (a request to the servers before the main window shows), the
// connection to the sync servers, the event ledger. The store is filled before the runs through
// the bridge's own set-up in the same folders.
//
//   BM_StartToFirstInboxFrameWarm   the second and later starts: the files the first left in the
//                                   page cache;
//   BM_StartToFirstInboxFrameCold   each start after the page cache was emptied of every file the
//                                   previous start mapped (the program, its libraries, fonts,
//                                   icons: /proc/<pid>/maps) and of every file in the caches and
//                                   settings folders and the bundle's resources, with
//                                   posix_fadvise(POSIX_FADV_DONTNEED) after fdatasync: what a
//                                   user can drop without root. Not dropped: what other processes
//                                   hold (the X server, the D-Bus session), and the kernel's
//                                   dentry and inode caches.
//
// The same start of the complete program, every subsystem in, on a signed-in profile whose store
// holds the same 10,000 conversations besides the sample mailbox's (full_program.h): the program's
// environment as `kestrun_run --server` makes it, connected to the local sync server in a process
// of its own (started once for all the starts, over the state the run program's walk left), the
// app delegate's launch as the program runs it (the sign-in check's round trip to the maker-account
// service, the sync connection, the event logger and its ledger, the notifications, with the run
// program's cards for them where no desktop shows them), and
// the same first inbox frame, seen on whichever window draws it:
//
//   BM_ProgramStartToFirstInboxFrameWarm   as BM_StartToFirstInboxFrameWarm;
//   BM_ProgramStartToFirstInboxFrameCold   as BM_StartToFirstInboxFrameCold, the profile's folders
//                                          dropped as the caches and settings folders are.
//
// Counters: rows, the conversations the list held at that frame; start_ms_median; and where the
// time goes, each phase's median length from the end of the one before: main_ms (spawn, exec,
// dynamic loading, static constructors), gtk_ms (the backend's install: GTK, the display, fonts),
// core_ms (the bridge's set-up: the core and its store opened), launch_ms (the main window and
// its controllers made), results_ms (until the list holds its first results: the list's query
// starts a fixed delay after the controller is made), frame_ms (until the frame that draws them
// ends). The program's starts have server_ms (until the server's control socket answers) in place
// of core_ms, and their launch_ms is the environment asked of the server and made, the
// application made and launched (the delegate's launch, which sets the core up, included) and
// the notifications' cards made. The manual time is the start's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/application_main.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "bench_support.h"
#include "offline_core.h"
#include "core/data/data_center.h"
#include "core/model/db_context.h"
#include "full_program.h"
#include "gtk_list_baseline.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/headless/headless_run_loop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kConversations = 10000;
constexpr int kStarts = 5;
constexpr char kChildFlag[] = "--inbox-start-child";
constexpr char kProgramChildFlag[] = "--program-start-child";
constexpr char kReportMark[] = "first-inbox-frame ";
// The phases a start reports, in order: main() entered, GTK installed, the core set up over the
// store, the main window launched, the list's first results held, the first inbox frame drawn.
const std::vector<std::string> kPhases = {"main", "gtk", "core", "launch", "results", "frame"};
// The program's: main() entered, GTK installed, the server reached, the environment made and the
// application made and launched, the list's first results held, the first inbox frame drawn.
const std::vector<std::string> kProgramPhases = {"main", "gtk", "server", "launch", "results", "frame"};

// --- The measured process. ---

struct FirstInboxFrame {
  int64_t at = 0;
  int64_t rows = 0;
};

// Watches every frame of the main window's canvas; notes the first whose paint had inbox rows.
void watchFrames(GtkWidget* canvas, FirstInboxFrame* seen) {
  gtk_widget_add_tick_callback(
      canvas,
      [](GtkWidget*, GdkFrameClock* clock, gpointer data) {
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](FirstInboxFrame* s) {
                                   if (s->at != 0) return;
                                   auto inbox = kestrun::InboxViewController::createdInboxViewController();
                                   if (!inbox || inbox->visibleCells().empty()) return;
                                   s->at = bench::monotonicNs();
                                   s->rows = inbox->handler() ? int64_t(inbox->handler()->count()) : 0;
                                 }),
                                 data);
        return G_SOURCE_REMOVE;
      },
      seen, nullptr);
}

using full_program::mark;

// Prints the first inbox frame's report, then the files this process mapped, for the next cold
// start to drop.
void report(const FirstInboxFrame& seen) {
  std::printf("%s%lld %lld\n", kReportMark, static_cast<long long>(seen.at), static_cast<long long>(seen.rows));
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos) files.insert(line.substr(slash));
  }
  for (const std::string& file : files) std::printf("mapped %s\n", file.c_str());
  std::fflush(stdout);
}

// When the list first holds results.
void noteResults(int64_t& results) {
  auto inbox = kestrun::InboxViewController::createdInboxViewController();
  if (results == 0 && inbox && inbox->handler() && inbox->handler()->count() > 0) results = bench::monotonicNs();
}

int runChild() {
  mark("main");
  if (!kui::gtk::install()) return 3;
  mark("gtk");
  if (bench::setUpOfflineCore()) return 4;
  mark("core");
  auto controller = kestrun::MainWindowController::mainWindowController();
  controller->launch();
  mark("launch");
  FirstInboxFrame seen;
  kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*controller->mainWindow());
  if (canvas == nullptr) return 5;
  watchFrames(canvas->widget(), &seen);
  int64_t results = 0;
  if (!kui::gtk::runUntil(
          [&] {
            noteResults(results);
            return seen.at != 0;
          },
          std::chrono::seconds(120))) {
    return 6;
  }
  mark("results", results);
  mark("frame", seen.at);
  report(seen);
  controller->tearDown();
  kestrun::Api::shutDown();
  _exit(0);  // the windows and GTK go with the process
}

// The complete program on the signed-in profile (full_program.h), until its first inbox frame,
// which it watches for on every window it shows.
[[noreturn]] void runProgramChild(const std::string& profile) {
  mark("main");
  full_program::runProgram(profile, [] {
    // Static: the frame clocks it is handed to go on painting while the application quits.
    static FirstInboxFrame seen;
    std::set<GtkWidget*> watched;
    int64_t results = 0;
    if (!kui::gtk::runUntil(
            [&] {
              for (const std::shared_ptr<kui::Window>& window : kui::Application::shared().orderedWindows()) {
                kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*window);
                if (canvas != nullptr && watched.insert(canvas->widget()).second) watchFrames(canvas->widget(), &seen);
              }
              noteResults(results);
              return seen.at != 0;
            },
            std::chrono::seconds(120))) {
      return false;
    }
    mark("results", results);
    mark("frame", seen.at);
    report(seen);
    return true;
  });
}

// --- The benchmark. ---

// The mailbox of the starts: kConversations conversations in the inbox, one e-mail each. Runs on
// the core thread, inside a data task.
void fillInbox(DBContext& context) {
  for (int i = 0; i < kConversations; ++i) {
    libkestrun::internal::Item item = bench::sample_item(i, libkestrun::ItemState::Inbox, 1);
    context.insertItem(item);
    context.insertEmail(bench::sample_email(i, 0, item.get_ITEMID()));
  }
}

// The caches and settings folders of the starts, with the store of the conversations.
class State {
 public:
  State() {
    dir_ = bench::private_home("start-bench");  // removed at exit: the state itself is never destroyed
    // The store, filled through the bridge's own set-up, as the program finds it.
    auto loop = kui::HeadlessRunLoop::create();
    kui::RunLoop::setMain(loop);
    if (bench::setUpOfflineCore()) abort();
    KestrunDataCenter::performSyncDataTask([](std::vector<std::string>&, DBContext& context) { fillInbox(context); });
    kestrun::Api::shutDown();
    loop->drain();
    kui::RunLoop::setMain(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

State& state() {
  static auto* s = new State();
  return *s;
}

// The signed-in profile of the program's starts, its store holding the same conversations, and the
// server running over its state. Null when it could not be made.
full_program::SignedInProfile* programState() {
  // Goes at exit before the profile's folder does (full_program.h).
  static const std::unique_ptr<full_program::SignedInProfile> profile =
      full_program::servedProfile("program-start-bench", fillInbox);
  return profile.get();
}

struct Start {
  double ms = -1;
  std::map<std::string, double> phaseMs;  // each phase's end, from the spawn
  int64_t rows = 0;
  std::vector<std::string> mapped;
};

// One start in a new process, this program's file run with `arguments`; its time from the spawn to
// the first inbox frame.
Start startOnce(std::vector<std::string> arguments) {
  Start start;
  std::string output;
  std::chrono::steady_clock::time_point spawnedAt;
  const bool ended = bench::run_self_bounded(std::move(arguments), std::chrono::seconds(180), output, &spawnedAt);
  // The steady clock is the monotonic one, which the child's marks are read on.
  const int64_t spawned =
      std::chrono::duration_cast<std::chrono::nanoseconds>(spawnedAt.time_since_epoch()).count();
  const size_t mark = output.find(kReportMark);
  long long at = 0, rows = 0;
  if (!ended || mark == std::string::npos ||
      std::sscanf(output.c_str() + mark + sizeof kReportMark - 1, "%lld %lld", &at, &rows) != 2) {
    return start;
  }
  start.ms = double(at - spawned) / 1e6;
  start.rows = rows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("mapped ", 0) == 0) start.mapped.push_back(line.substr(7));
    char phase[32];
    long long when = 0;
    if (std::sscanf(line.c_str(), "phase %31s %lld", phase, &when) == 2)
      start.phaseMs[phase] = double(when - spawned) / 1e6;
  }
  return start;
}

// Drops the file's pages from the page cache, written ones after writing them.
void drop(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// Drops what a start mapped, and every file under `folder` (the start's caches and settings) and
// the bundle's resources.
void dropAll(const std::vector<std::string>& mapped, const std::string& folder) {
  for (const std::string& file : mapped) drop(file);
  for (const std::string& root : {folder, std::string(KESTRUN_BUNDLE_RESOURCES)}) {
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
      if (entry.is_regular_file()) drop(entry.path().string());
    }
  }
}

// What the last start of each kind mapped.
std::vector<std::string>& lastMapped(const std::string& kind) {
  static auto* mapped = new std::map<std::string, std::vector<std::string>>();
  return (*mapped)[kind];
}

// The starts of one kind: the child's arguments, the folder its cold starts drop, its phases.
struct Kind {
  std::string name;
  std::vector<std::string> arguments;
  std::string folder;
  const std::vector<std::string>* phases;
};

void measure(benchmark::State& bench, bool cold, const Kind& kind) {
  std::vector<std::string>& last = lastMapped(kind.name);
  if (last.empty()) last = startOnce(kind.arguments).mapped;  // the first start ever is neither
  std::vector<double> times;
  std::map<std::string, std::vector<double>> phases;
  int64_t rows = 0;
  for (auto _ : bench) {
    if (cold) dropAll(last, kind.folder);
    const Start start = startOnce(kind.arguments);
    if (start.ms < 0) {
      bench.SkipWithError("the start did not reach an inbox frame");
      break;
    }
    if (!start.mapped.empty()) last = start.mapped;
    times.push_back(start.ms);
    for (const auto& [phase, ms] : start.phaseMs) phases[phase].push_back(ms);
    rows = start.rows;
    bench.SetIterationTime(start.ms / 1000);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) bench.counters["start_ms_median"] = times[times.size() / 2];
  bench.counters["rows"] = double(rows);
  // Where the time goes: each phase's median length, from the end of the one before it.
  double before = 0;
  for (const std::string& phase : *kind.phases) {
    std::vector<double>& at = phases[phase];
    if (at.empty()) continue;
    std::sort(at.begin(), at.end());
    const double end = at[at.size() / 2];
    bench.counters[phase + "_ms"] = end - before;
    before = end;
  }
}

Kind bridgeStarts() { return {"bridge", {kChildFlag}, state().dir(), &kPhases}; }

// Null when the signed-in profile could not be made (the case then fails).
std::optional<Kind> programStarts() {
  full_program::SignedInProfile* profile = programState();
  if (profile == nullptr) return std::nullopt;
  return Kind{"program", {kProgramChildFlag, profile->profile()}, profile->profile(), &kProgramPhases};
}

void BM_StartToFirstInboxFrameWarm(benchmark::State& bench) { measure(bench, false, bridgeStarts()); }
void BM_StartToFirstInboxFrameCold(benchmark::State& bench) { measure(bench, true, bridgeStarts()); }

void programStart(benchmark::State& bench, bool cold) {
  const std::optional<Kind> kind = programStarts();
  if (!kind) {
    bench.SkipWithError("no signed-in profile");
    return;
  }
  measure(bench, cold, *kind);
}

void BM_ProgramStartToFirstInboxFrameWarm(benchmark::State& bench) { programStart(bench, false); }
void BM_ProgramStartToFirstInboxFrameCold(benchmark::State& bench) { programStart(bench, true); }

BENCHMARK(BM_StartToFirstInboxFrameWarm)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstInboxFrameCold)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramStartToFirstInboxFrameWarm)
    ->Iterations(kStarts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramStartToFirstInboxFrameCold)
    ->Iterations(kStarts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc > 1 && std::string(argv[1]) == kChildFlag;
  const bool programChild = argc > 2 && std::string(argv[1]) == kProgramChildFlag;
  if (child || programChild) bench::end_with_parent();
  if (child) return runChild();
  if (programChild) runProgramChild(argv[2]);
  // The starts need a display: without one, this program runs again in a virtual one.
  if (g_getenv("DISPLAY") == nullptr && g_getenv("KESTRUN_GUI_SESSION") == nullptr) {
    return gtk_baseline::installOrRunInDisplay(KESTRUN_GUI_SESSION, argc, argv) ? 0 : 1;
  }
  return bench::main(argc, argv, {});
}
