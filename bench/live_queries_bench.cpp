// Archiving inbox items as triage writes them, with ten live queries over KSITEM registered on a
// keyed store of 10k and of 100k items (3 e-mails each), as the product keeps it: a data task
// changes 1, 10 or 100 items, commits, and every query whose rows the commit can have changed
// re-fetches and diffs. Timed from posting the task to its completion, which runs after the last
// observer's end_changes. Next to it, bare sqlite3_* calls on a keyed connection of their own (with
// the same page cache limit) do the same updates in one transaction and step through SELECTs,
// reading every column, with statements prepared once: all ten (BM_ArchiveBareSqlite), and only
// those our pass of the same items re-ran (BM_ArchiveBareSqliteReran; `queries` counts them per
// pass). The program prints the ratio of each pair's medians at the end.
//
// Each side archives on a store of its own, a copy of the one built, newest inbox items first: its
// pass n archives the same items on the same store as every other side's pass n. Archived items
// are newer than the archive's page boundary, so a side that ran on a store another had archived
// in would step through a larger archive. The sides take turns, a count at a time. The process's
// cache of decrypted pages keys its entries by file, so each copy's pages are entries of their own
// and a side never reads a page another side decrypted; the three stores share the cache's limit.
//
// Before measuring, each store's places (fetches, page boundaries, searches, counts) are compared
// row for row with what the previous schema's texts return on a copy of the store without the
// places' indexes; a difference stops the program.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "core/data/consumer_center.h"
#include "core/store/codec.h"
#include "core/store/encrypting_vfs.h"
#include "core/data/data_center.h"
#include "core/foundation/semaphore.h"
#include "core/model/db_context_sql.h"
#include "core/model/item_orderings.h"
#include "core/model/query_observer.h"
#include "support/previous_place_queries.h"

namespace {

using libkestrun::DbSql;
using libkestrun::ItemState;
using Object = std::shared_ptr<KestrunObject>;
using Rows = KSQueryRows;

using bench::kBaseTime;

const std::string kKey = std::string(32, '\x5a');

// Item i: 40% inbox (two accounts), 8% filed in one of 20 lists, 0.4% each deferred, trash and
// spam, the rest archived; every tenth has a sent e-mail, every thousandth a draft. Newer i, newer
// item.
libkestrun::internal::Item sample_item(int i) {
  const int slot = i % 1000;
  ItemState state = ItemState::Archive;
  if (slot < 400)
    state = ItemState::Inbox;
  else if (slot < 480)
    state = ItemState::List;
  else if (slot < 484)
    state = ItemState::Later;
  else if (slot < 487)
    state = ItemState::Trash;
  else if (slot < 490)
    state = ItemState::Spam;
  libkestrun::internal::Item item = bench::sample_item(i, state, 3);
  item.set_MLISTID(state == ItemState::List ? "list-" + std::to_string(i % 20) : "");
  item.set_REMINDAT(state == ItemState::Later ? kBaseTime + 7 * i : 0);
  if (i % 1000 == 7) item.set_DRAFTIDS({"draft-" + std::to_string(i)});
  return item;
}

libkestrun::internal::Email sample_email(int i, int n, const std::string& itemID) {
  libkestrun::internal::Email email = bench::sample_email(i, n, itemID);
  email.set_SENT(n == 2 && i % 10 == 0);
  return email;
}

// The ten queries: their fetch on a context, and the same SELECT with its bindings for the bare run.
struct QuerySpec {
  const char* name;
  std::function<Rows(KestrunContext&)> fetch;
  std::function<bool(const Object&, const Object&)> ordering;
  DbSql sql;
  std::vector<int64_t> ints;       // bound first, in order
  std::vector<std::string> texts;  // bound after the ints at the positions named below
  std::vector<int> text_positions;
};

// A bare connection on a store of its own, keyed as the product keys its store, with the same page
// cache as the product's keyed connections, so the ratio compares the work; its statements are
// prepared once.
class BareSide {
 public:
  BareSide(const std::string& path, const std::vector<QuerySpec>& specs) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, kestrun_codec_vfs_name()) != SQLITE_OK ||
        kestrun_sqlite3_key(db_, kKey.data(), static_cast<int>(kKey.size())) != SQLITE_OK)
      abort();
    exec(("PRAGMA cache_size = -" + std::to_string(CppSQLite3DB::kDefaultKeyedPageCacheBytes >> 10) + ";").c_str());
    update_ = prepare("UPDATE KSITEM SET STATE=?, PREVIOUSSTATE=?, MODIFIEDAT=? WHERE ITEMID=?;");
    for (const QuerySpec& spec : specs) selects_.push_back(prepare_select(spec));
  }
  BareSide(const BareSide&) = delete;
  BareSide& operator=(const BareSide&) = delete;
  ~BareSide() {
    for (sqlite3_stmt* select : selects_) sqlite3_finalize(select);
    sqlite3_finalize(update_);
    sqlite3_close(db_);
  }

  // The updates in one transaction, then the SELECTs named by `queries` stepped through with every
  // column read; the seconds it took.
  double archive(const std::vector<std::string>& ids, int64_t& now, const std::vector<size_t>& queries) {
    auto start = std::chrono::steady_clock::now();
    exec("BEGIN TRANSACTION;");
    for (const auto& id : ids) {
      check(sqlite3_bind_int(update_, 1, static_cast<int>(ItemState::Archive)));
      check(sqlite3_bind_int(update_, 2, static_cast<int>(ItemState::Inbox)));
      check(sqlite3_bind_int64(update_, 3, ++now));
      check(sqlite3_bind_text(update_, 4, id.data(), static_cast<int>(id.size()), SQLITE_STATIC));
      if (sqlite3_step(update_) != SQLITE_DONE) abort();
      check(sqlite3_reset(update_));
    }
    exec("END TRANSACTION;");
    for (size_t query : queries) read_all(selects_[query]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  static void check(int result) {
    if (result != SQLITE_OK) abort();
  }
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) abort();
    return statement;
  }

  // The query's SELECT with its bindings, which stay for every pass.
  sqlite3_stmt* prepare_select(const QuerySpec& spec) {
    sqlite3_stmt* select = prepare(libkestrun::db_sql_texts()[static_cast<size_t>(spec.sql)].sql);
    int position = 1;
    size_t text = 0;
    for (int64_t value : spec.ints) {
      while (text < spec.text_positions.size() && spec.text_positions[text] == position) {
        check(sqlite3_bind_text(select, position++, spec.texts[text].data(),
                                static_cast<int>(spec.texts[text].size()), SQLITE_TRANSIENT));
        ++text;
      }
      check(sqlite3_bind_int64(select, position++, value));
    }
    for (; text < spec.texts.size(); ++text) {
      check(sqlite3_bind_text(select, position++, spec.texts[text].data(),
                              static_cast<int>(spec.texts[text].size()), SQLITE_TRANSIENT));
    }
    return select;
  }

  static void read_all(sqlite3_stmt* select) {
    std::vector<std::string> row;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const int columns = sqlite3_column_count(select);
      row.clear();
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(select, c) == SQLITE_TEXT) {
          row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, c)),
                           static_cast<size_t>(sqlite3_column_bytes(select, c)));
        } else {
          benchmark::DoNotOptimize(sqlite3_column_int64(select, c));
        }
      }
      benchmark::DoNotOptimize(row);
    }
    check(sqlite3_reset(select));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  std::vector<sqlite3_stmt*> selects_;
};

// Who archives: our data center with its live queries, or a bare connection running all ten
// SELECTs or only those our pass of the same items re-ran. Each has a store of its own.
enum class Side { kOurs, kBareAll, kBareReran };

class World {
 public:
  explicit World(int items) : items_(items) {
    // $TMPDIR on a RAM disk leaves out the disk sync that the user waits for at every commit: the
    // figures are then the queries' work alone, good for comparing them with bare SQLite and no
    // more. The product's figure is the one on the default disk, with $TMPDIR unset or on disk.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrun-live-queries-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    dir_ = pattern;
    const std::string path = dir_ + "/kestrun.db";
    DBContext::check_schema_version(path, false, kKey, [] {});
    thread_ = std::make_unique<brelt::UvThread>(true);
    center_ = std::make_shared<libkestrun::NotificationCenter>(*thread_);
    KestrunDataCenter::initialize(thread_.get(), center_, path, kKey);
    KestrunDataCenter::performSyncDataTask([this](std::vector<std::string>&, DBContext& context) {
      context.database().execDML("BEGIN TRANSACTION;");
      for (int i = 0; i < items_; ++i) {
        auto item = sample_item(i);
        context.insertItem(item);
        for (int n = 0; n < 3; ++n) context.insertEmail(sample_email(i, n, item.get_ITEMID()));
        if (item.get_STATE() == ItemState::Inbox) inbox_.push_back(item.get_ITEMID());
      }
      context.database().execDML("END TRANSACTION;");
    });
    // Newest first, as triage meets them.
    inbox_.assign(inbox_.rbegin(), inbox_.rend());
    compare_with_previous_schema(path);
    for (const char* copy : {"/bare-all.db", "/bare-reran.db"}) std::filesystem::copy_file(path, dir_ + copy);
    KestrunConsumerCenter::initialize(thread_.get(), path, kKey);
    register_queries();
    bare_all_ = std::make_unique<BareSide>(dir_ + "/bare-all.db", specs_);
    bare_reran_ = std::make_unique<BareSide>(dir_ + "/bare-reran.db", specs_);
    for (Cursor& cursor : cursors_) cursor.now = kBaseTime + 1000LL * items;
  }

  int items() const { return items_; }

  // What the consumer connection's page cache holds, in MiB.
  double cache_mib() {
    int used = 0;
    KestrunConsumerCenter::withDBContext([&](DBContext& context) {
      int highest = 0;
      sqlite3_db_status(context.database().handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    });
    return static_cast<double>(used) / (1 << 20);
  }

  ~World() {
    for (const auto& spec : specs_) KestrunConsumerCenter::endQuery(spec.name);
    bare_reran_.reset();
    bare_all_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Archives the next `count` inbox items of `side`'s store; returns the seconds until its
  // completion ran (ours) or its last SELECT ended (bare), and sets `queries` to the SELECTs it
  // ran. Ours notes which queries re-fetched, for the bare side that runs only those; that side
  // stops the program when ours has not archived the same items before.
  double archive(Side side, int count, size_t& queries) {
    Cursor& cursor = cursors_[static_cast<size_t>(side)];
    const size_t at = cursor.next;
    std::vector<std::string> ids(inbox_.begin() + at, inbox_.begin() + at + count);
    cursor.next += static_cast<size_t>(count);
    if (side == Side::kOurs) {
      const std::vector<int> before = fetches_;
      const double seconds = archive_ours(ids, cursor.now);
      std::vector<size_t>& reran = reran_[{at, count}];
      reran.clear();
      for (size_t query = 0; query < fetches_.size(); ++query) {
        if (fetches_[query] != before[query]) reran.push_back(query);
      }
      queries = reran.size();
      return seconds;
    }
    std::vector<size_t> all(specs_.size());
    for (size_t query = 0; query < all.size(); ++query) all[query] = query;
    const std::vector<size_t>* run = &all;
    if (side == Side::kBareReran) {
      auto found = reran_.find({at, count});
      if (found == reran_.end()) {
        std::fprintf(stderr, "our pass of inbox items %zu to %zu has not run\n", at, at + count);
        abort();
      }
      run = &found->second;
    }
    queries = run->size();
    return (side == Side::kBareAll ? bare_all_ : bare_reran_)->archive(ids, cursor.now, *run);
  }

 private:
  // Where a side is in its store's inbox, newest first, and the modification time it gave last.
  struct Cursor {
    size_t next = 0;
    int64_t now = 0;
  };

  double archive_ours(const std::vector<std::string>& ids, int64_t& now) {
    patch::semaphore done;
    auto start = std::chrono::steady_clock::now();
    KestrunDataCenter::performNormalDataTask(
        [&](std::vector<std::string>&, DBContext& context) {
          for (const auto& id : ids) {
            auto item = context.fetchItem(id);
            item->setState(ItemState::Archive);
            item->setModifiedAt(++now);
          }
        },
        [&](std::vector<std::string>&) { done.notify(); }, nullptr);
    done.wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  // Every place of the store against the previous texts on a copy without the places' indexes.
  void compare_with_previous_schema(const std::string& path) {
    const std::string copy = dir_ + "/previous.db";
    std::filesystem::copy_file(path, copy);
    CppSQLite3DB previous;
    previous.open(copy.c_str());
    DBContext::set_key(previous, kKey);
    kestrun_test::drop_place_indexes(previous);
    DBContext current;
    current.open(path, kKey);
    size_t rows = 0;
    for (int offset : {0, 199, 5000}) {
      const kestrun_test::PlaceArgs args =
          kestrun_test::place_args_at(offset, "list-1", "account-b", "conversation 1", current);
      for (const kestrun_test::PlaceQuery& query : kestrun_test::place_queries(args)) {
        const std::vector<std::string> expected = kestrun_test::previous_results(previous, query);
        if (query.current(current) != expected) {
          std::fprintf(stderr, "%s at offset %d differs from the previous schema's result\n", query.name.c_str(),
                       offset);
          abort();
        }
        rows += expected.size();
      }
    }
    std::printf("%d items: every place returns what it did before, %zu rows compared\n", items_, rows);
    std::filesystem::remove(copy);
  }

  void register_queries() {
    int64_t inbox = 0, account = 0, archive = 0, sent = 0;
    KestrunConsumerCenter::withDBContext([&](DBContext& context) {
      inbox = KSItem::inboxPageBoundary(199, &context);
      account = KSItem::inboxPageBoundaryForAccount(199, "account-b", &context);
      archive = KSItem::archivePageBoundary(199, &context);
      sent = KSItem::sentPageBoundary(199, &context);
    });
    const int64_t searchOnly = KSItem::kSearchOnlyMasterRev;
    const std::string single = inbox_[inbox_.size() / 2];
    auto by_time = KSItem::ModifiedAtDesc();
    specs_ = {
        {"inbox",
         [=](KestrunContext& c) { return c.inboxItemsSinceQuery(inbox); },
         by_time,
         DbSql::InboxItemsSince,
         {static_cast<int>(ItemState::Inbox), inbox, searchOnly},
         {},
         {}},
        {"archive",
         [=](KestrunContext& c) { return c.archiveItemsSinceQuery(archive); },
         by_time,
         DbSql::ArchiveItemsSince,
         {static_cast<int>(ItemState::Archive), archive, searchOnly},
         {},
         {}},
        {"list",
         [](KestrunContext& c) { return c.listItemsSinceQuery(0, "list-1"); },
         by_time,
         DbSql::ListItemsSinceForList,
         {static_cast<int>(ItemState::List), 0, searchOnly},
         {"list-1"},
         {3}},
        {"account",
         [=](KestrunContext& c) { return c.inboxItemsSinceForAccountQuery(account, "account-b"); },
         by_time,
         DbSql::InboxItemsSinceForAccount,
         {static_cast<int>(ItemState::Inbox), account, searchOnly},
         {"account-b"},
         {3}},
        {"later",
         [](KestrunContext& c) { return c.laterItemsQuery(); },
         KSItem::DeferralOrdering(),
         DbSql::LaterItems,
         {static_cast<int>(ItemState::Later), searchOnly},
         {},
         {}},
        {"trash",
         [](KestrunContext& c) { return c.trashItemsQuery(); },
         by_time,
         DbSql::TrashItems,
         {static_cast<int>(ItemState::Trash), searchOnly},
         {},
         {}},
        {"spam",
         [](KestrunContext& c) { return c.spamItemsQuery(); },
         by_time,
         DbSql::SpamItems,
         {static_cast<int>(ItemState::Spam), searchOnly},
         {},
         {}},
        {"sent",
         [=](KestrunContext& c) { return c.sentItemsSinceQuery(sent); },
         by_time,
         DbSql::SentItemsSince,
         {static_cast<int>(ItemState::Deleted), static_cast<int>(ItemState::ServerHidden), sent, searchOnly},
         {},
         {}},
        {"drafts",
         [](KestrunContext& c) { return c.itemsWithDraftsSinceQuery(0); },
         by_time,
         DbSql::ItemsWithDraftsSince,
         {static_cast<int>(ItemState::Deleted), static_cast<int>(ItemState::ServerHidden), 0, searchOnly},
         {},
         {}},
        {"item",
         [=](KestrunContext& c) { return c.itemQuery(single); },
         KSItem::modified_at_desc,
         DbSql::ItemQuery,
         {},
         {single},
         {1}},
    };
    auto observer = std::make_shared<libkestrun::FnDataQueryObserver>(
        [](const std::string&, const std::vector<Object>&) {}, [](const std::string&) {},
        [](const std::string&, Object, libkestrun::ConsumerChangeType, int, int) {},
        [](const std::string&) {});
    // Each fetch is counted, on the core thread; the caller reads the counts once the task's
    // completion ran.
    fetches_.assign(specs_.size(), 0);
    for (size_t query = 0; query < specs_.size(); ++query) {
      auto fetch = specs_[query].fetch;
      int* fetches = &fetches_[query];
      KestrunConsumerCenter::addQuery(
          specs_[query].name, "KSITEM",
          std::make_unique<libkestrun::FnObjectQuery>(
              specs_[query].name,
              [fetch, fetches](const std::string&, KestrunContext& context) {
                ++*fetches;
                return fetch(context);
              },
              specs_[query].ordering, KSItem::ChangeIsUserVisible(), observer),
          false);
    }
  }

  const int items_;
  std::string dir_;
  std::unique_ptr<brelt::UvThread> thread_;
  std::shared_ptr<libkestrun::NotificationCenter> center_;
  std::vector<std::string> inbox_;
  Cursor cursors_[3];  // by Side
  std::vector<QuerySpec> specs_;
  std::vector<int> fetches_;  // by query; written on the core thread inside a pass
  // The queries our pass re-ran, by its first inbox item and its count.
  std::map<std::pair<size_t, int>, std::vector<size_t>> reran_;
  std::unique_ptr<BareSide> bare_all_;
  std::unique_ptr<BareSide> bare_reran_;
};

// The world of the size a benchmark asks for; the centers are process-wide, so one at a time.
World& world(int items) {
  static std::unique_ptr<World> current;
  if (!current || current->items() != items) {
    current.reset();
    current = std::make_unique<World>(items);
  }
  return *current;
}

// Timed by the clock (the commit waits for the disk, as the user does, unless $TMPDIR is a RAM
// disk: see World); ms_median is the median pass, which the ratios divide; cpu_ms the CPU time of
// the whole process per pass, wherever it ran; queries the SELECTs a pass ran, on average.
void measure(benchmark::State& state, Side side) {
  World& w = world(static_cast<int>(state.range(0)));
  double cpu = 0;
  size_t queries = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const double start = bench::process_cpu_seconds();
    size_t ran = 0;
    times.push_back(w.archive(side, static_cast<int>(state.range(1)), ran));
    state.SetIterationTime(times.back());
    cpu += bench::process_cpu_seconds() - start;
    queries += ran;
  }
  const double passes = static_cast<double>(state.iterations());
  std::sort(times.begin(), times.end());
  state.counters["ms_median"] = 1000.0 * times[times.size() / 2];
  state.counters["cpu_ms"] = 1000.0 * cpu / passes;
  state.counters["queries"] = static_cast<double>(queries) / passes;
  state.counters["peak_rss_MB"] = bench::peak_rss_mib();
}

void BM_ArchiveWithLiveQueries(benchmark::State& state) {
  World& w = world(static_cast<int>(state.range(0)));  // made before the count of decrypted pages
  const libkestrun::internal::DecryptedPageCache& shared = libkestrun::internal::decrypted_page_cache();
  const uint64_t misses = shared.stats().misses;
  measure(state, Side::kOurs);
  state.counters["cache_MiB"] = w.cache_mib();
  state.counters["shared_MiB"] = static_cast<double>(shared.stats().used) / (1 << 20);
  // Whole pages decrypted per pass by every connection of the process (each read past both
  // caches): what the caches' limits change, counted rather than timed, so the load of the
  // machine does not move it.
  state.counters["decrypted"] =
      static_cast<double>(shared.stats().misses - misses) / static_cast<double>(state.iterations());
}

// The same without the pages the connections share: what that cache saves. It runs on our store
// after the other cases of its size, on the inbox items after theirs.
void BM_ArchiveWithLiveQueriesUnshared(benchmark::State& state) {
  libkestrun::internal::DecryptedPageCache& shared = libkestrun::internal::decrypted_page_cache();
  const size_t limit = shared.stats().limit;
  shared.set_limit(0);
  BM_ArchiveWithLiveQueries(state);
  shared.set_limit(limit);
}

void BM_ArchiveBareSqlite(benchmark::State& state) { measure(state, Side::kBareAll); }
void BM_ArchiveBareSqliteReran(benchmark::State& state) { measure(state, Side::kBareReran); }

// Fixed iterations: each archives fresh inbox items, the same ones on every side's store. Both
// sizes, the smaller first, so that each store is built once; the larger one also runs without
// the shared pages, last.
const bool kRegistered = [] {
  const std::pair<int, int> counts[] = {{1, 100}, {10, 30}, {100, 10}};
  using Case = std::pair<const char*, void (*)(benchmark::State&)>;
  const Case sides[] = {{"BM_ArchiveWithLiveQueries", &BM_ArchiveWithLiveQueries},
                        {"BM_ArchiveBareSqlite", &BM_ArchiveBareSqlite},
                        {"BM_ArchiveBareSqliteReran", &BM_ArchiveBareSqliteReran}};
  auto add = [](const Case& side, int items, int count, int iterations) {
    benchmark::RegisterBenchmark(side.first, side.second)
        ->Args({items, count})
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (int items : {10000, 100000}) {
    for (const auto& [count, iterations] : counts) {
      for (const Case& side : sides) add(side, items, count, iterations);
    }
  }
  for (const auto& [count, iterations] : counts) {
    add({"BM_ArchiveWithLiveQueriesUnshared", &BM_ArchiveWithLiveQueriesUnshared}, 100000, count, iterations);
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  return bench::main(argc, argv,
                     {{"BM_ArchiveWithLiveQueries", "BM_ArchiveBareSqlite"},
                      {"BM_ArchiveWithLiveQueries", "BM_ArchiveBareSqliteReran"}},
                     {}, {}, "ms_median");
}
