#include "core/foundation/thread_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace libkestrun::thread_pool {

namespace {

struct Task {
  std::function<void()> fn;
  const void* user = nullptr;  // null: nobody's
};

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;      // a function was queued, or the pool stops
  std::condition_variable finished;  // a function returned
  std::deque<Task> queue;
  bool stopping = false;
  std::vector<std::thread> workers;
  std::vector<const void*> users;                // joined and not left, oldest first
  std::unordered_map<const void*, int> running;  // functions running, by user
  // Every field is guarded by mutex.
};

Pool& pool() {
  static Pool p;
  return p;
}

// The user the calling thread posts for: its core's (attach_thread), or on a worker the user of
// the function it runs; null on any other thread.
thread_local const void* thread_user = nullptr;

// Caller holds the lock.
void start_locked(Pool& p, uint64_t count) {
  p.stopping = false;
  for (uint64_t i = 0; i < count; ++i) p.workers.emplace_back(_worker);
}

bool has_user(const Pool& p, const void* user) {
  return std::find(p.users.begin(), p.users.end(), user) != p.users.end();
}

}  // namespace

void start(uint64_t count) {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  start_locked(p, count);
}

void post(std::function<void()> fn) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  const void* user = thread_user;
  if (user != nullptr && !has_user(p, user)) {
    lock.unlock();  // `fn` goes here, outside the lock, in case its captures post again
    return;
  }
  if (user == nullptr && !p.users.empty()) user = p.users.back();
  p.queue.push_back({std::move(fn), user});
  p.wake.notify_one();
}

void stop() {
  Pool& p = pool();
  std::vector<std::thread> workers;
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stopping = true;
    p.wake.notify_all();
    workers.swap(p.workers);
  }
  for (auto& worker : workers) worker.join();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    dropped.swap(p.queue);
  }
  // `dropped` goes out of scope here, outside the lock, in case a function's captures post again.
}

void join(const void* user, uint64_t count) {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.users.erase(std::remove(p.users.begin(), p.users.end(), user), p.users.end());
  p.users.push_back(user);
  if (p.workers.empty()) start_locked(p, count);
}

void attach_thread(const void* user) { thread_user = user; }

void leave(const void* user) {
  Pool& p = pool();
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.users.erase(std::remove(p.users.begin(), p.users.end(), user), p.users.end());
    auto theirs = std::stable_partition(p.queue.begin(), p.queue.end(),
                                        [user](const Task& task) { return task.user != user; });
    std::move(theirs, p.queue.end(), std::back_inserter(dropped));
    p.queue.erase(theirs, p.queue.end());
  }
  dropped.clear();  // outside the lock, in case the captures post again
  bool last = false;
  {
    std::unique_lock<std::mutex> lock(p.mutex);
    p.finished.wait(lock, [&] { return p.running.count(user) == 0; });
    last = p.users.empty();
  }
  if (last) stop();
}

void _worker() {
  Pool& p = pool();
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.wake.wait(lock, [&] { return p.stopping || !p.queue.empty(); });
      if (p.stopping) return;
      task = std::move(p.queue.front());
      p.queue.pop_front();
      ++p.running[task.user];
    }
    thread_user = task.user;
    task.fn();
    task.fn = nullptr;  // the captures go before the function counts as finished
    thread_user = nullptr;
    {
      std::lock_guard<std::mutex> lock(p.mutex);
      if (--p.running[task.user] == 0) p.running.erase(task.user);
      p.finished.notify_all();
    }
  }
}

}  // namespace libkestrun::thread_pool
