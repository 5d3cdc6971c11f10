// Any bytes as a server document of any type, applied through the data center's apply path to a
// real (in-memory) store, as a pushed document is. Nothing may crash or leak, and whatever the
// document held, every stored conversation keeps a state the model knows and times in range.
//
// Input: one byte choosing the document type, then the document's JSON text. Documents of one run
// accumulate in the store, so later inputs meet the objects earlier ones made.
#include <jansson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brelt/uv_thread.h"
#include "core/data/data_center.h"
#include "core/foundation/notification_center.h"
#include "core/model/account_manager.h"
#include "core/model/db_context.h"
#include "core/model/document_rules.h"
#include "core/model/ks_item.h"
#include "core/store/cpp_sqlite3_db.h"
#include "core/store/db_schema.h"
#include "support/fake_account_manager.h"

namespace {

const char* const kTypes[] = {"item", "email", "list", "devicelist", "contact", "auto_swipe"};

struct Core {
  Core() {
    libkestrun::account_manager_set_instance(accounts);
    accounts->account_authenticated = true;
    keeper.open(name.c_str());
    DBContext::check_schema_version(name, true, std::nullopt, [] {});
    KestrunDataCenter::initialize(&thread, center, name, std::nullopt);
  }

  // A shared in-memory database lives while one connection holds it: this one, between the
  // schema check's connection and the data center's.
  const std::string name = libkestrun::SqlSchema::database_name("", "server_document_fuzz", true);
  CppSQLite3DB keeper;
  brelt::UvThread thread{true};
  std::shared_ptr<libkestrun::NotificationCenter> center =
      std::make_shared<libkestrun::NotificationCenter>(thread);
  std::shared_ptr<kestrun_test::FakeAccountManager> accounts =
      std::make_shared<kestrun_test::FakeAccountManager>();
};

Core& core() {
  static Core* instance = new Core();  // lives to the end of the process, as the core does
  return *instance;
}

bool known_state(libkestrun::ItemState state) {
  const int value = static_cast<int>(state);
  return value >= 0 && value <= 9 && value != 7;
}

bool in_range(int64_t time) { return time >= 0 && time <= libkestrun::kLatestDocumentTime; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Core& c = core();
  const std::string type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  json_error_t error;
  json_t* document = json_loadb(reinterpret_cast<const char*>(data + 1), size - 1, JSON_DECODE_ANY, &error);
  if (document == nullptr) return 0;
  KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext&) {
    std::shared_ptr<KestrunObject> applied = KestrunDataCenter::applyDocument(document, type);
    if (applied && type == "item") {
      auto item = std::static_pointer_cast<KSItem>(applied);
      if (!known_state(item->state()) || !in_range(item->savedAt()) || !in_range(item->modifiedAt()))
        std::abort();
    }
  });
  json_decref(document);
  c.accounts->CallLog::clear();
  return 0;
}
