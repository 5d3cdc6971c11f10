// The program's run loop: the main run loop (run_loop.h) driven by a GLib source on the default
// main context, so that posted work, delayed performs and timers run between GTK's events.
//
// Its clock is GLib's monotonic clock, counted from the loop's creation. wake() moves the source's
// ready time earlier, which also wakes the main context when another thread posts. When the source
// fires it runs everything due, sets its ready time to the next due time (or none), and tells the
// turn observer, which the backend uses to bring the windows up to date with what the work changed.
//
// Threads: as RunLoop; the observer is set and called on the main thread. `readyMutex_` serialises
// the moves of the ready time, so that a post from another thread is never lost behind the main
// thread's reset of it; it is taken before RunLoop's own lock, never inside it.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>

#include "ui/kit/run_loop.h"

namespace kui::gtk {

class MonotonicClock : public Clock {
 public:
  MonotonicClock() : start_(g_get_monotonic_time()) {}
  Duration now() const override { return Duration{g_get_monotonic_time() - start_}; }
  // GLib's monotonic time of the clock's reading `time`.
  int64_t monotonicTime(Duration time) const { return start_ + time.count(); }

 private:
  const int64_t start_;
};

class GtkRunLoop : public RunLoop {
 public:
  // A loop whose source is attached to the default main context.
  static std::shared_ptr<GtkRunLoop> create();
  ~GtkRunLoop() override;

  void setTurnObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 protected:
  void wake(Duration due) override;

 private:
  struct LoopSource;

  explicit GtkRunLoop(std::shared_ptr<MonotonicClock> clock);
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
  // Sets the ready time to the next due time; the main thread after a turn.
  void reschedule();

  const std::shared_ptr<MonotonicClock> monotonic_;
  GSource* source_ = nullptr;
  std::mutex readyMutex_;
  std::function<void()> observer_;
};

}  // namespace kui::gtk
