/*
 * Keeps pending work in two structures that change together under one mutex: a map ordered by due
 * time and then sequence, and an index from id to map key, so that an item can be found by id
 * without a scan. Scheduling inserts into both and, once the lock is released, calls wake() if the
 * new item is first. runDue() takes items off the front through runNext(), which puts a repeating
 * timer back before running its work.
 */
#include "ui/kit/run_loop.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/log.h"
#include "ui/kit/process_slot.h"

namespace kui {

namespace {

ProcessSlot<RunLoop>& mainLoop() {
  static auto* const slot = new ProcessSlot<RunLoop>;  // never destroyed: other threads may post at exit
  return *slot;
}

}  // namespace

std::shared_ptr<RunLoop> RunLoop::main() { return mainLoop().get(); }

void RunLoop::setMain(std::shared_ptr<RunLoop> loop) { mainLoop().set(std::move(loop)); }

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

RunLoop::~RunLoop() = default;

void RunLoop::wake(Duration) {}

// Drops the id and passes no owner, so posted work can't be cancelled by its caller or by
// cancelAll().
void RunLoop::post(Work work) { schedule(Duration{0}, Duration{0}, std::move(work), nullptr); }

TimerId RunLoop::performAfter(Duration delay, Work work, const void* owner) {
  if (delay < Duration{0}) delay = Duration{0};
  return schedule(delay, Duration{0}, std::move(work), owner);
}

TimerId RunLoop::repeatEvery(Duration interval, Work work, const void* owner) {
  if (interval < kMinimumInterval) interval = kMinimumInterval;
  return schedule(interval, interval, std::move(work), owner);
}

TimerId RunLoop::schedule(Duration delay, Duration interval, Work work, const void* owner) {
  TimerId id;
  Duration due;
  bool earliest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The clock is read under the lock, so due times of posts grow with their sequence.
    due = later(clock_->now(), delay);
    id = nextId_++;
    Key key{due, nextSequence_++};
    queue_.emplace(key, std::make_shared<Item>(Item{id, std::move(work), owner, interval}));
    keys_.emplace(id, key);
    // Sequences are unique, so equality means the new item is at the front. A post due at the same
    // time as an older item sorts behind it and causes no wake.
    earliest = queue_.begin()->first.sequence == key.sequence;
  }
  if (earliest) wake(due);
  return id;
}

bool RunLoop::cancel(TimerId id) {
  std::shared_ptr<Item> item;  // released outside the lock: its work may own anything
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = keys_.find(id);
  if (found == keys_.end()) return false;
  auto queued = queue_.find(found->second);
  item = std::move(queued->second);
  queue_.erase(queued);
  keys_.erase(found);
  return true;
}

size_t RunLoop::cancelAll(const void* owner) {
  // Null marks work without an owner, posts included, and must not match all of it.
  if (owner == nullptr) return 0;
  // Declared before the lock, so the cancelled work is destroyed after the mutex is released.
  std::vector<std::shared_ptr<Item>> items;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->second->owner == owner) {
      keys_.erase(it->second->id);
      items.push_back(std::move(it->second));
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  return items.size();
}

bool RunLoop::isPending(TimerId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.count(id) != 0;
}

std::optional<Duration> RunLoop::nextDue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  return queue_.begin()->first.due;
}

bool RunLoop::runNext(Duration limit, const std::function<void(Duration)>& before) {
  std::shared_ptr<Item> item;
  Duration due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty() || queue_.begin()->first.due > limit) return false;
    auto first = queue_.begin();
    due = first->first.due;
    // This reference keeps the work alive while it runs, even if it cancels its own timer.
    item = first->second;
    queue_.erase(first);
    if (item->interval > Duration{0}) {
      // Scheduled again before it runs, so that it may cancel itself. A loop that fell behind
      // skips the fire times it missed rather than firing for each of them.
      Duration next = later(due, item->interval);
      Duration now = clock_->now();
      // With interval 100, due 100 and now 350, next starts at 200 and moves on by (150 / 100 + 1)
      // * 100 = 200 to 400, skipping 200 and 300.
      if (next <= now) next = later(next, ((now - next) / item->interval + 1) * item->interval);
      Key key{next, nextSequence_++};
      queue_.emplace(key, item);
      keys_[item->id] = key;
    } else {
      keys_.erase(item->id);
    }
  }
  if (before) before(due);
  try {
    item->work();
  } catch (...) {
    Log::error("run loop work threw " + describeCurrentException());
  }
  return true;
}

// The clock is read again for each item, so work that falls due during the run is included.
size_t RunLoop::runDue() {
  size_t ran = 0;
  while (runNext(now(), nullptr)) ++ran;
  return ran;
}

}  // namespace kui
