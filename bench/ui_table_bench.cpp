// The inbox table under a live-query burst, headless: a table of 96-point rows in an 860-point
// window takes a batch of 100 changes (25 removes, 10 moves, 25 inserts, 30 reloads) as one
// beginUpdates/endUpdates, lays the rows out and runs its row animations to the end. Once on the
// rows in view, once on rows far below them; at 10,000, 100,000 and 1,000,000 rows.
//
// Counters: rebound is the cells the table asked its delegate for per batch (the goal: no more
// than the rows in view plus the rows changed), bytes_per_row what the table holds per row,
// peak_rss_mib the process's high-water mark so far (the cases run smallest first). The
// bare case applies the same batch to a plain vector of row heights and finds the rows in view
// with running sums made afresh, as a table without kept sums would; the ratio of the two at each
// size shows what the kept sums save.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "ui/kit/headless/headless_run_loop.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/window.h"

namespace {

constexpr double kRowHeight = 96;
constexpr double kWindowHeight = 860;

class Cell : public kui::View {
 public:
  std::string text;
};

// Rows hold no state of their own: each cell shows its row and the batch it was bound in.
class Rows : public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  int64_t numberOfRowsInTableView(kui::TableView&) override { return count; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn*,
                                                int64_t row) override {
    auto cell = std::static_pointer_cast<Cell>(table.makeViewWithIdentifier("cell"));
    if (!cell) {
      cell = std::make_shared<Cell>();
      cell->setIdentifier("cell");
    }
    cell->text = "row " + std::to_string(row) + " of batch " + std::to_string(batch);
    return cell;
  }
  double heightOfRow(kui::TableView&, int64_t) override { return kRowHeight; }

  int64_t count = 0;
  int64_t batch = 0;
};

struct Inbox {
  explicit Inbox(int64_t rows) : loop(kui::HeadlessRunLoop::create()) {
    kui::RunLoop::setMain(loop);
    model.count = rows;
    window = std::make_shared<kui::Window>(kui::Size{352, kWindowHeight});
    scroll = std::make_shared<kui::ScrollView>();
    window->setContentView(scroll);
    table = std::make_shared<kui::TableView>();
    scroll->setDocumentView(table);
    table->setDataSource(&model);
    table->setDelegate(&model);
    table->reloadData();
    // The middle of the list is in view.
    scroll->contentView()->scrollToPoint({0, kRowHeight * static_cast<double>(rows / 2)});
  }
  ~Inbox() {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
    kui::RunLoop::setMain(nullptr);
  }

  // One burst of changes around row `at`; the count of rows stays the same.
  void burst(int64_t at) {
    ++model.batch;
    table->beginUpdates();
    for (int i = 0; i < 25; ++i)
      table->removeRowsAtIndexes(kui::IndexSet(at + 2), kui::kTableViewAnimationEffectFade);
    for (int i = 0; i < 10; ++i) table->moveRowAtIndex(at + i % 5, at + 5 + i % 4);
    for (int i = 0; i < 25; ++i)
      table->insertRowsAtIndexes(kui::IndexSet(at + 3), kui::kTableViewAnimationSlideUp);
    for (int i = 0; i < 30; ++i) table->reloadDataForRowIndexes(kui::IndexSet(at + i % 10));
    table->endUpdates();
    loop->advance(std::chrono::seconds(1));  // the row animations run to their end
  }

  std::shared_ptr<kui::HeadlessRunLoop> loop;
  Rows model;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<kui::ScrollView> scroll;
  std::shared_ptr<kui::TableView> table;
};

void run(benchmark::State& state, bool inView) {
  const int64_t rows = state.range(0);
  Inbox inbox(rows);
  int64_t at = inView ? rows / 2 : rows / 4;
  uint64_t bound = inbox.table->bindCount();
  for (auto _ : state) inbox.burst(at);
  state.counters["rebound"] =
      static_cast<double>(inbox.table->bindCount() - bound) / static_cast<double>(state.iterations());
  state.counters["rows_in_view"] = static_cast<double>(inbox.table->rowsWithViews().size());
  state.counters["bytes_per_row"] =
      static_cast<double>(inbox.table->heightsBytesUsed()) / static_cast<double>(rows);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_TableBurstInView(benchmark::State& state) { run(state, true); }
void BM_TableBurstOffScreen(benchmark::State& state) { run(state, false); }

// The same burst on a plain vector of heights, with the rows in view found from running sums
// made afresh after it.
void BM_BareHeightsBurst(benchmark::State& state) {
  const int64_t rows = state.range(0);
  std::vector<double> heights(static_cast<size_t>(rows), kRowHeight);
  std::vector<double> sums(heights.size() + 1);
  auto at = static_cast<std::ptrdiff_t>(rows / 2);
  double top = kRowHeight * static_cast<double>(rows / 2);
  for (auto _ : state) {
    for (int i = 0; i < 25; ++i) heights.erase(heights.begin() + at + 2);
    for (int i = 0; i < 10; ++i) {
      auto from = heights.begin() + at + i % 5;
      double h = *from;
      heights.erase(from);
      heights.insert(heights.begin() + at + 5 + i % 4, h);
    }
    for (int i = 0; i < 25; ++i) heights.insert(heights.begin() + at + 3, kRowHeight);
    sums[0] = 0;
    std::partial_sum(heights.begin(), heights.end(), sums.begin() + 1);
    auto first = std::upper_bound(sums.begin(), sums.end(), top) - sums.begin() - 1;
    auto last = std::upper_bound(sums.begin(), sums.end(), top + kWindowHeight) - sums.begin() - 1;
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(last);
  }
  state.counters["bytes_per_row"] = 2.0 * sizeof(double);
}

BENCHMARK(BM_TableBurstInView)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableBurstOffScreen)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareHeightsBurst)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
