// The item's server document: reading it, acknowledging the server's save, finishing it, and the
// documents the item writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/utility.h"
#include "core/model/account_manager.h"
#include "core/model/attachment_manager.h"
#include "core/model/held_fields.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/memory_context.h"
#include "core/services/counts_manager.h"
#include "core/services/offline_manager.h"
#include "json_text.h"
#include "model_fixtures.h"
#include "snooze_fixture.h"
#include "support/fake_account_manager.h"
#include "support/fake_attachment_manager.h"
#include "support/fake_counts_manager.h"
#include "support/fake_offline_manager.h"

namespace {

using kestrun_test::dump;
using kestrun_test::JsonDoc;

using jsonette::Json;
using kestrun_test::Call;
using libkestrun::DeferralBucket;
using libkestrun::DeferralType;
using libkestrun::ItemState;
using libkestrun::SnoozeType;

using kestrun_test::kDayMs;

// Fakes stand behind the process-wide managers, and their records show what a document caused. The
// usual course is storedItem() to shape an item, commit() to make that the stored state and empty
// the records, then apply() with a document, after which the item, the records and the context's
// log show its effect. Tests on MemoryContext show what that context leaves undone.
class ItemDocumentTest : public ::testing::Test {
 protected:
  // The member initializers have made the fakes by the time this body installs them. The fixture
  // keeps its own pointers, so tests read the same objects that the tested code calls.
  ItemDocumentTest() {
    accounts_->account_authenticated = true;
    libkestrun::account_manager_set_instance(accounts_);
    libkestrun::offline_manager_set_instance(offline_);
    libkestrun::counts_manager_set_instance(counts_);
    libkestrun::attachment_manager_set_instance(attachments_);
  }
  ~ItemDocumentTest() override {
    libkestrun::attachment_manager_set_instance(nullptr);
    libkestrun::counts_manager_set_instance(nullptr);
    libkestrun::offline_manager_set_instance(nullptr);
    libkestrun::account_manager_set_instance(nullptr);
    libkestrun::query_updater_set_instance(nullptr);
    // A temporary context is enough to empty the store, because the store is shared by
    // MemoryContext objects rather than owned by one.
    MemoryContext().clearStore();
  }

  // A committed item "I1" of account "A" in the context, shaped by `setup`; the fakes' records
  // start empty.
  static std::shared_ptr<KSItem> storedItem(KestrunContext& context,
                                            const std::function<void(KSItem&)>& setup) {
    auto item = std::static_pointer_cast<KSItem>(context.createObject("KSITEM", "I1"));
    item->setItemID("I1");
    item->setAccountID("A");
    if (setup) setup(*item);
    return item;
  }
  // The stored item as the user archived it at 200, the server having saved it last at 10;
  // committed.
  std::shared_ptr<KSItem> archivedAt200(kestrun_test::CachingContext& context) {
    // The two times play different parts: saved_at 10 decides whether a document is applied,
    // modified_at 200 whether it answers the user's own change.
    auto item = storedItem(context, [](KSItem& i) {
      i.setState(ItemState::Archive);
      i.setModifiedAt(200);
      i.setSavedAt(10);
    });
    commit(context);
    return item;
  }
  void commit(kestrun_test::CachingContext& context) {
    // Commit first and clear afterwards, so that entries made while building or storing the item
    // do not show up as effects of the document.
    libkestrun::ChangeSet changes;
    context.commit(changes);
    context.log.clear();
    offline_->clear();
    counts_->clear();
    attachments_->CallLog::clear();  // the record, not the files
  }
  static std::shared_ptr<KSItem> apply(const std::string& text, KestrunContext& context) {
    // A refused document gives null, which passes through the cast, so callers can test for it.
    JsonDoc document(text);
    return std::static_pointer_cast<KSItem>(
        KestrunContext::applyServerDocument(document.value, "item", "_id", &context));
  }

  kestrun_test::SnoozeFixture snooze_;
  std::shared_ptr<kestrun_test::FakeAccountManager> accounts_ =
      std::make_shared<kestrun_test::FakeAccountManager>();
  std::shared_ptr<kestrun_test::FakeOfflineManager> offline_ =
      std::make_shared<kestrun_test::FakeOfflineManager>();
  std::shared_ptr<kestrun_test::FakeCountsManager> counts_ =
      std::make_shared<kestrun_test::FakeCountsManager>();
  std::shared_ptr<kestrun_test::FakeAttachmentManager> attachments_ =
      std::make_shared<kestrun_test::FakeAttachmentManager>();
};

TEST_F(ItemDocumentTest, KeysAreReadOnlyWithTheirJsonType) {
  // The memory context applies the keys alone, so each case shows one key's reading.
  struct Case {
    const char* document;
    std::function<bool(const KSItem&)> holds;
  };
  // Where a value has the wrong JSON type, the predicate asks for the default: state None, subject
  // Loading..., loadedOnce false, deferRead true. So the string "3" and the real number 3.0 are
  // not states, and defer_read 0 is no boolean and leaves the flag true.
  const Case cases[] = {
      {R"({"subject": "S", "created_at": 5, "modified_at": 6, "type": 3, "list_id": "L"})",
       [](const KSItem& i) {
         return i.subject() == "S" && i.createdAt() == 5 && i.modifiedAt() == 6 &&
                i.type() == libkestrun::ItemType{3} && i.listID() == "L";
       }},
      {R"({"state": 3})", [](const KSItem& i) { return i.state() == ItemState::Archive; }},
      {R"({"state": "3"})", [](const KSItem& i) { return i.state() == ItemState::None; }},
      {R"({"state": 3.0})", [](const KSItem& i) { return i.state() == ItemState::None; }},
      {R"({"loadedOnce": true})", [](const KSItem& i) { return i.loadedOnce(); }},
      {R"({"loadedOnce": 1})", [](const KSItem& i) { return !i.loadedOnce(); }},
      {R"({"defer_read": false})", [](const KSItem& i) { return !i.deferRead(); }},
      {R"({"defer_read": 0})", [](const KSItem& i) { return i.deferRead(); }},
      {R"({"deferral_type": 4, "master_rev": 7, "saved_at": 9})",
       [](const KSItem& i) {
         return i.deferralType() == DeferralType::BySnooze && i.masterRev() == 7 && i.savedAt() == 9;
       }},
      {R"({"subject": null, "acct_id": 3})",
       [](const KSItem& i) { return i.subject() == "Loading..." && i.accountID().empty(); }},
      // Only the finishing steps read these, and the memory context runs none.
      {R"({"state": 1, "deferral_data": {"remind_at": 5}, "sync_data": {"a": 1}})",
       [](const KSItem& i) { return i.remindAt() == 0 && i.syncData().empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    MemoryContext memory;
    // The store outlives the contexts, so a case first empties what an earlier one may have left.
    memory.clearStore();
    auto item = std::make_shared<KSItem>(&memory);
    JsonDoc document(c.document);
    KestrunContext::applyDocumentFields(item, document.value);
    EXPECT_TRUE(c.holds(*item));
  }
}

TEST_F(ItemDocumentTest, DocumentsInThePersistentContext) {
  // 40 days ahead is in the future and one or two months off, so recomputing would give neither
  // NoReminder nor InAYear. A bucket still at InAYear therefore shows that it was left alone.
  const int64_t remind = libkestrun::Utility::now_ms() + 40 * kDayMs;
  const std::string r = std::to_string(remind);
  auto deferred = [remind](DeferralType type, SnoozeType snooze) {
    return [=](KSItem& i) {
      i.setState(ItemState::Later);
      i.setDeferralType(type);
      i.setSnoozeType(snooze);
      i.setRemindAt(remind);
      i.setDeferralBucket(DeferralBucket::InAYear);
    };
  };
  struct Case {
    const char* name;
    std::function<void(KSItem&)> setup;
    std::string document;
    bool applied;
    std::function<bool(const KSItem&)> holds;
  };
  // An item that was saved before refuses a document whose saved_at is equal or absent; one that
  // was not takes it without. Deferral data is read by the state after the document's own state is
  // applied, so state 2 leaves reminder and snooze type as they were. An empty deferral_data
  // clears the reminder. The bucket is worked out again when the deferral changes: snooze type 11
  // moves it to Desktop with the same reminder, and a reminder of 1000, long past, gives
  // NoReminder.
  const Case cases[] = {
      {"an equal saved_at is ignored", [](KSItem& i) { i.setSavedAt(5); },
       R"({"_id": "I1", "acct_id": "A", "saved_at": 5, "subject": "New"})", false,
       [](const KSItem& i) { return i.subject() == "Loading..."; }},
      {"no saved_at on a confirmed item is ignored", [](KSItem& i) { i.setSavedAt(5); },
       R"({"_id": "I1", "acct_id": "A", "subject": "New"})", false,
       [](const KSItem& i) { return i.subject() == "Loading..."; }},
      {"no saved_at on an unconfirmed item applies", nullptr,
       R"({"_id": "I1", "acct_id": "A", "subject": "New"})", true,
       [](const KSItem& i) { return i.subject() == "New" && i.loadedOnce(); }},
      {"deferral data of an item the document moves out of later",
       deferred(DeferralType::UntilTime, SnoozeType::None),
       R"({"_id": "I1", "acct_id": "A", "state": 2, "deferral_data": {"remind_at": 7, "snooze_type": 11}})",
       true,
       [remind](const KSItem& i) { return i.remindAt() == remind && i.snoozeType() == SnoozeType::None; }},
      {"deferral data without remind_at clears the reminder",
       deferred(DeferralType::UntilTime, SnoozeType::None),
       R"({"_id": "I1", "acct_id": "A", "deferral_data": {}})", true,
       [](const KSItem& i) { return i.remindAt() == 0 && i.deferralBucket() == DeferralBucket::NoReminder; }},
      {"a device snooze with the same reminder", deferred(DeferralType::BySnooze, SnoozeType::InAMonth),
       R"({"_id": "I1", "acct_id": "A", "deferral_data": {"remind_at": )" + r + R"(, "snooze_type": 11}})",
       true, [](const KSItem& i) { return i.deferralBucket() == DeferralBucket::Desktop; }},
      {"the same deferral leaves the bucket", deferred(DeferralType::BySnooze, SnoozeType::InAMonth),
       R"({"_id": "I1", "acct_id": "A", "deferral_data": {"remind_at": )" + r + R"(}})", true,
       [](const KSItem& i) { return i.deferralBucket() == DeferralBucket::InAYear; }},
      {"a new reminder", deferred(DeferralType::UntilTime, SnoozeType::None),
       R"({"_id": "I1", "acct_id": "A", "deferral_data": {"remind_at": 1000}})", true,
       [](const KSItem& i) {
         return i.remindAt() == 1000 && i.deferralBucket() == DeferralBucket::NoReminder;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun_test::CachingContext context;
    auto item = storedItem(context, c.setup);
    commit(context);
    EXPECT_EQ(apply(c.document, context) != nullptr, c.applied);
    EXPECT_TRUE(c.holds(*item));
  }
}

TEST_F(ItemDocumentTest, Acknowledgement) {
  struct Case {
    const char* document;
    bool dropped;
  };
  // An acknowledgement needs a string _id, a saved_at and a state. For state 8 a master_rev of 7,
  // 0 or none leaves the request queued, since the item already has 7, and 8 drops it. modified_at
  // is held against the local 100: 99 keeps the request, 100 and 101 drop it, and the string "99"
  // is no number and counts as absent.
  const Case cases[] = {
      {R"({"_id": "I1", "saved_at": 5, "state": 2})", true},
      {R"({"_id": "I1", "state": 2})", false},
      {R"({"_id": "I1", "saved_at": 5})", false},
      {R"({"_id": 1, "saved_at": 5, "state": 2})", false},
      // A hidden item is confirmed by a new revision only.
      {R"({"_id": "I1", "saved_at": 5, "state": 8, "master_rev": 7})", false},
      {R"({"_id": "I1", "saved_at": 5, "state": 8, "master_rev": 0})", false},
      {R"({"_id": "I1", "saved_at": 5, "state": 8})", false},
      {R"({"_id": "I1", "saved_at": 5, "state": 8, "master_rev": 8})", true},
      // A version older than the local change leaves the change queued.
      {R"({"_id": "I1", "saved_at": 5, "state": 2, "modified_at": 99})", false},
      {R"({"_id": "I1", "saved_at": 5, "state": 2, "modified_at": 100})", true},
      {R"({"_id": "I1", "saved_at": 5, "state": 2, "modified_at": 101})", true},
      {R"({"_id": "I1", "saved_at": 5, "state": 2, "modified_at": "99"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    kestrun_test::CachingContext context;
    auto item = storedItem(context, [](KSItem& i) {
      i.setModifiedAt(100);
      i.setMasterRev(7);
    });
    commit(context);
    JsonDoc document(c.document);
    item->acknowledgeServerSave(document.value);
    const std::vector<Call> dropped = {{"removeRequest", Json::array{"I1"}}};
    EXPECT_EQ(offline_->calls(), c.dropped ? dropped : std::vector<Call>{});
  }
  // The memory context never acknowledges.
  offline_->clear();
  MemoryContext memory;
  auto copy = std::make_shared<KSItem>(&memory);
  JsonDoc document(R"({"_id": "I1", "saved_at": 5, "state": 2})");
  copy->acknowledgeServerSave(document.value);
  EXPECT_TRUE(offline_->calls().empty());
}

TEST_F(ItemDocumentTest, ALateDocumentKeepsTheLocalChangeQueued) {
  // The user archived the item at 200; another device's change of 150 arrives afterwards.
  kestrun_test::CachingContext context;
  // Both documents have a saved_at above 10, so both are applied; what differs is the queue. 150
  // is older than the user's 200 and cannot contain the archive, so dropping the request would
  // lose it. 200 is as new as the local change, so the request has done its work.
  auto item = archivedAt200(context);
  ASSERT_EQ(
      apply(R"({"_id": "I1", "acct_id": "A", "saved_at": 11, "state": 4, "modified_at": 150})", context),
      item);
  EXPECT_TRUE(offline_->calls().empty());
  ASSERT_EQ(
      apply(R"({"_id": "I1", "acct_id": "A", "saved_at": 12, "state": 3, "modified_at": 200})", context),
      item);
  EXPECT_EQ(offline_->calls(), (std::vector<Call>{{"removeRequest", Json::array{"I1"}}}));
}

TEST_F(ItemDocumentTest, ADocumentWithMembersHeldStillRefusesOneSavedBeforeIt) {
  // The user archived the item at 200, unanswered. A document saved at 500 but computed before the
  // archive applies without its state; one saved at 450 arrives next and must not undo the rest.
  kestrun_test::CachingContext context;
  auto item = archivedAt200(context);
  // The user's archive as a request: its doc names the state and the time 200, and the hold on I1
  // is taken from it.
  JsonDoc request(R"({"params": {"doc": {"_id": "I1", "acct_id": "A", "modified_at": 200, "state": 3}}})");
  libkestrun::HeldFields held;
  held.add("I1", libkestrun::RequestHold::of(request.value));
  auto applyHeld = [&](const std::string& text) {
    JsonDoc document(text);
    return KestrunContext::applyServerDocument(document.value, "item", "_id", &context, &held);
  };
  // Newer by saved_at (500 against 10) but older by modified_at (100 against 200), so it is
  // applied except for the held state.
  const char* const later =
      R"({"_id": "I1", "acct_id": "A", "saved_at": 500, "modified_at": 100, "state": 2, "defer_read": true})";
  ASSERT_EQ(applyHeld(later), item);
  EXPECT_EQ(item->state(), ItemState::Archive);
  EXPECT_TRUE(item->deferRead());
  // 450 is above the stored 10 but below the 500 already applied in part. Were that 500 forgotten,
  // defer_read would turn false here.
  EXPECT_EQ(applyHeld(R"({"_id": "I1", "acct_id": "A", "saved_at": 450, "modified_at": 100, "state": 2,
                         "defer_read": false})"),
            nullptr);
  EXPECT_TRUE(item->deferRead());
  // Handed back once nothing holds it, the same document applies whole.
  ASSERT_EQ(apply(later, context), item);
  EXPECT_EQ(item->state(), ItemState::Inbox);
}

TEST_F(ItemDocumentTest, CountsFollowNewItemsAndStateChanges) {
  kestrun_test::CachingContext context;
  // The document creates I2. A new item counts as coming from state 0, so the counts move from 0
  // to 2.
  apply(R"({"_id": "I2", "acct_id": "A", "state": 2})", context);
  EXPECT_EQ(counts_->calls(), (std::vector<Call>{{"updateCountsForStateChange", Json::array{0, 2, "A"}}}));
  commit(context);

  auto item = storedItem(context, [](KSItem& i) { i.setState(ItemState::Inbox); });
  commit(context);
  apply(R"({"_id": "I1", "acct_id": "A", "state": 2, "subject": "S"})", context);
  EXPECT_TRUE(counts_->calls().empty());
  apply(R"({"_id": "I1", "acct_id": "A", "state": 3})", context);
  EXPECT_EQ(counts_->calls(), (std::vector<Call>{{"updateCountsForStateChange", Json::array{2, 3, "A"}}}));

  // The memory context moves no counts.
  counts_->clear();
  MemoryContext memory;
  apply(R"({"_id": "I3", "acct_id": "A", "state": 2})", memory);
  EXPECT_TRUE(counts_->calls().empty());
}

TEST_F(ItemDocumentTest, ADocumentDeletedForGoodPurgesTheItemAndItsEmails) {
  kestrun_test::CachingContext context;
  auto item = storedItem(context, [](KSItem& i) { i.setState(ItemState::Trash); });
  libkestrun::internal::Email row;
  row.set_EMAILID("E1");
  row.set_ACCOUNTID("A");
  row.set_PARENTITEMID("I1");
  context.insertEmail(row);
  commit(context);

  // State 6 over Trash is the deletion for good. The call still returns the item, now marked
  // deleted, and the removal reaches the store with the next commit.
  EXPECT_EQ(apply(R"({"_id": "I1", "acct_id": "A", "state": 6})", context), item);
  EXPECT_TRUE(item->isDeleted());
  EXPECT_EQ(attachments_->calls(),
            (std::vector<Call>{{"removeAttachmentsForEmail", Json::array{"E1", "A"}}}));
  libkestrun::ChangeSet changes;
  context.commit(changes);
  EXPECT_EQ(context.log, (std::vector<std::string>{"removeItem:I1"}));
  EXPECT_EQ(context.cached("KSITEM", "I1"), nullptr);
}

// The first document of an item folds the e-mails and drafts already stored for it into its
// thread; later documents only apply their keys.
TEST_F(ItemDocumentTest, TheFirstDocumentFoldsInStoredEmailsAndDrafts) {
  // The stored e-mails of an item, found by their parent item as the database finds them.
  struct Context : kestrun_test::CachingContext {
    std::shared_ptr<std::vector<std::shared_ptr<KSEmail>>> emailsWithParentItem(
        const std::string& id) override {
      return emailsForItem(id);
    }
  } context;
  auto item = storedItem(context, [](KSItem& i) { i.setState(ItemState::Inbox); });
  libkestrun::internal::Email row;
  row.set_EMAILID("E1");
  row.set_ACCOUNTID("A");
  row.set_PARENTITEMID("I1");
  context.insertEmail(row);
  libkestrun::internal::Draft draft;
  draft.set_draft_id("D1");
  draft.set_item_id(std::string("I1"));
  context.draftsByItem["I1"] = {draft};
  commit(context);
  // Taken before the first document, so the later checks measure what folding adds: one e-mail and
  // one draft make two.
  const int count = item->threadCount();

  const char* document = R"({"_id": "I1", "acct_id": "A", "state": 2, "saved_at": 1})";
  ASSERT_EQ(apply(document, context), item);
  EXPECT_TRUE(item->loadedOnce());
  EXPECT_TRUE(item->threadHasEmails());
  EXPECT_EQ(item->threadCount(), count + 2);  // the e-mail and the draft
  ASSERT_NE(item->drafts(), nullptr);
  EXPECT_EQ(item->drafts()->size(), 1u);

  // saved_at has to rise from 1 to 2, or the document would be refused and an unchanged count
  // would prove nothing. The item is loaded by now, so the stored e-mail and draft are not counted
  // a second time.
  ASSERT_EQ(apply(R"({"_id": "I1", "acct_id": "A", "state": 2, "saved_at": 2})", context), item);
  EXPECT_EQ(item->threadCount(), count + 2);  // the e-mail and the draft
  EXPECT_EQ(item->drafts()->size(), 1u);
}

TEST_F(ItemDocumentTest, APurgedItemStaysDeleted) {
  // Only the loaded-once flag is left to set on an item that is already deleted for good: setting
  // it would turn the deletion back into an update.
  kestrun_test::CachingContext context;
  auto item = storedItem(context, [](KSItem& i) { i.setState(ItemState::Deleted); });
  commit(context);
  ASSERT_EQ(apply(R"({"_id": "I1", "acct_id": "A", "state": 6})", context), item);
  EXPECT_TRUE(item->isDeleted());
  libkestrun::ChangeSet changes;
  context.commit(changes);
  // The removal has to be the single entry; a row written again would show here as another one.
  EXPECT_EQ(context.log, (std::vector<std::string>{"removeItem:I1"}));
}

TEST_F(ItemDocumentTest, FullDocument) {
  MemoryContext memory;
  // The text is compared whole, key order included. An unset list, revision or sync data is left
  // out, but zero times are written. deferral_data follows the state: a Later item writes it even
  // when empty, and the third item omits it in spite of its reminder of 5000, because it has moved
  // to the inbox. Its prev_state is 1, the Later it left.
  const std::pair<std::function<void(KSItem&)>, const char*> cases[] = {
      {[](KSItem& i) { i.setState(ItemState::Later); },
       R"({"_id":"I1","acct_id":"A","created_at":0,"deferral_type":1,"deferral_data":{},"modified_at":0,)"
       R"("prev_state":0,"state":1,"subject":"Loading...","type":1})"},
      {[](KSItem& i) {
         i.setState(ItemState::Later);
         i.setDeferralType(DeferralType::BySnooze);
         i.setSnoozeType(SnoozeType::Tomorrow);
         i.setRemindAt(5000);
         i.setMasterRev(7);
         i.setListID("L");
         i.setCreatedAt(1);
         i.setModifiedAt(2);
         // Sync data is kept as text but written as JSON, so it appears as an object and not as a
         // quoted string.
         i.setSyncData(R"({"s":1})");
       },
       R"({"_id":"I1","acct_id":"A","sync_data":{"s":1},"created_at":1,"deferral_type":4,)"
       R"("deferral_data":{"remind_at":5000,"snooze_type":4},"list_id":"L","master_rev":7,"modified_at":2,)"
       R"("prev_state":0,"state":1,"subject":"Loading...","type":1})"},
      {[](KSItem& i) {
         i.setState(ItemState::Later);
         i.setState(ItemState::Inbox);
         i.setRemindAt(5000);
       },
       R"({"_id":"I1","acct_id":"A","created_at":0,"deferral_type":1,"modified_at":0,"prev_state":1,"state":2,)"
       R"("subject":"Loading...","type":1})"},
  };
  for (const auto& [setup, expected] : cases) {
    SCOPED_TRACE(expected);
    auto item = storedItem(memory, setup);
    EXPECT_EQ(dump(item->toJson()), expected);
    // The next case creates I1 again and must not meet this one in the shared store.
    memory.clearStore();
  }
}

TEST_F(ItemDocumentTest, ChangeDocument) {
  MemoryContext memory;
  auto item = storedItem(memory, [](KSItem& i) {
    i.setState(ItemState::Inbox);
    i.setSubject("S");
  });
  // Some keys come without being asked for: the ids, prev_state, the subject, and the revision
  // once it is set. The state is not among them, so a caller has to name it.
  EXPECT_EQ(dump(item->changesToJson({})), R"({"_id":"I1","acct_id":"A","prev_state":0,"subject":"S"})");
  item->setMasterRev(7);
  EXPECT_EQ(dump(item->changesToJson({"subject", "unknown", "autoSwipeData", "listID"})),
            R"({"_id":"I1","acct_id":"A","master_rev":7,"prev_state":0,"subject":"S"})");

  struct Case {
    const char* name;
    const char* key;
    const char* value;
  };
  item->setDeferRead(false);
  item->setRemindAt(9);
  item->setModifiedAt(3);
  item->setCreatedAt(2);
  item->setListID("L");
  // The name is the item's property and the key its spelling in the document, as in listID and
  // list_id. deferral_data is written here although the item is in the inbox, because it is asked
  // for by name; toJson() leaves it out in that state.
  const Case cases[] = {
      {"state", "state", "2"},
      {"deferRead", "defer_read", "false"},
      {"deferralData", "deferral_data", R"({"remind_at":9})"},
      {"modifiedAt", "modified_at", "3"},
      {"createdAt", "created_at", "2"},
      {"deferralType", "deferral_type", "1"},
      {"type", "type", "1"},
      {"listID", "list_id", R"("L")"},
      {"masterRev", "master_rev", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDoc document(dump(item->changesToJson({c.name})));
    // Five keys are there anyway (_id, acct_id, master_rev, prev_state, subject) and the named one
    // makes six. master_rev is one of the five, so naming it adds nothing.
    EXPECT_EQ(json_object_size(document.value), 6u - (std::string(c.key) == "master_rev" ? 1 : 0));
    // JSON_ENCODE_ANY lets jansson write a bare number, string or boolean and not just an object
    // or array. The text belongs to the caller, and EXPECT_STREQ does not leave the loop on
    // failure, so the free below is reached.
    char* value = json_dumps(json_object_get(document.value, c.key), JSON_COMPACT | JSON_ENCODE_ANY);
    EXPECT_STREQ(value, c.value);
    std::free(value);
  }
  memory.clearStore();
}

TEST_F(ItemDocumentTest, MadeDocument) {
  EXPECT_EQ(KSItem::makeDocument("I9", "Hello", ""), nullptr);
  // Reading the clock before and after the call bounds created_at without a fixed time. A missing
  // key would read as 0 and fail the lower bound.
  const int64_t before = libkestrun::Utility::now_ms();
  JsonDoc document(dump(KSItem::makeDocument("I9", "Hello", "A")));
  const int64_t after = libkestrun::Utility::now_ms();
  const int64_t created = json_integer_value(json_object_get(document.value, "created_at"));
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  EXPECT_EQ(json_integer_value(json_object_get(document.value, "modified_at")), created);
  // The times vary from run to run, so they are taken out before the rest is compared as fixed
  // text.
  json_object_del(document.value, "created_at");
  json_object_del(document.value, "modified_at");
  // dump() uses up the reference it is given while document keeps its own, so an extra one is
  // taken for the call.
  EXPECT_EQ(dump(json_incref(document.value)),
            R"({"_id":"I9","subject":"Hello","acct_id":"A","state":3,"type":1,"loadedOnce":true})");
}

}  // namespace
