// A file layer over the system's that fails chosen reads with an I/O error, as a failing disk
// would, and writes that would grow a file with SQLITE_FULL, as a full disk would. It becomes
// SQLite's default file layer when a test program that uses it loads, before anything opens a
// database, so the encrypting layer that every connection goes through sits on top of it. It
// passes everything through until a fault is armed. Any thread.
#pragma once

#include <sqlite3.h>

#include <string>

namespace kestrun_test {

// The next `times` reads of the file at `path` whose range covers `offset` (and, unless it is 0,
// whose length is `amount`) fail with SQLITE_IOERR_READ. Replaces any read fault armed before.
void fail_reads(const std::string& path, sqlite3_int64 offset, int times, int amount = 0);
// How a failed read ends: with an error; short (zero-filled, SQLITE_IOERR_SHORT_READ), as when
// the system's read returns fewer bytes than the file holds; or as the system's file layer reports
// a read the device failed (EIO): SQLITE_IOERR_CORRUPTFS, which SQLite hands to its caller as
// SQLITE_CORRUPT.
enum class ReadFailure { kError, kShort, kDevice };

// The `nth` read (1 for the next one) of any file whose path starts with `prefix` fails, and so
// does the read that many reads after it, `times` in all. Replaces any read fault armed before.
void fail_nth_read(const std::string& prefix, int nth, int times = 1, ReadFailure how = ReadFailure::kError);
// Disarms the read fault; returns how many reads it failed.
int clear_read_faults();
// Reads of files under `prefix` since the last call; for choosing which read to fail.
int reads_since(const std::string& prefix);

// While set, every write that would make a file under `prefix` longer fails with SQLITE_FULL, as
// on a full disk: rewriting what a file holds still works. An empty prefix ends it.
void fill_disk(const std::string& prefix);

}  // namespace kestrun_test
