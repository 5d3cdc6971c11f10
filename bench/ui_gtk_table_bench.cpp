// The inbox table in a real window (GTK backend, under Xvfb): the 100-change live-query burst of
// ui_table_bench (25 removes, 10 moves, 25 inserts, 30 reloads, as one batch with row animations)
// on a window of 100,000 rows of 96 points, from the burst to the end of the next frame; and the
// same burst fed to a GtkListView over a GListModel as one items-changed (a splice of the span the
// burst touched), in the same run. Then frames while each scrolls by three rows a frame.
//
// Times are the work, not the wait for the display's next refresh: the burst's own time plus the
// next frame's, from its first phase (flush-events) to its end (after-paint). Each case reports
// the median and 90th percentile of those (frame_ms_median, frame_ms_p90); the burst cases also
// the process's resident set once the window of 100,000 rows stands (rss_mib). The table's cases
// run first, so its resident set holds no GtkListView.
//
// Without a display the program runs itself again in a virtual one (tests/ui/kit/gtk/gui-session).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/button.h"
#include "ui/kit/label.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/window.h"

namespace {

constexpr int64_t kRows = 100000;
constexpr double kRowHeight = 96;
constexpr int kWidth = 352;
constexpr int kHeight = 860;
constexpr int64_t kBurstAt = kRows / 2;
constexpr int kBursts = 30;
constexpr int kScrollFrames = 120;
constexpr int kFirstFrames = 10;
const kui::Duration kWait = std::chrono::seconds(30);

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double residentMib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

void reportTimes(benchmark::State& state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  state.counters["frame_ms_median"] = times[times.size() / 2];
  state.counters["frame_ms_p90"] = times[times.size() * 9 / 10];
}

// The work of the next frame of `widget`'s frame clock, in ms: from its first phase to its end.
class FrameWatch {
 public:
  explicit FrameWatch(GtkWidget* widget) : clock_(gtk_widget_get_frame_clock(widget)) {
    // The first phase a frame runs depends on what was asked of it: take the first of them.
    for (const char* phase : {"flush-events", "before-paint", "update", "layout", "paint"}) {
      handlers_.push_back(g_signal_connect_swapped(clock_, phase, G_CALLBACK(+[](FrameWatch* self) {
                                                     if (self->armed_ && self->start_ < 0) self->start_ = nowMs();
                                                   }),
                                                   this));
    }
    handlers_.push_back(g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](FrameWatch* self) {
                                                   if (self->armed_ && self->start_ >= 0 && self->end_time_ < 0) {
                                                     self->end_time_ = nowMs();
                                                   }
                                                 }),
                                                 this));
  }
  ~FrameWatch() {
    for (gulong handler : handlers_) g_signal_handler_disconnect(clock_, handler);
  }
  void arm() {
    armed_ = true;
    start_ = end_time_ = -1;
  }
  // Waits for the frame; its duration in ms.
  double wait() {
    if (!kui::gtk::runUntil([this] { return end_time_ >= 0; }, kWait)) g_printerr("no frame came\n");
    armed_ = false;
    return end_time_ - start_;
  }

 private:
  GdkFrameClock* clock_;
  std::vector<gulong> handlers_;
  bool armed_ = false;
  double start_ = -1;
  double end_time_ = -1;
};

// Waits for the first frame that draws `widget` (a widget just shown); the time from `start` to its
// end, in ms.
double untilFirstFrame(GtkWidget* widget, double start) {
  struct Watch {
    double end = -1;
  } watch;
  gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget*, GdkFrameClock* clock, gpointer data) {
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Watch* w) {
                                   if (w->end < 0) w->end = nowMs();
                                 }),
                                 data);
        return G_SOURCE_REMOVE;
      },
      &watch, nullptr);
  kui::gtk::runUntil([&] { return watch.end >= 0; }, kWait);
  g_signal_handlers_disconnect_matched(gtk_widget_get_frame_clock(widget), G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                       nullptr, &watch);
  return watch.end - start;
}

std::string rowText(int64_t row, int64_t batch) { return "Row " + std::to_string(row) + " of batch " + std::to_string(batch); }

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
    preview->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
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
    preview->setStringValue("A preview of the conversation, long enough to wrap onto a second line and be cut there.");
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
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& t, const kui::TableColumn*, int64_t row) override {
    auto cell = std::static_pointer_cast<InboxCell>(t.makeViewWithIdentifier("cell"));
    if (!cell) cell = std::make_shared<InboxCell>();
    cell->show(rowText(row, batch));
    return cell;
  }
  double heightOfRow(kui::TableView&, int64_t) override { return kRowHeight; }

  void burst() {
    ++batch;
    table->beginUpdates();
    for (int i = 0; i < 25; ++i) table->removeRowsAtIndexes(kui::IndexSet(kBurstAt + 2), kui::kTableViewAnimationEffectFade);
    for (int i = 0; i < 10; ++i) table->moveRowAtIndex(kBurstAt + i % 5, kBurstAt + 5 + i % 4);
    for (int i = 0; i < 25; ++i) table->insertRowsAtIndexes(kui::IndexSet(kBurstAt + 3), kui::kTableViewAnimationSlideUp);
    for (int i = 0; i < 30; ++i) table->reloadDataForRowIndexes(kui::IndexSet(kBurstAt + i % 10));
    table->endUpdates();
  }

  std::shared_ptr<kui::Window> window;
  std::shared_ptr<kui::ScrollView> scroll;
  std::shared_ptr<kui::TableView> table;
  GtkWidget* canvas = nullptr;
  int64_t batch = 0;
};

// The same rows in a GtkListView: a list store of strings and labels bound to them.
class GtkInbox {
 public:
  GtkInbox() : store(g_list_store_new(GTK_TYPE_STRING_OBJECT)) {
    std::vector<gpointer> items;
    for (int64_t row = 0; row < kRows; ++row) items.push_back(gtk_string_object_new(rowText(row, 0).c_str()));
    g_list_store_splice(store, 0, 0, items.data(), static_cast<guint>(items.size()));
    for (gpointer item : items) g_object_unref(item);
    for (int64_t row = 0; row < kRows; ++row) shadow.push_back(row);
  }

  static GtkListItemFactory* makeFactory() {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
                       GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
                       gtk_widget_set_size_request(box, -1, static_cast<int>(kRowHeight));
                       for (int i = 0; i < 3; ++i) {
                         GtkWidget* label = gtk_label_new(nullptr);
                         gtk_label_set_xalign(GTK_LABEL(label), 0);
                         gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                         if (i == 2) gtk_label_set_lines(GTK_LABEL(label), 2);
                         gtk_box_append(GTK_BOX(box), label);
                       }
                       gtk_list_item_set_child(item, box);
                     }),
                     nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
                       GtkWidget* box = gtk_list_item_get_child(item);
                       GtkWidget* sender = gtk_widget_get_first_child(box);
                       GtkWidget* subject = gtk_widget_get_next_sibling(sender);
                       GtkWidget* preview = gtk_widget_get_next_sibling(subject);
                       gtk_label_set_text(GTK_LABEL(sender), "Ann Example");
                       gtk_label_set_text(GTK_LABEL(subject),
                                          gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_list_item_get_item(item))));
                       gtk_label_set_text(GTK_LABEL(preview), "A preview of the conversation, long enough to wrap "
                                                              "onto a second line and be cut there.");
                     }),
                     nullptr);
    return factory;
  }
  ~GtkInbox() {
    if (window != nullptr) gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(store);
  }

  // Shows the window of the list, a label and a button, scrolled to the middle of the rows;
  // `firstFrame` (when given) gets the time from making the window to the end of its first frame.
  void show(double* firstFrame = nullptr) {
    const double start = nowMs();
    GtkListItemFactory* factory = makeFactory();
    g_object_ref(store);
    list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(store))), factory);
    scrolled = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* label = gtk_label_new("100,000 conversations");
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(bar), label);
    gtk_box_append(GTK_BOX(bar), gtk_button_new_with_label("Compose"));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), scrolled);
    gtk_box_append(GTK_BOX(box), bar);
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    if (firstFrame != nullptr) *firstFrame = untilFirstFrame(list, start);
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    kui::gtk::runUntil([adjustment] { return gtk_adjustment_get_upper(adjustment) > kHeight * 10; }, kWait);
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) / 2);
    settle();
  }

  void settle() {
    FrameWatch watch(list);
    watch.arm();
    gtk_widget_queue_draw(list);
    watch.wait();
  }

  // The burst on the rows, then the span it touched given to the list as one splice.
  void burst() {
    ++batch;
    const auto at = static_cast<size_t>(kBurstAt);
    std::vector<int64_t> before(shadow.begin() + at, shadow.begin() + at + 40);
    for (int i = 0; i < 25; ++i) shadow.erase(shadow.begin() + at + 2);
    for (int i = 0; i < 10; ++i) {
      int64_t moved = shadow[at + i % 5];
      shadow.erase(shadow.begin() + at + i % 5);
      shadow.insert(shadow.begin() + at + 5 + i % 4, moved);
    }
    for (int i = 0; i < 25; ++i) shadow.insert(shadow.begin() + at + 3, kRows + batch * 100 + i);
    std::vector<gpointer> items;
    for (size_t i = 0; i < 40; ++i) items.push_back(gtk_string_object_new(rowText(shadow[at + i], batch).c_str()));
    g_list_store_splice(store, static_cast<guint>(at), static_cast<guint>(before.size()), items.data(),
                        static_cast<guint>(items.size()));
    for (gpointer item : items) g_object_unref(item);
  }

  GListStore* store;
  std::vector<int64_t> shadow;
  GtkWidget* list = nullptr;
  GtkWidget* scrolled = nullptr;
  GtkWidget* window = nullptr;
  int64_t batch = 0;
};

void BM_KitTableBurstToFrame(benchmark::State& state) {
  KitInbox inbox;
  state.counters["rss_mib"] = residentMib();
  FrameWatch watch(inbox.canvas);
  std::vector<double> times;
  for (auto _ : state) {
    watch.arm();
    double burst = 0;
    kui::MainQueue::post([&] {
      double start = nowMs();
      inbox.burst();
      burst = nowMs() - start;
    });
    double frame = watch.wait();
    times.push_back(burst + frame);
    state.SetIterationTime((burst + frame) / 1000);
    kui::gtk::runUntil([&] { return inbox.settled(); }, kWait);  // the row animations end
  }
  state.counters["rows_with_views"] = static_cast<double>(inbox.table->rowsWithViews().size());
  reportTimes(state, times);
}

void BM_GtkListViewBurstToFrame(benchmark::State& state) {
  GtkInbox inbox;
  inbox.show();
  FrameWatch watch(inbox.list);
  std::vector<double> times;
  for (auto _ : state) {
    watch.arm();
    double start = nowMs();
    inbox.burst();
    double burst = nowMs() - start;
    double frame = watch.wait();
    times.push_back(burst + frame);
    state.SetIterationTime((burst + frame) / 1000);
  }
  state.counters["rss_mib"] = residentMib();
  reportTimes(state, times);
}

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
  reportTimes(state, times);
}

void BM_GtkListViewScrollFrame(benchmark::State& state) {
  GtkInbox inbox;
  inbox.show();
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
BENCHMARK(BM_KitTableScrollFrame)->Iterations(kScrollFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkListViewBurstToFrame)->Iterations(kBursts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkListViewScrollFrame)->Iterations(kScrollFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kui::gtk::install()) {
    // No display: run again in a virtual one, once.
    if (g_getenv("KESTRUN_GUI_SESSION") != nullptr) {
      g_printerr("no display, even in the virtual session\n");
      return 1;
    }
    g_setenv("KESTRUN_GUI_SESSION", "1", TRUE);
    std::vector<char*> again{const_cast<char*>(KESTRUN_GUI_SESSION), argv[0]};
    for (int i = 1; i < argc; ++i) again.push_back(argv[i]);
    again.push_back(nullptr);
    execv(KESTRUN_GUI_SESSION, again.data());
    g_printerr("%s could not run\n", KESTRUN_GUI_SESSION);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
