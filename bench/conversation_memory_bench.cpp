// The memory of the program with 100,000 conversations in the inbox and a conversation of 20
// unread HTML e-mails (the sample mailbox's bodies) open, in a real window (GTK and WebKitGTK,
// under Xvfb when there is no display).
//
//   BM_ProgramWithConversationOpen    ours: a new process made from this program's file starts as
//                                     the program does (the GTK backend, the application's bundle,
//                                     the bridge's set-up over the store kept in the caches
//                                     folder, the main window launched); the inbox lists the
//                                     conversations, newest first, and selects the first, the
//                                     conversation of 20 e-mails, which opens. Its memory is read
//                                     when the inbox holds its first results (listed), once the
//                                     rows first in view are laid out at their pages' heights
//                                     (open), and once the reader has paged down through the
//                                     conversation until every row is (read), every e-mail's page
//                                     then loaded.
//   BM_BareInboxWithConversationOpen  the baseline: the same in bare GTK and WebKitGTK in a process
//                                     of its own: a GtkListView over a list store of 100,000 rows
//                                     (gtk_list_baseline.h) in a window of the inbox's size, and
//                                     the 20 bodies in web views related to the first (one web
//                                     process) in a window of the pane's size
//                                     (bare_web_views.h); read when every view has reported its
//                                     height.
//   BM_CompleteProgramWithConversationOpen
//                                     the same in the complete program, every subsystem in
//                                     (full_program.h): on a signed-in profile whose store holds
//                                     the same conversations besides the sample mailbox's (the
//                                     conversation of 20 the newest), connected to the local sync
//                                     server in a process of its own, the app delegate's launch as
//                                     the program runs it (the sign-in check, the sync connection,
//                                     the event logger and its ledger, the notifications, as the
//                                     run program's cards where no desktop shows them); read at the
//                                     same three moments.
//
// The store is filled before the runs as the start benchmark fills it, through the bridge's own
// set-up in the same folders (in one transaction): each conversation with one e-mail, and the
// conversation of 20. A run marks the conversation read, so the folders are put back before each;
// for the complete program, the server's state too, the server stopped meanwhile.
//
// Counters (medians over the processes, MiB): ui_rss_mib, the UI process's resident set when the
// conversation is open, ui_rss_listed_mib when the inbox had listed (the bare list drawn) and
// ui_rss_read_mib when the conversation has been read through (ours); ui_peak_rss_mib its
// high-water mark then; ui_heap_mib, what its allocator had handed out and not had back when the
// conversation was open (the rest of the heap is free memory the allocator keeps), of which
// ui_sqlite_mib SQLite's (its connections' page caches among them) and ui_shared_pages_mib the
// decrypted pages the connections share; web_processes,
// web_rss_mib and web_pss_mib, the web engine's web processes and their resident and proportional
// sets added up, when open and (_read) when read through; network_processes and network_rss_mib;
// sandbox_processes and sandbox_rss_mib (the sandbox's launchers and D-Bus proxies); rows, the
// conversations the inbox held. The bare case has ui_rss_ours_over_bare, ours read through against
// it. The manual time is the start's, from the spawn to the open conversation's first rows laid
// out (ours) or every height (bare).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/application_main.h"
#include "app/shell/main_window_controller.h"
#include "bare_web_views.h"
#include "bench_support.h"
#include "offline_core.h"
#include "conversation_bench.h"
#include "core/data/data_center.h"
#include "core/model/db_context.h"
#include "core/store/encrypting_vfs.h"
#include "full_program.h"
#include "gtk_list_baseline.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/headless/headless_run_loop.h"

namespace {

namespace fs = std::filesystem;
using conversation_bench::EngineMemory;
using kestrun::EmailThreadViewController;

constexpr int kConversations = 100000;
constexpr int kRuns = 3;
constexpr auto kWait = std::chrono::seconds(120);
constexpr char kChildFlag[] = "--conversation-memory-child=";
constexpr char kConversationID[] = "conversation-of-20";
// The inbox window's height, as the main window's.
constexpr int kBarePaneHeight = 860;

const std::vector<conversation_bench::SampleEmail>& samples() {
  static const auto* emails = new std::vector<conversation_bench::SampleEmail>(
      conversation_bench::sampleEmails(conversation_bench::kEmails));
  return *emails;
}

int64_t sinceMs(int64_t spawnedNs) { return (bench::monotonicNs() - spawnedNs) / 1'000'000; }

// Prints one reading of the process's memory: "memory <name>", then the UI process's resident
// set, its high-water mark and the bytes its allocator hands out (MiB), then the counts and sizes of
// the web, network and sandbox processes as conversation_bench::engineMemory reads them, then the
// part of the heap SQLite holds and the shared decrypted pages (MiB).
void print(const char* name) {
  const EngineMemory memory = conversation_bench::engineMemory();
  const struct mallinfo2 heap = mallinfo2();
  constexpr double kMib = 1024 * 1024;
  std::printf("memory %s %f %f %f %d %f %f %d %f %d %f %f %f\n", name, memory.self.rssMib,
              conversation_bench::procField("/proc/self/status", "VmHWM:") / 1024,
              static_cast<double>(heap.uordblks + heap.hblkhd) / kMib, memory.web.count,
              memory.web.rssMib, memory.web.pssMib, memory.network.count, memory.network.rssMib,
              memory.other.count, memory.other.rssMib, static_cast<double>(sqlite3_memory_used()) / kMib,
              static_cast<double>(libkestrun::internal::decrypted_page_cache().stats().used) / kMib);
}

// The values of a reading, in the order print writes them.
enum Value {
  kUiRss,
  kUiPeak,
  kUiHeap,
  kWebCount,
  kWebRss,
  kWebPss,
  kNetworkCount,
  kNetworkRss,
  kSandboxCount,
  kSandboxRss,
  kSqlite,
  kSharedPages,
  kValues
};

[[noreturn]] void fail(int code, const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  _exit(code);  // no static destructor runs: the core's threads are running
}

// --- The measured processes. ---

// Reads "listed" when the inbox holds its first results (the conversation selected, its pages not
// loaded yet), "open" when the rows first in view are settled, "read" when every row is.
void readOpenConversation(int64_t spawnedNs) {
  std::shared_ptr<kestrun::InboxViewController> inbox;
  if (!kui::gtk::runUntil(
          [&] {
            inbox = kestrun::InboxViewController::createdInboxViewController();
            return inbox && inbox->handler() && inbox->handler()->count() > 0;
          },
          kWait)) {
    fail(5, "the inbox listed nothing");
  }
  print("listed");
  // The inbox's first results select its first row, the conversation of 20, which opens.
  std::shared_ptr<EmailThreadViewController> thread;
  if (!kui::gtk::runUntil(
          [&] {
            thread = EmailThreadViewController::createdInstance();
            return thread && thread->displayedItemID() == std::optional<std::string>(kConversationID) &&
                   conversation_bench::visibleRowsSettled(*thread);
          },
          kWait)) {
    fail(6, "the conversation did not open");
  }
  std::printf("open-ms %lld\n", static_cast<long long>(sinceMs(spawnedNs)));
  std::printf("rows %lld\n", static_cast<long long>(inbox->handler()->count()));
  print("open");
  const conversation_bench::Walk walk = conversation_bench::walkToAllHeights(
      *thread, conversation_bench::kEmails, std::chrono::steady_clock::now(), kWait);
  if (walk.allMs < 0) fail(7, "the conversation's rows did not all settle");
  print("read");
  std::fflush(stdout);
}

// The program as the bridge's set-up and the main window make it.
[[noreturn]] void runOurs(int64_t spawnedNs) {
  if (!kui::gtk::install()) fail(3, "no display");
  if (bench::setUpOfflineCore()) fail(4, "the core could not be set up");
  auto controller = kestrun::MainWindowController::mainWindowController();
  controller->launch();
  readOpenConversation(spawnedNs);
  _exit(0);  // the windows, GTK and the web engine's processes go with the process
}

// The complete program on the signed-in `profile` (full_program.h).
[[noreturn]] void runProgram(int64_t spawnedNs, const std::string& profile) {
  samples();
  full_program::runProgram(profile, [spawnedNs] {
    readOpenConversation(spawnedNs);
    return true;
  });
}

// Reads "listed" once the list has drawn, "open" and "read" when every body reported its height.
[[noreturn]] void runBare(int64_t spawnedNs) {
  if (!kui::gtk::install()) fail(3, "no display");
  samples();
  gtk_baseline::GtkInbox inbox;
  inbox.show();
  if (inbox.rowsShown() == 0) fail(8, "the list view shows no rows");
  print("listed");
  bare_web_views::BareViews pane(samples(), false, kBarePaneHeight);
  if (pane.load() < 0) fail(6, "the bodies' heights did not all come");
  std::printf("open-ms %lld\n", static_cast<long long>(sinceMs(spawnedNs)));
  std::printf("rows %lld\n", static_cast<long long>(g_list_model_get_n_items(G_LIST_MODEL(inbox.store))));
  print("open");
  print("read");
  std::fflush(stdout);
  _exit(0);
}

// --- The benchmark. ---

// The mailbox of the runs: kConversations - 1 conversations with one e-mail each, and the
// conversation of 20 at `conversationTime`, in one transaction. Runs on the core thread, inside a
// data task.
void fillMailbox(DBContext& context, int64_t conversationTime) {
  // In one transaction: on disk, a commit of each row would wait for the disk each time.
  context.database().execDML("BEGIN TRANSACTION;");
  for (int i = 0; i < kConversations - 1; ++i) {
    libkestrun::internal::Item item = bench::sample_item(i, libkestrun::ItemState::Inbox, 1);
    context.insertItem(item);
    context.insertEmail(bench::sample_email(i, 0, item.get_ITEMID()));
  }
  conversation_bench::storeContacts(context, samples());
  conversation_bench::storeConversation(context, kConversationID, samples(), conversationTime);
  context.database().execDML("COMMIT;");
}

// Keeps a copy of the `folders` of `dir` as the filling left them, in dir/filled: their folders and
// files; a socket a server left is none of its state (the server makes it anew).
void keep(const std::string& dir, std::initializer_list<const char*> folders) {
  for (const char* folder : folders) {
    const fs::path from = dir + "/" + folder;
    const fs::path to = dir + "/filled/" + folder;
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
      const fs::path target = to / fs::relative(entry.path(), from);
      if (entry.is_directory())
        fs::create_directories(target);
      else if (entry.is_regular_file())
        fs::copy_file(entry.path(), target);
    }
  }
}

// Puts the folders' files back as the filling left them (a run marks the conversation read as it
// opens). The folders stay: a signed-in profile's credentials are sealed under a key of their
// folder's identity, which a folder made anew would not have.
void putBack(const std::string& dir, std::initializer_list<const char*> folders) {
  for (const char* folder : folders) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir + "/" + folder))
      if (!entry.is_directory()) files.push_back(entry.path());
    for (const fs::path& file : files) fs::remove(file);
    fs::copy(dir + "/filled/" + folder, dir + "/" + folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

// The caches and settings folders of the runs, with the store of the conversations.
class State {
 public:
  State() {
    dir_ = bench::private_home("memory-bench");  // removed at exit: the state itself is never destroyed
    auto loop = kui::HeadlessRunLoop::create();
    kui::RunLoop::setMain(loop);
    if (bench::setUpOfflineCore()) abort();
    samples();
    KestrunDataCenter::performSyncDataTask([](std::vector<std::string>&, DBContext& context) {
      fillMailbox(context, bench::kBaseTime + 1000LL * kConversations);
    });
    kestrun::Api::shutDown();
    loop->drain();
    kui::RunLoop::setMain(nullptr);
    kui::Bundle::setMain(nullptr);
    keep(dir_, {"cache", "config"});
  }

  void restore() const { putBack(dir_, {"cache", "config"}); }

 private:
  std::string dir_;
};

const State& filledStore() {
  static auto* state = new State();
  return *state;
}

// The signed-in profile of the complete program, its store holding the same mailbox (the
// conversation of 20 newer than the sample mailbox's), kept as filled with the server's state
// beside it; the server runs over that state from the first restore() on. Null when it could not
// be made.
class ProgramState {
 public:
  static ProgramState* made() {
    // Goes at exit before the profile's folder does (full_program.h).
    static const std::unique_ptr<ProgramState> state = []() -> std::unique_ptr<ProgramState> {
      samples();
      auto profile = std::make_unique<full_program::SignedInProfile>("program-memory-bench");
      const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      if (!profile->ok() || !profile->fill([now](DBContext& context) { fillMailbox(context, now); }))
        return nullptr;
      keep(profile->profile(), kProfileFolders);
      return std::unique_ptr<ProgramState>(new ProgramState(std::move(profile)));
    }();
    return state.get();
  }

  std::string profile() const { return profile_->profile(); }
  // Puts the profile back as the filling left it, the server's state with the client's (a run
  // moves the server's sync cursors and sends it the read marks), and starts the server over it:
  // every run starts from the same state on both sides. False when the server does not answer.
  bool restore() {
    profile_->stopServer();
    putBack(profile_->profile(), kProfileFolders);
    return profile_->startServer();
  }

 private:
  static constexpr std::initializer_list<const char*> kProfileFolders = {"cache", "config", "data",
                                                                         "sync-server"};
  explicit ProgramState(std::unique_ptr<full_program::SignedInProfile> profile)
      : profile_(std::move(profile)) {}
  std::unique_ptr<full_program::SignedInProfile> profile_;
};

// One run in a new process: its readings by name, "open-ms" and "rows" among them.
struct Run {
  bool ok = false;
  double openMs = 0;
  double rows = 0;
  std::map<std::string, std::vector<double>> memory;  // "open", "read"
};

// `profile`: the signed-in profile of the complete program's runs.
Run runOnce(const std::string& kind, const std::string& profile) {
  Run run;
  const int64_t spawned = bench::monotonicNs();
  std::vector<std::string> arguments = {kChildFlag + kind, std::to_string(spawned)};
  if (!profile.empty()) arguments.push_back(profile);
  const std::optional<std::string> output = conversation_bench::runSelf(arguments, std::chrono::seconds(600));
  if (!output) return run;
  std::istringstream lines(*output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "open-ms") words >> run.openMs;
    if (word == "rows") words >> run.rows;
    if (word != "memory") continue;
    std::string name;
    words >> name;
    std::vector<double>& values = run.memory[name];
    for (double value; words >> value;) values.push_back(value);
  }
  run.ok = true;
  for (const char* name : {"listed", "open", "read"}) run.ok = run.ok && run.memory[name].size() == kValues;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// The UI process's resident set of ours read through, for the baseline's ratio.
double& oursReadRss() {
  static double rss = -1;
  return rss;
}

void measure(benchmark::State& state, const std::string& kind) {
  ProgramState* program = nullptr;
  if (kind == "program" && (program = ProgramState::made()) == nullptr) {
    state.SkipWithError("no signed-in profile");
    return;
  }
  std::vector<Run> runs;
  for (auto _ : state) {
    if (program != nullptr) {
      if (!program->restore()) {
        state.SkipWithError("the sync server did not start again");
        return;
      }
    } else {
      filledStore().restore();
    }
    Run run = runOnce(kind, program != nullptr ? program->profile() : "");
    if (!run.ok) {
      state.SkipWithError("a run did not reach its conversation's heights");
      return;
    }
    state.SetIterationTime(run.openMs / 1000);
    runs.push_back(std::move(run));
  }
  // The median of each reading over the runs.
  auto reading = [&](const char* name, size_t index) {
    std::vector<double> values;
    for (Run& run : runs) values.push_back(run.memory[name][index]);
    return median(values);
  };
  state.counters["rows"] = runs.front().rows;
  state.counters["ui_rss_listed_mib"] = reading("listed", kUiRss);
  state.counters["ui_rss_mib"] = reading("open", kUiRss);
  state.counters["ui_heap_mib"] = reading("open", kUiHeap);
  state.counters["ui_sqlite_mib"] = reading("open", kSqlite);
  state.counters["ui_shared_pages_mib"] = reading("open", kSharedPages);
  state.counters["ui_rss_read_mib"] = reading("read", kUiRss);
  state.counters["ui_peak_rss_mib"] = reading("read", kUiPeak);
  state.counters["web_processes"] = reading("open", kWebCount);
  state.counters["web_rss_mib"] = reading("open", kWebRss);
  state.counters["web_pss_mib"] = reading("open", kWebPss);
  state.counters["web_processes_read"] = reading("read", kWebCount);
  state.counters["web_rss_read_mib"] = reading("read", kWebRss);
  state.counters["web_pss_read_mib"] = reading("read", kWebPss);
  state.counters["network_processes"] = reading("read", kNetworkCount);
  state.counters["network_rss_mib"] = reading("read", kNetworkRss);
  state.counters["sandbox_processes"] = reading("read", kSandboxCount);
  state.counters["sandbox_rss_mib"] = reading("read", kSandboxRss);
  if (kind == "ours") {
    oursReadRss() = reading("read", kUiRss);
  } else if (kind == "bare" && oursReadRss() > 0) {
    state.counters["ui_rss_ours_over_bare"] = oursReadRss() / reading("read", kUiRss);
  }
}

void BM_ProgramWithConversationOpen(benchmark::State& state) { measure(state, "ours"); }
void BM_BareInboxWithConversationOpen(benchmark::State& state) { measure(state, "bare"); }
void BM_CompleteProgramWithConversationOpen(benchmark::State& state) { measure(state, "program"); }

BENCHMARK(BM_ProgramWithConversationOpen)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInboxWithConversationOpen)
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteProgramWithConversationOpen)
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The windows need a display: without one, this program runs again in a virtual one.
  if (g_getenv("DISPLAY") == nullptr && g_getenv("KESTRUN_GUI_SESSION") == nullptr) {
    return gtk_baseline::installOrRunInDisplay(KESTRUN_GUI_SESSION, argc, argv) ? 0 : 1;
  }
  if (argc > 2 && std::string(argv[1]).rfind(kChildFlag, 0) == 0) {
    bench::end_with_parent();
    const std::string kind = std::string(argv[1]).substr(sizeof kChildFlag - 1);
    const int64_t spawned = std::atoll(argv[2]);
    if (kind == "ours") runOurs(spawned);
    if (kind == "program" && argc > 3) runProgram(spawned, argv[3]);
    runBare(spawned);
  }
  return bench::main(argc, argv, {});
}
