// A ledger clock that tests move by hand. Every wait is a plain wait on the caller's condition
// variable; moving the clock wakes every waiter, so deadlines fall due exactly when the test says.
// `advance_ms` and `settle` then wait until a given number of threads wait again, so a test knows
// that the ledger's threads have acted on the new time (and on anything queued before).
//
// Threads: any. A component must not be destroyed while the clock is being moved.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "app/analytics/ledger/clock.h"

namespace ledger_test {

class ManualClock final : public libledger::Clock {
 public:
  explicit ManualClock(int64_t wall_ms = 1700000000000) : wall_ms_(wall_ms) {}

  int64_t wall_ms() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return wall_ms_;
  }
  int64_t monotonic_ns() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return monotonic_ns_;
  }

  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline_ns) override {
    std::list<Waiter>::iterator self;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // The caller read the time before this; a move since then must not be slept through.
      if (monotonic_ns_ >= deadline_ns) return;
      self = waiters_.insert(waiters_.end(), Waiter{&cv, lock.mutex(), epoch_, deadline_ns});
      changed_.notify_all();
    }
    cv.wait(lock);
    std::lock_guard<std::mutex> guard(mutex_);
    waiters_.erase(self);
  }

  // Moves both clocks forward, then waits until `waiters` threads wait again.
  bool advance_ms(int64_t ms, size_t waiters) {
    return move([&] {
      wall_ms_ += ms;
      monotonic_ns_ += ms * 1000000;
    }, waiters);
  }
  // Sets the wall clock alone (it may go back), then waits as above.
  bool set_wall_ms(int64_t ms, size_t waiters) {
    return move([&] { wall_ms_ = ms; }, waiters);
  }
  // Moves nothing; wakes every waiter and waits until `waiters` threads wait again, that is until
  // they have done what was queued for them.
  bool settle(size_t waiters) {
    return move([] {}, waiters);
  }
  // The earliest deadline of a waiting thread, relative to now; -1 when none waits with one.
  int64_t next_deadline_in_ns() {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t best = -1;
    for (const Waiter& waiter : waiters_) {
      if (waiter.deadline_ns == kNever) continue;
      int64_t in = waiter.deadline_ns - monotonic_ns_;
      if (best < 0 || in < best) best = in;
    }
    return best;
  }

 private:
  struct Waiter {
    std::condition_variable* cv;
    std::mutex* mutex;
    uint64_t epoch;
    int64_t deadline_ns;
  };

  template <class Change>
  bool move(Change change, size_t waiters) {
    std::list<Waiter> woken;
    uint64_t epoch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
      epoch = ++epoch_;
      woken = waiters_;
    }
    for (const Waiter& waiter : woken) {
      std::lock_guard<std::mutex> lock(*waiter.mutex);
      waiter.cv->notify_all();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return static_cast<size_t>(std::count_if(waiters_.begin(), waiters_.end(),
                                               [&](const Waiter& w) { return w.epoch == epoch; })) >= waiters;
    });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t wall_ms_;
  int64_t monotonic_ns_ = 1000000000000;
  uint64_t epoch_ = 0;
  std::list<Waiter> waiters_;
};

}  // namespace ledger_test
