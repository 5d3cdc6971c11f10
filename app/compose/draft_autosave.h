// DraftAutosave: when one compose view saves its draft on its own. A change makes the draft dirty;
// the first change schedules the save `delay` later (later changes do not move it), and the save
// runs then if the draft is still dirty. A save in between makes it clean but leaves the pending
// save, which then finds the draft clean, or dirty again. When the pending save fires, the view's
// save runs and nothing is pending after it, whatever the save did; a view without a draft saves
// nothing and stays dirty until its next change schedules the save again.
//
//   flag, save pending | setDirty(true)   setDirty(false)   the save fires            cancel()
//   -------------------+----------------------------------------------------------------------------
//   clean, none        | dirty, pending   clean, none       -                         clean, none
//   dirty, pending     | dirty, pending   clean, pending    saved: clean, none        dirty, none
//                      |                                    no draft: dirty, none
//   clean, pending     | dirty, pending   clean, pending    clean, none               clean, none
//   dirty, none        | dirty, pending   clean, none       -                         dirty, none
//
// Ownership: its ComposeView owns it; the timer goes with it, so the save never runs into a view
// that has gone. The timer's work holds `this`, so it is neither copied nor moved. Threads: main
// thread only.
#pragma once

#include <functional>
#include <utility>

#include "ui/kit/run_loop.h"
#include "ui/kit/timer.h"

namespace kestrun {

class DraftAutosave {
 public:
  // `saveIfDirty` is the view's save, which asks isDirty() itself.
  DraftAutosave(kui::Duration delay, std::function<void()> saveIfDirty)
      : delay_(delay), saveIfDirty_(std::move(saveIfDirty)) {}
  DraftAutosave(const DraftAutosave&) = delete;
  DraftAutosave& operator=(const DraftAutosave&) = delete;

  bool isDirty() const { return dirty_; }
  // Marks the draft dirty or clean; dirty schedules the save unless one is pending.
  void setDirty(bool dirty) {
    dirty_ = dirty;
    if (!dirty || timer_.isValid()) return;
    timer_ = kui::Timer::scheduled(delay_, false, [this] {
      saveIfDirty_();
      timer_.invalidate();
    });
  }
  // Drops the pending save (the message is being sent); the draft stays as dirty as it was.
  void cancel() { timer_.invalidate(); }

 private:
  kui::Duration delay_;
  std::function<void()> saveIfDirty_;
  bool dirty_ = false;
  kui::Timer timer_;
};

}  // namespace kestrun
