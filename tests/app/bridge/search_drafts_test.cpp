// The search fetch, the draft operations, all lists and the rule dates, over a core without a
// server.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "brelt/semaphore.h"
#include "query_fixture.h"
#include "support/on_loop.h"
#include "support/wait.h"

namespace kestrun_test {

namespace {

using kestrun::Api;
using kestrun::Draft;

using SearchDraftsTest = QueryBridgeTest;

TEST_F(SearchDraftsTest, ANewDraftKeepsAbsentIdsAbsent) {
  const Draft draft = Api::getNewDraft(std::nullopt, std::nullopt);
  EXPECT_EQ(draft.getWrappedRef().get_item_id(), std::nullopt);
  EXPECT_EQ(draft.baseEmailId(), std::nullopt);
  EXPECT_EQ(draft.createdAt(), draft.modifiedAt());
  EXPECT_TRUE(isUpperUUID(draft.draftId())) << draft.draftId().value_or("(none)");
  EXPECT_TRUE(isUpperUUID(draft.eventualEmailId())) << draft.eventualEmailId().value_or("(none)");
  EXPECT_NE(draft.draftId(), draft.eventualEmailId());
  EXPECT_EQ(draft.userId(), "U1");

  const Draft reply = Api::getNewDraft(std::string("ITEM"), std::string(""));
  EXPECT_EQ(reply.getWrappedRef().get_item_id(), "ITEM");
  EXPECT_EQ(reply.baseEmailId(), "") << "an empty id is not an absent one";
}

TEST_F(SearchDraftsTest, SavedAndDeletedDraftsAreStampedInPlace) {
  EXPECT_EQ(Api::getMostRecentItemWithOnlyDrafts(), std::nullopt);
  Draft draft = Api::getNewDraft(std::nullopt, std::nullopt);
  draft.setFrom(kestrun::EmailName::initWithName("Me", std::string(kAddress)));
  draft.setContent("<p>Hello</p>");
  Api::saveDraft(draft);
  Api::saveDraft(draft);
  using Entries = libkestrun::internal::VectorClock::Entries;
  EXPECT_EQ(draft.getWrappedRef().get_version().entries(), (Entries{{kDevice, 2}}));
  EXPECT_EQ(draft.plainContent(), "Hello");

  // The saves are stored in order on the core thread; the second one is what stays.
  const std::string itemID = "draft_item_" + draft.draftId().value_or("");
  std::optional<Draft> stored;
  ASSERT_TRUE(wait_until([&] {
    stored = Api::getDraftFromTemporaryItemID(itemID);
    return stored && stored->getWrappedRef().get_version() == draft.getWrappedRef().get_version();
  }));
  EXPECT_EQ(stored->draftId(), draft.draftId());
  EXPECT_EQ(stored->modifiedAt(), draft.modifiedAt());
  ASSERT_TRUE(Api::getMostRecentItemWithOnlyDrafts().has_value());
  EXPECT_EQ(Api::getMostRecentItemWithOnlyDrafts()->itemID(), itemID);
  for (const std::string& other :
       {draft.draftId().value_or(""), "DRAFT_ITEM_" + draft.draftId().value_or("")}) {
    EXPECT_EQ(Api::getDraftFromTemporaryItemID(other), std::nullopt) << other;
  }

  Api::deleteDraft(draft);
  EXPECT_EQ(draft.getWrappedRef().get_version().entries(), (Entries{{kDevice, 3}}));
  EXPECT_TRUE(wait_until([] { return !Api::getMostRecentItemWithOnlyDrafts().has_value(); }));
}

TEST_F(SearchDraftsTest, AllListsInTheUsersOrder) {
  EXPECT_TRUE(Api::getAllLists().empty());
  change_store([](DBContext& context) {
    for (auto [name, order] : {std::pair<const char*, int>{"Work", 2}, {"Home", 1}}) {
      libkestrun::internal::UserList row;
      row.set_LISTID(std::string("list_") + name);
      row.set_NAME(name);
      row.set_ORDERKEY(order);
      context.insertList(row);
    }
  });
  std::vector<std::string> names;
  for (const kestrun::List& list : Api::getAllLists()) names.push_back(list.name());
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Work"}));
}

// Without a connection a fetch fails at once on the core thread, with no document.
TEST_F(SearchDraftsTest, AFetchWithoutAConnectionFailsOnTheCoreThread) {
  const std::thread::id coreThread = run_on(BridgeProbe::core(), [] { return std::this_thread::get_id(); });
  std::mutex mutex;
  std::vector<std::string> calls;
  std::optional<std::thread::id> errorThread;
  Api::performSearchFetchForAccountID(
      "A", "S", "a", "",
      [&](const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("finished " + id);
      },
      [&](const std::optional<jsonette::Json>& error) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(error ? "error " + error->dump() : "error (none)");
        errorThread = std::this_thread::get_id();
      });
  run_on(BridgeProbe::core(), [] {});
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls, std::vector<std::string>{"error (none)"});
  EXPECT_EQ(errorThread, coreThread);
}

TEST_F(SearchDraftsTest, TheDefaultOldestRuleDateIsFarAhead) {
  EXPECT_GT(Api::getDefaultAutoSwipeOldestTime(), 32503680000.0) << "after the year 3000";
}

// The rule request's date goes out in whole milliseconds, rounded up; the first page's date,
// which is one past the core's range after its trip through a double, goes out as the largest.
class RuleDatesTest : public BridgeServerTest {};

TEST_F(RuleDatesTest, DatesGoOutAsWholeMillisecondsInRange) {
  set_up();
  kestrun::LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  kestrun::LibKestrun::connect();
  std::atomic<int> answered{0};
  for (double date : {0.0019, Api::getDefaultAutoSwipeOldestTime()}) {
    Api::sendGetForAutoSwipesBeforeDate(date, 20, [&](double) { ++answered; });
  }
  ASSERT_TRUE(wait_until([&] { return answered == 2; }));

  std::ifstream in(caches() + "/sanity");
  const std::string trace((std::istreambuf_iterator<char>(in)), {});
  std::vector<double> sent;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("|Sending message: ");
    if (at == std::string::npos) continue;
    std::string error;
    const jsonette::Json message = jsonette::Json::parse(line.substr(at + 18), error);
    // The sync's own walks over the rules ask for pages of another size.
    if (message["method"].string_value() == "AUTO_SWIPE_RULES_GET" &&
        message["params"]["limit"] == jsonette::Json(20))
      sent.push_back(message["params"]["before"].number_value());
  }
  EXPECT_EQ(sent, (std::vector<double>{2.0, 9223372036854775807.0}));
}

// A fetch cancelled before the server's answer came hears nothing of it. The answer to a request sent
// after the fetch comes after the fetch's answer, so once it is in, the fetch's answer has been read.
class SearchCancelTest : public BridgeServerTest {};

TEST_F(SearchCancelTest, ACancelledFetchCallsNeitherBlock) {
  set_up();
  kestrun::LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  kestrun::LibKestrun::connect();
  ASSERT_TRUE(wait_until([] { return Api::isConnected(); }));
  std::atomic<int> fetchCalls{0};
  std::atomic<bool> answered{false};
  // Held, so that the cancel runs right after the fetch is sent, before any answer is read.
  brelt::Semaphore gate;
  BridgeProbe::core().post([&gate] { gate.wait(); });
  Api::performSearchFetchForAccountID(
      "A", "S", "a", "", [&](const std::string&) { ++fetchCalls; },
      [&](const std::optional<jsonette::Json>&) { ++fetchCalls; });
  Api::cancelSearch();
  gate.notify();
  Api::sendGetForAutoSwipesBeforeDate(1.0, 1, [&](double) { answered = true; });
  ASSERT_TRUE(wait_until([&] { return answered.load(); }));
  run_on(BridgeProbe::core(), [] {});
  EXPECT_EQ(fetchCalls, 0);
}

}  // namespace
}  // namespace kestrun_test
