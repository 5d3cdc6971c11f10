// The inbox table in a real window (GTK backend, under Xvfb): the 100-change live-query burst of
// ui_table_bench (25 removes, 10 moves, 25 inserts, 30 reloads, as one batch with row animations)
// on a window of 100,000 rows of 96 points, from the burst to the end of the next frame; and the
// same burst fed to a GtkListView over a GListModel as one items-changed (a splice of the span the
// burst touched, its new items made before the timing, as the table's data source has its rows at
// hand), in the same run. Both show the same rows, row kBurstAt at the top, each with a two-line
// preview. A second GtkListView baseline keeps its items and changes the texts of the span in
// place, so that it rebinds no row: less than the burst asks (nothing is removed, moved or
// inserted), the least a list can do to show the same rows after it. Then frames while each
// scrolls by three rows a frame.
//
// Times are the work, not the wait for the display's next refresh: the burst's own time plus the
// next frame's, from its first phase (flush-events) to its end (after-paint). Each case reports
// the median and 90th percentile of those (frame_ms_median, frame_ms_p90). A burst's first frame
// is not all it costs: the table's row animations draw frames after it. The burst cases also
// report the main thread's CPU time from the burst to the end of the last frame before the window
// fell quiet (settled_cpu_ms_median, with frames_median frames), and the table's burst without row
// animations too; and the peak resident set of a process of its own (case_process.h) that makes
// the window of 100,000 rows and runs the bursts (peak_rss_mib).
//
// Without a display the program runs itself again in a virtual one (tests/ui/kit/gtk/gui-session).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "case_process.h"
#include "gtk_list_baseline.h"
#include "ui/kit/button.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/label.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/window.h"

// An inbox row of the second GtkListView baseline: an item that stays, whose text changes.
G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(BenchRow, bench_row, BENCH, ROW, GObject)
G_END_DECLS

struct _BenchRow {
  GObject parent_instance;
  char* text;
};

G_DEFINE_TYPE(BenchRow, bench_row, G_TYPE_OBJECT)

namespace {

using namespace gtk_baseline;

enum { kTextProperty = 1 };
GParamSpec* textSpec = nullptr;

}  // namespace

static void bench_row_init(BenchRow* row) { row->text = nullptr; }

static void bench_row_class_init(BenchRowClass* type) {
  GObjectClass* object = G_OBJECT_CLASS(type);
  object->finalize = [](GObject* self) {
    g_free(BENCH_ROW(self)->text);
    G_OBJECT_CLASS(bench_row_parent_class)->finalize(self);
  };
  object->get_property = [](GObject* self, guint id, GValue* value, GParamSpec* spec) {
    if (id == kTextProperty)
      g_value_set_string(value, BENCH_ROW(self)->text);
    else
      G_OBJECT_WARN_INVALID_PROPERTY_ID(self, id, spec);
  };
  textSpec = g_param_spec_string("text", nullptr, nullptr, nullptr,
                                 static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property(object, kTextProperty, textSpec);
}

namespace {

void setRowText(BenchRow* row, const std::string& text) {
  g_free(row->text);
  row->text = g_strdup(text.c_str());
  g_object_notify_by_pspec(G_OBJECT(row), textSpec);
}

// The rows as items that stay: a burst changes the texts of the span it touched in place, so the
// list view keeps its row widgets and only the bound labels change (where the splice of the first
// baseline makes the list rebind every row of the span).
class StableGtkInbox : public GtkInbox {
 public:
  StableGtkInbox() : GtkInbox(rows(), G_CALLBACK(bind), G_CALLBACK(unbind)) {}

  void retext(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
      auto* row = static_cast<BenchRow*>(g_list_model_get_item(G_LIST_MODEL(store), static_cast<guint>(kBurstAt + i)));
      setRowText(row, texts[i]);
      g_object_unref(row);
    }
  }

 private:
  static GListStore* rows() {
    GListStore* store = g_list_store_new(bench_row_get_type());
    std::vector<gpointer> items;
    for (int64_t row = 0; row < kRows; ++row) {
      auto* item = BENCH_ROW(g_object_new(bench_row_get_type(), nullptr));
      item->text = g_strdup(rowText(row, 0).c_str());
      items.push_back(item);
    }
    g_list_store_splice(store, 0, 0, items.data(), static_cast<guint>(items.size()));
    for (gpointer item : items) g_object_unref(item);
    return store;
  }
  static void showText(BenchRow* row, GParamSpec*, GtkListItem* item) {
    fillRow(gtk_list_item_get_child(item), row->text);
  }
  static void bind(GtkListItemFactory*, GtkListItem* item) {
    BenchRow* row = BENCH_ROW(gtk_list_item_get_item(item));
    fillRow(gtk_list_item_get_child(item), row->text);
    g_signal_connect(row, "notify::text", G_CALLBACK(showText), item);
  }
  static void unbind(GtkListItemFactory*, GtkListItem* item) {
    g_signal_handlers_disconnect_by_func(gtk_list_item_get_item(item), reinterpret_cast<gpointer>(showText), item);
  }
};

constexpr int kBursts = 30;
constexpr int kScrollFrames = 120;
constexpr int kFirstFrames = 10;

// The inbox row of the kit: sender, subject and a two-line preview.
class InboxCell : public kui::View {
 public:
  InboxCell() {
    setIdentifier("cell");
    sender->setFont(kui::Font{"Helvetica Neue", 13, kui::Font::kBoldWeight, 0});
    subject->setFont(kui::Font{"Helvetica Neue", 13, kui::Font::kRegularWeight, 0});
    preview->setFont(kui::Font{"Helvetica Neue", 12, kui::Font::kRegularWeight, 0});
    preview->setTextColor(kui::Color::white(0.45));
    preview->setUsesSingleLineMode(false);
    preview->setMaximumNumberOfLines(2);
    preview->setLineBreakMode(kui::LineBreakMode::kWordWrapping);
    for (const auto& label : {sender, subject, preview}) addSubview(label);
  }
  void setFrame(const kui::Rect& frame) override {
    kui::View::setFrame(frame);
    sender->setFrame(kui::Rect(16, 10, frame.width() - 32, 18));
    subject->setFrame(kui::Rect(16, 30, frame.width() - 32, 18));
    preview->setFrame(kui::Rect(16, 50, frame.width() - 32, 34));
  }
  void show(const std::string& text) {
    sender->setStringValue("Ann Example");
    subject->setStringValue(text);
    preview->setStringValue(
        "A preview of the conversation, long enough to wrap onto a second line and be cut there.");
  }

  std::shared_ptr<kui::Label> sender = std::make_shared<kui::Label>();
  std::shared_ptr<kui::Label> subject = std::make_shared<kui::Label>();
  std::shared_ptr<kui::Label> preview = std::make_shared<kui::Label>();
};

class KitInbox : public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  // A window scrolled to the middle of its rows, drawn; `firstFrame` (when given) gets the time
  // from making the window to the end of its first frame, in ms.
  explicit KitInbox(double* firstFrame = nullptr) {
    const double start = nowMs();
    window = std::make_shared<kui::Window>(kui::Rect(0, 0, kWidth, kHeight), kui::kWindowStyleTitled);
    scroll = std::make_shared<kui::ScrollView>(kui::Rect(0, 0, kWidth, kHeight - 40));
    table = std::make_shared<kui::TableView>();
    scroll->setDocumentView(table);
    auto label = std::make_shared<kui::Label>(kui::Rect(12, kHeight - 30, 200, 20));
    label->setStringValue("100,000 conversations");
    auto button = std::make_shared<kui::Button>(kui::Rect(kWidth - 100, kHeight - 34, 88, 28));
    button->setTitle("Compose");
    for (const auto& view : std::initializer_list<std::shared_ptr<kui::View>>{scroll, label, button}) {
      window->contentView()->addSubview(view);
    }
    table->setDataSource(this);
    table->setDelegate(this);
    table->reloadData();
    scroll->contentView()->scrollToPoint({0, kRowHeight * static_cast<double>(kBurstAt)});
    window->makeKeyAndOrderFront();
    canvas = kui::gtk::presenter()->canvasOf(*window)->widget();
    if (firstFrame != nullptr) *firstFrame = untilFirstFrame(canvas, start);
    kui::gtk::runUntil([this] { return settled(); }, kWait);
  }
  ~KitInbox() {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
    window->close();
  }

  bool settled() const {
    kui::gtk::WindowCanvas* c = kui::gtk::presenter()->canvasOf(*window);
    return c != nullptr && gtk_widget_get_mapped(c->widget()) && c->framesDrawn() > 0 && c->isSettled();
  }

  int64_t numberOfRowsInTableView(kui::TableView&) override { return kRows; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& t, const kui::TableColumn*,
                                                int64_t row) override {
    auto cell = std::static_pointer_cast<InboxCell>(t.makeViewWithIdentifier("cell"));
    if (!cell) cell = std::make_shared<InboxCell>();
    cell->show(rowText(row, batch));
    return cell;
  }
  double heightOfRow(kui::TableView&, int64_t) override { return kRowHeight; }

  // The burst, its removes fading and its inserts sliding up when `animated`.
  void burst(bool animated) {
    ++batch;
    table->beginUpdates();
    for (int i = 0; i < 25; ++i)
      table->removeRowsAtIndexes(kui::IndexSet(kBurstAt + 2), animated ? kui::kTableViewAnimationEffectFade
                                                                        : kui::kTableViewAnimationEffectNone);
    for (int i = 0; i < 10; ++i) table->moveRowAtIndex(kBurstAt + i % 5, kBurstAt + 5 + i % 4);
    for (int i = 0; i < 25; ++i)
      table->insertRowsAtIndexes(kui::IndexSet(kBurstAt + 3), animated ? kui::kTableViewAnimationSlideUp
                                                                        : kui::kTableViewAnimationEffectNone);
    for (int i = 0; i < 30; ++i) table->reloadDataForRowIndexes(kui::IndexSet(kBurstAt + i % 10));
    table->endUpdates();
  }

  std::shared_ptr<kui::Window> window;
  std::shared_ptr<kui::ScrollView> scroll;
  std::shared_ptr<kui::TableView> table;
  GtkWidget* canvas = nullptr;
  int64_t batch = 0;
};

// What the bursts of one side cost, each burst's figures in turn.
struct Bursts {
  std::vector<double> frameMs;        // the burst and its first frame
  std::vector<double> settledCpuMs;   // the main thread's, from the burst to the last frame
  std::vector<double> frames;         // frames drawn until the window fell quiet
};

Bursts kitBursts(KitInbox& inbox, bool animated) {
  FrameWatch watch(inbox.canvas);
  Bursts bursts;
  for (int n = 0; n < kBursts; ++n) {
    watch.arm();
    double burst = 0, cpu = 0;
    kui::MainQueue::post([&] {
      cpu = threadCpuMs();
      double start = nowMs();
      inbox.burst(animated);
      burst = nowMs() - start;
    });
    bursts.frameMs.push_back(burst + watch.wait());
    kui::gtk::runUntil([&] { return inbox.settled(); }, kWait);  // the row animations end
    bursts.settledCpuMs.push_back(watch.settle() - cpu);
    bursts.frames.push_back(watch.frames());
  }
  return bursts;
}

// The list shows the table's rows, row kBurstAt at the top; a case that measures it stops when not.
bool showsTheTablesRows(const GtkInbox& inbox) { return inbox.topSubject() == rowText(kBurstAt, 0); }
bool showsTheTablesRows(const GtkInbox& inbox, benchmark::State& state) {
  if (showsTheTablesRows(inbox)) return true;
  state.SkipWithError(("the list view shows \"" + inbox.topSubject() + "\" at the top, not row kBurstAt").c_str());
  return false;
}

// The bursts given to a list view: `next` works out a burst ahead of the timing (as the table's
// data source has its rows at hand) and returns what gives it to the list, which is timed.
Bursts listBursts(GtkWidget* list, const std::function<std::function<void()>()>& next) {
  FrameWatch watch(list);
  Bursts bursts;
  for (int n = 0; n < kBursts; ++n) {
    std::function<void()> give = next();
    watch.arm();
    const double cpu = threadCpuMs();
    double start = nowMs();
    give();
    double burst = nowMs() - start;
    bursts.frameMs.push_back(burst + watch.wait());
    bursts.settledCpuMs.push_back(watch.settle() - cpu);
    bursts.frames.push_back(watch.frames());
  }
  return bursts;
}

// The burst as one splice of the span's new items...
Bursts spliceBursts(GtkInbox& inbox) {
  return listBursts(inbox.list, [&inbox] {
    return [&inbox, items = inbox.nextBurst()]() mutable { inbox.splice(std::move(items)); };
  });
}

// ...or as the span's new texts on the items that stay.
Bursts retextBursts(StableGtkInbox& inbox) {
  return listBursts(inbox.list, [&inbox] {
    return [&inbox, texts = inbox.nextTexts()] { inbox.retext(texts); };
  });
}

// The bursts as the benchmark's iterations, and the peak resident set of the case `rssCase` run
// in a process of its own.
void reportBursts(benchmark::State& state, const Bursts& bursts, const std::string& rssCase) {
  size_t n = 0;
  for (auto _ : state) state.SetIterationTime(bursts.frameMs[n++ % bursts.frameMs.size()] / 1000);
  reportTimes(state, bursts.frameMs);
  state.counters["settled_cpu_ms_median"] = median(bursts.settledCpuMs);
  state.counters["frames_median"] = median(bursts.frames);
  state.counters["peak_rss_mib"] = bench::peak_mib_of_case(rssCase);
}

void kitTableBursts(benchmark::State& state, bool animated) {
  Bursts bursts;
  {
    KitInbox inbox;
    bursts = kitBursts(inbox, animated);
    state.counters["rows_with_views"] = static_cast<double>(inbox.table->rowsWithViews().size());
  }
  reportBursts(state, bursts, animated ? "kit_table" : "kit_table_without_animation");
}

void BM_KitTableBurstToFrame(benchmark::State& state) { kitTableBursts(state, true); }
void BM_KitTableBurstToFrameWithoutAnimation(benchmark::State& state) { kitTableBursts(state, false); }

void BM_GtkListViewBurstToFrame(benchmark::State& state) {
  Bursts bursts;
  {
    GtkInbox inbox;
    inbox.show();
    if (!showsTheTablesRows(inbox, state)) return;
    bursts = spliceBursts(inbox);
    state.counters["rows_shown"] = inbox.rowsShown();
  }
  reportBursts(state, bursts, "gtk_list");
}

void BM_GtkListViewStableItemsBurstToFrame(benchmark::State& state) {
  Bursts bursts;
  {
    StableGtkInbox inbox;
    inbox.show();
    if (!showsTheTablesRows(inbox, state)) return;
    bursts = retextBursts(inbox);
    state.counters["rows_shown"] = inbox.rowsShown();
  }
  reportBursts(state, bursts, "gtk_list_stable_items");
}

// The same bursts in a process of its own, for its resident set: the window made, then the bursts.
const bool kCases = [] {
  bench::cases()["kit_table"] = {nullptr, [] {
                                   KitInbox inbox;
                                   kitBursts(inbox, true);
                                 }};
  bench::cases()["kit_table_without_animation"] = {nullptr, [] {
                                                     KitInbox inbox;
                                                     kitBursts(inbox, false);
                                                   }};
  bench::cases()["gtk_list"] = {nullptr, [] {
                                  GtkInbox inbox;
                                  inbox.show();
                                  if (!showsTheTablesRows(inbox)) _exit(3);
                                  spliceBursts(inbox);
                                }};
  bench::cases()["gtk_list_stable_items"] = {nullptr, [] {
                                               StableGtkInbox inbox;
                                               inbox.show();
                                               if (!showsTheTablesRows(inbox)) _exit(3);
                                               retextBursts(inbox);
                                             }};
  return true;
}();

void BM_KitTableScrollFrame(benchmark::State& state) {
  KitInbox inbox;
  FrameWatch watch(inbox.canvas);
  std::vector<double> times;
  double y = kRowHeight * static_cast<double>(kBurstAt);
  for (auto _ : state) {
    watch.arm();
    double start = nowMs();
    y += 3 * kRowHeight;
    inbox.scroll->contentView()->scrollToPoint({0, y});
    inbox.window->layoutIfNeeded();
    kui::gtk::presenter()->noteActivity();
    double moved = nowMs() - start;
    double frame = watch.wait();
    times.push_back(moved + frame);
    state.SetIterationTime((moved + frame) / 1000);
  }
  state.counters["rows_with_views"] = static_cast<double>(inbox.table->rowsWithViews().size());
  reportTimes(state, times);
}

void BM_GtkListViewScrollFrame(benchmark::State& state) {
  GtkInbox inbox;
  inbox.show();
  if (!showsTheTablesRows(inbox, state)) return;
  FrameWatch watch(inbox.list);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(inbox.scrolled));
  std::vector<double> times;
  for (auto _ : state) {
    watch.arm();
    double start = nowMs();
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + 3 * kRowHeight);
    double moved = nowMs() - start;
    double frame = watch.wait();
    times.push_back(moved + frame);
    state.SetIterationTime((moved + frame) / 1000);
  }
  state.counters["rows_shown"] = inbox.rowsShown();
  reportTimes(state, times);
}

void BM_KitTableFirstFrame(benchmark::State& state) {
  std::vector<double> times;
  for (auto _ : state) {
    double time = 0;
    { KitInbox inbox(&time); }
    times.push_back(time);
    state.SetIterationTime(time / 1000);
  }
  reportTimes(state, times);
}

void BM_GtkListViewFirstFrame(benchmark::State& state) {
  GtkInbox inbox;  // the model, once
  std::vector<double> times;
  for (auto _ : state) {
    double time = 0;
    inbox.show(&time);
    if (!showsTheTablesRows(inbox, state)) return;
    times.push_back(time);
    state.SetIterationTime(time / 1000);
    gtk_window_destroy(GTK_WINDOW(inbox.window));
    inbox.window = nullptr;
  }
  reportTimes(state, times);
}

BENCHMARK(BM_KitTableFirstFrame)->Iterations(kFirstFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkListViewFirstFrame)->Iterations(kFirstFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTableBurstToFrame)->Iterations(kBursts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTableBurstToFrameWithoutAnimation)
    ->Iterations(kBursts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitTableScrollFrame)->Iterations(kScrollFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkListViewBurstToFrame)->Iterations(kBursts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkListViewStableItemsBurstToFrame)
    ->Iterations(kBursts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkListViewScrollFrame)
    ->Iterations(kScrollFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A case in a process of its own has a settings folder, and so an application id, of its own:
  // under the program's id it would wait on the measuring process for the bus name, which that
  // process, waiting on the case, never answers.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind(bench::kCaseFlag, 0) != 0) continue;
    const std::string folder = std::string(g_get_tmp_dir()) + "/kestrun-table-case-" + std::to_string(getpid());
    g_setenv("XDG_CONFIG_HOME", folder.c_str(), TRUE);
  }
  if (!installOrRunInDisplay(KESTRUN_GUI_SESSION, argc, argv)) return 1;
  bench::run_case_if_asked(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
