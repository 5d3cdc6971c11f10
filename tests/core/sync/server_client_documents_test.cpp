// Pushed documents through the server client: an account's documents wait for its snapshot and
// are then applied in arrival order, or are dropped with the connection; drafts are applied at
// once; a new inbox e-mail reports new mail and reaches the document listeners; and a task still
// queued when the client goes never reaches them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/foundation/json_conversion.h"
#include "server_account_fixture.h"

namespace kestrun_test {
namespace {

// An e-mail of the sample account, new to the device and not sent by the user.
Json email(const std::string& id) {
  return Json::object{
      {"_id", id}, {"acct_id", kSampleAccount}, {"p_id", "I1"}, {"created_at", 7}, {"sent", false}};
}

class ServerClientDocumentsTest : public ServerAccountTest {
 protected:
  // The listener writes into heard_, which goes before the base fixture ends the client.
  ~ServerClientDocumentsTest() override { end_client(); }

  // Records what the document listeners hear, readable from the test's thread.
  void listen() {
    client_->document_listeners.push_back([this](const std::string& id, const std::string& type) {
      // The connection's probe save comes back as a document of its own.
      if (id.rfind("probe-", 0) == 0) return;
      std::lock_guard<std::mutex> lock(heard_mutex_);
      heard_.push_back(type + " " + id);
    });
  }
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> lock(heard_mutex_);
    return heard_;
  }

  // A device of the sample account, connected and authenticated, whose account snapshot the
  // server leaves unanswered: the account is not streamable.
  void connect_without_snapshot() {
    start_server();
    register_with_account();
    server_->drop_next("ACCOUNT_SNAPSHOT", 1);
    make_client();
    listen();
    connect_authenticated();
  }

  // Returns once `n` pushed documents, the probe's aside, have been received (and traced).
  bool wait_documents(size_t n) {
    return wait_until([&] {
      size_t found = 0;
      std::istringstream in(trace());
      for (std::string line; std::getline(in, line);)
        found += line.find("Received message: ") != std::string::npos &&
                 line.find("\"DOCUMENT\"") != std::string::npos && line.find("probe-") == std::string::npos;
      return found >= n;
    });
  }

  bool item_stored(const std::string& id) { return stored()["item"].count(id) == 1; }

  std::mutex heard_mutex_;
  std::vector<std::string> heard_;  // guarded by heard_mutex_
};

TEST_F(ServerClientDocumentsTest, AnAccountsDocumentsWaitForItsSnapshotAndArriveInOrder) {
  connect_without_snapshot();
  const std::string first =
      server_->deliver_mail({kSampleAccount, "Ola", "ola@example.biz", "One", "<p>1</p>"});
  const std::string second =
      server_->deliver_mail({kSampleAccount, "Ola", "ola@example.biz", "Two", "<p>2</p>"});
  ASSERT_TRUE(wait_documents(4));
  drain();
  EXPECT_TRUE(heard().empty());
  EXPECT_FALSE(item_stored(first));

  // What the applied snapshot does for its account.
  client_->markAccountAsStreamable(kSampleAccount);
  ASSERT_TRUE(wait_until([&] { return heard().size() == 4; }));
  const std::vector<std::string> got = heard();
  EXPECT_EQ(got[0], "item " + first);
  EXPECT_EQ(got[1].rfind("email ", 0), 0u);
  EXPECT_EQ(got[2], "item " + second);
  EXPECT_EQ(got[3].rfind("email ", 0), 0u);
  EXPECT_TRUE(item_stored(second));
  // Each new inbox e-mail is new mail in one conversation.
  EXPECT_EQ(count(kNewMessages), 2u);
  EXPECT_EQ(payload_of(kNewMessages), Json(Json::object{{"primaryCount", 1}}));
}

// Documents beyond the bound of what a connection holds for accounts not yet streamable are
// dropped with one log line; once the account is streamable the held ones are applied and its
// snapshot is asked for again, which brings the dropped ones.
TEST_F(ServerClientDocumentsTest, AFloodBeforeTheSnapshotIsHeldWithinItsBoundAndTheSnapshotBringsTheRest) {
  start_server();
  register_with_account();
  server_->drop_next("ACCOUNT_SNAPSHOT", 1);
  libkestrun::internal::ServerClientTimings timings;
  timings.held_documents = 3;
  make_client("localhost", timings);
  listen();
  connect_authenticated();
  testing::internal::CaptureStderr();
  std::vector<std::string> items;
  for (const char* subject : {"One", "Two", "Three"})
    items.push_back(server_->deliver_mail({kSampleAccount, "Ola", "ola@example.biz", subject, "<p>x</p>"}));
  ASSERT_TRUE(wait_documents(6));  // an item and an e-mail each
  drain();
  const std::string logged = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = logged.find("dropping documents"); at != std::string::npos;
       at = logged.find("dropping documents", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << logged;
  EXPECT_EQ(snapshot_requests().size(), 1u);

  client_->markAccountAsStreamable(kSampleAccount);
  EXPECT_TRUE(wait_until([&] {
    for (const std::string& item : items)
      if (!item_stored(item)) return false;
    return true;
  }));
  EXPECT_EQ(snapshot_requests().size(), 2u);
}

// The bound in bytes counts each held document's whole text, escapes and multi-byte characters
// included, whether the protocol trace runs or not: it is a limit on memory, not a trace figure.
// Two documents of one size arrive: a bound of exactly one's text holds the first (it is not
// counted too long), and a bound one byte short of both drops the second (nor too short).
struct HeldBound {
  const char* name;
  size_t documents;  // the bound is this many documents' text
  size_t short_by;   // less this many bytes
};
const HeldBound kHeldBounds[] = {{"OneDocument", 1, 0}, {"TwoDocumentsLessAByte", 2, 1}};
void PrintTo(const HeldBound& bound, std::ostream* out) { *out << bound.name; }

class HeldDocumentBytesTest : public ServerClientDocumentsTest,
                              public testing::WithParamInterface<std::tuple<bool, HeldBound>> {};

TEST_P(HeldDocumentBytesTest, TheBoundCountsEachDocumentsWholeText) {
  const auto [tracing, bound] = GetParam();
  auto notification = [](const std::string& id) {
    Json::object fields = email(id).object_items();
    fields["subject"] = "\"Plans\"\t\\ \x01 caf\xc3\xa9 \xe2\x80\xa8";
    return Json::object{{"doc", fields}, {"doc_type", "email"}};
  };
  const Json first = notification("E1");
  const Json second = notification("E2");
  ASSERT_EQ(first.dump().size(), second.dump().size());

  add_sample_account();
  libkestrun::internal::ServerClientTimings timings;
  timings.held_document_bytes = bound.documents * first.dump().size() - bound.short_by;
  make_client("localhost", timings);
  listen();
  if (!tracing) libkestrun::sanity::stop();
  ASSERT_EQ(libkestrun::sanity::enabled(), tracing);

  run_on(thread_, [&] {
    for (const Json& params : {first, second})
      client_->handleSocketMessage(
          Json::object{{"type", "NOTIFICATION"}, {"method", "DOCUMENT"}, {"params", params}});
  });
  client_->markAccountAsStreamable(kSampleAccount);
  ASSERT_TRUE(wait_until([&] { return !heard().empty(); }));
  drain();
  drain();  // the data tasks a second document would queue come after
  EXPECT_EQ(heard(), std::vector<std::string>{"email E1"});
}

INSTANTIATE_TEST_SUITE_P(TraceOnAndOff, HeldDocumentBytesTest,
                         testing::Combine(testing::Bool(), testing::ValuesIn(kHeldBounds)),
                         [](const testing::TestParamInfo<std::tuple<bool, HeldBound>>& info) {
                           return std::string(std::get<0>(info.param) ? "Tracing" : "NotTracing") + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST_F(ServerClientDocumentsTest, DocumentsHeldWhenTheConnectionEndsAreDropped) {
  connect_without_snapshot();
  const std::string item =
      server_->deliver_mail({kSampleAccount, "Ola", "ola@example.biz", "One", "<p>1</p>"});
  ASSERT_TRUE(wait_documents(2));
  run_on(thread_, [&] { client_->disconnect(); });
  ASSERT_TRUE(wait_posted("com.kestrun.did.close.connection"));
  drain();

  client_->markAccountAsStreamable(kSampleAccount);
  drain();
  drain();  // the data tasks such documents would queue come after
  EXPECT_TRUE(heard().empty());
  EXPECT_FALSE(item_stored(item));
}

TEST_F(ServerClientDocumentsTest, DraftsAreAppliedAtOnceAndRemovedByTheirRemoval) {
  connect_without_snapshot();
  const std::string user = state_["user_id"].string_value();
  auto draft_stored = [&] {
    return run_on(thread_, [] { return KestrunDataCenter::getDBContext()->draftExists("D1"); });
  };
  const Json draft = Json::object{
      {"_id", "D1"},
      {"user_id", user},
      {"version", Json::object{}},
      {"data", Json::object{
                   {"subject", "Plans"}, {"content", "<p>Soon</p>"}, {"created_at", 1}, {"modified_at", 1}}}};
  ASSERT_TRUE(server_->notify_user(user, "DOCUMENT",
                                   Json(Json::object{{"doc", draft}, {"doc_type", "draft"}}).dump()));
  ASSERT_TRUE(wait_until(draft_stored)) << "not held: drafts belong to no account";

  const Json removal = Json::object{{"_id", "D1"}, {"removed", true}};
  ASSERT_TRUE(server_->notify_user(user, "DOCUMENT",
                                   Json(Json::object{{"doc", removal}, {"doc_type", "draft"}}).dump()));
  ASSERT_TRUE(wait_until([&] { return !draft_stored(); }));
}

// What the server pushes when another connection of the user saves or removes a draft: the reply
// to that connection's own request aside, the draft reaches this device live.
TEST_F(ServerClientDocumentsTest, ADraftSavedOnAnotherConnectionArrivesLive) {
  connect_without_snapshot();
  auto draft_stored = [&] {
    return run_on(thread_, [] { return KestrunDataCenter::getDBContext()->draftExists("D2"); });
  };
  sync_server_test::SyncClient other(server_->port());
  ASSERT_TRUE(other.wait_connected());
  other.authenticate(state_);
  const Json data = Json::object{
      {"subject", "Elsewhere"}, {"content", "<p>Typed there</p>"}, {"created_at", 1}, {"modified_at", 1}};
  const Json saved = other.request(
      "USER_ITEM_SAVE",
      Json::object{{"_id", "D2"}, {"type", 1}, {"version", Json::object{{"other", 1}}}, {"data", data}});
  ASSERT_TRUE(saved["error"].is_null()) << saved.dump();
  ASSERT_TRUE(wait_until(draft_stored));

  const Json removed =
      other.request("USER_ITEM_REMOVE", Json::object{{"_id", "D2"}, {"version", Json::object{{"other", 2}}}});
  ASSERT_TRUE(removed["error"].is_null()) << removed.dump();
  ASSERT_TRUE(wait_until([&] { return !draft_stored(); }));
}

TEST_F(ServerClientDocumentsTest, ATaskQueuedBeforeTheClientWentCallsNoListener) {
  add_sample_account();
  make_client();
  std::vector<std::string> heard;  // the core thread's, read once it is idle
  std::atomic<int> applied = 0;
  client_->document_listeners.push_back([&](const std::string& id, const std::string& type) {
    heard.push_back(id + " " + type);
    ++applied;
  });
  run_on(thread_, [&] { client_->processDocument(email("E1"), "email"); });
  ASSERT_TRUE(wait_until([&] { return applied == 1; }));

  // The destructor's work runs at once on the core thread; the document's task comes after it.
  std::atomic<bool> later = false;
  run_on(thread_, [&] {
    client_->processDocument(email("E2"), "email");
    libkestrun::internal::server_client_set_instance(nullptr);
    client_.reset();
    patch::JanssonPtr third(patch::jansson_from_json(email("E3")));
    KestrunDataCenter::processDocument(third.get(), "email", nullptr,
                                       [&](std::vector<std::string>&) { later = true; });
  });
  ASSERT_TRUE(wait_until([&] { return later.load(); }));
  run_on(thread_, [] {});
  EXPECT_EQ(heard, std::vector<std::string>{"E1 email"});
}

}  // namespace
}  // namespace kestrun_test
