// Running a statement through another connection's table lock in a shared cache.
//
// Connections that share a cache (a "cache=shared" name, as the in-memory database is) lock
// tables, not the file. A statement that meets a table that another of those connections is
// writing, or still reading while it writes, fails at once with SQLITE_LOCKED, and so does the
// compiling of any statement while another connection holds an uncommitted change of the schema:
// SQLite never asks the busy handler that waits out a file lock. Left so, a read on one thread
// fails whenever the core thread happens to be committing to the same table.
//
// These functions wait instead, the way SQLite documents it (sqlite3_unlock_notify): until the
// connection holding the lock ends its transaction, then they run the call again from the start.
// One call waits at most `timeout_ms` (the connection's busy time-out, as a wait for a file lock
// does) in all, however often the lock is released and taken again meanwhile; so a lock held by a
// connection on the waiting thread itself, which can never end while it waits, still fails with
// SQLITE_LOCKED, naming its table. A wait that would close a circle of connections waiting on one
// another fails at once, as SQLite refuses it.
//
// Every statement of CppSQLite3DB and CppSQLite3Statement runs through these, execDML's and
// compiling included; getTable alone does not (see cpp_sqlite3_db.h).
//
// Threads: the connection is used on the calling thread only; the connection that releases the
// lock wakes it from its own thread.
#pragma once

#include <sqlite3.h>

namespace libkestrun::internal {

// sqlite3_step, except that a statement stopped by a shared-cache table lock waits for it as
// above and starts again. Only a statement's first step can meet one: a statement takes the
// locks of every table it touches before it yields its first row.
int step_waiting_for_unlock(sqlite3_stmt* stmt, int timeout_ms);

// sqlite3_prepare_v2 of the first statement of `sql`, waiting out a schema locked by another
// connection as above.
int prepare_waiting_for_unlock(sqlite3* db, const char* sql, int timeout_ms, sqlite3_stmt** stmt,
                               const char** tail);

}  // namespace libkestrun::internal
