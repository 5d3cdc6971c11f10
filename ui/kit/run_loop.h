// The main thread's run loop: work posted from any thread, delayed performs and repeating timers,
// all run one at a time on the main thread in the order in which they fall due; work due at the
// same time runs in the order in which it was posted or scheduled (a repeating timer counts as
// scheduled again when it fires). Posted work is due at once, so posts run strictly first in, first
// out, and after earlier work that is already due.
//
// The loop keeps the queue and the order; a backend drives it. The backend calls runDue() on the
// main thread when work may be due, and hears through wake() when the earliest due time may have
// changed (the GTK backend moves a GLib source's ready time; the headless loop moves a virtual
// clock instead, see headless/headless_run_loop.h).
//
// Work that throws is logged and dropped; the loop goes on with the next.
//
// One run loop is the process's main loop (setMain), reached by MainQueue, Timer and animations.
//
// Threads: every member but runDue() may be called from any thread; runDue() on the main thread
// only, never from inside work. `mutex_` guards the queue, the sequence and the id counter; no work
// runs and no backend call is made under it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "ui/kit/clock.h"

namespace kui {

using Work = std::function<void()>;
// Names one scheduled perform or timer; 0 names none.
using TimerId = uint64_t;

class RunLoop {
 public:
  // The shortest interval of a repeating timer, as the platform's timers have.
  static constexpr Duration kMinimumInterval{100};

  virtual ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process's main run loop, or null before one is set. Any thread.
  static std::shared_ptr<RunLoop> main();
  static void setMain(std::shared_ptr<RunLoop> loop);

  Duration now() const { return clock_->now(); }
  const std::shared_ptr<Clock>& clock() const { return clock_; }

  // Runs `work` once as soon as possible, after everything posted or due before it.
  void post(Work work);
  // Runs `work` once after `delay`. `owner` (any address, or null) names the caller for cancelAll.
  // A delay that would pass the clock's last reading (Duration::max()) is held there: the work
  // never falls due.
  TimerId performAfter(Duration delay, Work work, const void* owner = nullptr);
  // Runs `work` every `interval` (at least kMinimumInterval), the first time one interval from now,
  // until cancelled. Fire times are multiples of the interval from the start, so the timer never
  // drifts.
  TimerId repeatEvery(Duration interval, Work work, const void* owner = nullptr);

  // Cancels a pending perform or timer, also from inside its own work; false when it was not
  // pending (already run, cancelled, or 0).
  bool cancel(TimerId id);
  // Cancels every pending perform and timer scheduled with `owner`; returns how many.
  size_t cancelAll(const void* owner);
  bool isPending(TimerId id) const;
  // When the earliest pending work falls due.
  std::optional<Duration> nextDue() const;

  // Main thread: runs, one at a time, every work item due at now(), including work that the work
  // itself makes due. Returns how many ran.
  size_t runDue();

 protected:
  explicit RunLoop(std::shared_ptr<Clock> clock);

  // Any thread, outside the lock: the earliest due time may have become `due`.
  virtual void wake(Duration due);

  // Runs the earliest work item if it is due at `limit` or before; `before` is called, outside the
  // lock, with the item's due time just before it runs. False when nothing was due.
  bool runNext(Duration limit, const std::function<void(Duration)>& before);

 private:
  struct Key {
    Duration due;
    uint64_t sequence;
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : sequence < other.sequence;
    }
  };
  struct Item {
    TimerId id;
    Work work;
    const void* owner;
    Duration interval;  // 0 for a one-shot
  };

  TimerId schedule(Duration due, Duration interval, Work work, const void* owner);

  const std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<Item>> queue_;  // guarded by mutex_
  std::unordered_map<TimerId, Key> keys_;       // pending ids; guarded by mutex_
  uint64_t nextSequence_ = 0;                   // guarded by mutex_
  TimerId nextId_ = 1;                          // guarded by mutex_
};

}  // namespace kui
