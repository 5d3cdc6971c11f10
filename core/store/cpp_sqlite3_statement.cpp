/*
 * Runs one compiled SQLite statement as often as needed: values are bound by position or name,
 * then the statement is stepped, waiting for locks within the busy timeout. Once execDML has
 * stepped the statement it resets it whatever the outcome, so new values can be bound at once.
 * execQuery instead lends the statement to a cursor, and reset must be called before the next
 * bind. Bound values outlast a reset. The object owns the statement, so a cursor must not be used
 * after its statement is finalized.
 */
#include "core/store/cpp_sqlite3_statement.h"

#include <utility>

#include "core/store/cpp_sqlite3_exception.h"
#include "core/store/table_lock_wait.h"

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt, int busy_timeout_ms)
    : db_(db), stmt_(stmt), busy_timeout_ms_(busy_timeout_ms) {}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), busy_timeout_ms_(other.busy_timeout_ms_) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
  if (this != &other) {
    try {
      // The statement held so far is released first; left unfinalized, it would keep its
      // connection from closing.
      finalize();
    } catch (...) {
    }
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    busy_timeout_ms_ = other.busy_timeout_ms_;
  }
  return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
  try {
    finalize();
  } catch (...) {
  }
}

int CppSQLite3Statement::execDML() {
  checkDB();
  checkVM();
  int rc = libkestrun::internal::step_waiting_for_unlock(stmt_, busy_timeout_ms_);
  if (rc == SQLITE_DONE) {
    // SQLite keeps this count from the last completed INSERT, UPDATE or DELETE, so after a
    // statement such as CREATE TABLE it is still the earlier one's number.
    int changes = sqlite3_changes(db_);
    rc = sqlite3_reset(stmt_);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    return changes;
  }
  if (rc == SQLITE_ROW) {
    // A row is no failure to SQLite, so its error code would say "not an error".
    sqlite3_reset(stmt_);
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Statement returns rows; run it with execQuery");
  }
  throwAfterReset(rc);
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
  checkDB();
  checkVM();
  int rc = libkestrun::internal::step_waiting_for_unlock(stmt_, busy_timeout_ms_);
  // The last argument marks the statement as borrowed, so the cursor's destructor leaves it alone
  // and it can run again after a reset.
  if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt_, false, false);
  if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt_, true, false);
  throwAfterReset(rc);
}

// A result without rows throws, while a NULL in the first row gives null_value. The statement
// stays on that row afterwards, so reset is needed before binding again.
int CppSQLite3Statement::execScalar(int null_value) {
  CppSQLite3Query query = execQuery();
  if (query.eof() || query.numFields() < 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  return query.getIntField(0, null_value);
}

void CppSQLite3Statement::bind(int param, const char* value) {
  checkVM();
  // Length -1 reads up to the first NUL byte, and a null pointer binds SQL NULL. SQLITE_TRANSIENT
  // makes SQLite copy the text, so the caller's buffer may go away before the statement runs.
  int rc = sqlite3_bind_text(stmt_, param, value, -1, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding string param");
}

// Takes the length in bytes, so embedded NULs are kept: the three bytes a, NUL, b are bound whole
// with len 3, where the form without a length stops after a.
void CppSQLite3Statement::bind(int param, const char* value, int len) {
  checkVM();
  int rc = sqlite3_bind_text(stmt_, param, value, len, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding string param");
}

void CppSQLite3Statement::bind(int param, int value) {
  checkVM();
  int rc = sqlite3_bind_int(stmt_, param, value);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::bind(int param, long value) { bind(param, static_cast<long long>(value)); }

void CppSQLite3Statement::bind(int param, long long value) {
  checkVM();
  int rc = sqlite3_bind_int64(stmt_, param, value);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::bind(int param, double value) {
  checkVM();
  int rc = sqlite3_bind_double(stmt_, param, value);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding double param");
}

void CppSQLite3Statement::bind(int param, const unsigned char* blob, int len) {
  checkVM();
  // A null pointer binds SQL NULL even when len is 0, so an empty blob needs a pointer that is not
  // null.
  int rc = sqlite3_bind_blob(stmt_, param, blob, len, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding blob param");
}

void CppSQLite3Statement::bindNull(int param) {
  checkVM();
  int rc = sqlite3_bind_null(stmt_, param);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding NULL param");
}

void CppSQLite3Statement::bind(const char* param, const char* value) {
  bind(bindParameterIndex(param), value);
}
void CppSQLite3Statement::bind(const char* param, int value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, long value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, long long value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, double value) { bind(bindParameterIndex(param), value); }
void CppSQLite3Statement::bind(const char* param, const unsigned char* blob, int len) {
  bind(bindParameterIndex(param), blob, len);
}
void CppSQLite3Statement::bindNull(const char* param) { bindNull(bindParameterIndex(param)); }

// The name includes its prefix: a parameter written :id is found as ":id", not "id". SQLite
// numbers parameters from 1, which leaves 0 to mean not found.
int CppSQLite3Statement::bindParameterIndex(const char* param) {
  checkVM();
  int index = sqlite3_bind_parameter_index(stmt_, param);
  if (index == 0) {
    char* detail = sqlite3_mprintf("Parameter '%s' is not valid for this statement", param);
    // Passing true hands the allocated detail to the exception, which frees it after formatting.
    throw CppSQLite3Exception(CPPSQLITE_ERROR, detail, true);
  }
  return index;
}

const char* CppSQLite3Statement::sql() const { return stmt_ ? sqlite3_sql(stmt_) : nullptr; }

void CppSQLite3Statement::reset() {
  if (!stmt_) return;
  // The code returned is the error of the last step, not of the reset, so the statement is reset
  // even when this throws.
  int rc = sqlite3_reset(stmt_);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// Sets all parameters to NULL, which reset does not do; without it, a parameter not bound again
// keeps its value from the run before.
void CppSQLite3Statement::clearBindings() {
  if (!stmt_) return;
  int rc = sqlite3_clear_bindings(stmt_);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

void CppSQLite3Statement::finalize() {
  if (!stmt_) return;
  int rc = sqlite3_finalize(std::exchange(stmt_, nullptr));
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

void CppSQLite3Statement::checkDB() const {
  if (!db_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3Statement::checkVM() const {
  if (!stmt_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

// Reset returns the failed step's error again and leaves its text on the connection, so the
// message is read after it; the step's own code serves when reset reports none.
void CppSQLite3Statement::throwAfterReset(int step_rc) {
  int rc = sqlite3_reset(stmt_);
  throw CppSQLite3Exception(rc != SQLITE_OK ? rc : step_rc, sqlite3_errmsg(db_));
}
