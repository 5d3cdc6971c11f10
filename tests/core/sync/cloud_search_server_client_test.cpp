// The cloud search client over the real data center, offline manager and performance logger; the
// search state and the server client are recording stand-ins.
#include "core/sync/cloud_search_server_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/defaults.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/task_manager.h"
#include "core/model/ks_item.h"
#include "core/services/offline_manager.h"
#include "support/fake_account_manager.h"
#include "support/fake_search_data_manager.h"
#include "sync_client_fixture.h"

namespace {

using jsonette::Json;
using kestrun_test::Call;
using libkestrun::OfflineManager;
using libkestrun::internal::CloudSearchServerClient;

// The performance logger's ledger callbacks: the metric of every record written.
struct RecordedMetrics {
  // The ledger interface passes back an opaque context pointer. Here it is really the
  // RecordedMetrics object that the fixture registered, so the cast only undoes the one made in
  // the fixture's constructor; no real ledger context exists.
  static void write(libledger_context* context, const char* record) {
    std::string error;
    reinterpret_cast<RecordedMetrics*>(context)->metrics.push_back(
        Json::parse(record, error)["data"]["metric"].string_value());
  }
  std::vector<std::string> metrics;
  // Kept inside the object so that the address given to setLedgerContext stays valid as long as
  // the recorder does.
  libledger_callbacks callbacks{&RecordedMetrics::write, {}};
};

class CloudSearchClientTest : public kestrun_test::SyncClientTest {
 protected:
  // Puts the fakes and the offline manager in place as the process-wide instances before a test
  // body runs, and points the performance logger at the recorder.
  CloudSearchClientTest() {
    // The same search id is used by the answers in the tests below.
    search_->current_search_id = std::string("S1");
    // Objects of an account are stored only while the account is authenticated.
    fetchAccounts_->account_authenticated = true;
    libkestrun::account_manager_set_instance(fetchAccounts_);
    libkestrun::search_data_manager_set_instance(search_);
    libkestrun::offline_manager_set_instance(offline_);
    perf_->setLedgerContext(reinterpret_cast<libledger_context*>(&ledger_), &ledger_.callbacks);
  }
  ~CloudSearchClientTest() override {
    // Queued work must finish while the instances are still registered; they are then unset so
    // that the next test does not meet objects of this one.
    drain();
    libkestrun::search_data_manager_set_instance(nullptr);
    libkestrun::offline_manager_set_instance(nullptr);
    libkestrun::account_manager_set_instance(nullptr);
  }

  // Hands one message (JSON text) to the query dispatch and waits for what it queued.
  void answer(const std::string& text) {
    json_t* message = kestrun_test::jansson(text);
    run([&] { client_.handleSearchQueryResponse(message); });
    // The caller's reference is dropped before drain(), so work queued by the handler cannot rely
    // on it to keep the message alive.
    json_decref(message);
    drain();
  }

  // Leaves out getCurrentSearchId, a mere lookup, so that expected lists name only what was
  // reported to the search.
  std::vector<std::string> searchCalls() {
    std::vector<std::string> methods;
    for (const Call& call : search_->calls())
      if (call.method != "getCurrentSearchId") methods.push_back(call.method);
    return methods;
  }

  std::shared_ptr<kestrun_test::FakeAccountManager> fetchAccounts_ =
      std::make_shared<kestrun_test::FakeAccountManager>();
  // Declared before `perf_` and `client_`, and so destroyed after them, because the logger holds
  // plain pointers to this recorder and its callbacks.
  RecordedMetrics ledger_;
  std::shared_ptr<libkestrun::PerfLogger> perf_ = std::make_shared<libkestrun::PerfLogger>("macos", "1.0");
  std::shared_ptr<kestrun_test::FakeSearchDataManager> search_ =
      std::make_shared<kestrun_test::FakeSearchDataManager>();
  std::shared_ptr<libkestrun::TaskManager> tasks_ = std::make_shared<libkestrun::LoggingTaskManager>();
  std::shared_ptr<OfflineManager> offline_ = std::make_shared<OfflineManager>(
      OfflineManager::kConnectionWifi,
      std::make_shared<libkestrun::Defaults>(std::make_shared<libkestrun::MemoryStore>()), tasks_, nullptr);
  // Declared last, so the client is destroyed before the objects it works with.
  CloudSearchServerClient client_{perf_};
};

// An empty account, search id, query or thread id sends nothing, while an empty folder merely
// leaves out "folder". Sync data that does not parse, such as "-" or "{no json", is dropped and
// the fetch still goes out; any valid JSON is passed on, so "3" becomes the number 3. A query is
// sent even without a network, with network_state 0.
TEST_F(CloudSearchClientTest, RequestsCarryTheirParams) {
  const struct {
    int32_t connection;
    std::function<void(CloudSearchServerClient&)> call;
    const char* method;  // nullptr: nothing is sent
    // Null, and not looked at, in the cases that send nothing.
    Json params;
  } cases[] = {
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchPrime("A1"); }, "SEARCH_PRIME",
       Json::object{{"account_id", "A1"}}},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchPrime(""); }, nullptr, nullptr},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchQuery("A1", "", "S1", "lunch", 2); },
       "SEARCH_QUERY",
       Json::object{{"account_id", "A1"},
                    {"search_id", "S1"},
                    {"query", "lunch"},
                    {"client_metadata", Json::object{{"num_accounts", 2}, {"network_state", 1}}}}},
      {OfflineManager::kConnectionCellular,
       [](auto& c) { c.sendSearchQuery("A1", "INBOX", "S2", "lunch", 1); }, "SEARCH_QUERY",
       Json::object{{"account_id", "A1"},
                    {"search_id", "S2"},
                    {"query", "lunch"},
                    {"folder", "INBOX"},
                    {"client_metadata", Json::object{{"num_accounts", 1}, {"network_state", 2}}}}},
      {OfflineManager::kConnectionNone, [](auto& c) { c.sendSearchQuery("A1", "", "S3", "x", 1); },
       "SEARCH_QUERY",
       Json::object{{"account_id", "A1"},
                    {"search_id", "S3"},
                    {"query", "x"},
                    {"client_metadata", Json::object{{"num_accounts", 1}, {"network_state", 0}}}}},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchQuery("A1", "", "S1", "", 1); }, nullptr,
       nullptr},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchQuery("", "", "S1", "x", 1); }, nullptr,
       nullptr},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchQuery("A1", "", "", "x", 1); }, nullptr,
       nullptr},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchFetch("A1", "S1", "T1", "-"); },
       "SEARCH_FETCH", Json::object{{"account_id", "A1"}, {"search_id", "S1"}, {"thr_id", "T1"}}},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchFetch("A1", "S1", "T1", "{no json"); },
       "SEARCH_FETCH", Json::object{{"account_id", "A1"}, {"search_id", "S1"}, {"thr_id", "T1"}}},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchFetch("A1", "S1", "T1", "3"); },
       "SEARCH_FETCH",
       Json::object{{"account_id", "A1"}, {"search_id", "S1"}, {"thr_id", "T1"}, {"sync_data", 3}}},
      {OfflineManager::kConnectionWifi,
       [](auto& c) { c.sendSearchFetch("A1", "S1", "T1", R"({"h": "x1"})"); }, "SEARCH_FETCH",
       Json::object{{"account_id", "A1"},
                    {"search_id", "S1"},
                    {"thr_id", "T1"},
                    {"sync_data", Json::object{{"h", "x1"}}}}},
      {OfflineManager::kConnectionWifi, [](auto& c) { c.sendSearchFetch("A1", "S1", "", "3"); }, nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    server_->clear();
    // Set before the call because the query reports the connection type in "network_state": 1 for
    // wifi, 2 for cellular and 0 for none.
    offline_->setConnectionType(c.connection);
    run([&] { c.call(client_); });
    std::vector<Call> calls = server_->calls();
    if (c.method == nullptr) {
      // The streamed text is evaluated only when the expectation fails, that is when a call
      // exists, so front() is not reached on an empty list.
      EXPECT_TRUE(calls.empty()) << calls.front().args.dump();
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.method;
    EXPECT_EQ(calls[0].args[0], c.method);
    EXPECT_EQ(calls[0].args[1], c.params);
    // 36 characters is the length of a UUID written with hyphens.
    EXPECT_EQ(calls[0].args[2].string_value().size(), 36u);
    EXPECT_EQ(calls[0].args[3], true);
  }
}

// Streamed results reach the store of search results and leave the timing open; the final answer
// stops the first query's timing, also when a second query went out under the same search id.
TEST_F(CloudSearchClientTest, TheFinalAnswerStopsTheFirstTiming) {
  // Both queries use S1, so a single final answer could match either timing.
  run([&] {
    client_.sendSearchQuery("A", "", "S1", "lunch", 1);
    client_.sendSearchQuery("A", "", "S1", "lunch", 1);
  });
  answer(
      "{'type': 'SEARCH_QUERY', 'method': 'SEARCH_RESULT_EMAIL', 'params': {'search_id': 'S1', "
      "'account_id': 'A', 'emails': [{'_id': 'E1', 'p_id': 'I1', 'subject': 'Lunch', 'created_at': 5}]}}");
  answer(
      "{'type': 'SEARCH_QUERY', 'method': 'SEARCH_RESULT_ITEM', 'params': {'search_id': 'S1', "
      "'account_id': 'A', 'threads': [{'_id': 'I1', 'state': 2, 'subject': 'Lunch'}]}}");
  // Two streamed messages have been handled by now, and neither may end the timing.
  EXPECT_TRUE(ledger_.metrics.empty());
  bool found = false;
  // The lookup uses the memory context and therefore runs on the core thread.
  run([&] { found = KestrunContext::objectExists("E1", "KSEMAIL", KestrunDataCenter::getMemoryContext()); });
  EXPECT_TRUE(found);
  // This message has a "result" and no "method", which makes it the final answer and not a
  // streamed one.
  answer("{'type': 'SEARCH_QUERY', 'id': 'q', 'result': {'search_id': 'S1', 'account_id': 'A'}}");
  EXPECT_EQ(ledger_.metrics, std::vector<std::string>{"search-query-time"});
  // The list covers the whole test so far, so it also shows that the streamed messages reported
  // nothing to the search.
  EXPECT_EQ(searchCalls(), std::vector<std::string>{"processQueryFinished"});
  answer("{'type': 'SEARCH_QUERY', 'id': 'q', 'result': {'search_id': 'S1', 'account_id': 'A'}}");
  EXPECT_EQ(ledger_.metrics.size(), 1u) << "the second query's timing is never recorded";
}

// "error": null beside a result is a finished search; any other "error" fails it, also beside a
// result, and stops its timing.
TEST_F(CloudSearchClientTest, OnlyANonNullErrorFailsTheSearch) {
  const struct {
    const char* message;
    const char* handled;  // nullptr: ignored
    // Whether the message ends the timing of the query sent just before it; an ignored message
    // must leave it open.
    bool timed;
  } cases[] = {
      {"{'result': {'search_id': 'S1'}, 'error': null}", "processQueryFinished", true},
      {"{'result': {'search_id': 'S1'}, 'error': {'code': 'S2', 'search_id': 'S1'}}", "processQueryError",
       true},
      {"{'error': {'code': 'S2', 'search_id': 'S1'}}", "processQueryError", true},
      {"{'error': 'broken'}", nullptr, false},
      {"{'error': null}", nullptr, false},
      {"{'method': 'SEARCH_RESULT_EMAIL', 'params': 'no object'}", nullptr, false},
      {"{'method': 'SEARCH_RESULT_EMAIL', 'params': 'no object', 'result': {'search_id': 'S1'}}",
       "processQueryFinished", true},
      {"{'method': 'SEARCH_OTHER', 'params': {'search_id': 'S1'}}", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    search_->clear();
    ledger_.metrics.clear();
    // Every case sends its own query under S1. Ignored cases leave timings open, so the seventh
    // case starts with older ones pending and must still record exactly one metric.
    run([&] { client_.sendSearchQuery("A", "", "S1", "lunch", 1); });
    // Skips the case's opening brace to splice the type in front: "{'error': null}" becomes
    // "{'type': 'SEARCH_QUERY', 'error': null}".
    answer(std::string("{'type': 'SEARCH_QUERY', ") + (c.message + 1));
    EXPECT_EQ(searchCalls(), c.handled ? std::vector<std::string>{c.handled} : std::vector<std::string>{});
    EXPECT_EQ(ledger_.metrics.size(), c.timed ? 1u : 0u);
  }
}

// A thread without an id, or one that is not an object, is reported neither as finished nor as
// failed. A proper error is handed on whole, with its code and search id.
TEST_F(CloudSearchClientTest, AFetchedThreadIsStoredAndReported) {
  const struct {
    const char* result;
    const char* error;
    std::vector<Call> calls;
  } cases[] = {
      {"{'search_id': 'S1', 'thread': {'_id': 'T1', 'acct_id': 'A', 'state': 3}, 'emails': [{'_id': 'E7', "
       "'acct_id': 'A', 'p_id': 'T1', 'created_at': 5}]}",
       nullptr,
       {{"processFetchFinished", Json::array{"T1"}}}},
      {"{'search_id': 'S1', 'thread': {'acct_id': 'A'}}", "{'search_id': 'S1'}", {}},
      {"{'search_id': 'S1', 'thread': 'T2'}", nullptr, {}},
      {nullptr,
       "{'code': 'O2', 'search_id': 'S1'}",
       {{"processFetchError", Json::array{Json::object{{"code", "O2"}, {"search_id", "S1"}}}}}},
  };
  for (const auto& c : cases) {
    search_->clear();
    // An absent part stays a null pointer, which is how the handler is told that there is no
    // result or no error; json_decref accepts null, so the cleanup needs no check.
    json_t* result = c.result ? kestrun_test::jansson(c.result) : nullptr;
    json_t* error = c.error ? kestrun_test::jansson(c.error) : nullptr;
    run([&] { client_.handleSearchFetchResponse(result, error); });
    json_decref(result);
    json_decref(error);
    // Storing the thread may go through queued work, so the recorded calls are read only after the
    // queue has run.
    drain();
    // Filters like searchCalls() but keeps whole calls, because the arguments are compared here
    // too.
    std::vector<Call> calls;
    for (const Call& call : search_->calls())
      if (call.method != "getCurrentSearchId") calls.push_back(call);
    // Each case has a result or an error, so the text printed on failure is never a null pointer.
    EXPECT_EQ(calls, c.calls) << (c.result ? c.result : c.error);
  }
  bool stored = false;
  // Checks what the first case left in the database: the thread T1 and its email E7, which arrived
  // together in one result.
  inDatabase([&](DBContext& context) { stored = context.itemExists("T1") && context.emailExists("E7"); });
  EXPECT_TRUE(stored);
}

}  // namespace
