// Opening a conversation of 20 unread HTML e-mails (the sample mailbox's bodies) in a real window
// (GTK and WebKitGTK, under Xvfb when there is no display), to every row's height known.
//
//   BM_OpenConversationToAllHeights      ours: from EmailThreadViewController::displayItem until
//                                        every e-mail row is laid out at the height its page
//                                        reported, the table has taken it, and every page's
//                                        layout still measures that height (conversation_bench.h).
//                                        The real core and bridge over a store of the
//                                        conversation, in a pane of the main window's height; the
//                                        program in front, so the e-mails are marked read as they
//                                        open, as a user's are. The table binds only the rows in
//                                        view and a page loads only in a row, so the open pages
//                                        down: whenever the rows in view are settled, the first
//                                        row that is not goes to the top of the view. Each open
//                                        finds the spare engine view that the conversation view
//                                        keeps ready standing, its web process up: the reader
//                                        stayed on the conversation before for longer than the
//                                        warm-up (EmailWebViewCache::kWarmUpDelay).
//   BM_OpenConversationColdToAllHeights  the same opens with no spare: the reader went straight on,
//                                        and each conversation's web process starts with its open.
//   BM_BareWebViewsToAllHeights          the baseline: 20 WebKitWebViews related to the first (one
//                                        web process, started with the first view, as the cold
//                                        open starts its own), stacked in a scrolled window of the
//                                        same size, each loading one of the same bodies, posting
//                                        its document's height by a script message when it has
//                                        loaded and when its view is resized, and made as high as
//                                        that, as our rows are; from making the views until every
//                                        height arrived and still holds.
//   BM_BareSeparateWebViewsToAllHeights  the same with each view in a network session of its own
//                                        and no related view: a web process per view, what
//                                        sharing one saves (our body views share one per
//                                        conversation).
//
//   BM_ProgramOpenConversationToAllHeights
//                                        the same opens in the complete program, every subsystem
//                                        in (full_program.h): on a signed-in profile whose store
//                                        holds the same conversations besides the sample
//                                        mailbox's, connected to the local sync server in a
//                                        process of its own, the app delegate's launch as the
//                                        program runs it, the event logger running. Once the
//                                        inbox lists (and the conversation it selects has opened
//                                        and been closed), each conversation is given to the
//                                        main window's conversation view as a click would, in the
//                                        pane the window gives it, once the spare engine view
//                                        stands ready. All the opens, and the memory
//                                        of the first, in one process; the first open of the
//                                        process is then not the web engine's start (the
//                                        program's own first conversation was), and the UI
//                                        process's growth per view is what an open adds to a
//                                        process that has shown a conversation before. Its time
//                                        runs from the row's selection, so it holds the main
//                                        window's delay before it hands the selected conversation
//                                        to the view (selection_delay_ms_median); less that, it
//                                        compares with BM_OpenConversationToAllHeights'.
//
// The ratios compare like with like: the cold open with the bare views, each starting its web
// process inside the time, and divide the cases' medians (open_ms_median), which a few slow opens
// do not move as they move a mean. The open that finds the spare standing has no bare counterpart.
//
// Every open opens a conversation anew (one of its own, unread: the one before was marked read)
// after the one before was closed and its web processes ended, so each makes its 20 web views; the
// first open of the process, which starts the web engine, is left out of the times and reported as
// first_open_ms.
//
// Counters: open_ms_median; first_screen_ms_median, until the rows first in view were settled
// (ours); scrolls, the pages down of an open (ours); rows_at_wrong_height, the most rows of an open
// that stood at a height their page would not report now, when every row had settled and the
// pages had had a while to report again (ours; it must be 0, else the open's time is that of rows
// at wrong heights); first_open_ms; and the memory of one open in
// a process of its own, started from this program's file, when every height is known: ui_rss_mib,
// the UI process's resident set, and ui_rss_per_view_mib, its growth from before the open divided
// by the 20 views; web_processes, the web engine's web processes, with web_rss_per_view_mib and
// web_pss_per_view_mib, their resident and proportional sets added up and divided by 20;
// network_processes and network_rss_mib; sandbox_processes and sandbox_rss_mib, the sandbox's
// launchers and D-Bus proxies. The program's opens also have selection_delay_ms_median: from the
// selection until the view holds the conversation (the main window's fixed delay, then
// displayItem's own first part, which the other cases time). The manual time is the open's.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/inbox/inbox_view_controller.h"
#include "bare_web_views.h"
#include "bench_support.h"
#include "conversation_bench.h"
#include "core/data/data_center.h"
#include "full_program.h"
#include "gtk_list_baseline.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/window.h"

namespace {

namespace fs = std::filesystem;
using conversation_bench::EngineMemory;
using conversation_bench::kEmails;
using conversation_bench::kPaneWidth;
using kestrun::EmailThreadViewController;

constexpr int kOpens = 10;
// The height of the main window, which the pane fills.
constexpr int kPaneHeight = 860;
constexpr auto kWait = std::chrono::seconds(60);
constexpr char kMemoryFlag[] = "--conversation-memory=";
constexpr char kMemoryMark[] = "conversation-memory ";
constexpr char kProgramFlag[] = "--program-opens=";
constexpr char kOpenMark[] = "open ";

using gtk_baseline::median;

const std::vector<conversation_bench::SampleEmail>& samples() {
  static const auto* emails =
      new std::vector<conversation_bench::SampleEmail>(conversation_bench::sampleEmails(kEmails));
  return *emails;
}

std::string itemID(int n) { return "conversation-" + std::to_string(n); }

// Waits for the first frame of a window just shown, and for its canvas to have nothing to draw.
bool shown(const std::shared_ptr<kui::Window>& window) {
  kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*window);
  return canvas != nullptr && kui::gtk::runUntil(
                                  [canvas] {
                                    return gtk_widget_get_mapped(canvas->widget()) &&
                                           canvas->framesDrawn() > 0 && canvas->isSettled();
                                  },
                                  kWait);
}

// Waits, at most a few seconds, until the web processes of the views just let go have ended (they
// end a moment after their views go): until no more are left than `count`, or none has ended for a
// second (views kept elsewhere keep theirs). The next open starts from the same place.
void webProcessesEnd(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int left = conversation_bench::engineMemory().web.count;
  while (left > count && std::chrono::steady_clock::now() < deadline) {
    const int before = left;
    kui::gtk::runUntil([&] { return (left = conversation_bench::engineMemory().web.count) < before; },
                       std::chrono::seconds(1));
    if (left == before) break;
  }
}

// --- Ours. ---

// The conversations the opens open, 0 to `last`, conversation n modified at `time` + n seconds,
// and their contacts. Runs on the core thread, inside a data task.
void fillConversations(DBContext& context, int64_t time, int last = kOpens) {
  conversation_bench::storeContacts(context, samples());
  for (int n = 0; n <= last; ++n) conversation_bench::storeConversation(context, itemID(n), samples(), time + 1000LL * n);
}

// Opens conversation `n` in `thread` (a click on it in the inbox) and pages down through it until
// every row's height is known.
conversation_bench::Walk openIn(EmailThreadViewController& thread, int n) {
  std::optional<kestrun::Item> item = kestrun::Api::itemWithID(itemID(n));
  if (!item) return {};
  const auto start = std::chrono::steady_clock::now();
  thread.displayItem(item, EmailThreadViewController::kNavigatedByClick);
  return conversation_bench::walkToAllHeights(thread, kEmails, start, kWait);
}

// The core over an in-memory store of the conversations to open, and the conversation view in a
// window that has the focus.
class Pane {
 public:
  Pane() {
    char pattern[] = "/tmp/kestrun-conversation-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    dir_ = pattern;
    setenv("XDG_CACHE_HOME", (dir_ + "/caches").c_str(), 1);  // the attachments folder
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.conversation-bench", "1.0", "1", KESTRUN_BUNDLE_RESOURCES}));
    libkestrun::Config config = kestrun_test::testCoreConfig(dir_);
    // A name of its own per pane: a store of the name lives on in the process after the core goes.
    static int panes = 0;
    config.database_name = "conversation-bench-" + std::to_string(++panes);
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    samples();  // made here, not on the core thread
    KestrunDataCenter::performSyncDataTask([](std::vector<std::string>&, DBContext& context) {
      fillConversations(context, bench::kBaseTime);
    });
    thread_ = EmailThreadViewController::instance();
    window_ =
        std::make_shared<kui::Window>(kui::Rect(0, 0, kPaneWidth, kPaneHeight), kui::kWindowStyleTitled);
    window_->setContentView(thread_->view());
    window_->makeKeyAndOrderFront();
    if (!shown(window_)) abort();
  }
  ~Pane() {
    window_->close();
    thread_.reset();
    EmailThreadViewController::reset();
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
    fs::remove_all(dir_);
  }

  // Opens conversation `n` (a click on it in the inbox) and pages down through it until every row's
  // height is known.
  conversation_bench::Walk open(int n) {
    return openIn(*thread_, n);
  }

  // Shows no conversation; its web views go.
  void close() { thread_->displayItem(std::nullopt, EmailThreadViewController::kNavigatedByNone); }

 private:
  std::string dir_;
  std::shared_ptr<EmailThreadViewController> thread_;
  std::shared_ptr<kui::Window> window_;
};

// --- Memory, one open in a process of its own. ---

struct OpenMemory {
  EngineMemory before, after;
  bool ok = false;
};

// Prints a line of the memory before an open and when every height is known.
void printMemory(const EngineMemory& before, const EngineMemory& after) {
  std::printf("%s%f %f %d %f %f %d %f %d %f\n", kMemoryMark, before.self.rssMib, after.self.rssMib,
              after.web.count, after.web.rssMib, after.web.pssMib, after.network.count, after.network.rssMib,
              after.other.count, after.other.rssMib);
  std::fflush(stdout);
}

// The child: one open of `kind` ("ours", "bare" or "separate"), and a line of its memory before
// the open and when every height is known. Ends the process without static destructors: the core's
// threads may be running.
[[noreturn]] void runMemoryChild(const std::string& kind) {
  if (!kui::gtk::install()) _exit(3);
  samples();
  EngineMemory before, after;
  if (kind == "ours") {
    Pane pane;
    before = conversation_bench::engineMemory();
    if (pane.open(0).allMs < 0) _exit(4);
    after = conversation_bench::engineMemory();
  } else {
    bare_web_views::BareViews bare(samples(), kind == "separate", kPaneHeight);
    before = conversation_bench::engineMemory();
    if (bare.load() < 0) _exit(4);
    after = conversation_bench::engineMemory();
  }
  printMemory(before, after);
  _exit(0);  // the web engine's processes go with their parent
}

// The memory line printMemory wrote in `output`.
OpenMemory parseMemory(const std::optional<std::string>& output) {
  OpenMemory memory;
  if (!output) return memory;
  const size_t mark = output->rfind(kMemoryMark);
  memory.ok =
      mark != std::string::npos &&
      std::sscanf(output->c_str() + mark + sizeof kMemoryMark - 1, "%lf %lf %d %lf %lf %d %lf %d %lf",
                  &memory.before.self.rssMib, &memory.after.self.rssMib, &memory.after.web.count,
                  &memory.after.web.rssMib, &memory.after.web.pssMib, &memory.after.network.count,
                  &memory.after.network.rssMib, &memory.after.other.count, &memory.after.other.rssMib) == 9;
  return memory;
}

OpenMemory measureMemory(const std::string& kind) {
  return parseMemory(conversation_bench::runSelf({kMemoryFlag + kind}, std::chrono::seconds(300)));
}

void reportMemory(benchmark::State& state, const OpenMemory& memory) {
  if (!memory.ok) {
    state.SkipWithError("the open in a process of its own failed");
    return;
  }
  const double views = static_cast<double>(kEmails);
  state.counters["ui_rss_mib"] = memory.after.self.rssMib;
  state.counters["ui_rss_per_view_mib"] = (memory.after.self.rssMib - memory.before.self.rssMib) / views;
  state.counters["web_processes"] = memory.after.web.count;
  state.counters["web_rss_per_view_mib"] = memory.after.web.rssMib / views;
  state.counters["web_pss_per_view_mib"] = memory.after.web.pssMib / views;
  state.counters["network_processes"] = memory.after.network.count;
  state.counters["network_rss_mib"] = memory.after.network.rssMib;
  state.counters["sandbox_processes"] = memory.after.other.count;
  state.counters["sandbox_rss_mib"] = memory.after.other.rssMib;
}

// --- The benchmarks. ---

// What an open finds of the spare engine view the conversation view keeps ready: one standing, its
// web process up (a reader who stayed on the conversation before longer than the warm-up), or none
// (one who went straight on). Waits for it, bounded, or lets it and the one coming go.
enum class Spare { kReady, kNone };

bool arrange(Spare spare) {
  if (spare == Spare::kNone) {
    kestrun::EmailWebViewCache::dropSpare();
    return true;
  }
  kestrun::EmailWebViewCache::warmUp();
  if (kui::gtk::runUntil([] { return kestrun::EmailWebViewCache::spareIsReady(); }, std::chrono::seconds(10))) {
    return true;
  }
  std::fprintf(stderr, "no spare engine view came within 10 s\n");
  return false;
}

void openConversations(benchmark::State& state, Spare spare) {
  std::vector<double> times, firstScreens;
  double first = -1;
  int scrolls = 0, wrongRows = 0;
  {
    const int webBefore = conversation_bench::engineMemory().web.count;
    Pane pane;
    first = pane.open(0).allMs;
    int n = 0;
    for (auto _ : state) {
      pane.close();
      if (!arrange(spare)) {
        state.SkipWithError("the spare engine view did not come");
        break;
      }
      webProcessesEnd(webBefore + (kestrun::EmailWebViewCache::spareIsReady() ? 1 : 0));
      const conversation_bench::Walk walk = pane.open(++n);
      if (walk.allMs < 0) {
        state.SkipWithError("the rows' heights did not all come");
        break;
      }
      times.push_back(walk.allMs);
      firstScreens.push_back(walk.firstScreenMs);
      scrolls = walk.scrolls;
      wrongRows = std::max(wrongRows, walk.wrongRows);
      state.SetIterationTime(walk.allMs / 1000);
    }
    pane.close();
    webProcessesEnd(webBefore);
  }
  state.counters["first_open_ms"] = first;
  state.counters["open_ms_median"] = median(times);
  state.counters["first_screen_ms_median"] = median(firstScreens);
  state.counters["scrolls"] = scrolls;
  state.counters["rows_at_wrong_height"] = wrongRows;
  reportMemory(state, measureMemory("ours"));
}

void BM_OpenConversationToAllHeights(benchmark::State& state) { openConversations(state, Spare::kReady); }
void BM_OpenConversationColdToAllHeights(benchmark::State& state) { openConversations(state, Spare::kNone); }

void bareViews(benchmark::State& state, bool separate) {
  std::vector<double> times;
  double first = -1;
  {
    const int webBefore = conversation_bench::engineMemory().web.count;
    bare_web_views::BareViews bare(samples(), separate, kPaneHeight);
    first = bare.load();
    for (auto _ : state) {
      bare.clear();
      webProcessesEnd(webBefore);
      const double ms = bare.load();
      if (ms < 0) {
        state.SkipWithError("the heights did not all come");
        break;
      }
      times.push_back(ms);
      state.SetIterationTime(ms / 1000);
    }
    bare.clear();
    webProcessesEnd(webBefore);
  }
  state.counters["first_open_ms"] = first;
  state.counters["open_ms_median"] = median(times);
  reportMemory(state, measureMemory(separate ? "separate" : "bare"));
}

void BM_BareWebViewsToAllHeights(benchmark::State& state) { bareViews(state, false); }
void BM_BareSeparateWebViewsToAllHeights(benchmark::State& state) { bareViews(state, true); }

// --- The complete program. ---

// Selects the inbox's row of `id` as a click does, or none ("" ), and tells the main window, which
// shows its conversation (or none) a moment later; true once it does.
bool selectInInbox(kestrun::InboxViewController& inbox, EmailThreadViewController& thread, const std::string& id) {
  inbox.selectRowWithItemID(id, false);
  inbox.selectionDidChange();
  return kui::gtk::runUntil(
      [&] { return thread.displayedItemID() == (id.empty() ? std::nullopt : std::optional<std::string>(id)); },
      kWait);
}

// The opens in the complete program on the signed-in `profile` (full_program.h), each by a
// selection of the conversation's row in the inbox, as a click makes it: once the inbox lists, and
// the conversation it selects (if it does) has opened, the selection is cleared; then each
// conversation in turn, after the one before was unselected and its web processes ended. The time
// runs from the selection, the main window's delay before it shows a selected conversation
// included. Prints the first open's time ("first-open <ms>") and memory (printMemory), then a line
// of each later open ("open <all ms> <first screen ms> <scrolls> <rows at wrong height> <ms until
// the view held the conversation>").
[[noreturn]] void runProgramChild(const std::string& profile) {
  samples();
  full_program::runProgram(profile, [] {
    std::shared_ptr<kestrun::InboxViewController> inbox;
    std::shared_ptr<EmailThreadViewController> thread;
    if (!kui::gtk::runUntil(
            [&] {
              inbox = kestrun::InboxViewController::createdInboxViewController();
              thread = EmailThreadViewController::createdInstance();
              return thread && inbox && inbox->handler() && inbox->handler()->count() > 0;
            },
            kWait)) {
      return false;
    }
    kui::gtk::runUntil([&] { return conversation_bench::visibleRowsSettled(*thread); }, std::chrono::seconds(5));
    // Unselects, and waits for the web processes of the conversation that goes to end.
    auto close = [&] {
      if (!selectInInbox(*inbox, *thread, "") || !arrange(Spare::kReady)) return false;
      webProcessesEnd(kestrun::EmailWebViewCache::spareIsReady() ? 1 : 0);
      return true;
    };
    auto open = [&](int n, double& selectionDelayMs) {
      const auto start = std::chrono::steady_clock::now();
      if (!selectInInbox(*inbox, *thread, itemID(n))) return conversation_bench::Walk{};
      selectionDelayMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      return conversation_bench::walkToAllHeights(*thread, kEmails, start, kWait);
    };
    // Says which open failed, for the benchmark's error.
    auto failed = [](int n) {
      std::fprintf(stderr, "the program's open of conversation %d did not reach every height\n", n);
      return false;
    };
    if (!close()) return failed(0);
    const EngineMemory before = conversation_bench::engineMemory();
    double selectionDelayMs = 0;
    const conversation_bench::Walk first = open(0, selectionDelayMs);
    if (first.allMs < 0) return failed(0);
    printMemory(before, conversation_bench::engineMemory());
    std::printf("first-open %f\n", first.allMs);
    for (int n = 1; n <= kOpens; ++n) {
      if (!close()) return failed(n);
      const conversation_bench::Walk walk = open(n, selectionDelayMs);
      if (walk.allMs < 0) return failed(n);
      std::printf("%s%f %f %d %d %f\n", kOpenMark, walk.allMs, walk.firstScreenMs, walk.scrolls, walk.wrongRows,
                  selectionDelayMs);
    }
    return true;
  });
}

// The signed-in profile of the program's opens, its store holding the same conversations, and the
// server running over its state. Null when it could not be made.
full_program::SignedInProfile* programState() {
  // Goes at exit before the profile's folder does (full_program.h).
  static const std::unique_ptr<full_program::SignedInProfile> profile = [] {
    samples();
    // Newer than the sample mailbox's, so that the inbox's first rows are theirs; and one more, the
    // newest, which the program opens as it starts (it is read then), so that each open opens an
    // unread conversation.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return full_program::servedProfile(
        "program-open-bench", [now](DBContext& context) { fillConversations(context, now, kOpens + 1); });
  }();
  return profile.get();
}

void BM_ProgramOpenConversationToAllHeights(benchmark::State& state) {
  full_program::SignedInProfile* profile = programState();
  const std::optional<std::string> output =
      profile ? conversation_bench::runSelf({kProgramFlag + profile->profile()}, std::chrono::seconds(600))
              : std::nullopt;
  std::vector<conversation_bench::Walk> walks;
  std::vector<double> selectionDelays;
  double first = -1;
  if (output) {
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
      conversation_bench::Walk walk;
      double selectionDelay = 0;
      if (std::sscanf(line.c_str(), "first-open %lf", &first) == 1) continue;
      if (std::sscanf(line.c_str(), "open %lf %lf %d %d %lf", &walk.allMs, &walk.firstScreenMs, &walk.scrolls,
                      &walk.wrongRows, &selectionDelay) == 5) {
        walks.push_back(walk);
        selectionDelays.push_back(selectionDelay);
      }
    }
  }
  if (walks.size() != kOpens) {
    state.SkipWithError(profile ? "the program's opens did not all reach their heights" : "no signed-in profile");
    return;
  }
  std::vector<double> times, firstScreens;
  int scrolls = 0, wrongRows = 0;
  size_t next = 0;
  for (auto _ : state) {
    const conversation_bench::Walk& walk = walks[next++];
    times.push_back(walk.allMs);
    firstScreens.push_back(walk.firstScreenMs);
    scrolls = walk.scrolls;
    wrongRows = std::max(wrongRows, walk.wrongRows);
    state.SetIterationTime(walk.allMs / 1000);
  }
  state.counters["first_open_ms"] = first;
  state.counters["open_ms_median"] = median(times);
  state.counters["first_screen_ms_median"] = median(firstScreens);
  state.counters["scrolls"] = scrolls;
  state.counters["rows_at_wrong_height"] = wrongRows;
  state.counters["selection_delay_ms_median"] = median(selectionDelays);
  reportMemory(state, parseMemory(output));
}

BENCHMARK(BM_OpenConversationToAllHeights)
    ->Iterations(kOpens)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenConversationColdToAllHeights)
    ->Iterations(kOpens)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWebViewsToAllHeights)->Iterations(kOpens)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSeparateWebViewsToAllHeights)
    ->Iterations(kOpens)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Last, so that the cases before run in the process as it was before the signed-in profile was made.
BENCHMARK(BM_ProgramOpenConversationToAllHeights)
    ->Iterations(kOpens)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The views need a display: without one, this program runs again in a virtual one.
  if (g_getenv("DISPLAY") == nullptr && g_getenv("KESTRUN_GUI_SESSION") == nullptr) {
    return gtk_baseline::installOrRunInDisplay(KESTRUN_GUI_SESSION, argc, argv) ? 0 : 1;
  }
  const std::string first = argc > 1 ? argv[1] : "";
  const bool programChild = first.rfind(kProgramFlag, 0) == 0;
  const bool memoryChild = first.rfind(kMemoryFlag, 0) == 0;
  if (programChild || memoryChild) bench::end_with_parent();
  if (programChild) runProgramChild(first.substr(sizeof kProgramFlag - 1));
  if (memoryChild) runMemoryChild(first.substr(sizeof kMemoryFlag - 1));
  if (!kui::gtk::install()) return 1;
  return bench::main(argc, argv,
                     {{"BM_OpenConversationColdToAllHeights", "BM_BareWebViewsToAllHeights"},
                      {"BM_OpenConversationColdToAllHeights", "BM_BareSeparateWebViewsToAllHeights"},
                      {"BM_BareSeparateWebViewsToAllHeights", "BM_BareWebViewsToAllHeights"}},
                     {}, {}, "open_ms_median");
}
