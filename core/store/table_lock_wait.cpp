#include "core/store/table_lock_wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace libkestrun::internal {

namespace {

using Clock = std::chrono::steady_clock;

// What the waiting thread sleeps on; SQLite calls unlocked() on the releasing thread.
struct UnlockSignal {
  std::mutex mutex;
  std::condition_variable unlocked_cv;
  bool unlocked = false;  // guarded by mutex
};

void unlocked(void** signals, int count) {
  for (int i = 0; i < count; ++i) {
    auto* signal = static_cast<UnlockSignal*>(signals[i]);
    // Notified under the mutex: the waiter may return and destroy the signal once it can lock it.
    std::lock_guard<std::mutex> lock(signal->mutex);
    signal->unlocked = true;
    signal->unlocked_cv.notify_all();
  }
}

// Whether the lock that stopped `db` was released before `deadline`.
bool waited_for_unlock(sqlite3* db, Clock::time_point deadline) {
  UnlockSignal signal;
  // SQLITE_LOCKED when waiting would close a circle of waiting connections. With the lock already
  // released, unlocked() has run before this returns.
  if (sqlite3_unlock_notify(db, unlocked, &signal) != SQLITE_OK) return false;
  std::unique_lock<std::mutex> lock(signal.mutex);
  if (signal.unlocked_cv.wait_until(lock, deadline, [&] { return signal.unlocked; })) return true;
  lock.unlock();
  // Cancelling takes the lock SQLite holds while it calls unlocked(), so once this returns no
  // call can reach the signal any more.
  sqlite3_unlock_notify(db, nullptr, nullptr);
  return false;
}

// Runs `attempt` (a step or a prepare, answering SQLite's result code) until it meets no other
// connection's lock or the time-out has passed since the first try.
template <typename Attempt>
int retry_while_locked(sqlite3* db, int timeout_ms, Attempt attempt) {
  int rc = attempt();
  if (timeout_ms <= 0) return rc;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // A plain SQLITE_LOCKED (a table dropped under a reader of the same connection) has no other
  // connection to wait for. Masked, so that extended result codes would not hide a lock.
  while ((rc & 0xff) == SQLITE_LOCKED && sqlite3_extended_errcode(db) == SQLITE_LOCKED_SHAREDCACHE) {
    const bool released = waited_for_unlock(db, deadline);
    // Tried once more after giving up too: the waiting overwrote the connection's error, and a
    // lock still held reports itself again, naming its table.
    rc = attempt();
    if (!released) break;
  }
  return rc;
}

}  // namespace

int step_waiting_for_unlock(sqlite3_stmt* stmt, int timeout_ms) {
  bool failed_before = false;
  return retry_while_locked(sqlite3_db_handle(stmt), timeout_ms, [stmt, &failed_before] {
    // A failed statement runs again only once reset; the reset reports the failure again, which
    // the step replaces.
    if (std::exchange(failed_before, true)) sqlite3_reset(stmt);
    return sqlite3_step(stmt);
  });
}

int prepare_waiting_for_unlock(sqlite3* db, const char* sql, int timeout_ms, sqlite3_stmt** stmt,
                               const char** tail) {
  return retry_while_locked(db, timeout_ms, [=] { return sqlite3_prepare_v2(db, sql, -1, stmt, tail); });
}

}  // namespace libkestrun::internal
