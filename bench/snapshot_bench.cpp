// Applying one account snapshot of 10k and of 100k conversations of three e-mails (each e-mail
// with a sender and two recipients out of 200 people) through the data center on a keyed database,
// next to bare sqlite3_* inserts of the same rows (items, e-mails, contacts and recipient links) in
// one transaction on the same kind of file. Ours also converts every document, finds or creates
// its objects and folds each e-mail into its conversation; the bare side only writes rows.
//
// Each pass starts from an empty database (made outside the measure). Both are measured in the CPU
// time of the whole process (ours runs on the core thread), the steadiest stand-in for
// instructions where no counter is at hand; the program prints the ratio at the end. The peak
// resident set of one pass of each, in a process of its own, is reported as peak_MiB.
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
#include "core/accounts/account_manager.h"
#include "core/accounts/account_manager_impl.h"
#include "core/data/data_center.h"
#include "core/foundation/json_conversion.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/semaphore.h"
#include "core/model/db_context.h"

namespace {

using jsonette::Json;

constexpr int kEmailsPerItem = 3;
constexpr int kPeople = 200;
const char kAccount[] = "account-1";

std::string person(int i) { return "person" + std::to_string(i % kPeople) + "@example.com"; }
std::string item_id(int i) { return "item-" + std::to_string(i) + "-6F9619FF-8B86-D011-B42D-00C04FC964FF"; }
std::string email_id(int i) { return "email-" + std::to_string(i) + "-6F9619FF-8B86-D011-B42D-00C04FC964FF"; }
std::string body(int i) { return "<p>Message " + std::to_string(i) + "</p>" + std::string(300, 'b'); }

Json people(int i) {
  return Json::object{{"address", person(i)}, {"name", "Person " + std::to_string(i % kPeople)}};
}

Json make_snapshot(int conversations) {
  Json::array items, emails;
  for (int i = 0; i < conversations; ++i) {
      items.push_back(Json::object{{"_id", item_id(i)},
                                   {"acct_id", kAccount},
                                   {"state", 2},
                                   {"subject", "Subject of conversation " + std::to_string(i)},
                                   {"modified_at", 1700000000000LL + i}});
      for (int e = 0; e < kEmailsPerItem; ++e) {
        const int n = i * kEmailsPerItem + e;
        emails.push_back(Json::object{{"_id", email_id(n)},
                                      {"acct_id", kAccount},
                                      {"p_id", item_id(i)},
                                      {"subject", "Subject of conversation " + std::to_string(i)},
                                      {"preview", std::string(120, 'p')},
                                      {"conversation", body(n)},
                                      {"created_at", 1700000000000LL + n},
                                      {"from", people(n)},
                                      {"to", Json::array{people(n + 1), people(n + 2)}}});
      }
  }
  return Json(Json::object{{"item", items}, {"email", emails}});
}

// The snapshot of the size asked for, made once; one size at a time is kept.
const Json& snapshot(int conversations) {
  static int size = 0;
  static Json value;
  if (size != conversations) {
    value = Json();
    value = make_snapshot(conversations);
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

// One pass of the bare inserts on a fresh database; the CPU seconds they took, or -1 when a
// statement failed.
double raw_inserts_once(const Json& docs) {
  auto database = std::make_unique<EmptyDatabase>();
  DBContext context;
  context.open(database->path(), key());
  sqlite3* db = context.database().handle();
  bool failed = false;
  const double start = bench::process_cpu_seconds();
    // Every column of a table: the id first, then texts and numbers as the row has them.
    auto prepare = [&](const char* sql) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        failed = true;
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
  const double spent = bench::process_cpu_seconds() - start;
  context.close();
  return failed ? -1 : spent;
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
  double apply_once(const Json& docs, int conversations) {
    auto database = std::make_unique<EmptyDatabase>();
    KestrunDataCenter::initialize(&core_, nullptr, database->path(), key());
    patch::semaphore done;
    const double start = bench::process_cpu_seconds();
    core_.post([&] {
      KestrunDataCenter::processDocumentSnapshot(docs, Json(), kAccount, nullptr,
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
    bench::cases()["ours_" + std::to_string(size)] = {[size] { snapshot(size); }, [size] {
                                                        DataCenterWorld world;
                                                        world.apply_once(snapshot(size), size);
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
  const Json& docs = snapshot(conversations);
  DataCenterWorld world;
  for (auto _ : state) {
    const double spent = world.apply_once(docs, conversations);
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
