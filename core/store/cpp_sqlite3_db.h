// One SQLite connection. Every failure is thrown as CppSQLite3Exception. Files are opened through
// the encrypting file layer, so a connection keyed with setKey right after open reads and writes
// only encrypted pages. One thread at a time uses a connection and its statements: SQLite guards
// its shared state, but not the connection itself.
#pragma once

#include <sqlite3.h>

#include <climits>
#include <cstdint>

#include "core/store/cpp_sqlite3_query.h"
#include "core/store/cpp_sqlite3_statement.h"
#include "core/store/cpp_sqlite3_table.h"

class CppSQLite3DB {
 public:
  CppSQLite3DB() = default;
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  virtual ~CppSQLite3DB();

  // Read-write, created when missing; "file:" URIs are accepted. On failure the handle stays
  // and is closed by the destructor. An open connection is closed first (see close).
  void open(const char* file);
  // What a keyed connection's page cache may hold unless told otherwise. Pages in the cache are
  // decrypted, and a page read past it is decrypted again unless the shared decrypted pages hold
  // it (decrypted_page_cache.h), so a keyed connection keeps more than SQLite's default 2 MiB:
  // a database of 100,000 short rows whole, or four times what the open lists of a mailbox of
  // 100,000 conversations read after a commit. SQLite fills the cache only with pages it reads,
  // so a smaller database costs its own size. docs/store-format.md weighs the default.
  static constexpr int64_t kDefaultKeyedPageCacheBytes = 16LL << 20;
  // The most a page cache limit can be: SQLite counts it in KiB in an int.
  static constexpr int64_t kMaxPageCacheBytes = int64_t{INT_MAX} << 10;

  // Keys the connection and gives it the keyed page cache; belongs right after open, before
  // anything reads the database. Sizing the cache reads the schema: an I/O failure then throws
  // here, while a file the key does not open is reported by the first statement.
  void setKey(const char* key, int len);
  // How much memory the connection's page cache may take, from 0 (the pages in use only) to
  // kMaxPageCacheBytes, rounded down to KiB. A limit outside that range throws CPPSQLITE_ERROR
  // naming it, and the cache keeps its limit.
  void setPageCacheLimit(int64_t bytes);
  // Fails while statements of the connection still exist; the connection then stays open.
  void close();

  // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY,
  // or, in a shared cache, with SQLITE_LOCKED (table_lock_wait.h); 60 s unless set.
  void setBusyTimeout(int ms);

  // Runs every statement of `sql` and returns the rows changed by the last one.
  int execDML(const char* sql);
  // Compiles the first statement of `sql`; the query owns the statement.
  CppSQLite3Query execQuery(const char* sql);
  int execScalar(const char* sql, int null_value = 0);
  CppSQLite3Statement compileStatement(const char* sql);
  // Unlike the rest, does not wait out another connection's table lock in a shared cache:
  // sqlite3_get_table steps the statements itself, and running `sql` again from the start could
  // repeat its first statements. Only tests read tables so.
  CppSQLite3Table getTable(const char* sql);
  bool tableExists(const char* table);

  int64_t lastRowId();
  bool isAutoCommit();

  // The raw handle, for the few callers that need SQLite's own API (null when not open).
  sqlite3* handle() const { return db_; }

 private:
  void checkDB() const;
  sqlite3_stmt* compile(const char* sql);

  sqlite3* db_ = nullptr;
  int busy_timeout_ms_ = 60000;
};
