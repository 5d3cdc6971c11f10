// The inbox list under a burst of live changes, end to end: a store of 100,000 inbox conversations
// in the real core, the inbox list controller showing them through the bridge's live query, and a
// burst of 100 changes (25 conversations leave, 10 move to the top, 25 arrive, 30 change in place)
// committed in one transaction of the core, all of them among the first rows, where the list is
// looked at. The core re-runs the query and diffs it; the bridge's handler delivers the batch on
// the main queue; the controller applies it to its table as one update and keeps its selection.
//
//   BM_InboxBurstHeadless     to the table's layout of the rows in view, headless;
//   BM_InboxBurstToFrame      to the end of the next frame of a real window (GTK backend, under
//                             Xvfb when there is no display);
//   BM_GtkListViewSameBurst   the baseline: the same changes, as the controller heard them, given
//                             one by one to a GtkListView over a list store (gtk_list_baseline.h),
//                             to the end of its next frame.
//
// Counters (medians over the bursts, ms): requery_ms is the core's part, from the commit's start
// until the data task returns (the write, the commit, the re-fetch of the place and its diff, and
// the bridge's conversion of the new result on the core thread); deliver_ms the bridge handler's
// part on the main thread (its sections replaced, one message per change); apply_ms the
// controller's part (selection, table updates) plus the table's layout of the rows in view;
// frame_ms the next frame's work (from its first phase to its end). The manual time is
// deliver + apply (+ frame in a window), total_ms_p90 its 90th percentile. full_reloads counts
// bursts after which the table asked for the height of every row, as only a reload of everything
// does: it must stay 0. changes is the messages per burst (a move is two).
//
// The headless case runs first: the GTK backend, once installed, stays for the process.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/item_table_view.h"
#include "bench_support.h"
#include "core/data/data_center.h"
#include "core/model/db_context.h"
#include "gtk_list_baseline.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/headless/headless_run_loop.h"
#include "ui/kit/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrun::InboxViewController;
using kestrun::KSQueryHandler;
using libkestrun::ItemState;

constexpr int kConversations = 100000;
constexpr int kLeaving = 25;
constexpr int kArriving = 25;
constexpr int kMoving = 10;
constexpr int kChanging = 30;
constexpr int kBursts = 30;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One change of a batch as the list heard it: its type and the indexes of the handler's items.
struct Change {
  int32_t type;
  int64_t oldIndex;
  int64_t newIndex;
};

// Stands between the handler and the controller: forwards every message and adds up the time the
// controller takes; notes the batch's changes.
class TimedDelegate : public kestrun::KSQueryHandlerDelegate {
 public:
  explicit TimedDelegate(InboxViewController& inbox) : inbox_(inbox) {}

  void queryWillUpdate(KSQueryHandler& handler) override {
    changes.clear();
    timed([&] { inbox_.queryWillUpdate(handler); });
  }
  void querySectionUpdated(const std::optional<std::string>& info, int32_t type, int32_t oldIndex,
                           int32_t newIndex, KSQueryHandler& handler) override {
    timed([&] { inbox_.querySectionUpdated(info, type, oldIndex, newIndex, handler); });
  }
  void queryDataUpdated(const kestrun::QueryObject& object, int32_t type, const kui::IndexPath& oldPath,
                        const kui::IndexPath& newPath, KSQueryHandler& handler) override {
    changes.push_back({type, static_cast<int64_t>(oldPath.item()), static_cast<int64_t>(newPath.item())});
    timed([&] { inbox_.queryDataUpdated(object, type, oldPath, newPath, handler); });
  }
  void queryDidUpdate(KSQueryHandler& handler) override {
    timed([&] { inbox_.queryDidUpdate(handler); });
    didUpdate = Clock::now();
    ++batches;
  }
  void queryReturned(KSQueryHandler& handler) override {
    timed([&] { inbox_.queryReturned(handler); });
  }
  void queryFinished(KSQueryHandler& handler) override { inbox_.queryFinished(handler); }
  void queryError(KSQueryHandler& handler) override { inbox_.queryError(handler); }

  Clock::duration inside{};  // the controller's time since the last reset
  Clock::time_point didUpdate;
  int batches = 0;
  std::vector<Change> changes;

 private:
  template <class F>
  void timed(F f) {
    const Clock::time_point start = Clock::now();
    f();
    inside += Clock::now() - start;
  }
  InboxViewController& inbox_;
};

// Stands between the table and the controller as its delegate: counts the heights the table asks
// for, which only a reload of everything asks for every row.
class CountingTableDelegate : public kui::TableViewDelegate {
 public:
  explicit CountingTableDelegate(InboxViewController& inbox) : inbox_(inbox) {}
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override {
    return inbox_.viewForTableColumn(table, column, row);
  }
  std::shared_ptr<kui::TableRowView> rowViewForRow(kui::TableView& table, int64_t row) override {
    return inbox_.rowViewForRow(table, row);
  }
  double heightOfRow(kui::TableView& table, int64_t row) override {
    ++heights;
    return inbox_.heightOfRow(table, row);
  }
  bool shouldSelectRow(kui::TableView& table, int64_t row) override {
    return inbox_.shouldSelectRow(table, row);
  }
  void tableViewSelectionDidChange(kui::TableView& table) override {
    inbox_.tableViewSelectionDidChange(table);
  }
  void tableViewColumnDidResize(kui::TableView& table) override { inbox_.tableViewColumnDidResize(table); }

  int64_t heights = 0;

 private:
  InboxViewController& inbox_;
};

// The core over an in-memory store of the conversations, the inbox list showing them in a window
// of the inbox's size, and the bursts. `turn` runs the main queue until `done` holds.
class World {
 public:
  World(const std::string& name, std::function<bool(const std::function<bool()>&)> turn)
      : turn_(std::move(turn)) {
    char pattern[] = "/tmp/kestrun-inbox-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    dir_ = pattern;
    libkestrun::Config config = kestrun_test::testCoreConfig(dir_);
    config.database_name = "inbox-bench-" + name;  // in-memory databases are shared by name
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);

    // Conversation i is i seconds newer than conversation 0: the newest are the first rows. Those
    // that arrive lie among the first rows, between those that leave.
    KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
      for (int i = 0; i < kConversations + kArriving; ++i) {
        libkestrun::internal::Item item = bench::sample_item(i, ItemState::Inbox, 1);
        if (i >= kConversations) {
          const int k = i - kConversations;
          item.set_STATE(ItemState::Archive);
          item.set_MODIFIEDAT(bench::kBaseTime + 1000LL * (kConversations - 1 - 2 * k) + 500);
          item.set_THREADTIMESTAMP(item.get_MODIFIEDAT());
          outside_.push_back(item.get_ITEMID());
        } else if (i >= kConversations - 2 * kLeaving && (kConversations - 1 - i) % 2 == 0) {
          inside_.push_back(item.get_ITEMID());
        }
        context.insertItem(item);
      }
    });

    window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, gtk_baseline::kWidth, gtk_baseline::kHeight),
                                            kui::kWindowStyleTitled);
    inbox_ = InboxViewController::inboxViewController();
    window_->setContentView(inbox_->view());
    // The first query starts a moment after the controller; its first results select row 1.
    if (!turn_([this] { return inbox_->handler() && inbox_->handler()->count() == kConversations; })) abort();
    timed_ = std::make_shared<TimedDelegate>(*inbox_);
    inbox_->handler()->setDelegate(timed_);
    table_ = std::make_shared<CountingTableDelegate>(*inbox_);
    inbox_->itemTableView()->setDelegate(table_.get());
    window_->layoutIfNeeded();
  }
  ~World() {
    inbox_->itemTableView()->setDelegate(inbox_.get());
    window_->close();
    inbox_.reset();
    InboxViewController::reset();
    kestrun::Api::shutDown();
    std::filesystem::remove_all(dir_);
  }

  const std::shared_ptr<kui::Window>& window() const { return window_; }
  TimedDelegate& timed() { return *timed_; }
  CountingTableDelegate& table() { return *table_; }

  // Commits one burst in one transaction and waits for the data task, which completes after the
  // queries' passes; its time.
  Clock::duration burst() {
    // Who moves and who changes: rows from 40 down, as the list now shows them, outside the rows
    // that leave and arrive.
    std::set<std::string> churn(inside_.begin(), inside_.end());
    churn.insert(outside_.begin(), outside_.end());
    std::vector<std::string> moving, changing;
    for (int64_t row = 40; moving.size() + changing.size() < kMoving + kChanging; ++row) {
      const std::string id = inbox_->itemAtRow(row)->itemID();
      if (churn.count(id) != 0) continue;
      (moving.size() < kMoving ? moving : changing).push_back(id);
    }
    const Clock::time_point start = Clock::now();
    KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
      for (const std::string& id : inside_) context.fetchItem(id)->setState(ItemState::Archive);
      for (const std::string& id : outside_) context.fetchItem(id)->setState(ItemState::Inbox);
      for (const std::string& id : moving) context.fetchItem(id)->setModifiedAt(++newest_);
      for (const std::string& id : changing) {
        auto item = context.fetchItem(id);
        item->setThreadStarred(!item->threadStarred());
      }
    });
    const Clock::duration taken = Clock::now() - start;
    inside_.swap(outside_);
    return taken;
  }

  // Runs the main queue until the burst's batch has been applied.
  bool deliver(int batchesBefore) {
    return turn_([&] { return timed_->batches > batchesBefore; });
  }

 private:
  std::function<bool(const std::function<bool()>&)> turn_;
  std::string dir_;
  std::shared_ptr<kui::Window> window_;
  std::shared_ptr<InboxViewController> inbox_;
  std::shared_ptr<TimedDelegate> timed_;
  std::shared_ptr<CountingTableDelegate> table_;
  std::vector<std::string> inside_, outside_;
  int64_t newest_ = bench::kBaseTime + 10'000'000'000LL;
};

// The changes of the last burst, kept for the baseline of the same run.
std::vector<Change>& lastBurst() {
  static auto* changes = new std::vector<Change>();
  return *changes;
}

struct Times {
  std::vector<double> requery, deliver, apply, frame, total;
  int fullReloads = 0;
  double changes = 0;

  void report(benchmark::State& state) const {
    state.counters["requery_ms"] = median(requery);
    state.counters["deliver_ms"] = median(deliver);
    state.counters["apply_ms"] = median(apply);
    if (!frame.empty()) state.counters["frame_ms"] = median(frame);
    std::vector<double> sorted = total;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) state.counters["total_ms_p90"] = sorted[sorted.size() * 9 / 10];
    state.counters["full_reloads"] = fullReloads;
    state.counters["changes"] = changes;
  }
};

void BM_InboxBurstHeadless(benchmark::State& state) {
  auto loop = kui::HeadlessRunLoop::create();
  kui::RunLoop::setMain(loop);
  Times times;
  {
    World world("headless", [&](const std::function<bool()>& done) {
      const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
      while (!done() && Clock::now() < deadline) {
        loop->advance(std::chrono::milliseconds(20));
        loop->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return done();
    });
    for (auto _ : state) {
      const int before = world.timed().batches;
      world.timed().inside = {};
      world.table().heights = 0;
      times.requery.push_back(ms(world.burst()));
      const Clock::time_point start = Clock::now();
      loop->drain();
      if (world.timed().batches != before + 1) state.SkipWithError("no batch delivered");
      const Clock::time_point delivered = Clock::now();
      world.window()->layoutIfNeeded();
      const Clock::duration layout = Clock::now() - delivered;
      const double apply = ms(world.timed().inside + layout);
      const double deliver = ms(delivered - start) - ms(world.timed().inside);
      times.deliver.push_back(deliver);
      times.apply.push_back(apply);
      times.total.push_back(deliver + apply);
      state.SetIterationTime((deliver + apply) / 1000);
      if (world.table().heights >= kConversations) ++times.fullReloads;
      times.changes = static_cast<double>(world.timed().changes.size());
      lastBurst() = world.timed().changes;
      // The rows' animations run to their end before the next burst.
      loop->advance(std::chrono::seconds(2));
      loop->drain();
      world.window()->layoutIfNeeded();
    }
  }
  kui::RunLoop::setMain(nullptr);
  times.report(state);
}

void BM_InboxBurstToFrame(benchmark::State& state) {
  if (!kui::gtk::install()) {
    state.SkipWithError("no display");
    return;
  }
  Times times;
  World world("window", [](const std::function<bool()>& done) {
    return kui::gtk::runUntil(done, gtk_baseline::kWait);
  });
  world.window()->makeKeyAndOrderFront();
  kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*world.window());
  auto settled = [&] {
    return gtk_widget_get_mapped(canvas->widget()) && canvas->framesDrawn() > 0 && canvas->isSettled();
  };
  kui::gtk::runUntil(settled, gtk_baseline::kWait);
  gtk_baseline::FrameWatch watch(canvas->widget());
  for (auto _ : state) {
    const int before = world.timed().batches;
    world.timed().inside = {};
    world.table().heights = 0;
    times.requery.push_back(ms(world.burst()));
    watch.arm();
    const Clock::time_point start = Clock::now();
    if (!world.deliver(before)) state.SkipWithError("no batch delivered");
    const double inside = ms(world.timed().inside);
    const double deliver = ms(world.timed().didUpdate - start) - inside;
    const double frame = watch.wait();
    times.deliver.push_back(deliver);
    times.apply.push_back(inside);
    times.frame.push_back(frame);
    times.total.push_back(deliver + inside + frame);
    state.SetIterationTime((deliver + inside + frame) / 1000);
    if (world.table().heights >= kConversations) ++times.fullReloads;
    times.changes = static_cast<double>(world.timed().changes.size());
    kui::gtk::runUntil(settled, gtk_baseline::kWait);  // the row animations end
  }
  times.report(state);
}

void BM_GtkListViewSameBurst(benchmark::State& state) {
  if (!kui::gtk::install() || lastBurst().empty()) {
    state.SkipWithError("no display, or no burst heard");
    return;
  }
  gtk_baseline::GtkInbox inbox;
  inbox.show();
  // At the top, where the burst lands.
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(inbox.scrolled)), 0);
  inbox.settle();
  if (inbox.rowsShown() == 0) return state.SkipWithError("the list view shows no rows");
  gtk_baseline::FrameWatch watch(inbox.list);
  std::vector<double> times;
  for (auto _ : state) {
    ++inbox.batch;
    watch.arm();
    const double start = gtk_baseline::nowMs();
    // Each change as the controller applied it: a row removed or inserted, or replaced in place.
    for (const Change& change : lastBurst()) {
      const auto at = static_cast<guint>(
          change.type == 3 || change.type == 6 || change.type == 2 ? change.oldIndex : change.newIndex);
      const guint removed = change.type == 1 || change.type == 5 ? 0 : 1;
      if (change.type == 3 || change.type == 6) {
        g_list_store_remove(inbox.store, at);
        continue;
      }
      GtkStringObject* row = gtk_string_object_new(gtk_baseline::rowText(at, inbox.batch).c_str());
      gpointer items[] = {row};
      g_list_store_splice(inbox.store, at, removed, items, 1);
      g_object_unref(row);
    }
    const double burst = gtk_baseline::nowMs() - start;
    const double frame = watch.wait();
    times.push_back(burst + frame);
    state.SetIterationTime((burst + frame) / 1000);
  }
  state.counters["changes"] = static_cast<double>(lastBurst().size());
  gtk_baseline::reportTimes(state, times);
}

}  // namespace

int main(int argc, char** argv) {
  // A display is made sure of first; the backend is installed only after the headless case.
  if (g_getenv("DISPLAY") == nullptr && g_getenv("KESTRUN_GUI_SESSION") == nullptr) {
    return gtk_baseline::installOrRunInDisplay(KESTRUN_GUI_SESSION, argc, argv) ? 0 : 1;
  }
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(
      kui::BundleInfo{"com.kestrun.inbox-bench", "1.0", "1", KESTRUN_BUNDLE_RESOURCES}));
  benchmark::RegisterBenchmark("BM_InboxBurstHeadless", BM_InboxBurstHeadless)
      ->Iterations(kBursts)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_InboxBurstToFrame", BM_InboxBurstToFrame)
      ->Iterations(kBursts)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GtkListViewSameBurst", BM_GtkListViewSameBurst)
      ->Iterations(kBursts)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return bench::main(argc, argv, {{"BM_InboxBurstToFrame", "BM_GtkListViewSameBurst"}});
}
