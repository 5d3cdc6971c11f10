// Applying one account snapshot of 10k and of 100k conversations of three e-mails (each e-mail
// with a sender and two recipients out of 200 people) through the data center on a keyed database,
// next to bare sqlite3_* inserts of rows of the same tables (items, e-mails, contacts and recipient
// links) in one transaction on the same kind of file. Ours also converts every document, finds or
// creates its objects and folds each e-mail into its conversation; the bare side only writes rows,
// and its conversations carry neither the e-mails' texts nor their recipients.
//
// Each pass starts from an empty database (made outside the measure). Both are measured in the CPU
// time of the whole process (ours runs on the core thread), the steadiest stand-in for
// instructions where no counter is at hand; the program prints the ratio at the end. The peak
// resident set of one pass of each, in a process of its own, is reported as peak_MiB.
//
// The goal is set in instructions. Where the processor's counters cannot be read (a virtual
// machine), run one case of each under callgrind and compare the inclusive counts of insert_rows
// and of the task processDocumentSnapshot queues (callgrind_annotate --inclusive=yes):
//   valgrind --tool=callgrind snapshot_bench --kestrun_case=raw_10000   (then ours_10000)
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "brelt/uv_thread.h"
#include "core/accounts/account_manager_impl.h"
#include "core/data/data_center.h"
#include "core/foundation/json_conversion.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/semaphore.h"
#include "core/model/account_manager.h"
#include "core/model/db_context.h"
#include "tests/core/data/snapshot_sample.h"

namespace {

using jsonette::Json;
using snapshot_sample::kAccount;
using snapshot_sample::kEmailsPerItem;
using snapshot_sample::kPeople;
using snapshot_sample::person;

// The snapshot of the size asked for, made once, for the bare inserts; one size at a time is kept.
const Json& snapshot(int conversations) {
  static int size = 0;
  static Json value;
  if (size != conversations) {
    value = Json();
    value = snapshot_sample::make_snapshot(conversations);
    size = conversations;
  }
  return value;
}

std::string key() { return std::string(32, '\x5a'); }

// A fresh directory with an empty keyed database of the core's schema; removed with the object.
class EmptyDatabase {
 public:
  EmptyDatabase() {
    char pattern[] = "/tmp/kestrun-snapshot-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    DBContext::check_schema_version(path(), false, key(), [] {});
  }
  ~EmptyDatabase() { std::filesystem::remove_all(dir_); }
  std::string path() const { return dir_ + "/kestrun.db"; }

 private:
  std::string dir_;
};

// The bare inserts of the snapshot's rows in one transaction on `db`; false when a statement
// failed. Its own function, never inlined, so that callgrind can count it alone (see the top of
// the file).
[[gnu::noinline]] bool insert_rows(sqlite3* db, const Json& docs) {
  bool failed = false;
  // Every column of a table: the id first, then texts and numbers as the row has them.
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) failed = true;
    return statement;
  };
  auto text = [](sqlite3_stmt* s, int index, const std::string& value) {
    sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  };
  auto run = [&](sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) failed = true;
    sqlite3_reset(s);
  };
  sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
  sqlite3_stmt* item = prepare(
      "INSERT INTO KSITEM (ITEMID, ACCOUNTID, STATE, SUBJECT, MODIFIEDAT, THREADHASEMAILS, EMAILCOUNT, "
      "THREADPREVIEW, THREADSENDERS, THREADTIMESTAMP) VALUES (?,?,?,?,?,?,?,?,?,?);");
  sqlite3_stmt* email = prepare(
      "INSERT INTO KSEMAIL (EMAILID, ACCOUNTID, PARENTITEMID, SUBJECT, PREVIEW, CONVERSATION, CREATEDAT, "
      "MFROMID) VALUES (?,?,?,?,?,?,?,?);");
  sqlite3_stmt* contact =
      prepare("INSERT INTO KSCONTACT (CONTACTID, EMAILADDRESS, NAME, SCORE) VALUES (?,?,?,?);");
  sqlite3_stmt* link = prepare("INSERT INTO TOEMAILS (CONTACTID, EMAILID) VALUES (?,?);");
  for (int p = 0; p < kPeople; ++p) {
    text(contact, 1, "contact-" + std::to_string(p));
    text(contact, 2, person(p));
    text(contact, 3, "Person " + std::to_string(p));
    sqlite3_bind_int(contact, 4, 1);
    run(contact);
  }
  for (const Json& doc : docs["item"].array_items()) {
    text(item, 1, doc["_id"].string_value());
    text(item, 2, kAccount);
    sqlite3_bind_int(item, 3, 2);
    text(item, 4, doc["subject"].string_value());
    sqlite3_bind_int64(item, 5, doc["modified_at"].int64_value());
    sqlite3_bind_int(item, 6, 1);
    sqlite3_bind_int(item, 7, kEmailsPerItem);
    text(item, 8, std::string(120, 'p'));
    text(item, 9, R"({"person0@example.com":{"name":"Person 0"}})");
    sqlite3_bind_int64(item, 10, doc["modified_at"].int64_value());
    run(item);
  }
  int n = 0;
  for (const Json& doc : docs["email"].array_items()) {
    text(email, 1, doc["_id"].string_value());
    text(email, 2, kAccount);
    text(email, 3, doc["p_id"].string_value());
    text(email, 4, doc["subject"].string_value());
    text(email, 5, doc["preview"].string_value());
    text(email, 6, doc["conversation"].string_value());
    sqlite3_bind_int64(email, 7, doc["created_at"].int64_value());
    text(email, 8, "contact-" + std::to_string(n % kPeople));
    run(email);
    for (int r = 1; r <= 2; ++r) {
      text(link, 1, "contact-" + std::to_string((n + r) % kPeople));
      text(link, 2, doc["_id"].string_value());
      run(link);
    }
    ++n;
  }
  for (sqlite3_stmt* s : {item, email, contact, link}) sqlite3_finalize(s);
  sqlite3_exec(db, "END TRANSACTION;", nullptr, nullptr, nullptr);
  return !failed;
}

// One pass of the bare inserts on a fresh database; the CPU seconds they took, or -1 when a
// statement failed.
double raw_inserts_once(const Json& docs) {
  auto database = std::make_unique<EmptyDatabase>();
  DBContext context;
  context.open(database->path(), key());
  const double start = bench::process_cpu_seconds();
  const bool inserted = insert_rows(context.database().handle(), docs);
  const double spent = bench::process_cpu_seconds() - start;
  context.close();
  return inserted ? spent : -1;
}

// The core's account manager, in memory, knowing the one account of the snapshot.
std::shared_ptr<libkestrun::AccountManager> sample_accounts(brelt::UvThread& core) {
  auto accounts = std::make_shared<libkestrun::AccountManagerImpl>(
      std::make_shared<libkestrun::NotificationCenter>(core), std::make_shared<libkestrun::MemoryStore>());
  accounts->load();
  std::unique_ptr<json_t, decltype(&json_decref)> document(
      patch::jansson_from_json(Json::object{{"account_id", kAccount}, {"data", person(0)}, {"type", 1}}),
      &json_decref);
  accounts->updateFromStateDoc(document.get());
  return accounts;
}

// The data center with the one account of the snapshot, on its own core thread.
class DataCenterWorld {
 public:
  DataCenterWorld() { libkestrun::account_manager_set_instance(sample_accounts(core_)); }
  ~DataCenterWorld() { libkestrun::account_manager_set_instance(nullptr); }

  // One pass on a fresh database; the CPU seconds it took, or -1 when conversations are missing.
  // The snapshot is made on the core thread and handed over whole, as the sync client hands over
  // the reply it parsed there: the task lets go of each document once applied, and the memory goes
  // back to the arena its objects are made from.
  double apply_once(int conversations) {
    auto database = std::make_unique<EmptyDatabase>();
    KestrunDataCenter::initialize(&core_, nullptr, database->path(), key());
    Json docs;
    core_.post_sync([&] { docs = snapshot_sample::make_snapshot(conversations); });
    patch::semaphore done;
    const double start = bench::process_cpu_seconds();
    core_.post([&] {
      KestrunDataCenter::processDocumentSnapshot(std::move(docs), Json(), kAccount, nullptr,
                                                 [&](std::vector<std::string>&) { done.notify(); });
    });
    done.wait();
    const double spent = bench::process_cpu_seconds() - start;
    int items = 0;
    KestrunDataCenter::performSyncDataTask(
        [&](std::vector<std::string>&, DBContext& context) { items = context.countItems(); });
    return items == conversations ? spent : -1;
  }

 private:
  brelt::UvThread core_{true};
};

const bool kCasesRegistered = [] {
  for (int size : {10000, 100000}) {
    bench::cases()["raw_" + std::to_string(size)] = {[size] { snapshot(size); },
                                                     [size] { raw_inserts_once(snapshot(size)); }};
    bench::cases()["ours_" + std::to_string(size)] = {nullptr, [size] {
                                                        DataCenterWorld world;
                                                        world.apply_once(size);
                                                      }};
  }
  return true;
}();

void BM_RawSnapshotInserts(benchmark::State& state) {
  const int conversations = static_cast<int>(state.range(0));
  const Json& docs = snapshot(conversations);
  for (auto _ : state) {
    const double spent = raw_inserts_once(docs);
    if (spent < 0) state.SkipWithError("a statement failed");
    state.SetIterationTime(std::max(spent, 0.0));
  }
  state.SetItemsProcessed(state.iterations() * conversations * (1 + kEmailsPerItem));
  state.counters["peak_MiB"] = bench::peak_mib_of_case("raw_" + std::to_string(conversations));
}

void BM_DataCenterSnapshot(benchmark::State& state) {
  const int conversations = static_cast<int>(state.range(0));
  DataCenterWorld world;
  for (auto _ : state) {
    const double spent = world.apply_once(conversations);
    if (spent < 0) state.SkipWithError("items missing");
    state.SetIterationTime(std::max(spent, 0.0));
  }
  state.SetItemsProcessed(state.iterations() * conversations * (1 + kEmailsPerItem));
  state.counters["peak_MiB"] = bench::peak_mib_of_case("ours_" + std::to_string(conversations));
}

BENCHMARK(BM_RawSnapshotInserts)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataCenterSnapshot)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSnapshotInserts)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataCenterSnapshot)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::main(argc, argv, {{"BM_DataCenterSnapshot", "BM_RawSnapshotInserts"}});
}
