// One SQLite connection. Every failure is thrown as CppSQLite3Exception. Files are opened through
// the encrypting file layer, so a connection keyed with setKey right after open reads and writes
// only encrypted pages. One thread at a time uses a connection and its statements: SQLite guards
// its shared state, but not the connection itself.
#pragma once

#include <sqlite3.h>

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
  // decrypted; every page read past it is decrypted again, so a keyed connection keeps far more
  // than SQLite's default 2 MiB. SQLite fills the cache only with pages it reads: a database
  // smaller than the limit costs its own size.
  static constexpr int64_t kDefaultKeyedPageCacheBytes = 32LL << 20;

  // Keys the connection and gives it the keyed page cache; belongs right after open, before
  // anything reads the database. Sizing the cache reads the schema: an I/O failure then throws
  // here, while a file the key does not open is reported by the first statement.
  void setKey(const char* key, int len);
  // How much memory the connection's page cache may take, rounded down to KiB (at least 1).
  void setPageCacheLimit(int64_t bytes);
  // Fails while statements of the connection still exist; the connection then stays open.
  void close();

  void setBusyTimeout(int ms);

  // Runs every statement of `sql` and returns the rows changed by the last one.
  int execDML(const char* sql);
  // Compiles the first statement of `sql`; the query owns the statement.
  CppSQLite3Query execQuery(const char* sql);
  int execScalar(const char* sql, int null_value = 0);
  CppSQLite3Statement compileStatement(const char* sql);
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
