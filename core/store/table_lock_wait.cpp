#include "core/store/table_lock_wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace libkestrun::internal {

namespace {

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

// The connection's busy time-out; SQLite keeps no getter but the pragma.
int busy_timeout_ms(sqlite3* db) {
  sqlite3_stmt* pragma = nullptr;
  int ms = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout;", -1, &pragma, nullptr) == SQLITE_OK &&
      sqlite3_step(pragma) == SQLITE_ROW) {
    ms = sqlite3_column_int(pragma, 0);
  }
  sqlite3_finalize(pragma);
  return ms;
}

// Whether the lock that stopped `db` was released within its busy time-out.
bool waited_for_unlock(sqlite3* db) {
  const int timeout_ms = busy_timeout_ms(db);
  if (timeout_ms <= 0) return false;
  UnlockSignal signal;
  // SQLITE_LOCKED when waiting would close a circle of waiting connections. With the lock already
  // released, unlocked() has run before this returns.
  if (sqlite3_unlock_notify(db, unlocked, &signal) != SQLITE_OK) return false;
  std::unique_lock<std::mutex> lock(signal.mutex);
  if (signal.unlocked_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return signal.unlocked; }))
    return true;
  lock.unlock();
  // Cancelling takes the lock SQLite holds while it calls unlocked(), so once this returns no
  // call can reach the signal any more.
  sqlite3_unlock_notify(db, nullptr, nullptr);
  return false;
}

}  // namespace

int step_waiting_for_unlock(sqlite3_stmt* stmt) {
  sqlite3* db = sqlite3_db_handle(stmt);
  int rc = sqlite3_step(stmt);
  // A plain SQLITE_LOCKED (a table dropped under a reader of the same connection) has no other
  // connection to wait for.
  while (rc == SQLITE_LOCKED && sqlite3_extended_errcode(db) == SQLITE_LOCKED_SHAREDCACHE) {
    const bool released = waited_for_unlock(db);
    sqlite3_reset(stmt);  // reports the failure again, which the step below replaces
    // Stepped once more after giving up too: the waiting overwrote the connection's error, and a
    // lock still held reports itself again, naming its table.
    rc = sqlite3_step(stmt);
    if (!released) break;
  }
  return rc;
}

}  // namespace libkestrun::internal
