// How model objects accept, acknowledge and finish server documents, and the envelope their own
// documents start with.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brelt/uv_thread.h"
#include "core/foundation/notification_center.h"
#include "core/model/account_manager.h"
#include "core/model/db_kestrun_object.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/memory_context.h"
#include "core/services/offline_manager.h"
#include "json_text.h"
#include "model_fixtures.h"
#include "support/fake_account_manager.h"
#include "support/fake_offline_manager.h"

namespace {

using kestrun_test::dump;
using kestrun_test::Call;
using kestrun_test::JsonDoc;

// Installs fake account and offline managers and a real notification center as process-wide
// instances, so that the tests can see whom the model asks and what it posts. The destructor takes
// them out again before the members they point to are destroyed.
class ServerDocumentTest : public ::testing::Test {
 protected:
  ServerDocumentTest() {
    libkestrun::account_manager_set_instance(accounts_);
    libkestrun::offline_manager_set_instance(offline_);
    DBKestrunObject::setNotificationCenter(center_);
  }
  ~ServerDocumentTest() override {
    DBKestrunObject::setNotificationCenter(nullptr);
    libkestrun::offline_manager_set_instance(nullptr);
    libkestrun::account_manager_set_instance(nullptr);
    memory_.clearStore();
  }

  // The payloads of the bad-data notifications posted since the last call.
  std::vector<std::string> badData() {
    // Notifications are delivered on the center's thread. Waiting for an empty task there lets the
    // deliveries queued before it finish, so the list is complete when it is read.
    thread_.post_sync([] {});
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the list also empties it, which is why each call returns only what was posted since
    // the last one.
    return std::exchange(bad_data_, {});
  }

  // Gives an e-mail that is not registered as stored: just the id E1 and a saved time, where 0
  // stands for one the server has never confirmed.
  std::shared_ptr<KSEmail> email(int64_t savedAt) {
    auto email = std::make_shared<KSEmail>(&persistent_);
    email->set_EMAILID("E1");
    email->set_SAVEDAT(savedAt);
    return email;
  }

  // Declared before the thread, so that a delivery still queued when the test ends finds them.
  std::mutex mutex_;
  std::vector<std::string> bad_data_;
  brelt::UvThread thread_{true};
  std::shared_ptr<libkestrun::NotificationCenter> center_ =
      std::make_shared<libkestrun::NotificationCenter>(thread_);
  // Declared after center_ and thread_, so it is destroyed before them and stops observing while
  // both still exist.
  libkestrun::NotificationObserver observer_ = center_->observe(
      DBKestrunObject::kBadDataNotification, [this](const std::string&, const jsonette::Json& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        bad_data_.push_back(id.string_value());
      });
  std::shared_ptr<kestrun_test::FakeAccountManager> accounts_ =
      std::make_shared<kestrun_test::FakeAccountManager>();
  std::shared_ptr<kestrun_test::FakeOfflineManager> offline_ =
      std::make_shared<kestrun_test::FakeOfflineManager>();
  kestrun_test::CachingContext persistent_;
  MemoryContext memory_;
};

// A document must carry a text acct_id of an authenticated account. Once the object has a saved
// time, the document also needs a numeric saved_at that is strictly larger: against a stored 5, 6
// is accepted while 4, 5 and "9" are refused.
TEST_F(ServerDocumentTest, AcceptanceRule) {
  struct Case {
    const char* name;
    int64_t stored;
    const char* document;
    bool authenticated;
    bool accepted;
    std::vector<std::string> notified;
  };
  // The notified column tells the refusals apart: only an unauthenticated account posts bad data,
  // not a stale time or an unusable acct_id. The payload is the document's own _id, so a numeric
  // _id posts nothing although the e-mail is E1.
  const Case cases[] = {
      {"never confirmed, no saved_at", 0, R"({"_id": "E1", "acct_id": "A"})", true, true, {}},
      {"confirmed, no saved_at", 5, R"({"_id": "E1", "acct_id": "A"})", true, false, {}},
      {"equal saved_at", 5, R"({"_id": "E1", "acct_id": "A", "saved_at": 5})", true, false, {}},
      {"larger saved_at", 5, R"({"_id": "E1", "acct_id": "A", "saved_at": 6})", true, true, {}},
      {"smaller saved_at", 5, R"({"_id": "E1", "acct_id": "A", "saved_at": 4})", true, false, {}},
      {"saved_at as text counts as none",
       5,
       R"({"_id": "E1", "acct_id": "A", "saved_at": "9"})",
       true,
       false,
       {}},
      {"numeric acct_id", 0, R"({"_id": "E1", "acct_id": 7})", false, false, {}},
      {"no acct_id", 0, R"({"_id": "E1"})", true, false, {}},
      {"account not authenticated",
       0,
       R"({"_id": "E1", "acct_id": "A", "saved_at": 6})",
       false,
       false,
       {"E1"}},
      {"not authenticated, numeric _id", 0, R"({"_id": 3, "acct_id": "A"})", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts_->account_authenticated = c.authenticated;
    accounts_->clear();
    JsonDoc document(c.document);
    EXPECT_EQ(email(c.stored)->shouldApplyServerDocument(document.value), c.accepted);
    EXPECT_EQ(badData(), c.notified);
  }
  // The account asked about is the document's; a numeric one is never asked about.
  accounts_->account_authenticated = true;
  accounts_->clear();
  JsonDoc numeric(R"({"_id": "E1", "acct_id": 7})");
  email(0)->shouldApplyServerDocument(numeric.value);
  JsonDoc text(R"({"_id": "E1", "acct_id": "A"})");
  email(0)->shouldApplyServerDocument(text.value);
  // Two documents were offered but a single call is recorded, which shows that the numeric acct_id
  // was refused before the account manager was reached.
  EXPECT_EQ(accounts_->calls(), (std::vector<Call>{{"isAccountAuthenticated", jsonette::Json::array{"A"}}}));
}

// The object for a new document must not stay in the cache or among the pending changes when the
// document is refused, or a later commit could store an item of an account that is not signed in.
TEST_F(ServerDocumentTest, RefusedNewDocumentLeavesNothingBehindInAPersistentContext) {
  accounts_->account_authenticated = false;
  JsonDoc document(R"({"_id": "I1", "acct_id": "A", "sync_data": {"s": 1}})");
  EXPECT_EQ(KestrunContext::applyServerDocument(document.value, "item", "_id", &persistent_), nullptr);
  EXPECT_EQ(persistent_.cached("KSITEM", "I1"), nullptr);
  EXPECT_EQ(persistent_.pendingCount(), 0u);
  EXPECT_EQ(badData(), std::vector<std::string>{"I1"});

  // The memory context never asks.
  auto applied = KestrunContext::applyServerDocument(document.value, "item", "_id", &memory_);
  ASSERT_NE(applied, nullptr);
  EXPECT_EQ(std::static_pointer_cast<KSItem>(applied)->accountID(), "A");
  EXPECT_TRUE(badData().empty());
}

TEST_F(ServerDocumentTest, RefusedDocumentLeavesAnExistingObjectUntouched) {
  auto item = std::static_pointer_cast<KSItem>(persistent_.createObject("KSITEM", "I1"));
  item->setItemID("I1");
  // The stale document below has this same saved time, so it is refused by the equal case of the
  // acceptance rule and not for its account.
  item->setSavedAt(10);
  libkestrun::ChangeSet changes;
  // Committing empties the pending changes, so the counts below come from the documents alone.
  persistent_.commit(changes);

  accounts_->account_authenticated = true;
  JsonDoc stale(R"({"_id": "I1", "acct_id": "A", "saved_at": 10, "sync_data": {"s": 1}})");
  EXPECT_EQ(KestrunContext::applyServerDocument(stale.value, "item", "_id", &persistent_), nullptr);
  EXPECT_EQ(persistent_.cached("KSITEM", "I1"), item);
  // The refused document carried sync_data, so an empty value shows that its members were not
  // applied before the refusal.
  EXPECT_EQ(item->syncData(), "");
  EXPECT_EQ(persistent_.pendingCount(), 0u);

  JsonDoc fresh(R"({"_id": "I1", "acct_id": "A", "saved_at": 11, "state": 2, "sync_data": {"s": 1}})");
  // The result is the same object as before: an accepted document updates the cached item in place
  // and leaves one pending change.
  EXPECT_EQ(KestrunContext::applyServerDocument(fresh.value, "item", "_id", &persistent_), item);
  EXPECT_EQ(item->syncData(), R"({"s":1})");
  EXPECT_EQ(persistent_.pendingCount(), 1u);
  // One call for two documents: the refused one did not reach the acknowledgement, so a request
  // queued for the item would have survived it.
  EXPECT_EQ(offline_->calls(), (std::vector<Call>{{"removeRequest", jsonette::Json::array{"I1"}}}));
}

// The queued request is dropped only if _id is text and saved_at is a number. Without a saved time
// the document does not prove that the server stored the save, and dropping the request then could
// lose it.
TEST_F(ServerDocumentTest, AcknowledgementDropsTheQueuedSaveOnlyForASavedDocument) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"_id": "E1", "saved_at": 5})", true},
      {R"({"_id": "E1"})", false},
      {R"({"_id": "E1", "saved_at": "5"})", false},
      {R"({"_id": 7, "saved_at": 5})", false},
  };
  for (const auto& [text, removed] : cases) {
    SCOPED_TRACE(text);
    offline_->clear();
    JsonDoc document(text);
    email(0)->acknowledgeServerSave(document.value);
    EXPECT_EQ(offline_->calls().size(), removed ? 1u : 0u);
  }
}

// The marker "kept" shows whether the stored text was overwritten. An object is written back
// without spaces, while text, an array or a missing member leaves the old value. In each case the
// item counts as loaded once.
TEST_F(ServerDocumentTest, SyncDataIsStoredCompactOnlyFromAnObject) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"sync_data": {"a": 1, "b": [1, 2]}})", R"({"a":1,"b":[1,2]})"},
      {R"({"sync_data": "text"})", "kept"},
      {R"({"sync_data": [1]})", "kept"},
      {R"({})", "kept"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto item = std::make_shared<KSItem>(&persistent_);
    item->setSyncData("kept");
    JsonDoc document(text);
    item->finishServerDocument(document.value);
    EXPECT_EQ(item->syncData(), expected);
    EXPECT_TRUE(item->loadedOnce());
  }
}

// Shows what a stored sync text becomes in an outgoing document: parsed JSON is embedded as a
// value, and text that does not parse, including "" and "-", leaves the member out. A bare 3 is
// embedded too, although finishServerDocument would store sync_data only from an object.
TEST_F(ServerDocumentTest, Envelope) {
  const std::pair<const char*, const char*> cases[] = {
      {"-", R"({"_id":"E1","acct_id":"A"})"},
      {"", R"({"_id":"E1","acct_id":"A"})"},
      {"not json", R"({"_id":"E1","acct_id":"A"})"},
      {R"({"a":1})", R"({"_id":"E1","acct_id":"A","sync_data":{"a":1}})"},
      {"3", R"({"_id":"E1","acct_id":"A","sync_data":3})"},
  };
  for (const auto& [sync, expected] : cases) {
    SCOPED_TRACE(sync);
    auto mail = email(0);
    mail->set_ACCOUNTID("A");
    mail->setSyncData(sync);
    // Naming the base class bypasses any override in KSEmail, so only the members common to model
    // objects are compared.
    EXPECT_EQ(dump(mail->DBKestrunObject::toJson()), expected);
    // The changed member "read" adds nothing at this level: a document of changes starts with the
    // same envelope as a full one.
    EXPECT_EQ(dump(mail->DBKestrunObject::changesToJson({"read"})), expected);
  }
}

}  // namespace
