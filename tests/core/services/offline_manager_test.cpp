// The outgoing request queue on a LevelDB directory: merging per-object requests, compacting
// preference updates and auto-swipe decisions, acknowledgements and their send counts, the stored
// form, restarts, a crash between the two per-object writes, and the batches it sends.
#include "core/services/offline_manager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <vector>

#include "core/foundation/json_conversion.h"
#include "core/sync/server_client.h"
#include "services_fixtures.h"
#include "support/fake_server_client.h"

namespace {

using jsonette::Json;
using kestrun_test::Call;
using kestrun_test::Posted;
using libkestrun::OfflineManager;

// Maps an object's id to the newest request queued for it. Once written to a connection the
// request stays here until a newer one for the same object arrives, and then moves to the kWritten
// list.
const char* const kRequests = "offline.manager.queued.requests";
// Maps a request id back to its object's id, since a reply names the request and not the object.
const char* const kRequestIds = "offline.manager.queued.message.ids";
const char* const kPreferences = "offline.manager.queued.preferences";
const char* const kSwipes = "offline.manager.queued.swipes";
const char* const kAccountRequests = "offline.manager.queued.account.requests";
const char* const kWritten = "offline.manager.queued.written.requests";

// The per-object shape: the object's id is params.doc._id, and merging works on the members of
// doc.
Json request(const std::string& method, const std::string& id, Json doc) {
  return Json::object{{"method", method}, {"id", id}, {"params", Json::object{{"doc", std::move(doc)}}}};
}
// Preference updates carry no document; the changed keys sit directly under params.preferences,
// which is what gets folded together.
Json preference(const std::string& id, Json changes) {
  return Json::object{{"method", "PREFERENCE_UPDATE"},
                      {"id", id},
                      {"params", Json::object{{"preferences", std::move(changes)}}}};
}
// The rule's id, params.auto_swipe._id, is what decisions are grouped by when the queue is
// compacted.
Json decision(const std::string& id, const std::string& rule, int action) {
  return Json::object{
      {"method", "AUTO_SWIPE_DECISION"},
      {"id", id},
      {"params", Json::object{{"auto_swipe", Json::object{{"_id", rule}}}, {"action", action}}}};
}

// The stored text of a per-object queue holding one request.
std::string queue(const std::string& objectID, const Json& message) {
  return Json(Json::object{{objectID, message}}).dump();
}

class OfflineManagerTest : public ::testing::Test {
 protected:
  // Member initializers run before this body, so the manager is already open when the fake client
  // is installed. It has to find the client when it sends, not when it is built.
  OfflineManagerTest() { libkestrun::internal::server_client_set_instance(server_); }
  // The manager goes while the fake is still installed. The instance is shared by the whole
  // process, so it is cleared to keep this test's fake from reaching the next one.
  ~OfflineManagerTest() override {
    manager_.reset();
    libkestrun::internal::server_client_set_instance(nullptr);
  }

  // Each call wraps the store in fresh Defaults, so the manager starts from what is stored. The
  // status manager is passed as a bare pointer and stays owned by the fixture: it has to outlive
  // the manager.
  std::unique_ptr<OfflineManager> open() {
    return std::make_unique<OfflineManager>(OfflineManager::kConnectionWifi,
                                            std::make_shared<libkestrun::Defaults>(dir_.store()), tasks_,
                                            status_.get());
  }
  // The sync status manager shares the store, so it restarts too.
  void restart() {
    // The manager holds a bare pointer to status_, so it is dropped first; both are gone before
    // the store is reopened and are rebuilt in the opposite order. tasks_ is not replaced, so
    // tasks of the old manager have to end with it for later has_tasks() checks to hold.
    manager_.reset();
    status_.reset();
    dir_.reopen();
    status_ = std::make_unique<libkestrun::SyncStatusManager>(posts_.center(), dir_.store());
    manager_ = open();
  }

  kestrun_test::StoreDir dir_;
  kestrun_test::PostRecorder posts_;
  std::shared_ptr<libkestrun::LoggingTaskManager> tasks_ = std::make_shared<libkestrun::LoggingTaskManager>();
  std::unique_ptr<libkestrun::SyncStatusManager> status_ =
      std::make_unique<libkestrun::SyncStatusManager>(posts_.center(), dir_.store());
  std::shared_ptr<kestrun_test::FakeServerClient> server_ =
      std::make_shared<kestrun_test::FakeServerClient>();
  // Has to stay the last member: open() uses dir_, tasks_ and status_, and members are destroyed
  // in reverse order, so the manager is gone before the objects it points to.
  std::unique_ptr<OfflineManager> manager_ = open();
};

// The documents merge member by member. State 3 gives way to 4, modifiedAt survives because the
// newer request does not mention it, and the id becomes "b", the one a reply will name.
TEST_F(OfflineManagerTest, ANewerRequestMergesIntoTheQueuedOneAndTakesItsId) {
  manager_->addRequest(
      request("ITEM_UPDATE", "a", Json::object{{"_id", "X"}, {"state", 3}, {"modifiedAt", 1}}));
  manager_->addRequest(request("ITEM_UPDATE", "b", Json::object{{"_id", "X"}, {"state", 4}}));
  EXPECT_EQ(
      dir_.stored(kRequests),
      queue("X", request("ITEM_UPDATE", "b", Json::object{{"_id", "X"}, {"state", 4}, {"modifiedAt", 1}})));
  EXPECT_EQ(dir_.stored(kRequestIds), R"({"b":"X"})");

  // The merged-away id is no longer in the index, so a late reply to it must leave the newer
  // change and its task alone.
  manager_->acknowledgeRequest("a");
  EXPECT_EQ(dir_.stored(kRequestIds), R"({"b":"X"})");
  EXPECT_TRUE(tasks_->has_tasks());
  manager_->acknowledgeRequest("b");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_EQ(dir_.stored(kRequestIds), "absent");
  EXPECT_FALSE(tasks_->has_tasks());
  EXPECT_EQ(dir_.stored(kPreferences), "absent");  // the queues are written only when they change
}

TEST_F(OfflineManagerTest, AnUpdateMergedIntoAQueuedSaveStaysASaveAndADeleteWins) {
  struct Case {
    const char* first;
    const char* second;
    const char* merged;
  };
  // The merged method does not depend on order for a save and an update: a save wins whether it
  // came first or second. Nothing here has been written to a connection, which is what allows
  // merging at all.
  const Case cases[] = {
      {"ITEM_SAVE", "ITEM_UPDATE", "ITEM_SAVE"},     {"EMAIL_SAVE", "EMAIL_UPDATE", "EMAIL_SAVE"},
      {"LIST_SAVE", "LIST_UPDATE", "LIST_SAVE"},     {"LIST_SAVE", "LIST_DELETE", "LIST_DELETE"},
      {"LIST_UPDATE", "LIST_DELETE", "LIST_DELETE"}, {"ITEM_UPDATE", "ITEM_SAVE", "ITEM_SAVE"},
      {"ITEM_UPDATE", "ITEM_UPDATE", "ITEM_UPDATE"}};
  for (const Case& c : cases) {
    manager_->addRequest(request(c.first, "1", Json::object{{"_id", "X"}, {"subject", "s"}}));
    manager_->addRequest(request(c.second, "2", Json::object{{"_id", "X"}, {"read", true}}));
    EXPECT_EQ(
        dir_.stored(kRequests),
        queue("X", request(c.merged, "2", Json::object{{"_id", "X"}, {"read", true}, {"subject", "s"}})))
        << c.first << " " << c.second;
    // The cases share the object "X"; without this the next one would merge into what the last one
    // left.
    manager_->clear();
  }
}

TEST_F(OfflineManagerTest, AnEmailSaveKeptUnderAnUpdateEndsItsSendCountWhenAcknowledged) {
  // Raises the count of messages being sent, which the acknowledgement below has to bring down
  // again.
  status_->startedSendingMessage();
  manager_->addRequest(request("EMAIL_SAVE", "s", Json::object{{"_id", "E"}, {"subject", "Hi"}}));
  // The queue now holds an EMAIL_SAVE under the id "u". The reply names the update's id, so the
  // count can only end if the method of the merged request is looked at.
  manager_->addRequest(request("EMAIL_UPDATE", "u", Json::object{{"_id", "E"}, {"read", true}}));
  // Throws away the posts made so far, so that the next take() shows just what the acknowledgement
  // posts.
  posts_.take();
  manager_->acknowledgeRequest("u");
  EXPECT_EQ(posts_.take(),
            (std::vector<Posted>{{"com.kestrun.sync.sent.messages", Json::object{{"primaryCount", 1}}}}));
  EXPECT_FALSE(tasks_->has_tasks());
}

// A request written to a connection may have been applied with its reply lost; the server applies
// a request id once. So it is never merged into: it goes out again under its own id, ahead of the
// newer request, which merges only with what has not been written.
TEST_F(OfflineManagerTest, AWrittenRequestIsNeverMergedIntoAndGoesOutAgainUnderItsOwnId) {
  status_->startedSendingMessage();
  posts_.take();
  const Json save =
      request("EMAIL_SAVE", "s", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"subject", "Hi"}});
  manager_->addRequest(save);
  // Does two things: returns the request to put on the wire and marks it as written. From here on
  // a newer change for "E" stands beside the save. With nothing merged in, the text comes back
  // unchanged.
  EXPECT_EQ(manager_->requestToWrite(save), save);
  const Json read =
      request("EMAIL_UPDATE", "r", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"read", true}});
  const Json starred =
      request("EMAIL_UPDATE", "t", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"starred", true}});
  manager_->addRequest(read);
  manager_->addRequest(starred);  // merges with the unwritten update
  const Json merged = request(
      "EMAIL_UPDATE", "t", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"read", true}, {"starred", true}});
  // The sender passes in the request it was given but must write what comes back: "read" was
  // merged in from "r", and sending the bare "t" would lose it, as "r" no longer exists on its
  // own.
  EXPECT_EQ(manager_->requestToWrite(starred), merged) << "written as queued, merged";
  // The first batch: the written save goes ahead of the merged update, as the update needs the
  // e-mail to exist.
  manager_->sendRequestsForIds({"E"});

  // After a restart every restored request counts as written, so a newer change stands apart.
  restart();
  const Json flagged =
      request("EMAIL_UPDATE", "f", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"flagged", true}});
  // The restored "t" may have reached the server before the restart, so "flagged" must not be
  // folded into it: a server that had already applied "t" would ignore the new member under the
  // same id.
  manager_->addRequest(flagged);
  manager_->sendRequestsForAccount("A");
  std::vector<Json> written;
  // Keeps only the batches; the fake also records the is_connected calls made on the way.
  for (const Call& call : server_->calls())
    if (call.method == "send_json") written.push_back(call.args[0]);
  EXPECT_EQ(written, (std::vector<Json>{Json::array{save, merged}, Json::array{save, merged, flagged}}));

  // Each leaves when its own id is answered; the save ends its send count once.
  manager_->acknowledgeRequest("s");
  EXPECT_EQ(posts_.take(),
            (std::vector<Posted>{{"com.kestrun.sync.sent.messages", Json::object{{"primaryCount", 1}}}}));
  // "t" moved to the written list when "f" was queued, so answering it leaves the per-object queue
  // as it is. "f" holds that queue until its own reply.
  manager_->acknowledgeRequest("t");
  EXPECT_NE(dir_.stored(kRequests), "absent");
  manager_->acknowledgeRequest("f");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_EQ(dir_.stored(kWritten), "[]");
  EXPECT_FALSE(tasks_->has_tasks());
}

// Each change written at once and none answered (a server that refuses them, or never answers):
// the object's written requests stay as many as the shapes of its changes, not as its changes. A
// written update is dropped once a newer written one with the same method and params sets every
// member it set: sent again, it would be overwritten by the newer one anyway.
TEST_F(OfflineManagerTest, AWrittenUpdateCoveredByANewerWrittenOneLeaves) {
  status_->startedSendingMessage();
  posts_.take();
  // Marks every request as written the moment it is queued, so that none of them can merge and
  // whatever keeps the list short is the dropping of covered requests.
  auto write = [&](const Json& message) {
    manager_->addRequest(message);
    manager_->requestToWrite(message);
  };
  const Json save =
      request("EMAIL_SAVE", "s", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"subject", "Hi"}});
  write(save);
  Json last;
  // Odd rounds set "read" to true and even ones to false. The values differ but the members are
  // the same, so each update covers the one before it, and of the twenty only "r20", with read
  // false, remains.
  for (int i = 1; i <= 20; ++i) {
    last = request("EMAIL_UPDATE", "r" + std::to_string(i),
                   Json::object{{"_id", "E"}, {"acct_id", "A"}, {"read", i % 2 == 1}});
    write(last);
  }
  const Json starred =
      request("EMAIL_UPDATE", "t", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"starred", true}});
  // Sets "starred" but not "read", so it does not cover "r20": dropping that one would lose the
  // change to "read".
  write(starred);
  const Json read =
      request("EMAIL_UPDATE", "u", Json::object{{"_id", "E"}, {"acct_id", "A"}, {"read", true}});
  write(read);
  // Other params make another shape: an item moved with its list kept apart from a bare move.
  const Json filed = Json::object{{"method", "ITEM_UPDATE"},
                                  {"id", "f"},
                                  {"params", Json::object{{"doc", Json::object{{"_id", "X"}, {"state", 5}}},
                                                          {"meta", Json::object{{"list_name", "Trips"}}}}}};
  write(filed);
  // Sets the same document members as "f" but has no meta, so "f" stays; dropping it would lose
  // the list name.
  write(request("ITEM_UPDATE", "g", Json::object{{"_id", "X"}, {"state", 5}}));
  // The newest request of an object waits in the per-object queue even when written. "u" and "h"
  // are therefore not in the list checked below, and "r20" and "g", which they cover, still are.
  write(request("ITEM_UPDATE", "h", Json::object{{"_id", "X"}, {"state", 3}}));
  // The save is never dropped: it made the e-mail and sent it.
  EXPECT_EQ(dir_.stored(kWritten),
            Json(Json::array{save, last, starred, filed,
                             request("ITEM_UPDATE", "g", Json::object{{"_id", "X"}, {"state", 5}})})
                .dump());

  manager_->acknowledgeRequest("r1");  // dropped: its reply changes nothing
  // Answers the seven requests that are left. "r2" to "r19" get no reply, yet no task may remain
  // at the end.
  for (const char* id : {"s", "r20", "t", "u", "f", "g", "h"}) manager_->acknowledgeRequest(id);
  EXPECT_EQ(posts_.take(),
            (std::vector<Posted>{{"com.kestrun.sync.sent.messages", Json::object{{"primaryCount", 1}}}}));
  EXPECT_EQ(dir_.stored(kWritten), "[]");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_FALSE(tasks_->has_tasks()) << "the dropped requests' tasks ended with them";
}

TEST_F(OfflineManagerTest, ASavedDocumentDropsTheWrittenRequestsItCarries) {
  const Json save = request("ITEM_SAVE", "s", Json::object{{"_id", "X"}, {"acct_id", "A"}, {"state", 2}});
  const Json update = request("ITEM_UPDATE", "u", Json::object{{"_id", "X"}, {"acct_id", "A"}, {"state", 3}});
  manager_->addRequest(save);
  // Sending marks the save as written, so the update queued next does not merge into it and the
  // two can be confirmed apart.
  manager_->sendRequestsForIds({"X"});
  manager_->addRequest(update);
  patch::JanssonPtr document(
      patch::jansson_from_json(Json::object{{"_id", "X"}, {"acct_id", "A"}, {"state", 2}}));
  // The document has state 2, the value the save set, so the save has arrived. The update asks for
  // state 3, which the document does not show, so it has to stay queued.
  manager_->removeRequestConfirmedBy("X", document.get());
  EXPECT_EQ(dir_.stored(kWritten), "[]") << "the save is in";
  EXPECT_EQ(dir_.stored(kRequests), queue("X", update)) << "the update is not";

  // Writes the update as well, so that "X" has one written and one unwritten request when it is
  // removed; removeRequest has to take both.
  manager_->sendRequestsForIds({"X"});
  manager_->addRequest(
      request("ITEM_UPDATE", "v", Json::object{{"_id", "X"}, {"acct_id", "A"}, {"state", 4}}));
  manager_->removeRequest("X");
  EXPECT_EQ(dir_.stored(kWritten), "[]");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_FALSE(tasks_->has_tasks());
}

TEST_F(OfflineManagerTest, TheSameRequestAddedTwiceKeepsItsTask) {
  const Json update = request("ITEM_UPDATE", "a", Json::object{{"_id", "X"}, {"state", 3}});
  manager_->addRequest(update);
  // The second copy takes the place of a request with its own id. Ending the replaced request's
  // task must not end the task of the one just added, or has_tasks() would turn false with a
  // request still queued.
  manager_->addRequest(update);  // written again by the sender after a reconnection
  EXPECT_TRUE(tasks_->has_tasks());
  EXPECT_EQ(dir_.stored(kRequestIds), R"({"a":"X"})");
  manager_->acknowledgeRequest("a");
  EXPECT_FALSE(tasks_->has_tasks());
  EXPECT_EQ(dir_.stored(kRequests), "absent");
}

TEST_F(OfflineManagerTest, AQueuedRequestWithoutADocumentIsReplacedWhole) {
  // The store is changed while no manager is open, as the queue is read when a manager is built.
  manager_.reset();
  libkestrun::JsonKvStore(dir_.store())
      .set_json(kRequests, Json::object{{"X", Json::object{{"method", "ITEM_UPDATE"}, {"id", "old"}}}});
  manager_ = open();
  // The stored request has no params and so no document to merge with. The new request takes its
  // place, and the index ends up with the new id alone.
  manager_->addRequest(request("ITEM_UPDATE", "new", Json::object{{"_id", "X"}, {"state", 3}}));
  EXPECT_EQ(dir_.stored(kRequests),
            queue("X", request("ITEM_UPDATE", "new", Json::object{{"_id", "X"}, {"state", 3}})));
  EXPECT_EQ(dir_.stored(kRequestIds), R"({"new":"X"})");
}

TEST_F(OfflineManagerTest, MalformedAndUnrelatedMessagesAreNotQueued) {
  // In order: no method, a method that is not queued, an empty id, a document without _id, an _id
  // that is not a string, no params, and a message that is not an object. addRequest has to pass
  // over them quietly, without starting a task.
  const Json cases[] = {
      Json::object{{"id", "1"}, {"params", Json::object{{"doc", Json::object{{"_id", "X"}}}}}},
      request("DRAFT_SAVE", "1", Json::object{{"_id", "X"}}),
      request("ITEM_UPDATE", "", Json::object{{"_id", "X"}}),
      request("ITEM_UPDATE", "1", Json::object{{"state", 3}}),
      request("ITEM_UPDATE", "1", Json::object{{"_id", 7}}),
      Json::object{{"method", "ITEM_UPDATE"}, {"id", "1"}},
      Json("ITEM_UPDATE"),
  };
  for (const Json& message : cases) manager_->addRequest(message);
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_FALSE(tasks_->has_tasks());
  EXPECT_FALSE(manager_->handlesMethod("DRAFT_SAVE"));
  EXPECT_TRUE(manager_->handlesMethod("LIST_DELETE"));
}

// Account-wide changes carry no document; they are kept one per request id, in order, until a
// reply acknowledges them, so a connection lost before the reply does not lose a change that is
// already made locally.
TEST_F(OfflineManagerTest, AccountWideChangesStayQueuedPerIdUntilAcknowledged) {
  // The account is named by params.account_id here, not by acct_id inside a document, so removing
  // by account has to look in both places.
  auto change = [](const std::string& method, const std::string& id, const std::string& account) {
    return Json::object{
        {"method", method}, {"id", id}, {"params", Json::object{{"account_id", account}, {"from_date", 5}}}};
  };
  const Json archive = change("ARCHIVE_ALL", "r1", "A");
  const Json purge = change("PURGE_ALL_TRASH", "r2", "B");
  const Json flag = change("EMAIL_FLAG", "r3", "A");
  for (const char* method : {"ARCHIVE_ALL", "PURGE_ALL_TRASH", "EMAIL_FLAG"})
    EXPECT_TRUE(manager_->handlesMethod(method)) << method;
  manager_->addRequest(archive);
  manager_->addRequest(purge);
  manager_->addRequest(archive);  // a resend of the same request
  manager_->addRequest(flag);
  manager_->addRequest(change("ARCHIVE_ALL", "", "A"));  // no id: nothing acknowledges it
  manager_->addRequest(preference("p1", Json::object{{"a", 1}}));

  // The queue is read back only after a restart, so the order and the dropped resend are checked
  // as they were stored.
  restart();
  EXPECT_TRUE(tasks_->has_tasks());
  // Preferences come first, then the account-wide changes in the order they were added. The resent
  // archive keeps its first place and appears once.
  EXPECT_EQ(manager_->getQueuedRequests(),
            (std::vector<Json>{preference("p1", Json::object{{"a", 1}}), archive, purge, flag}));
  EXPECT_EQ(dir_.stored(kRequests), "absent") << "the per-object queue is not touched";

  manager_->acknowledgeRequest("r1");
  EXPECT_EQ(dir_.stored(kAccountRequests), Json(Json::array{purge, flag}).dump());
  // Of the two changes left, "r3" belongs to "A" and goes; "r2" belongs to "B" and stays.
  manager_->removeRequestsForAccount("A");
  EXPECT_EQ(dir_.stored(kAccountRequests), Json(Json::array{purge}).dump());
  manager_->acknowledgeRequest("p1");
  manager_->acknowledgeRequest("r2");
  EXPECT_EQ(dir_.stored(kAccountRequests), "[]");
  EXPECT_FALSE(tasks_->has_tasks());

  manager_->addRequest(flag);
  manager_->clear();
  EXPECT_EQ(dir_.stored(kAccountRequests), "[]");
  EXPECT_FALSE(tasks_->has_tasks());
}

TEST_F(OfflineManagerTest, PreferenceUpdatesFoldIntoOneUnderANewId) {
  manager_->addRequest(preference("p1", Json::object{{"a", 1}}));
  EXPECT_EQ(manager_->getQueuedRequests(), std::vector<Json>{preference("p1", Json::object{{"a", 1}})});

  // Later values win key by key: a=1, then b=2, then a=3 leaves a=3 and b=2. Folding waits until
  // the queue is read, and a single update, as above, keeps its own id.
  manager_->addRequest(preference("p2", Json::object{{"b", 2}}));
  manager_->addRequest(preference("p3", Json::object{{"a", 3}}));
  std::vector<Json> queued = manager_->getQueuedRequests();
  ASSERT_EQ(queued.size(), 1u);
  // The id is made during the fold and cannot be known beforehand, so it is taken from the result
  // and checked for the form of a random (version 4) UUID.
  const std::string id = queued[0]["id"].string_value();
  EXPECT_TRUE(
      std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(queued[0], preference(id, Json::object{{"a", 3}, {"b", 2}}));
  // The folded update is stored under its new id, so a restart sends that same id and not the
  // three old ones.
  EXPECT_EQ(dir_.stored(kPreferences), Json(queued).dump());

  // The folded ids hold no task any more; the new one does until it is acknowledged.
  manager_->acknowledgeRequest(id);
  EXPECT_FALSE(tasks_->has_tasks());
  EXPECT_EQ(dir_.stored(kPreferences), "[]");
}

// The keys of a preference update are awaited from the moment it is queued, sent or not, across a
// fold and a restart, until the server answers it; a refusal of the update itself keeps it queued
// for the next connection but stops holding its keys until it is sent again.
TEST_F(OfflineManagerTest, PreferenceUpdatesAwaitTheirAnswerUntilAcknowledgedOrRefused) {
  using Keys = std::set<std::string>;
  // Code "P1" stands for a refusal of the update itself, which is the kind that releases its keys.
  const Json refused = Json::object{{"code", "P1"}, {"message", "preferences must be an object"}};
  manager_->addRequest(preference("p1", Json::object{{"a", 1}}));
  manager_->addRequest(preference("p2", Json::object{{"b", 2}}));
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), (Keys{"a", "b"})) << "queued, not yet sent";
  // Releases "a" but not "b", as the two updates are not folded yet and each holds its own keys.
  // The unknown id on the next line must change nothing.
  manager_->refuseRequest("p1", refused);
  manager_->refuseRequest("i-unknown", refused);
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{"b"});
  EXPECT_TRUE(tasks_->has_tasks()) << "the refused update stays queued";
  // The refusal is not remembered across a restart: "a" is awaited again although "p1" was refused
  // before it.
  restart();
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), (Keys{"a", "b"})) << "restored, not answered since";

  // Reading the queue is more than a look: it folds the two updates under one id and counts the
  // result as sent.
  const std::vector<Json> folded = manager_->getQueuedRequests();
  ASSERT_EQ(folded.size(), 1u);
  const std::string id = folded[0]["id"].string_value();
  manager_->refuseRequest(id, refused);
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{});
  // The same call again shows that the refused update kept its id and content, and by handing it
  // out makes its keys awaited once more.
  EXPECT_EQ(manager_->getQueuedRequests(), folded) << "sent again on the next connection";
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), (Keys{"a", "b"})) << "unanswered again";
  manager_->addRequest(preference("p3", Json::object{{"c", 3}}));
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), (Keys{"a", "b", "c"}));
  // "p3" came after the last fold and still has its own id, so it takes two replies to empty the
  // queue.
  manager_->acknowledgeRequest("p3");
  manager_->acknowledgeRequest(id);
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{});
  EXPECT_FALSE(tasks_->has_tasks());

  manager_->addRequest(preference("p4", Json::object{{"d", 4}}));
  manager_->clear();
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{});
}

// An error the next resend may not meet (not authenticated, the server's store failing, no code)
// leaves the update holding its keys; a single refused update, sent again unfolded, holds them
// again.
TEST_F(OfflineManagerTest, OnlyARefusalOfTheUpdateItselfReleasesItsKeys) {
  using Keys = std::set<std::string>;
  manager_->addRequest(preference("t1", Json::object{{"a", 1}}));
  for (const Json& transient :
       {Json(Json::object{{"code", "U1"}}), Json(Json::object{{"code", "S1"}}), Json("timeout"), Json()}) {
    // The update is not queued again between rounds: a transient error leaves it as it was, ready
    // for the next case.
    manager_->refuseRequest("t1", transient);
    EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{"a"}) << transient.dump();
  }
  manager_->refuseRequest("t1", Json::object{{"code", "P1"}});
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{});
  // Handing the update out for sending is what makes it hold "a" again, without any new
  // addRequest.
  const std::vector<Json> resent = manager_->getQueuedRequests();
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(resent[0]["id"], Json("t1")) << "one update goes out as it is";
  EXPECT_EQ(manager_->awaitingPreferenceKeys(), Keys{"a"});
}

TEST_F(OfflineManagerTest, DecisionsComeBackOnePerRuleInRuleOrder) {
  // The surviving decision is neither simply the latest nor the one with the largest number: rule
  // "b" keeps action 2 over a later 5, while rule "a" ends with 10 after 2 and 5.
  manager_->addRequest(decision("d1", "b", 2));
  manager_->addRequest(decision("d2", "b", 5));
  manager_->addRequest(decision("d3", "a", 2));
  manager_->addRequest(decision("d4", "a", 5));
  manager_->addRequest(decision("d5", "a", 10));
  manager_->addRequest(request("ITEM_SAVE", "i1", Json::object{{"_id", "X"}}));  // sent by the other paths
  const std::vector<Json> expected = {decision("d5", "a", 10), decision("d1", "b", 2)};
  EXPECT_EQ(manager_->getQueuedRequests(), expected);
  // Reading also compacts what is stored, so the decisions that lost do not come back after a
  // restart.
  EXPECT_EQ(dir_.stored(kSwipes), Json(expected).dump());

  // Replies come for the two kept decisions and the item save alone; "d2", "d3" and "d4" must have
  // ended their tasks when they were dropped.
  manager_->acknowledgeRequest("d5");
  manager_->acknowledgeRequest("d1");
  manager_->acknowledgeRequest("i1");
  EXPECT_FALSE(tasks_->has_tasks());
  EXPECT_EQ(dir_.stored(kSwipes), "[]");
}

TEST_F(OfflineManagerTest, EmptiedObjectKeysAreErasedWhileEmptyQueuesAreStoredAsEmptyArrays) {
  manager_->addRequest(request("ITEM_UPDATE", "i1", Json::object{{"_id", "X"}}));
  manager_->addRequest(preference("p1", Json::object{{"a", 1}}));
  manager_->acknowledgeRequest("p1");
  manager_->removeRequest("");  // nothing to name: nothing happens
  // Takes the object's id, not the request's. The index entry from "i1" to "X" has to go with the
  // request, or it would point at nothing.
  manager_->removeRequest("X");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_EQ(dir_.stored(kRequestIds), "absent");
  EXPECT_EQ(dir_.stored(kPreferences), "[]");
  EXPECT_FALSE(tasks_->has_tasks());
}

TEST_F(OfflineManagerTest, ARestartRestoresEveryQueueAndTheTasksOfPreferencesAndDecisions) {
  const Json item = request("ITEM_UPDATE", "i1", Json::object{{"_id", "X"}, {"acct_id", "A"}});
  manager_->addRequest(item);
  manager_->addRequest(preference("p1", Json::object{{"a", 1}}));
  manager_->addRequest(decision("d1", "r", 2));
  restart();
  EXPECT_TRUE(tasks_->has_tasks());
  // Decisions come before preferences. The item request is not in this list; it goes out through
  // the batch calls below.
  EXPECT_EQ(manager_->getQueuedRequests(),
            (std::vector<Json>{decision("d1", "r", 2), preference("p1", Json::object{{"a", 1}})}));
  manager_->sendRequestsForIds({"X"});
  // A batch is one send_json call with one argument, the array of requests.
  EXPECT_EQ(server_->calls(), (std::vector<Call>{{"send_json", Json::array{Json::array{item}}}}));

  manager_->acknowledgeRequest("p1");
  manager_->acknowledgeRequest("d1");
  EXPECT_FALSE(tasks_->has_tasks());  // the restored object request holds none
  manager_->acknowledgeRequest("i1");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
}

// Writes through to the store until the named key, then dies as a killed process would.
class DiesBeforeWriting : public libkestrun::KvStore {
 public:
  DiesBeforeWriting(std::shared_ptr<libkestrun::KvStore> store, std::string key)
      : store_(std::move(store)), key_(std::move(key)) {}
  std::optional<Bytes> get(const std::string& key) override { return store_->get(key); }
  void set(const std::string& key, const Bytes& value) override {
    // SIGKILL cannot be caught, so no destructor runs and nothing more is written. Writes LevelDB
    // finished earlier have already reached the operating system and outlive the process.
    if (key == key_) std::raise(SIGKILL);
    store_->set(key, value);
  }
  void erase(const std::string& key) override { store_->erase(key); }
  void for_each_key(const KeyFn& fn) override { store_->for_each_key(fn); }

 private:
  std::shared_ptr<libkestrun::KvStore> store_;
  std::string key_;
};

TEST_F(OfflineManagerTest, AProcessKilledBetweenTheTwoObjectWritesLeavesAQueueOneAcknowledgementEmpties) {
  manager_->addRequest(request("ITEM_UPDATE", "a", Json::object{{"_id", "X"}, {"state", 3}}));
  // Everything holding the store is let go and the directory closed, because LevelDB locks a
  // database to one opener and the child process below opens the same path.
  manager_.reset();
  status_.reset();
  dir_.close();

  const std::string path = dir_.dbPath();
  // The block runs in a child process, so the parent's objects keep their state and only the files
  // change. If the index write were never tried, the child would reach std::exit(0) and fail the
  // expected signal.
  EXPECT_EXIT(
      {
        auto store = std::make_shared<DiesBeforeWriting>(std::make_shared<libkestrun::LeveldbStore>(path),
                                                         kRequestIds);
        OfflineManager dying(0, std::make_shared<libkestrun::Defaults>(store), tasks_, nullptr);
        dying.addRequest(request("ITEM_UPDATE", "b", Json::object{{"_id", "X"}, {"state", 4}}));
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  dir_.reopen();
  EXPECT_EQ(dir_.stored(kRequestIds), R"({"a":"X"})");  // the index was not written
  manager_ = open();
  // The stale index still leads from "a" to "X", where "b" is now queued. Following it without
  // comparing ids would drop the newer state 4 before the server had answered it.
  manager_->acknowledgeRequest("a");  // merged away: acknowledges nothing
  EXPECT_NE(dir_.stored(kRequests), "absent");
  // The stored index has no entry for "b", so this works only if the ids are taken from the queued
  // requests themselves.
  manager_->acknowledgeRequest("b");
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_EQ(dir_.stored(kRequestIds), "absent");
}

TEST_F(OfflineManagerTest, BatchesAreSentForObjectsAndAccountsAndStayQueued) {
  const Json x = request("ITEM_UPDATE", "1", Json::object{{"_id", "X"}, {"acct_id", "A"}});
  const Json y = request("EMAIL_SAVE", "2", Json::object{{"_id", "Y"}, {"acct_id", "A"}});
  const Json z = request("LIST_SAVE", "3", Json::object{{"_id", "Z"}, {"acct_id", "B"}});
  for (const Json& message : {x, y, z}) manager_->addRequest(message);
  // One message counts as being sent, which is where the primaryCount of 1 in the posts below
  // comes from.
  status_->startedSendingMessage();
  posts_.take();

  // The batch follows the ids as asked: the unknown one is skipped and "Z", named twice, is sent
  // twice.
  manager_->sendRequestsForIds({"Z", "missing", "X", "Z"});
  manager_->sendRequestsForIds({"missing"});  // nothing to send: nothing is written
  manager_->sendRequestsForAccount("A");
  server_->connected = true;
  // Asking again sends the same two requests again, since sending does not take them off the
  // queue. The recorded calls are the same whether the fake reports a connection or not.
  manager_->sendRequestsForAccount("A");
  EXPECT_EQ(server_->calls(), (std::vector<Call>{{"send_json", Json::array{Json::array{z, x, z}}},
                                                 {"is_connected", Json::array{}},
                                                 {"is_connected", Json::array{}},
                                                 {"send_json", Json::array{Json::array{x, y}}},
                                                 {"is_connected", Json::array{}},
                                                 {"is_connected", Json::array{}},
                                                 {"send_json", Json::array{Json::array{x, y}}}}));
  const Posted sending{"com.kestrun.sync.sending.messages", Json::object{{"primaryCount", 1}}};
  // One post for each of the two account batches, which carry the e-mail save. The batch by ids
  // has no e-mail save and posts nothing.
  EXPECT_EQ(posts_.take(), (std::vector<Posted>{sending, sending}));

  // The batches wrote them: newer changes stand apart from them.
  const Json y2 = request("EMAIL_UPDATE", "4", Json::object{{"_id", "Y"}, {"acct_id", "A"}, {"read", true}});
  const Json z2 = request("LIST_UPDATE", "5", Json::object{{"_id", "Z"}, {"acct_id", "B"}, {"name", "n"}});
  // Queuing these moves "y" and "z" to the written list, in that order. "x" was written too but
  // has no newer change, so it stays in the per-object queue.
  for (const Json& message : {y2, z2}) manager_->addRequest(message);
  EXPECT_EQ(dir_.stored(kWritten), Json(Json::array{y, z}).dump());

  // Removing the account's requests, written ones included, ends the e-mail's send count and
  // leaves the other account's.
  manager_->addRequest(preference("p", Json::object{{"a", 1}}));
  // Takes "x", "y" and "y2". Preference updates name no account, so the one just added has to
  // survive.
  manager_->removeRequestsForAccount("A");
  EXPECT_EQ(posts_.take(),
            (std::vector<Posted>{{"com.kestrun.sync.sent.messages", Json::object{{"primaryCount", 1}}}}));
  EXPECT_EQ(dir_.stored(kRequests), queue("Z", z2));
  // The index covers the per-object queue alone: "z", kept in the written list under the id "3",
  // has no entry.
  EXPECT_EQ(dir_.stored(kRequestIds), R"({"5":"Z"})");
  EXPECT_EQ(dir_.stored(kWritten), Json(Json::array{z}).dump());
  EXPECT_EQ(dir_.stored(kPreferences), Json(Json::array{preference("p", Json::object{{"a", 1}})}).dump());
  manager_->acknowledgeRequest("2");
  EXPECT_EQ(posts_.take(), std::vector<Posted>{}) << "the removed save's count ended once";

  manager_->clear();
  EXPECT_EQ(dir_.stored(kRequests), "absent");
  EXPECT_EQ(dir_.stored(kWritten), "[]");
  EXPECT_EQ(dir_.stored(kPreferences), "[]");
  EXPECT_EQ(dir_.stored(kSwipes), "[]");
  EXPECT_FALSE(tasks_->has_tasks());
  restart();
  // The fake keeps its calls across the restart, so the count before is compared with the count
  // after. The restart makes sure that nothing cleared comes back from the store.
  const size_t calls = server_->calls().size();
  manager_->sendRequestsForAccount("B");
  EXPECT_EQ(server_->calls().size(), calls) << "nothing is left to send";
}

TEST_F(OfflineManagerTest, ConnectionTypes) {
  struct Case {
    int32_t type;
    bool connected, cellular, wifi;
  };
  // 1 is cellular and 2 is Wi-Fi. Other values, such as 3 or -1, are kept and returned as given
  // but count as no connection.
  const Case cases[] = {{0, false, false, false},
                        {1, true, true, false},
                        {2, true, false, true},
                        {3, false, false, false},
                        {-1, false, false, false}};
  for (const Case& c : cases) {
    manager_->setConnectionType(c.type);
    EXPECT_EQ(manager_->getConnectionType(), c.type);
    EXPECT_EQ(manager_->isConnected(), c.connected) << c.type;
    EXPECT_EQ(manager_->isConnectedViaCellular(), c.cellular) << c.type;
    EXPECT_EQ(manager_->isConnectedViaWifi(), c.wifi) << c.type;
  }
  // The loop leaves the type at -1, so the 0 read next can only come from the reset.
  manager_->resetConnectionType();
  EXPECT_EQ(manager_->getConnectionType(), 0);
}

}  // namespace
