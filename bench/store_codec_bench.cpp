// The encrypted store against plain SQLite doing the same work: n rows inserted in one
// transaction, a full scan, then n point reads in scattered order, for n = 10k and 100k (a file
// about 1.2 and 12 MiB, the larger several times SQLite's default page cache). Bare SQLite (default
// file layer, raw API) and the wrapper on an unkeyed file run next to three keyed variants:
//   - WrapperKeyed, the product's keyed connection: its own page cache keeps what it decrypted, up
//     to its default limit; it should stay within 1.15x of the unkeyed one;
//   - WrapperKeyedPastItsCache, a keyed connection with SQLite's default cache like the unkeyed
//     one: what it reads past that cache comes from the decrypted pages every keyed connection
//     shares (the path of a reader after another connection's commit);
//   - WrapperKeyedNothingKept, the same with nothing shared: every page read past the
//     connection's cache is decrypted again.
// cache_MiB reports what the connection's cache holds at the end, shared_MiB what the shared
// decrypted pages hold (this run's and earlier ones'; each page counts twice there): the memory the
// caches cost. The program prints each variant's ratio to the unkeyed one at the end. Instruction
// counts, steadier than time on a busy machine, come from running one variant under callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null store_codec_bench
//   --benchmark_filter='WrapperKeyed/100000' --benchmark_min_time=0
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bench_support.h"
#include "core/store/cpp_sqlite3.h"
#include "core/store/encrypting_vfs.h"

namespace {

const std::string kKey = "0123456789abcdef-the-rest-of-32b";

std::string body(int i) {
  return "row " + std::to_string(i) + " " + std::string(90, static_cast<char>('a' + i % 26));
}

int point_id(int i, int rows) { return 1 + static_cast<int>((i * 7919LL) % rows); }

class TempFile {
 public:
  TempFile() {
    char pattern[] = "/tmp/kestrun-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/bench.db";
  }
  ~TempFile() { std::filesystem::remove_all(dir_); }
  const std::string& path() const { return path_; }
  void clear() const {
    std::remove(path_.c_str());
    std::remove((path_ + "-journal").c_str());
  }

 private:
  std::string dir_;
  std::string path_;
};

// SQLite's own default: 2000 KiB.
constexpr int64_t kSqliteDefaultCacheBytes = 2000 << 10;

// How a wrapper connection is set up.
struct Keying {
  bool keyed = false;
  int64_t connection_cache_bytes = 0;  // 0: the keyed connection's default
  bool shared = true;                  // false: the shared decrypted pages keep nothing meanwhile
};

// What a pass read, and what its connection's page cache held at the end.
struct Pass {
  int64_t total = 0;
  int cache_bytes = 0;
};

// The shared decrypted pages keep nothing while it lives, and get their limit back afterwards.
class NothingShared {
 public:
  NothingShared() : limit_(pages().stats().limit) { pages().set_limit(0); }
  ~NothingShared() { pages().set_limit(limit_); }
  NothingShared(const NothingShared&) = delete;
  NothingShared& operator=(const NothingShared&) = delete;

  static libkestrun::internal::DecryptedPageCache& pages() {
    return libkestrun::internal::decrypted_page_cache();
  }

 private:
  size_t limit_;
};

Pass run_wrapper(const std::string& path, Keying keying, int rows) {
  std::optional<NothingShared> nothing_shared;
  if (!keying.shared) nothing_shared.emplace();
  CppSQLite3DB db;
  db.open(path.c_str());
  if (keying.keyed) db.setKey(kKey.data(), static_cast<int>(kKey.size()));
  if (keying.connection_cache_bytes > 0) db.setPageCacheLimit(keying.connection_cache_bytes);
  db.execDML("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);");
  {
    CppSQLite3Statement insert = db.compileStatement("INSERT INTO t (id, body) VALUES (?1, ?2);");
    db.execDML("BEGIN;");
    for (int i = 1; i <= rows; ++i) {
      insert.bind(1, i);
      insert.bind(2, body(i).c_str());
      insert.execDML();
      insert.reset();
    }
    db.execDML("COMMIT;");
  }
  Pass pass;
  {
    CppSQLite3Query scan = db.execQuery("SELECT body FROM t;");
    for (; !scan.eof(); scan.nextRow())
      pass.total += static_cast<int64_t>(std::strlen(scan.getStringField(0)));
  }
  CppSQLite3Statement point = db.compileStatement("SELECT body FROM t WHERE id = ?1;");
  for (int i = 0; i < rows; ++i) {
    point.bind(1, point_id(i, rows));
    CppSQLite3Query row = point.execQuery();
    pass.total += static_cast<int64_t>(std::strlen(row.getStringField(0)));
    point.reset();
  }
  int highest = 0;
  sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &pass.cache_bytes, &highest, 0);
  return pass;
}

Pass run_bare(const std::string& path, int rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (id, body) VALUES (?1, ?2);", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (int i = 1; i <= rows; ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, body(i).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  Pass pass;
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT body FROM t;", -1, &scan, nullptr);
  while (sqlite3_step(scan) == SQLITE_ROW) pass.total += sqlite3_column_bytes(scan, 0);
  sqlite3_finalize(scan);
  sqlite3_stmt* point = nullptr;
  sqlite3_prepare_v2(db, "SELECT body FROM t WHERE id = ?1;", -1, &point, nullptr);
  for (int i = 0; i < rows; ++i) {
    sqlite3_bind_int(point, 1, point_id(i, rows));
    if (sqlite3_step(point) == SQLITE_ROW) pass.total += sqlite3_column_bytes(point, 0);
    sqlite3_reset(point);
  }
  sqlite3_finalize(point);
  int highest = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &pass.cache_bytes, &highest, 0);
  sqlite3_close(db);
  return pass;
}

struct Variant {
  const char* name;
  std::function<Pass(const std::string& path, int rows)> run;
  bool keyed;
};

const Variant kVariants[] = {
    {"BM_BareSqlite", run_bare, false},
    {"BM_WrapperUnkeyed", [](const std::string& path, int rows) { return run_wrapper(path, {}, rows); },
     false},
    {"BM_WrapperKeyed",
     [](const std::string& path, int rows) { return run_wrapper(path, {.keyed = true}, rows); }, true},
    {"BM_WrapperKeyedPastItsCache",
     [](const std::string& path, int rows) {
       return run_wrapper(path, {.keyed = true, .connection_cache_bytes = kSqliteDefaultCacheBytes}, rows);
     },
     true},
    {"BM_WrapperKeyedNothingKept",
     [](const std::string& path, int rows) {
       return run_wrapper(
           path, {.keyed = true, .connection_cache_bytes = kSqliteDefaultCacheBytes, .shared = false}, rows);
     },
     true},
};

// Each iteration starts from an empty file.
void run_benchmark(benchmark::State& state, const Variant& variant) {
  const int rows = static_cast<int>(state.range(0));
  TempFile file;
  Pass pass;
  for (auto _ : state) {
    file.clear();
    pass = variant.run(file.path(), rows);
    benchmark::DoNotOptimize(pass.total);
  }
  if (pass.total == 0) state.SkipWithError("nothing read");
  state.SetItemsProcessed(state.iterations() * rows * 3);
  state.counters["cache_MiB"] = static_cast<double>(pass.cache_bytes) / (1 << 20);
  // What the pages every keyed connection shares hold besides, this run's and earlier ones'.
  if (variant.keyed) {
    state.counters["shared_MiB"] = static_cast<double>(NothingShared::pages().stats().used) / (1 << 20);
  }
}

void register_variants() {
  for (const Variant& variant : kVariants) {
    benchmark::RegisterBenchmark(variant.name,
                                 [&variant](benchmark::State& state) { run_benchmark(state, variant); })
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

// The variants take turns, so that a slow spell of the disk does not land on one of them.
int main(int argc, char** argv) {
  register_variants();
  return bench::main(argc, argv,
                     {{"BM_WrapperKeyed", "BM_WrapperUnkeyed"},
                      {"BM_WrapperKeyedPastItsCache", "BM_WrapperUnkeyed"},
                      {"BM_WrapperKeyedNothingKept", "BM_WrapperUnkeyed"},
                      {"BM_WrapperUnkeyed", "BM_BareSqlite"}},
                     {}, {"--benchmark_enable_random_interleaving=true"});
}
