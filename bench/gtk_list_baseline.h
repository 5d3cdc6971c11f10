// The baseline the inbox's table is measured against in a real window (GTK backend, under Xvfb):
// the same rows in a GtkListView over a GListModel, a list store of strings with three labels bound
// to each (sender, subject, a two-line preview), 96 points high, in a window of the inbox's size;
// and what the benchmarks of real windows share with it: the watch of a GTK frame clock that times
// the work of the next frame and the main thread's CPU until the frames stop, the wait for a new widget's first frame, the medians they report,
// and the run again in a virtual display when there is none.
//
// Header-only, for the benchmark programs that compare with it. Main thread only.
#pragma once

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/kit/clock.h"
#include "ui/kit/gtk/backend.h"

namespace gtk_baseline {

inline constexpr int64_t kRows = 100000;
inline constexpr double kRowHeight = 96;
inline constexpr int kWidth = 352;
inline constexpr int kHeight = 860;
inline constexpr int64_t kBurstAt = kRows / 2;

inline const kui::Duration kWait = std::chrono::seconds(30);

inline double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

inline void reportTimes(benchmark::State& state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  state.counters["frame_ms_median"] = times[times.size() / 2];
  state.counters["frame_ms_p90"] = times[times.size() * 9 / 10];
}

// The main thread's CPU time so far, in ms.
inline double threadCpuMs() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
    g_printerr("the main thread's CPU time cannot be read\n");
    std::abort();
  }
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The work of the next frame of `widget`'s frame clock, in ms: from its first phase to its end;
// and of the frames that follow it until the clock falls quiet (settle), the main thread's CPU
// time at the end of the last.
class FrameWatch {
 public:
  explicit FrameWatch(GtkWidget* widget) : clock_(gtk_widget_get_frame_clock(widget)) {
    // The first phase a frame runs depends on what was asked of it: take the first of them.
    for (const char* phase : {"flush-events", "before-paint", "update", "layout", "paint"}) {
      handlers_.push_back(g_signal_connect_swapped(clock_, phase, G_CALLBACK(+[](FrameWatch* self) {
                                                     if (self->armed_ && self->start_ < 0)
                                                       self->start_ = nowMs();
                                                   }),
                                                   this));
    }
    handlers_.push_back(g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](FrameWatch* self) {
                                                   if (!self->armed_ || self->start_ < 0) return;
                                                   self->last_paint_ = nowMs();
                                                   self->last_paint_cpu_ = threadCpuMs();
                                                   ++self->frames_;
                                                   if (self->end_time_ < 0) self->end_time_ = self->last_paint_;
                                                 }),
                                                 this));
  }
  ~FrameWatch() {
    for (gulong handler : handlers_) g_signal_handler_disconnect(clock_, handler);
  }
  void arm() {
    armed_ = true;
    start_ = end_time_ = -1;
    frames_ = 0;
  }
  // Waits for the frame; its duration in ms.
  double wait() {
    if (!kui::gtk::runUntil([this] { return end_time_ >= 0; }, kWait)) g_printerr("no frame came\n");
    return end_time_ - start_;
  }
  // After wait: waits until no frame has come for `quiet` (animations ended), at most kWait; the
  // main thread's CPU time at the end of the last frame since arm, in ms.
  double settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) {
    const double deadline = nowMs() + static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(kWait).count());
    for (int frames = frames_; nowMs() < deadline; frames = frames_) {
      if (!kui::gtk::runUntil([&] { return frames_ != frames; }, quiet)) break;
    }
    armed_ = false;
    return last_paint_cpu_;
  }
  // The frames since arm.
  int frames() const { return frames_; }

 private:
  GdkFrameClock* clock_;
  std::vector<gulong> handlers_;
  bool armed_ = false;
  double start_ = -1;
  double end_time_ = -1;
  double last_paint_ = -1;
  double last_paint_cpu_ = -1;
  int frames_ = 0;
};

// Waits for the first frame that draws `widget` (a widget just shown); the time from `start` to its
// end, in ms.
inline double untilFirstFrame(GtkWidget* widget, double start) {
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

inline std::string rowText(int64_t row, int64_t batch) {
  return "Row " + std::to_string(row) + " of batch " + std::to_string(batch);
}

// The same rows in a GtkListView: a list store of strings and labels bound to them.
class GtkInbox {
 public:
  GtkInbox() : GtkInbox(stringStore(), G_CALLBACK(bindString)) {}
  // Over a store of kRows items of another kind (taken): the factory's `bind` handler fills a
  // row's labels from its item (fillRow), `unbind` (when given) lets go of what bind connected.
  GtkInbox(GListStore* items, GCallback bind, GCallback unbind = nullptr)
      : store(items), bind_(bind), unbind_(unbind) {
    for (int64_t row = 0; row < kRows; ++row) shadow.push_back(row);
  }

  static GListStore* stringStore() {
    GListStore* strings = g_list_store_new(GTK_TYPE_STRING_OBJECT);
    std::vector<gpointer> items;
    for (int64_t row = 0; row < kRows; ++row) items.push_back(gtk_string_object_new(rowText(row, 0).c_str()));
    g_list_store_splice(strings, 0, 0, items.data(), static_cast<guint>(items.size()));
    for (gpointer item : items) g_object_unref(item);
    return strings;
  }

  // Fills the labels of a row's box (sender, subject, two-line preview), `subject` its subject.
  static void fillRow(GtkWidget* box, const char* subject) {
    GtkWidget* sender = gtk_widget_get_first_child(box);
    gtk_label_set_text(GTK_LABEL(sender), "Ann Example");
    gtk_label_set_text(GTK_LABEL(gtk_widget_get_next_sibling(sender)), subject);
    gtk_label_set_text(GTK_LABEL(gtk_widget_get_last_child(box)),
                       "A preview of the conversation, long enough to wrap onto a second line and be cut there.");
  }
  static void bindString(GtkListItemFactory*, GtkListItem* item) {
    fillRow(gtk_list_item_get_child(item),
            gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_list_item_get_item(item))));
  }

  GtkListItemFactory* makeFactory() const {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
                       GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
                       gtk_widget_set_size_request(box, -1, static_cast<int>(kRowHeight));
                       for (int i = 0; i < 3; ++i) {
                         GtkWidget* label = gtk_label_new(nullptr);
                         gtk_label_set_xalign(GTK_LABEL(label), 0);
                         gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                         if (i == 2) {
                           gtk_label_set_wrap(GTK_LABEL(label), TRUE);
                           gtk_label_set_lines(GTK_LABEL(label), 2);
                         }
                         gtk_box_append(GTK_BOX(box), label);
                       }
                       gtk_list_item_set_child(item, box);
                     }),
                     nullptr);
    g_signal_connect(factory, "bind", bind_, nullptr);
    if (unbind_ != nullptr) g_signal_connect(factory, "unbind", unbind_, nullptr);
    return factory;
  }
  // GTK's theme pads each row of a list (100 points in all): the list's rows are made as high as
  // the table's, so that as many show.
  static void unpadRows() {
    static const bool done = [] {
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, "listview > row { padding: 0; }", -1);
      gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
      return true;
    }();
    (void)done;
  }
  ~GtkInbox() {
    if (window != nullptr) gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(store);
  }

  // Shows the window of the list, a label and a button, scrolled so that row kBurstAt is the first
  // in view; `firstFrame` (when given) gets the time from making the window to the end of its first
  // frame.
  void show(double* firstFrame = nullptr) {
    unpadRows();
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
    // The first change of the list view's adjustment after it is shown, to a row past those it has
    // made, leaves every row unmapped until the adjustment moves again (GTK 4.8): a burst alone
    // never moves it, so the list would be measured empty. Scrolled to the item first, it has the
    // rows there; the adjustment then puts the row at the top.
    gtk_widget_activate_action(list, "list.scroll-to-item", "u", static_cast<guint>(kBurstAt));
    settle();
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) * kBurstAt / kRows);
    settle();
  }

  // The row widgets the list view has mapped now.
  int rowsShown() const {
    int shown = 0;
    for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr; row = gtk_widget_get_next_sibling(row))
      shown += gtk_widget_get_mapped(row) ? 1 : 0;
    return shown;
  }

  // The subject of the row at the top of the list's view, empty when none shows there: a case
  // stops unless it is the row the table shows there too.
  std::string topSubject() const {
    for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr; row = gtk_widget_get_next_sibling(row)) {
      graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
      if (!gtk_widget_get_mapped(row) || !gtk_widget_compute_point(row, list, &origin, &at) || std::abs(at.y) >= 0.5)
        continue;
      GtkWidget* box = gtk_widget_get_first_child(row);  // the factory's
      return gtk_label_get_text(GTK_LABEL(gtk_widget_get_next_sibling(gtk_widget_get_first_child(box))));
    }
    return "";
  }

  void settle() {
    FrameWatch watch(list);
    watch.arm();
    gtk_widget_queue_draw(list);
    watch.wait();
  }

  // The burst on the rows: the new items of the span it touched, worked out ahead of the timing
  // (the table's data source, too, has its rows at hand)...
  std::vector<gpointer> nextBurst() {
    std::vector<gpointer> items;
    for (const std::string& text : nextTexts()) items.push_back(gtk_string_object_new(text.c_str()));
    return items;
  }
  // ...or as the texts the span's rows are to show.
  std::vector<std::string> nextTexts() {
    ++batch;
    const auto at = static_cast<size_t>(kBurstAt);
    for (int i = 0; i < 25; ++i) shadow.erase(shadow.begin() + at + 2);
    for (int i = 0; i < 10; ++i) {
      int64_t moved = shadow[at + i % 5];
      shadow.erase(shadow.begin() + at + i % 5);
      shadow.insert(shadow.begin() + at + 5 + i % 4, moved);
    }
    for (int i = 0; i < 25; ++i) shadow.insert(shadow.begin() + at + 3, kRows + batch * 100 + i);
    std::vector<std::string> texts;
    for (size_t i = 0; i < kBurstSpan; ++i) texts.push_back(rowText(shadow[at + i], batch));
    return texts;
  }
  // ...given to the list as one splice, which takes them.
  void splice(std::vector<gpointer> items) {
    g_list_store_splice(store, static_cast<guint>(kBurstAt), static_cast<guint>(kBurstSpan), items.data(),
                        static_cast<guint>(items.size()));
    for (gpointer item : items) g_object_unref(item);
  }

  // The rows the burst reaches: it leaves as many as it found.
  static constexpr size_t kBurstSpan = 40;

  GListStore* store;
  GCallback bind_;
  GCallback unbind_;
  std::vector<int64_t> shadow;
  GtkWidget* list = nullptr;
  GtkWidget* scrolled = nullptr;
  GtkWidget* window = nullptr;
  int64_t batch = 0;
};

// Runs the program again in a virtual display (tests/ui/kit/gtk/gui-session at `session`) when
// GTK finds none; answers only when the display is there (true) or could not be had (false).
inline bool installOrRunInDisplay(const char* session, int argc, char** argv) {
  if (kui::gtk::install()) return true;
  if (g_getenv("KESTRUN_GUI_SESSION") != nullptr) {
    g_printerr("no display, even in the virtual session\n");
    return false;
  }
  g_setenv("KESTRUN_GUI_SESSION", "1", TRUE);
  std::vector<char*> again{const_cast<char*>(session), argv[0]};
  for (int i = 1; i < argc; ++i) again.push_back(argv[i]);
  again.push_back(nullptr);
  execv(session, again.data());
  g_printerr("%s could not run\n", session);
  return false;
}

}  // namespace gtk_baseline
