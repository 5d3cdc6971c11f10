// The event logger: one triage event from the view's call to the return of the ledger's log (the
// data built, the record's device part copied and completed, checked, written as JSON and queued),
// next to building and dumping the same record with the JSON value alone, and next to that bare
// record handed to a ledger, which is the same hand-over without the logger.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/analytics/client_event_schema_logger.h"
#include "app/analytics/event_logger.h"
#include "app/analytics/ledger/ledger.h"
#include "app/analytics/view_stack.h"
#include "jsonette/json.h"

namespace {

using jsonette::Json;

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/logger-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_TriageEvent(benchmark::State& state) {
  TempFolder folder;
  kestrun::EventLogConfiguration configuration;
  configuration.logFileBaseUrl = "https://127.0.0.1:9";
  configuration.logFolder = folder.path();
  configuration.appVersion = "412";
  configuration.ledgerSettings.log = [](const std::string&) {};
  kestrun::PVClientEventSchemaLogger::configure(configuration);
  kestrun::PVClientEventSchemaLogger::setGlobalExtraData(
      Json::object{{"internal_beta", "0"}, {"bundle_id", "b"}});
  kestrun::PVViewStack::resetRoot("inbox");
  kestrun::PVClientEventSchemaLogger::ledger()->setReachable(false);
  for (auto _ : state) kestrun::PVEventLogger::changedItemToNewState(3, 2, "swipe", std::nullopt);
  kestrun::PVClientEventSchemaLogger::shutDown();
}
BENCHMARK(BM_TriageEvent);

// The record of an archived inbox item built by hand: the device part as a start reads it once,
// then per event the same entries as the logger adds.
std::string bareRecord() {
  static const Json::object base{{"manufacturer", "Apple"},
                                 {"model", "ThinkPad X1 Carbon Gen 11"},
                                 {"os", "macos"},
                                 {"os_version", "Debian GNU/Linux 12 (bookworm)"},
                                 {"app_version", "412"},
                                 {"carrier", "none"},
                                 {"user_id", Json()},
                                 {"device_id", Json()},
                                 {"install_id", "AA-BB-CC-DD-EE-0F"},
                                 {"country_code", "CH"}};
  Json::object body = base;
  body["network"] = "wifi";
  body["timestamp"] =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  body["event_type"] = "user_archived_item";
  body["extra_data"] = Json::object{{"view", "inbox"},
                                    {"gesture", "swipe"},
                                    {"previous_state", "user_activated_item"},
                                    {"internal_beta", "0"},
                                    {"bundle_id", "b"}};
  return Json(Json::object{{"category", "event-production"}, {"data", std::move(body)}}).dump();
}

void BM_BareJsonRecord(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = bareRecord();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_BareJsonRecord);

// The bare record handed to a ledger as well: the same path as the logger's, less the logger.
void BM_BareJsonRecordToLedger(benchmark::State& state) {
  TempFolder folder;
  libledger::LedgerSettings settings;
  settings.log = [](const std::string&) {};
  Ledger ledger("https://127.0.0.1:9/logfile/bench", folder.path(), Json::object{{"flush_interval", 1800}},
                nullptr, settings);
  ledger.setReachable(false);
  for (auto _ : state) ledger.log(bareRecord());
  ledger.stop();
}
BENCHMARK(BM_BareJsonRecordToLedger);

}  // namespace

BENCHMARK_MAIN();
