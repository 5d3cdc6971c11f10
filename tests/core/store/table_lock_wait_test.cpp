// Two connections sharing the cache of one in-memory database, as the core's centers do in tests
// and benchmarks: one holds a table lock while the other, on another thread, runs a statement.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/store/cpp_sqlite3.h"
#include "thrown_by.h"

namespace {

using kestrun_test::thrown_by;

constexpr char kDatabase[] = "file:table-lock-wait?mode=memory&cache=shared";

// Raised when a statement of the connection has finished a step, failed ones included: the
// statement under test has met the lock and failed once, so releasing the lock after this tests
// the wait and not the order the threads happened to run in.
class StepFinished {
 public:
  explicit StepFinished(CppSQLite3DB& db) {
    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_PROFILE, &StepFinished::traced, this);
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_cv_.wait(lock, [this] { return finished_; });
  }

 private:
  static int traced(unsigned, void* self, void*, void*) {
    auto* step = static_cast<StepFinished*>(self);
    std::lock_guard<std::mutex> lock(step->mutex_);
    step->finished_ = true;
    step->finished_cv_.notify_all();
    return 0;
  }

  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = false;  // guarded by mutex_
};

class TableLockWait : public ::testing::Test {
 protected:
  void SetUp() override {
    holder_.open(kDatabase);
    holder_.execDML("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t VALUES (1, 1);");
    waiter_.open(kDatabase);
  }

  CppSQLite3DB holder_;
  CppSQLite3DB waiter_;
};

// A statement that meets another connection's table lock waits until that connection's
// transaction ends, then runs, and sees what it committed.
TEST_F(TableLockWait, StatementsWaitForTheLockToGo) {
  const auto writing = [](CppSQLite3DB& holder) -> std::function<void()> {
    holder.execDML("BEGIN; UPDATE t SET v = 2;");
    return [&holder] { holder.execDML("COMMIT;"); };
  };
  const auto reading = [](CppSQLite3DB& holder) -> std::function<void()> {
    // A read still on its rows keeps the table's read lock.
    auto query = std::make_shared<CppSQLite3Query>(holder.execQuery("SELECT v FROM t;"));
    return [query] { query->finalize(); };
  };
  struct Case {
    const char* name;
    std::function<std::function<void()>(CppSQLite3DB&)> hold;  // takes the lock, returns its release
    std::function<void(CppSQLite3DB&)> run;                    // meets the lock
    int v;                                                     // the row's value after both
  } cases[] = {
      {"a query while the table is written", writing, [](CppSQLite3DB& db) { db.execScalar("SELECT v FROM t;"); },
       2},
      {"a compiled query while the table is written", writing,
       [](CppSQLite3DB& db) {
         CppSQLite3Statement read = db.compileStatement("SELECT v FROM t WHERE id = ?;");
         read.bind(1, 1);
         read.execScalar();
       },
       2},
      {"a write while the table is written", writing,
       [](CppSQLite3DB& db) { db.compileStatement("UPDATE t SET v = v * 10;").execDML(); }, 20},
      {"a write while the table is read", reading,
       [](CppSQLite3DB& db) { db.compileStatement("UPDATE t SET v = 3;").execDML(); }, 3},
      {"execDML while the table is read", reading, [](CppSQLite3DB& db) { db.execDML("UPDATE t SET v = 4;"); }, 4},
      {"execDML's later statement while the table is written", writing,
       [](CppSQLite3DB& db) { db.execDML("SELECT 1; UPDATE t SET v = v + 5;"); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holder_.execDML("UPDATE t SET v = 1;");
    const std::function<void()> release = c.hold(holder_);
    StepFinished stepped(waiter_);
    std::optional<std::string> failure;
    std::thread waiting([&] {
      try {
        c.run(waiter_);
      } catch (const CppSQLite3Exception& e) {
        failure = e.errorMessage();
      }
    });
    stepped.wait();
    release();
    waiting.join();
    sqlite3_trace_v2(waiter_.handle(), 0, nullptr, nullptr);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(holder_.execScalar("SELECT v FROM t;"), c.v);
  }
}

// A lock held by a connection of the waiting thread cannot go while that thread waits: the
// statement fails at the end of its busy time-out, naming what is locked, rather than waiting
// forever; once the lock goes, the statement runs.
TEST_F(TableLockWait, LockOfTheWaitingThreadFailsAfterTheBusyTimeOut) {
  struct Case {
    const char* name;
    const char* hold;                               // run by the holder in a transaction
    std::function<void(CppSQLite3DB&)> run;         // meets the lock
    const char* message;
  } cases[] = {
      {"a query of a written table", "UPDATE t SET v = 2;", [](CppSQLite3DB& db) { db.execScalar("SELECT v FROM t;"); },
       "database table is locked: t"},
      {"execDML on a written table", "UPDATE t SET v = 2;", [](CppSQLite3DB& db) { db.execDML("UPDATE t SET v = 3;"); },
       "database table is locked"},
      {"a compile while the schema changes", "CREATE TABLE u (x);",
       [](CppSQLite3DB& db) { db.compileStatement("SELECT v FROM t;"); }, "database schema is locked: main"},
  };
  waiter_.setBusyTimeout(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holder_.execDML((std::string("BEGIN; ") + c.hold).c_str());
    const CppSQLite3Exception e = thrown_by([&] { c.run(waiter_); });
    EXPECT_EQ(e.errorCode(), SQLITE_LOCKED);
    EXPECT_NE(std::string(e.errorMessage()).find(c.message), std::string::npos) << e.errorMessage();
    holder_.execDML("ROLLBACK;");
    EXPECT_NO_THROW(c.run(waiter_));
  }
}

// Two readers take turns so that the table is never free: each release wakes the waiting writer
// only to meet the other reader. The busy time-out bounds the whole wait, not each round of it,
// so the write fails rather than waiting as long as readers keep coming.
TEST_F(TableLockWait, TheBusyTimeOutBoundsTheWholeWait) {
  CppSQLite3DB other;
  other.open(kDatabase);
  waiter_.setBusyTimeout(50);
  CppSQLite3DB* readers[] = {&holder_, &other};
  std::optional<CppSQLite3Query> reads[2];
  // Read before the writer starts, so that it never finds the table free.
  reads[0].emplace(holder_.execQuery("SELECT v FROM t;"));
  std::atomic<bool> done = false;
  std::optional<int> code;
  std::thread writing([&] {
    try {
      waiter_.execDML("UPDATE t SET v = 2;");
    } catch (const CppSQLite3Exception& e) {
      code = e.errorCode();
    }
    done = true;
  });
  for (size_t turn = 1; !done; ++turn) {
    reads[turn % 2].emplace(readers[turn % 2]->execQuery("SELECT v FROM t;"));
    reads[(turn + 1) % 2].reset();
  }
  writing.join();
  EXPECT_EQ(code, SQLITE_LOCKED);
}

}  // namespace
