// The auto-swipe and cloud search requests through the real server client against the local sync
// server over TLS on 127.0.0.1, over its sample mailbox, with the real search state over the data
// center's stores and the sample account in the real account manager. The account's snapshot is
// left unanswered, so nothing of the mailbox is stored locally but what a search brings.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brelt/semaphore.h"
#include "core/foundation/json_conversion.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_email.h"
#include "core/model/memory_context.h"
#include "core/services/data_center_search_results.h"
#include "core/services/search_data_manager.h"
#include "core/sync/auto_swipe_server_client.h"
#include "core/sync/auto_swipe_server_client_impl.h"
#include "server_account_fixture.h"

namespace kestrun_test {
namespace {

using libkestrun::SearchDataManager;
using libkestrun::internal::AutoSwipeServerClientImpl;

// Records the live query's inserted rows. Core thread.
class Rows : public libkestrun::DataQueryObserver<std::shared_ptr<KestrunObject>> {
 public:
  // Rows present when the query starts are not recorded, so inserted tells only what arrived
  // afterwards.
  void set_results(const std::string&, const std::vector<std::shared_ptr<KestrunObject>>&) override {}
  void begin_changes(const std::string&) override {}
  void item_changed(const std::string&, std::shared_ptr<KestrunObject> row,
                    libkestrun::ConsumerChangeType type, int, int) override {
    // Updates, moves and removals are ignored, and a row inserted twice counts once because the
    // ids go into a set.
    if (type == libkestrun::ConsumerChangeType::Insert) inserted.insert(row->id());
  }
  void end_changes(const std::string&) override {}
  std::set<std::string> inserted;
};

// Two connections reach the same server: client_, the code under test, and wire_, through which a
// test asks the server directly for the values to compare with.
class LocalServerTest : public ServerAccountTest {
 protected:
  // The order matters: registering fills state_, from which the user id, the user's own record and
  // the login of wire_ are taken, and the search manager is built over the account manager once
  // the client is made.
  LocalServerTest() {
    start_server();
    register_with_account();
    // Counts the next request only, so it has to be set before a test connects; a test that
    // connects a second time must set it again.
    server_->drop_next("ACCOUNT_SNAPSHOT", 1);
    user_id_ = state_["user_id"].string_value();
    run_on(thread_, [&] { users_->updateFromStateDoc(state_); });
    make_client();
    run_on(thread_, [&] {
      search_ = std::make_shared<SearchDataManager>(&thread_, account_manager_.get(),
                                                    std::make_shared<libkestrun::DataCenterSearchResults>());
    });
    libkestrun::search_data_manager_set_instance(search_);
    wire_ = sync_server_test::connect_as(server_->port(), state_);
  }
  ~LocalServerTest() override {
    // The global instance is cleared before the fixture's own reference goes on the core thread.
    // The query S1 is ended for every test here, including those that never opened it.
    libkestrun::search_data_manager_set_instance(nullptr);
    run_on(thread_, [&] {
      KestrunConsumerCenter::endQuery("S1");
      search_.reset();
    });
  }

  // The e-mails the server's own search finds for `text`, asked over a connection of the test's.
  std::set<std::string> server_finds(const std::string& text) {
    // One id serves as request id and search id. The prefix keeps it apart from the client's S1:
    // "kitchen" gives "own-kitchen".
    const std::string id = "own-" + text;
    wire_->send(Json(Json::object{
        {"method", "SEARCH_QUERY"},
        {"id", id},
        {"params",
         Json::object{{"account_id", kSampleAccount},
                      {"search_id", id},
                      {"query", text},
                      {"client_metadata", Json::object{{"num_accounts", 1}, {"network_state", 1}}}}}}));
    // The result messages are collected only after the reply with this id, so this counts on the
    // server sending them before it replies.
    wire_->wait_for([&](const Json& m) { return m["id"] == Json(id); });
    std::set<std::string> found;
    for (const Json& m : wire_->messages()) {
      // The connection may hold other messages, so both the method and the search id have to
      // match. Results can be spread over several messages; the set joins them.
      if (m["method"] != Json("SEARCH_RESULT_EMAIL") || m["params"]["search_id"] != Json(id)) continue;
      for (const Json& email : m["params"]["emails"].array_items()) found.insert(email["_id"].string_value());
    }
    return found;
  }

  std::vector<long long> page_all_rules(size_t expected);

  // How many drafts of the store are named after the rule.
  int drafts_named(const std::string& rule_id) {
    return run_on(thread_, [&] {
      const std::string sql = "SELECT COUNT(*) FROM Draft WHERE draft_id = '" + rule_id + "';";
      return KestrunDataCenter::getDBContext()->database().execScalar(sql.c_str());
    });
  }

  std::string user_id_;
  std::shared_ptr<SearchDataManager> search_;
  std::unique_ptr<sync_server_test::SyncClient> wire_;
};

// Pages every rule down through the real client, three a page, and returns the values the
// requester was called with.
std::vector<long long> LocalServerTest::page_all_rules(size_t expected) {
  std::vector<long long> pages;
  // The same value starts and ends the paging: as the first before it asks from the newest rule,
  // and as an answer it says nothing is left. That is why the loop tests it only after a request.
  long long before = AutoSwipeServerClientImpl::kNoMoreRules;
  do {
    // A new semaphore for each page. The callback holds it by reference, so the wait below must
    // end before it goes out of scope.
    brelt::Semaphore called;
    run_on(thread_, [&] {
      libkestrun::internal::auto_swipe_server_client_send_auto_swipe_rules_get(user_id_, before, 3,
                                                                               [&](long long value) {
                                                                                 // Stored before the notify, so the test thread may
                                                                                 // read pages once its wait returns.
                                                                                 pages.push_back(value);
                                                                                 called.notify();
                                                                               });
    });
    called.wait();
    // Stops a client that would page for ever. For 6 rules the bound is 6 / 3 + 2 = 4, one more
    // than the 3 calls expected, and the loop gives up after a fifth.
    EXPECT_LE(pages.size(), expected / 3 + 2) << "each page asks before the previous one";
    // Checked from the second page on, while before still holds the value just asked with. The end
    // marker is exempt because it is no position in the list.
    if (pages.size() > 1 && pages.back() != AutoSwipeServerClientImpl::kNoMoreRules) {
      EXPECT_LT(pages.back(), before);
    }
    before = pages.back();
  } while (before != AutoSwipeServerClientImpl::kNoMoreRules && pages.size() <= expected / 3 + 2);
  drain();
  return pages;
}

TEST_F(LocalServerTest, RulesArePagedDownAsRulesWithTheUsersCountsAndADecisionMovesItsCount) {
  connect_authenticated();
  // The reference for the paged run, read in one request. The before is 2^63, above every signed
  // 64-bit value, so the page starts at the newest rule; the limit means the sample must hold no
  // more than 100 rules.
  Json all =
      wire_->request("AUTO_SWIPE_RULES_GET",
                     Json::object{{"user_id", user_id_}, {"limit", 100}, {"before", 9223372036854775808.0}});
  std::map<std::string, Json> expected;
  for (const Json& rule : all["result"]["rules"].array_items()) expected[rule["_id"].string_value()] = rule;
  // With four or more rules, three a page needs a second page. The count expected next is the
  // pages rounded up plus one closing call: 7 rules give (7 + 2) / 3 + 1 = 4, and 6 rules give 3.
  ASSERT_GE(expected.size(), 4u);

  // Three a page, then the end.
  EXPECT_EQ(page_all_rules(expected.size()).size(), (expected.size() + 2) / 3 + 1);
  std::string archiving;
  KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
    for (const auto& [id, rule] : expected) {
      SCOPED_TRACE(id);
      std::shared_ptr<KSAutoSwipe> stored = context.fetchAutoSwipe(id);
      // A failed ASSERT leaves only this lambda, not the test, so the code after the task still
      // runs.
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->field(), libkestrun::AutoSwipeField::Sender);
      EXPECT_EQ(stored->value(), rule["pattern"]["value"].string_value());
      EXPECT_EQ(stored->auxiliaryInfo(), rule["pattern"]["aux"].string_value());
      EXPECT_EQ(static_cast<int>(stored->itemState()), rule["action"]["state"].int_value());
      EXPECT_EQ(stored->listName(), rule["action"]["list_name"].string_value());
      EXPECT_EQ(stored->state(), libkestrun::AutoSwipeRuleState::Active);
      EXPECT_EQ(stored->userID(), user_id_) << "the current user's own rule";
      EXPECT_EQ(stored->count(), rule["count"].int_value());
      // Only rules that defer carry this object; the stored text has to equal the server's JSON
      // exactly.
      if (rule["action"]["deferral_data"].is_object()) {
        EXPECT_EQ(stored->deferralData(), rule["action"]["deferral_data"].dump());
        EXPECT_EQ(stored->deferralType(), libkestrun::DeferralType::BySnooze);
      }
      // Any archiving rule will do; with several, the last by id is kept for the second half.
      if (stored->itemState() == libkestrun::ItemState::Archive) archiving = id;
    }
  });
  // Each report of counts replaces the one before, so the last is the one to read. Key "3" is
  // compared again after the decision.
  std::vector<Call> counted = managers_.counts.calls();
  ASSERT_FALSE(counted.empty());
  const Json counts = counted.back().args[0];
  for (const char* key : {"1", "3", "4", "5"}) EXPECT_GT(counts[key].int_value(), 0) << key << counts.dump();

  // The user accepts the archiving rule for four items: its count, and the user's archive count,
  // grow by four; no draft appears on the way.
  ASSERT_FALSE(archiving.empty());
  KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
    patch::JanssonPtr document(context.fetchAutoSwipe(archiving)->toJson());
    // The first number is the action and the second the item count, as the queued request in the
    // next test shows.
    libkestrun::internal::auto_swipe_server_client_send_auto_swipe_decision(
        10, 4, user_id_, patch::json_from_jansson(document.get()));
  });
  // The queue empties when the server has answered, so paging again after this reads the raised
  // count.
  ASSERT_TRUE(wait_until([&] { return offline_->getQueuedRequests().empty(); })) << "acknowledged";
  page_all_rules(expected.size());
  // counts was copied before the decision: an archive count of 12 then has to be 16 now.
  EXPECT_EQ(managers_.counts.calls().back().args[0]["3"].int_value(), counts["3"].int_value() + 4);
  KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
    EXPECT_EQ(context.fetchAutoSwipe(archiving)->count(), expected[archiving]["count"].int_value() + 4);
  });
  EXPECT_EQ(drafts_named(archiving), 0);
}

TEST_F(LocalServerTest, ADecisionStaysQueuedUntilTheServerAcknowledgesIt) {
  connect_authenticated();
  // The first decision sent gets no answer, which is what should keep it in the offline queue.
  server_->drop_next("AUTO_SWIPE_DECISION", 1);
  // The id joins the user id, the pattern's key and its value with "||", so the user's other rules
  // do not collide with it.
  const Json rule =
      Json::object{{"_id", user_id_ + "||31||news@example.biz"},
                   {"pattern", Json::object{{"key", 31}, {"value", "news@example.biz"}, {"aux", ""}}},
                   {"action", Json::object{{"state", 3}}},
                   {"state", 21},
                   {"user_id", user_id_}};
  run_on(thread_, [&] {
    // Sent in the same task as the ITEM_SAVE and ahead of it, so that the answer to the later
    // request proves this one was passed over.
    libkestrun::internal::auto_swipe_server_client_send_auto_swipe_decision(10, 4, user_id_, rule);
    // Frames are served in order: once this is answered, the decision has been dropped.
    client_->send("ITEM_SAVE",
                  Json::object{{"doc", Json::object{{"_id", "AFTER"}, {"acct_id", kSampleAccount}}}}, "after",
                  true);
  });
  ASSERT_TRUE(wait_until([&] { return replied("after"); }));
  run_on(thread_, [&] { client_->disconnect(); });
  // Only the decision is left: the ITEM_SAVE was answered and is not in the queue.
  std::vector<Json> queued = offline_->getQueuedRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["method"], Json("AUTO_SWIPE_DECISION"));
  EXPECT_EQ(queued[0]["params"]["action"], Json(10));
  EXPECT_EQ(queued[0]["params"]["count"], Json(4));

  // A new connection asks for the snapshot again; it stays unanswered, as the first one did.
  server_->drop_next("ACCOUNT_SNAPSHOT", 1);
  connect_authenticated();
  // The test itself sends the queued requests again, as one array; connecting is not relied on to
  // do it.
  run_on(thread_, [&] { client_->send_json(Json(offline_->getQueuedRequests())); });
  ASSERT_TRUE(wait_until([&] { return offline_->getQueuedRequests().empty(); }));
  // The request keeps its id when sent again, so the reply is looked up by the id read from the
  // queue.
  EXPECT_TRUE(replied(queued[0]["id"].string_value())) << "the server applied it without an error";
  // The rule reached the server, and nothing of it came back as a draft.
  Json page =
      wire_->request("AUTO_SWIPE_RULES_GET",
                     Json::object{{"user_id", user_id_}, {"limit", 1}, {"before", 9223372036854775808.0}});
  ASSERT_EQ(page["result"]["rules"].array_items().size(), 1u);
  EXPECT_EQ(page["result"]["rules"][0]["_id"], rule["_id"]) << "the newest rule";
  // A decision adds its count to the rule, so 4 shows it was applied once; applied twice it would
  // read 8.
  EXPECT_EQ(page["result"]["rules"][0]["count"], Json(4));
  drain();
  EXPECT_EQ(drafts_named(rule["_id"].string_value()), 0);
}

TEST_F(LocalServerTest, ACloudSearchFindsWhatTheServerFindsAndFetchesAConversation) {
  // Asked over the test's own connection, so the expected set does not depend on the client's
  // search code.
  const std::set<std::string> expected = server_finds("kitchen renovation");
  ASSERT_FALSE(expected.empty());
  connect_authenticated();

  // Nothing is stored locally: every result comes from the cloud.
  auto rows = std::make_shared<Rows>();
  brelt::Semaphore finished;
  std::vector<std::string> reports;  // core thread until finished
  run_on(thread_, [&] {
    // performFullSearch below takes only the id, so this call has to come first: it brings the
    // text, the observer and both callbacks for S1.
    search_->quickLocalSearch(
        "S1", "kitchen renovation", "", rows,
        [&](json_t* result) {
          reports.push_back(result ? patch::compact_text(result) : "null");
          finished.notify();
        },
        [&](json_t*) {
          reports.push_back("error");
          finished.notify();
        });
    search_->performFullSearch("S1", "");
  });
  // Returns at the first report, whichever callback made it. The single-report check waits until
  // after drain, so that a second report would show.
  finished.wait();
  drain();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"email_count\""), std::string::npos) << reports[0];

  std::set<std::string> found;
  std::set<std::string> threads;
  run_on(thread_, [&] {
    // The hits are read from memory, not from the database; the predicate takes every e-mail
    // there, so one that the search did not bring would fail the comparison.
    auto emails = MemoryContext::fetchObjects<KSEmail>("KSEMAIL", [](const KSEmail&) { return true; });
    ASSERT_TRUE(emails);
    for (const auto& email : *emails) {
      found.insert(email->id());
      threads.insert(email->get_PARENTITEMID());
    }
  });
  EXPECT_EQ(found, expected);
  run_on(thread_, [&] {
    // The rows are conversations, so each hit's parent id is looked up, not the e-mail's own. Read
    // on the core thread, which is where inserted is written.
    for (const std::string& thread : threads) EXPECT_EQ(rows->inserted.count(thread), 1u) << thread;
  });

  // The first conversation found is fetched and reported finished with its id.
  const std::string thread = *threads.begin();
  // The search leaves the conversation out of the database, so finding it there later proves the
  // fetch stored it.
  ASSERT_FALSE(run_on(thread_, [&] { return KestrunDataCenter::getDBContext()->itemExists(thread); }));
  brelt::Semaphore fetched;
  std::string fetched_id;
  run_on(thread_, [&] {
    // Both callbacks notify, so a failed fetch ends the wait as well; fetched_id then stays empty
    // and the comparison fails.
    search_->performSearchFetch(
        kSampleAccount, "S1", thread, "-",
        [&](const std::string& id) {
          fetched_id = id;
          fetched.notify();
        },
        [&](json_t*) { fetched.notify(); });
  });
  fetched.wait();
  EXPECT_EQ(fetched_id, thread);

  // Stored, with the e-mails the server holds for it.
  std::set<std::string> emails_of_thread;
  const Json server = server_documents();
  for (const Json& email : server["docs"]["email"].array_items())
    if (email["p_id"] == Json(thread)) emails_of_thread.insert(email["_id"].string_value());
  ASSERT_FALSE(emails_of_thread.empty());
  std::set<std::string> stored_emails;
  ASSERT_TRUE(wait_until([&] {
    // Each pass starts afresh, so the set holds what one reading of the store returned.
    stored_emails.clear();
    const std::map<std::string, SavedTimes> rows = stored();
    for (const auto& [id, saved] : rows.at("email")) stored_emails.insert(id);
    return !stored_emails.empty();
  }));
  EXPECT_TRUE(run_on(thread_, [&] { return KestrunDataCenter::getDBContext()->itemExists(thread); }));
  EXPECT_EQ(stored_emails, emails_of_thread);
}

TEST_F(LocalServerTest, ShortTextsSearchLocallyAndOfflineFetchesFailAtOnce) {
  connect_authenticated();
  std::vector<std::string> reports;  // core thread
  run_on(thread_, [&] {
    // Two bytes are too short for the cloud, so the search ends through the finished callback with
    // null and not through the error callback.
    search_->quickLocalSearch(
        "S1", "ki", "", std::make_shared<Rows>(),
        [&](json_t* result) { reports.push_back(result ? "finished" : "finished null"); },
        [&](json_t*) { reports.push_back("error"); });
    search_->performFullSearch("S1", "");
  });
  ASSERT_TRUE(wait_until([&] { return run_on(thread_, [&] { return reports.size(); }) > 0; }));
  EXPECT_EQ(run_on(thread_, [&] { return reports; }), (std::vector<std::string>{"finished null"}));
  EXPECT_EQ(trace().find("SEARCH_QUERY"), std::string::npos) << "a 2-byte text never reaches the server";

  run_on(thread_, [&] { client_->disconnect(); });
  // The fetch below has to find the client offline, so the test waits for the connection to be
  // gone.
  ASSERT_TRUE(wait_until([&] { return !client_->is_connected(); }));
  run_on(thread_, [&] {
    search_->performSearchFetch(
        kSampleAccount, "S2", "some-thread", "-", [&](const std::string&) { reports.push_back("fetched"); },
        [&](json_t* error) { reports.push_back(error ? "fetch error" : "fetch error null"); });
    // Pushed right after the call, so its place after the fetch error shows that the callback ran
    // before performSearchFetch returned.
    reports.push_back("returned");
  });
  EXPECT_EQ(run_on(thread_, [&] { return reports; }),
            (std::vector<std::string>{"finished null", "fetch error null", "returned"}));
  // The failed fetch still made its own id, S2, the current search in place of S1.
  EXPECT_EQ(run_on(thread_, [&] { return search_->getCurrentSearchId(); }), std::optional<std::string>("S2"));
}

TEST_F(LocalServerTest, AnUnansweredCloudSearchReportsErrorWithNullOnce) {
  run_on(thread_, [&] {
    // Two durations of 50 ms replace the defaults, so the unanswered search ends quickly.
    search_ = std::make_shared<SearchDataManager>(
        &thread_, account_manager_.get(), std::make_shared<libkestrun::DataCenterSearchResults>(),
        std::chrono::milliseconds(50), std::chrono::milliseconds(50));
  });
  // The global instance still points to the fixture's first manager until this call, so it must
  // come before the connection.
  libkestrun::search_data_manager_set_instance(search_);
  connect_authenticated();
  server_->drop_next("SEARCH_QUERY", 1);
  brelt::Semaphore ended;
  std::vector<std::string> reports;  // core thread
  run_on(thread_, [&] {
    search_->quickLocalSearch(
        "S1", "kitchen", "", std::make_shared<Rows>(),
        [&](json_t*) {
          reports.push_back("finished");
          ended.notify();
        },
        [&](json_t* error) {
          reports.push_back(error ? "error" : "error null");
          ended.notify();
        });
    search_->performFullSearch("S1", "");
  });
  ended.wait();
  drain();
  // Exactly one report, from the error callback and without a JSON document; a late finish or a
  // second error would add an entry.
  EXPECT_EQ(run_on(thread_, [&] { return reports; }), (std::vector<std::string>{"error null"}));
  // The timed-out search is no longer current, unlike the failed offline fetch, whose id stays.
  EXPECT_FALSE(run_on(thread_, [&] { return search_->getCurrentSearchId(); }));
}

}  // namespace
}  // namespace kestrun_test
