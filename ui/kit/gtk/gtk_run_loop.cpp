/*
 * Keeps one GLib source whose ready time stands for the earliest work due. wake() can pull that
 * time forward; dispatch() clears it, runs what is due, and reschedule() sets it again from what
 * is left. Both setters convert the loop's clock to GLib's monotonic time, and each change after
 * construction is made under `readyMutex_`.
 */
#include "ui/kit/gtk/gtk_run_loop.h"

#include "ui/kit/gtk/callback_guard.h"

namespace kui::gtk {

struct GtkRunLoop::LoopSource {
  // Must stay the first member: GLib allocates the whole struct but hands out a GSource pointer,
  // which is cast back.
  GSource base;
  GtkRunLoop* loop;
};

std::shared_ptr<GtkRunLoop> GtkRunLoop::create() {
  return std::shared_ptr<GtkRunLoop>(new GtkRunLoop(std::make_shared<MonotonicClock>()));
}

GtkRunLoop::GtkRunLoop(std::shared_ptr<MonotonicClock> clock) : RunLoop(clock), monotonic_(std::move(clock)) {
  // No prepare or check: the source is ready when its ready time comes.
  static GSourceFuncs funcs = {nullptr, nullptr, &GtkRunLoop::dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(LoopSource));
  reinterpret_cast<LoopSource*>(source_)->loop = this;
  g_source_set_name(source_, "kui run loop");
  g_source_set_ready_time(source_, -1);
  g_source_attach(source_, g_main_context_default());
}

GtkRunLoop::~GtkRunLoop() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

void GtkRunLoop::wake(Duration due) {
  std::lock_guard<std::mutex> lock(readyMutex_);
  int64_t target = monotonic_->monotonicTime(due);
  int64_t current = g_source_get_ready_time(source_);
  // -1 means no time is set. With 5000 set, a target of 7000 changes nothing, one of 3000 replaces
  // it.
  if (current < 0 || target < current) g_source_set_ready_time(source_, target);
}

void GtkRunLoop::reschedule() {
  std::lock_guard<std::mutex> lock(readyMutex_);
  std::optional<Duration> next = nextDue();
  g_source_set_ready_time(source_, next ? monotonic_->monotonicTime(*next) : -1);
}

gboolean GtkRunLoop::dispatch(GSource* source, GSourceFunc, gpointer) {
  GtkRunLoop* loop = reinterpret_cast<LoopSource*>(source)->loop;
  // The work itself cannot throw out of runDue(); what does is the loop's own, see callback_guard.h.
  guardOrAbort("the run loop", [&] {
    {
      // Released before runDue(): work that posts may re-enter wake(), and this mutex is not
      // recursive.
      std::lock_guard<std::mutex> lock(loop->readyMutex_);
      g_source_set_ready_time(source, -1);
    }
    size_t ran = loop->runDue();
    loop->reschedule();
    if (ran > 0 && loop->observer_) loop->observer_();
  });
  return G_SOURCE_CONTINUE;
}

}  // namespace kui::gtk
