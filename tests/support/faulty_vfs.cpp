/*
 * Wraps SQLite's "unix" file layer so that tests can make chosen reads and growing writes fail. At
 * load time a copy of that layer, with its own xOpen, is registered as the default. Each file
 * opened through it gets a FaultyFile, whose method table forwards to the real file behind it.
 * Reads first ask read_failure, and writes first ask disk_is_full_for. The arming functions at the
 * end change the shared fault state that those two consult, all under one mutex, so a fault also
 * reaches files already open.
 */
#include "faulty_vfs.h"

#include <cstring>
#include <mutex>

namespace kestrun_test {
namespace {

// Describes the one armed fault, in one of two forms: a path fault chooses by range, a prefix
// fault by count. A non-empty prefix selects the second.
struct ReadFault {
  std::string path;    // exact path; empty with a prefix fault
  std::string prefix;  // a counted fault on every file under it
  sqlite3_int64 offset = 0;
  int amount = 0;
  int left = 0;     // reads still to fail
  int skip = 0;     // counted fault: matching reads to pass before the next failure
  int spacing = 0;  // counted fault: the reads passed between failures
  ReadFailure how = ReadFailure::kError;
  // Survives the fault running out, until clear_read_faults() collects it or another fault is
  // armed.
  int failed = 0;
};

std::mutex fault_mutex;
ReadFault read_fault;     // guarded by fault_mutex
std::string full_prefix;  // guarded by fault_mutex
// Also guarded by fault_mutex, as is the count, which belongs to this prefix alone.
std::string counted_prefix;
int counted_reads = 0;

bool under(const char* path, const std::string& prefix) {
  // An empty prefix matches nothing here, which is how the disk-full fault and the counting are
  // switched off.
  return !prefix.empty() && std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

// SQLite sees only `base`, which must stay the first member for the casts between sqlite3_file and
// FaultyFile to hold. The real file's own structure follows in the same allocation.
struct FaultyFile {
  sqlite3_file base;
  sqlite3_file* real;
  char path[512];
};

sqlite3_vfs* real_vfs() { return static_cast<sqlite3_vfs*>(sqlite3_vfs_find("unix")); }
sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }
const char* path_of(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->path; }

// The failure of this read, or SQLITE_OK to let it through.
int read_failure(const char* path, int amount, sqlite3_int64 offset) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  // Counted before the fault is considered, so reads that go on to fail are included.
  if (under(path, counted_prefix)) ++counted_reads;
  ReadFault& f = read_fault;
  if (f.left == 0) return SQLITE_OK;
  // A path fault tests the range instead: with offset 4096, a read of 4096 bytes at 0 ends just
  // short and passes, while one at 4096 fails.
  if (!f.prefix.empty()) {
    if (!under(path, f.prefix)) return SQLITE_OK;
    // With nth 3 and times 2, skip starts at 2: reads 1 and 2 pass, 3 fails and resets skip to 2,
    // 4 and 5 pass, and 6 fails.
    if (f.skip > 0) {
      --f.skip;
      return SQLITE_OK;
    }
    f.skip = f.spacing;
  } else if (f.path != path || offset > f.offset || offset + amount <= f.offset ||
             (f.amount != 0 && f.amount != amount)) {
    return SQLITE_OK;
  }
  --f.left;
  ++f.failed;
  switch (f.how) {
    case ReadFailure::kShort:
      return SQLITE_IOERR_SHORT_READ;
    case ReadFailure::kDevice:
      return SQLITE_IOERR_CORRUPTFS;
    case ReadFailure::kError:
      break;
  }
  return SQLITE_IOERR_READ;
}

bool disk_is_full_for(sqlite3_file* f, int amount, sqlite3_int64 offset) {
  {
    std::lock_guard<std::mutex> lock(fault_mutex);
    if (!under(path_of(f), full_prefix)) return false;
  }
  sqlite3_int64 size = 0;
  if (real_of(f)->pMethods->xFileSize(real_of(f), &size) != SQLITE_OK) return false;
  // For a file of 4096 bytes, rewriting 4096 bytes at 0 ends at the current size and passes; the
  // same write at 4096 would end at 8192 and is refused.
  return offset + amount > size;
}

int file_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int file_read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const int failure = read_failure(path_of(f), amount, offset);
  if (failure == SQLITE_OK) return real_of(f)->pMethods->xRead(real_of(f), buf, amount, offset);
  std::memset(buf, 0, static_cast<size_t>(amount));  // as the system's layer leaves a short read
  return failure;
}
int file_write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  if (disk_is_full_for(f, amount, offset)) return SQLITE_FULL;
  return real_of(f)->pMethods->xWrite(real_of(f), buf, amount, offset);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int file_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int file_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int file_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int file_check_reserved_lock(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int file_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int file_device_characteristics(sqlite3_file* f) {
  return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
int file_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int file_shm_unmap(sqlite3_file* f, int delete_flag) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), delete_flag);
}
// No memory mapping: every page goes through xRead, where the faults are.
int file_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  // Success with a null pointer tells SQLite that no mapping is available, so it falls back to
  // xRead.
  return SQLITE_OK;
}
int file_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 of the table is the one that includes the fetch pair; the entries must keep the order
// of SQLite's structure.
const sqlite3_io_methods kMethods = {
    3,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    file_shm_map,
    file_shm_lock,
    file_shm_barrier,
    file_shm_unmap,
    file_fetch,
    file_unfetch,
};

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* f = reinterpret_cast<FaultyFile*>(file);
  // Stays null until the open has succeeded, since SQLite calls xClose on a file whose pMethods is
  // set, even after a failed open.
  f->base.pMethods = nullptr;
  // The space right after this structure, which szOsFile in make_vfs reserves.
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  std::memset(f->real, 0, real_vfs()->szOsFile);
  std::memset(f->path, 0, sizeof f->path);
  // SQLite passes a null name for temporary files; their path stays empty and matches no fault.
  // Longer names are cut to 511 bytes, keeping the terminator.
  if (name) std::strncpy(f->path, name, sizeof f->path - 1);
  int rc = real_vfs()->xOpen(real_vfs(), name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    // SQLite will not close this file, as the outer pMethods is null, so a half-opened real file
    // has to be closed here.
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

sqlite3_vfs make_vfs() {
  sqlite3_vfs* real = real_vfs();
  sqlite3_vfs vfs = *real;
  // SQLite allocates this many bytes per file, so it must cover both structures.
  vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + real->szOsFile;
  vfs.zName = "kestrun-test-faulty";
  vfs.pNext = nullptr;
  vfs.xOpen = vfs_open;
  return vfs;
}

[[maybe_unused]] const bool kRegistered = [] {
  // Static because SQLite keeps the pointer after registering it.
  static sqlite3_vfs vfs = make_vfs();
  // The 1 makes it the default. real_vfs() looks the system's layer up by name, so it does not
  // find this one instead.
  return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}();

}  // namespace

void fail_reads(const std::string& path, sqlite3_int64 offset, int times, int amount) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  read_fault = ReadFault{};
  read_fault.path = path;
  read_fault.offset = offset;
  read_fault.amount = amount;
  read_fault.left = times;
}

void fail_nth_read(const std::string& prefix, int nth, int times, ReadFailure how) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  read_fault = ReadFault{};
  read_fault.prefix = prefix;
  read_fault.how = how;
  read_fault.left = times;
  read_fault.skip = nth - 1;
  read_fault.spacing = nth - 1;
}

int clear_read_faults() {
  std::lock_guard<std::mutex> lock(fault_mutex);
  int failed = read_fault.failed;
  read_fault = ReadFault{};
  return failed;
}

int reads_since(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  // A count is returned only for the prefix given last time; the first call with a new prefix
  // returns 0 and starts the counting.
  int reads = prefix == counted_prefix ? counted_reads : 0;
  counted_prefix = prefix;
  counted_reads = 0;
  return reads;
}

void fill_disk(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  full_prefix = prefix;
}

}  // namespace kestrun_test
