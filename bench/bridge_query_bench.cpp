// One batch of 100 changes (25 rows leave, 10 move, 25 arrive, 40 change in place) to an inbox of
// 10k and of 100k conversations, as a view sees it through the bridge, next to the core's own work
// for the same batch.
//
//   BM_BridgeBatch     the bridge's part of the batch: turning the new result into sections of
//                      value objects on the core thread (set_results), then from the core's
//                      end_changes to the delegate's queryDidUpdate (the delivery queued, the
//                      handler's sections replaced, one message per change; the delegate counts),
//                      leaving out the main thread's wake-up between the two;
//   BM_CoreBareRerun   the core's bare batch with only a counting observer registered: the data
//                      task that writes the 100 rows, commits, re-fetches the inbox and diffs it.
//   BM_KeepRows        the least any observer that keeps a result pays per batch: copying the new
//                      result's row references (set_results) and nothing else. Converting rows
//                      lazily, on read, would still pay this; it is the floor under convert_us.
//
// Both run over the same store in one process, a facade without a server over an in-memory
// database and a headless main loop driven by this thread. Counters: convert_us and deliver_us split the
// bridge's time; bytes_per_row is what the handler's sections hold per row (the value objects
// share the core's rows); changes is the batch's count of row changes as the delegate heard them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/query_observer.h"
#include "bench_support.h"
#include "core/data/data_center.h"
#include "core/model/db_context.h"
#include "core/model/query_observer.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/headless/headless_run_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
using Object = std::shared_ptr<KestrunObject>;
using libkestrun::ItemState;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Counts a batch's messages and notes when the last one came. Main thread.
class CountingDelegate : public kestrun::KSQueryHandlerDelegate {
 public:
  void queryWillUpdate(kestrun::KSQueryHandler&) override {}
  void querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t, int32_t,
                           kestrun::KSQueryHandler&) override {}
  void queryDataUpdated(const kestrun::QueryObject&, int32_t, const kui::IndexPath&, const kui::IndexPath&,
                        kestrun::KSQueryHandler&) override {
    ++changes;
  }
  void queryDidUpdate(kestrun::KSQueryHandler&) override {
    ++batches;
    didUpdate = Clock::now();
  }
  void queryReturned(kestrun::KSQueryHandler&) override {}
  void queryFinished(kestrun::KSQueryHandler&) override {}
  void queryError(kestrun::KSQueryHandler&) override {}

  int changes = 0;
  int batches = 0;
  Clock::time_point didUpdate;
};

// The bridge's observer with the times of its set_results and end_changes noted; the core thread.
class TimedObserver : public libkestrun::ObjectQueryObserver {
 public:
  explicit TimedObserver(std::shared_ptr<libkestrun::ObjectQueryObserver> inner) : inner_(std::move(inner)) {}
  void set_results(const std::string& name, const std::vector<Object>& rows) override {
    const Clock::time_point start = Clock::now();
    inner_->set_results(name, rows);
    convert = Clock::now() - start;
  }
  void begin_changes(const std::string& name) override { inner_->begin_changes(name); }
  void item_changed(const std::string& name, Object row, libkestrun::ConsumerChangeType type, int oldIndex,
                    int newIndex) override {
    inner_->item_changed(name, std::move(row), type, oldIndex, newIndex);
  }
  void end_changes(const std::string& name) override {
    const Clock::time_point start = Clock::now();
    inner_->end_changes(name);
    queue = Clock::now() - start;
  }

  // Written on the core thread before the data task completes, read after it.
  Clock::duration convert{};
  Clock::duration queue{};

 private:
  std::shared_ptr<libkestrun::ObjectQueryObserver> inner_;
};

// A facade over `rows` inbox conversations and 25 archived ones, its files in a folder of its own.
class World {
 public:
  explicit World(int rows) : rows_(rows) {
    char pattern[] = "/tmp/kestrun-bridge-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    dir_ = pattern;
    loop_ = kui::HeadlessRunLoop::create();
    kui::RunLoop::setMain(loop_);

    libkestrun::Config config = kestrun_test::testCoreConfig(dir_);
    // In memory, so that a batch costs the work and not the disk's flush; the name differs per
    // size, since an in-memory database is shared by name within the process.
    config.database_name = "bridge-bench-" + std::to_string(rows);
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);

    KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
      for (int i = 0; i < rows_ + kArriving; ++i) {
        libkestrun::internal::Item item = bench::sample_item(i, ItemState::Inbox, 1);
        ids_.push_back(item.get_ITEMID());
        if (i >= rows_) item.set_STATE(ItemState::Archive);
        context.insertItem(item);
      }
    });
    // Who leaves and changes, spread over the list; who arrives comes back in turn.
    for (int k = 0; k < kLeaving; ++k) inside_.push_back(ids_[static_cast<size_t>(rows_ / kLeaving * k + 3)]);
    for (int k = 0; k < kArriving; ++k) outside_.push_back(ids_[static_cast<size_t>(rows_ + k)]);
    for (int k = 0; k < kChanging; ++k)
      changing_.push_back(ids_[static_cast<size_t>(rows_ / kChanging * k + 7)]);
  }
  ~World() {
    kestrun::Api::shutDown();
    kui::RunLoop::setMain(nullptr);
    std::filesystem::remove_all(dir_);
  }

  int rows() const { return rows_; }
  kui::HeadlessRunLoop& loop() { return *loop_; }

  // Commits one batch and waits for the data task, which completes after the queries' passes.
  Clock::duration batch() {
    const Clock::time_point start = Clock::now();
    KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
      for (const std::string& id : inside_) context.fetchItem(id)->setState(ItemState::Archive);
      for (const std::string& id : outside_) context.fetchItem(id)->setState(ItemState::Inbox);
      for (int k = 0; k < kMoving; ++k) context.fetchItem(moving(k))->setModifiedAt(++newest_);
      for (const std::string& id : changing_) {
        auto item = context.fetchItem(id);
        item->setThreadStarred(!item->threadStarred());
      }
    });
    const Clock::duration taken = Clock::now() - start;
    inside_.swap(outside_);
    ++batches_;
    return taken;
  }

  // The k-th row that moves to the top in this batch: a different one each time, so that each is
  // a move (a row moved again in the same order would stay where it is).
  const std::string& moving(int k) const {
    return ids_[static_cast<size_t>((rows_ / kMoving * k + 5 + 2 * batches_) % rows_)];
  }

 private:
  static constexpr int kLeaving = 25;
  static constexpr int kArriving = 25;
  static constexpr int kMoving = 10;
  static constexpr int kChanging = 40;

  const int rows_;
  std::string dir_;
  std::shared_ptr<kui::HeadlessRunLoop> loop_;
  std::vector<std::string> ids_;
  std::vector<std::string> inside_, outside_, changing_;
  int batches_ = 0;
  int64_t newest_ = bench::kBaseTime + 10'000'000'000LL;
};

// Reaches the installed core, which the benchmark's world installed and keeps until it goes.
struct Probe : kestrun::Api {
  static libkestrun::Api& core() {
    CoreHold core = holdCore();
    if (!core) throw std::logic_error("the benchmark reached for a core while none is installed");
    return *core;
  }
};

// One world at a time: the core's centers are process-wide. Taken away before the program ends, while
// the rest of the process still stands.
std::unique_ptr<World>& currentWorld() {
  static auto* current = new std::unique_ptr<World>();
  return *current;
}

World& world(int rows) {
  std::unique_ptr<World>& current = currentWorld();
  if (!current || current->rows() != rows) {
    current.reset();
    current = std::make_unique<World>(rows);
  }
  return *current;
}

void BM_BridgeBatch(benchmark::State& state) {
  World& w = world(static_cast<int>(state.range(0)));
  auto delegate = std::make_shared<CountingDelegate>();
  auto handler = std::make_shared<kestrun::KSQueryHandler>();
  handler->setDelegate(delegate);
  handler->bind("bridge", "KSITEM");
  auto observer = std::make_shared<TimedObserver>(
      kestrun::createSectionless<kestrun::ModelConverter<kestrun::Item, KSItem>>(handler));
  // Registered as the bridge's request does, with the timing observer in front.
  Probe::core().perform_query_items("bridge", libkestrun::ItemGestureContextType::Inbox, 0, "", "", observer);
  w.loop().drain();

  double convert = 0, deliver = 0;
  for (auto _ : state) {
    const int before = delegate->batches;
    w.batch();
    const Clock::time_point drain = Clock::now();
    w.loop().drain();
    if (delegate->batches != before + 1) state.SkipWithError("no batch delivered");
    const double c = seconds(observer->convert);
    // The end_changes call on the core thread, then the delivery on the main thread; the wait
    // between them is this thread's wake-up, not the bridge's work.
    const double d = seconds(observer->queue) + seconds(delegate->didUpdate - drain);
    convert += c;
    deliver += d;
    state.SetIterationTime(c + d);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["convert_us"] = 1e6 * convert / n;
  state.counters["deliver_us"] = 1e6 * deliver / n;
  state.counters["changes"] = static_cast<double>(delegate->changes) / n;
  state.counters["bytes_per_row"] = static_cast<double>(sizeof(kestrun::QueryObject));
  state.counters["rows"] = static_cast<double>(handler->count());
  handler->endQuery();
}

void BM_CoreBareRerun(benchmark::State& state) {
  World& w = world(static_cast<int>(state.range(0)));
  std::atomic<int> changes{0};
  auto observer = std::make_shared<libkestrun::FnDataQueryObserver>(
      [](const std::string&, const std::vector<Object>&) {}, [](const std::string&) {},
      [&changes](const std::string&, Object, libkestrun::ConsumerChangeType, int, int) { ++changes; },
      [](const std::string&) {});
  Probe::core().perform_query_items("bare", libkestrun::ItemGestureContextType::Inbox, 0, "", "", observer);
  for (auto _ : state) state.SetIterationTime(seconds(w.batch()));
  state.counters["changes"] = static_cast<double>(changes.load()) / static_cast<double>(state.iterations());
  Probe::core().end_query("bare");
}

void BM_KeepRows(benchmark::State& state) {
  World& w = world(static_cast<int>(state.range(0)));
  Clock::duration copying{};
  std::vector<Object> kept;
  auto observer = std::make_shared<libkestrun::FnDataQueryObserver>(
      [&](const std::string&, const std::vector<Object>& rows) {
        const Clock::time_point start = Clock::now();
        std::vector<Object> copy(rows);
        copying = Clock::now() - start;
        kept.swap(copy);  // the previous result goes here, outside the time taken
      },
      [](const std::string&) {}, [](const std::string&, Object, libkestrun::ConsumerChangeType, int, int) {},
      [](const std::string&) {});
  Probe::core().perform_query_items("keep", libkestrun::ItemGestureContextType::Inbox, 0, "", "", observer);
  for (auto _ : state) {
    w.batch();
    state.SetIterationTime(seconds(copying));
  }
  Probe::core().end_query("keep");
}

// The smaller store first, each store built once; the bare case first at each size. Fixed counts of
// batches keep a run short on a shared machine.
const bool kRegistered = [] {
  for (auto [rows, iterations] : {std::pair<int, int>{10000, 40}, {100000, 10}}) {
    for (auto [name, run] :
         {std::pair<const char*, void (*)(benchmark::State&)>{"BM_CoreBareRerun", BM_CoreBareRerun},
          {"BM_BridgeBatch", BM_BridgeBatch},
          {"BM_KeepRows", BM_KeepRows}}) {
      benchmark::RegisterBenchmark(name, run)
          ->Arg(rows)
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::main(argc, argv, {{"BM_BridgeBatch", "BM_CoreBareRerun"}});
  currentWorld().reset();
  return status;
}
