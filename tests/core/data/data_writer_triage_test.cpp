/*
 * Runs the writer's state changes, erasures and re-ordering against a store, with recording fakes
 * in place of the server clients. A test stores its rows, sets the preferences it depends on, runs
 * one operation at a time through perform, and then compares the stored rows, the undo step, the
 * folder counts and the recorded calls. The fakes keep their calls from one operation to the next,
 * so a test clears them where older calls would blur the result. A single operation sends its
 * updates with true as the last argument; a batch sends them with false and then hands all their
 * ids over in one request.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data/data_writer.h"
#include "core/foundation/utility.h"
#include "core/sync/user_item_commands.h"
#include "list_writer_fixture.h"
#include "support/fake_user_manager.h"
#include "writer_fixture.h"

namespace {

using jsonette::Json;
using kestrun_test::Call;
using kestrun_test::WriterTest;
using libkestrun::ItemState;

using kestrun_test::callsOf;

// The builders derive e-mail ids from the item's id, so a test can name them without looking them
// up: item "I" gets "I-1" and "I-2".
class TriageTest : public WriterTest {
 protected:
  // An item whose conversation has two unread e-mails from Ann to Bob.
  void storeUnreadItem(const std::string& id) {
    storeItem(id, [](KSItem& item) {
      item.setThreadSenders(R"({"ann@x.example":{"name":"Ann","is_original_participant":true}})");
      // Cy lacks is_original_participant, so the archive test can tell a filtered list of
      // receivers from a full one: it expects Bob alone under "to".
      item.setThreadReceivers(
          R"({"bob@x.example":{"name":"Bob","is_original_participant":true},"cy@x.example":{"name":"Cy"}})");
    });
    // Stored e-mails are read unless told otherwise, so both are set unread here to give an
    // archive something to read.
    storeEmail(id + "-1", id, [](KSEmail& email) { email.set_READ(false); });
    storeEmail(id + "-2", id, [](KSEmail& email) { email.set_READ(false); });
  }
  // Only the e-mail is starred here. The item's THREADSTARRED, which the tests read, follows from
  // its e-mails.
  void storeStarredItem(const std::string& id, ItemState state) {
    storeItem(id, [state](KSItem& item) { item.setState(state); });
    storeEmail(id + "-1", id, [](KSEmail& email) { email.set_STARRED(true); });
  }
};

TEST_F(TriageTest, ArchivingAnUnreadInboxItemReadsItsEmailsThenDefersReadThenUpdates) {
  prefs_->setStateChangeWillReadItem(true);
  storeUnreadItem("I");
  perform([](Completion done) { KestrunDataWriter::completeItem("I", done); });

  const std::vector<Call> calls = objects_->calls();
  ASSERT_EQ(calls.size(), 4u);
  std::vector<std::string> readIds;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].method, "updateEmail");
    // The flag goes out as the number 1, unlike the item's defer_read below, which goes out as a
    // boolean.
    EXPECT_EQ(calls[i].args[0]["read"], Json(1));
    EXPECT_EQ(calls[i].args[1], Json(true));
    readIds.push_back(calls[i].args[0]["_id"].string_value());
  }
  // The two e-mails may be read in either order, so the ids are sorted before they are compared.
  // The place of both before the item's updates is still fixed by the loop above.
  std::sort(readIds.begin(), readIds.end());
  EXPECT_EQ(readIds, (std::vector<std::string>{"I-1", "I-2"}));

  EXPECT_EQ(calls[2].method, "updateItem");
  EXPECT_EQ(calls[2].args[0]["defer_read"], Json(true));
  EXPECT_TRUE(calls[2].args[1].is_null());  // no meta object

  EXPECT_EQ(calls[3].method, "updateItem");
  // States travel as numbers: 3 is Archive and prev_state 2 is Inbox, matching the two states
  // checked in the stored row below.
  EXPECT_EQ(calls[3].args[0]["state"], Json(3));
  EXPECT_TRUE(calls[3].args[0]["modified_at"].is_number());
  EXPECT_EQ(calls[3].args[0]["prev_state"], Json(2));
  // The value of engaged is false although this operation has just read both e-mails: it tells the
  // read state from before the operation. Taking it after the reads would report every
  // conversation archived with this preference as engaged.
  EXPECT_EQ(calls[3].args[1], parse(R"({"meta":{"engaged":false,"original_email_participants":{
                              "to":[{"name":"Bob","address":"bob@x.example"}],
                              "from":{"name":"Ann","address":"ann@x.example"}}}})"));
  EXPECT_EQ(calls[3].args[2], Json(true));

  const auto row = item("I");
  EXPECT_EQ(row.get_STATE(), ItemState::Archive);
  EXPECT_EQ(row.get_PREVIOUSSTATE(), ItemState::Inbox);
  EXPECT_TRUE(row.get_THREADREAD());
  EXPECT_TRUE(row.get_DEFERREAD());
  EXPECT_TRUE(email("I-1").get_READ());
}

TEST_F(TriageTest, EngagedIsTheReadStateUnlessOverridden) {
  storeItem("R");
  storeEmail("R-1", "R");  // read
  perform([](Completion done) { KestrunDataWriter::completeItem("R", done); });
  // The third argument forces engaged to false for a conversation that is read. The calls before
  // and after leave it out and report true.
  perform([](Completion done) { KestrunDataWriter::deleteItem("R", done, true); });
  perform([](Completion done) { KestrunDataWriter::activateItem("R", done); });
  std::vector<Json> engaged;
  for (const auto& call : callsOf(objects_->calls(), "updateItem")) {
    // Defer-read updates carry no meta object, so skipping null leaves one value for each of the
    // three state changes.
    if (!call.args[1].is_null()) engaged.push_back(call.args[1]["meta"]["engaged"]);
  }
  EXPECT_EQ(engaged, (std::vector<Json>{Json(true), Json(false), Json(true)}));
  // The conversation without participants still reports them, with an empty "to" and no "from".
  const Call last = callsOf(objects_->calls(), "updateItem").back();
  EXPECT_EQ(last.args[1]["meta"]["original_email_participants"], parse(R"({"to":[]})"));
}

TEST_F(TriageTest, UnstarOnMoveFollowsItsPreferenceAndActivationHasNoSideEffects) {
  prefs_->setStateChangeWillReadItem(true);
  prefs_->setMoveActionShouldUnstarItem(false);
  storeStarredItem("KEPT", ItemState::Inbox);
  perform([](Completion done) { KestrunDataWriter::completeItem("KEPT", done); });
  // The only e-mail is read already, so with unstarring off there is nothing to send for it, even
  // though reading on a state change is on.
  EXPECT_TRUE(callsOf(objects_->calls(), "updateEmail").empty());
  EXPECT_TRUE(item("KEPT").get_THREADSTARRED());

  prefs_->setMoveActionShouldUnstarItem(true);
  objects_->clear();
  storeStarredItem("S", ItemState::Inbox);
  perform([](Completion done) { KestrunDataWriter::deleteItem("S", done); });
  const auto starred = callsOf(objects_->calls(), "updateEmail");
  ASSERT_EQ(starred.size(), 1u);
  // As with the read flag, the star is sent as a number, here 0.
  EXPECT_EQ(starred[0].args[0]["starred"], Json(0));
  EXPECT_EQ(objects_->calls().front().method, "updateEmail");  // before the item's updates
  EXPECT_FALSE(item("S").get_THREADSTARRED());
  EXPECT_FALSE(email("S-1").get_STARRED());

  // Back to the inbox: no read, no unstar, no defer-read; only the state update.
  objects_->clear();
  // Both preferences are on by now, and the item gets a starred e-mail as well as an unread one.
  // Either side effect would therefore show up as an extra call.
  storeStarredItem("U", ItemState::Archive);
  storeEmail("U-2", "U", [](KSEmail& email) { email.set_READ(false); });
  perform([](Completion done) { KestrunDataWriter::activateItem("U", done); });
  const auto calls = objects_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0]["state"], Json(2));
  EXPECT_FALSE(item("U").get_DEFERREAD());
  EXPECT_FALSE(email("U-2").get_READ());
  EXPECT_TRUE(email("U-1").get_STARRED());
}

TEST_F(TriageTest, ABatchChangesOnlyWhatItMustAndSendsOneArray) {
  // With DEFERREAD already set, X needs no defer-read update, which leaves the state update as its
  // only call. The next test starts from false and gets both.
  storeItem("X", [](KSItem& item) { item.setDeferRead(true); });
  storeItem("Y", [](KSItem& item) { item.setState(ItemState::Archive); });
  // Of the three ids only X changes: "ghost" is not stored and Y is archived already. Neither may
  // reach the undo step, or an undo would move an item that this batch never touched.
  perform([](Completion done) { KestrunDataWriter::completeItems({"X", "ghost", "Y"}, done); });

  EXPECT_EQ(item("X").get_STATE(), ItemState::Archive);
  EXPECT_EQ(undo_->step().itemIds, (std::vector<std::string>{"X"}));
  EXPECT_EQ(undo_->step().previousState, ItemState::Inbox);
  const auto updates = callsOf(objects_->calls(), "updateItem");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].args[0]["_id"], Json("X"));
  EXPECT_EQ(updates[0].args[2], Json(false));  // queued, not written
  // The outer array is the argument list of the recorded call and the inner one its single
  // argument, the ids. A batch makes one such request however many items it changes.
  EXPECT_EQ(offline_->calls(),
            (std::vector<Call>{{"sendRequestsForIds", Json::array{Json(Json::array{Json("X")})}}}));
}

TEST_F(TriageTest, ABatchCollectsTheSideEffectsToo) {
  prefs_->setStateChangeWillReadItem(true);
  storeItem("Z");  // DEFERREAD false
  storeEmail("Z-1", "Z", [](KSEmail& email) { email.set_READ(false); });
  // The id Z is expected twice because the request lists one id for each queued update, not one
  // for each item. Removing duplicates would leave one of its two updates without an entry.
  perform([](Completion done) { KestrunDataWriter::deleteItems({"Z"}, done); });
  // The e-mail's read update, the item's defer-read update and its state update, in order.
  EXPECT_EQ(offline_->calls(),
            (std::vector<Call>{
                {"sendRequestsForIds", Json::array{Json(Json::array{Json("Z-1"), Json("Z"), Json("Z")})}}}));
  // The flag is the second argument of updateEmail but the third of updateItem, so the last
  // argument is checked to cover both.
  for (const auto& call : objects_->calls()) EXPECT_EQ(call.args.array_items().back(), Json(false));
}

TEST_F(TriageTest, ArchivingAnArchivedItemSendsNothingAndEmptiesTheUndoStep) {
  storeItem("A1");
  storeItem("A2", [](KSItem& item) { item.setState(ItemState::Archive); });
  perform([](Completion done) { KestrunDataWriter::completeItem("A1", done); });
  // Makes sure that A1 has filled the undo step; otherwise the empty step after A2 would prove
  // nothing.
  ASSERT_TRUE(undo_->hasActionToUndo());
  objects_->clear();

  // A2 is archived already, so there is nothing to send, but the step must still be emptied. If it
  // kept A1, an undo after this action would bring back an item from an earlier one.
  perform([](Completion done) { KestrunDataWriter::completeItem("A2", done); });
  EXPECT_FALSE(undo_->hasActionToUndo());
  EXPECT_EQ(undo_->step(), libkestrun::UndoManager::Step());
  EXPECT_TRUE(objects_->calls().empty());
  EXPECT_TRUE(offline_->calls().empty());

  // An unknown id also leaves the step empty and completes.
  perform([](Completion done) { KestrunDataWriter::spamifyItem("ghost", done); });
  EXPECT_TRUE(objects_->calls().empty());
}

// One item passes through Archive, Trash, Spam and Inbox. The counts start at 10, 20 and 30, far
// enough apart that a count mistaken for another shows at once.
TEST_F(TriageTest, CountsFollowTheStateBeforeTheChange) {
  counts_->setActiveCount("A", 10, true);
  counts_->setCompletedCount("A", 20, true);
  counts_->setDeletedCount("A", 30, true);
  storeItem("C");
  perform([](Completion done) { KestrunDataWriter::completeItem("C", done); });
  EXPECT_EQ(counts_->totalActiveCount(), 9);
  EXPECT_EQ(counts_->totalCompletedCount(), 21);
  // The item is in Archive by now, so the delete takes one from the completed count (21 to 20) and
  // adds one to the deleted count (30 to 31). Going by the state it had at the start would lower
  // the active count a second time.
  perform([](Completion done) { KestrunDataWriter::deleteItem("C", done); });
  EXPECT_EQ(counts_->totalCompletedCount(), 20);
  EXPECT_EQ(counts_->totalDeletedCount(), 31);
  // Spam has no count, so the item just leaves the deleted count (31 to 30). For the same reason
  // the activation that follows only adds to the active count (9 to 10).
  perform([](Completion done) { KestrunDataWriter::spamifyItem("C", done); });
  EXPECT_EQ(counts_->totalDeletedCount(), 30);
  perform([](Completion done) { KestrunDataWriter::activateItem("C", done); });
  EXPECT_EQ(counts_->totalActiveCount(), 10);
  EXPECT_EQ(item("C").get_STATE(), ItemState::Inbox);
}

TEST_F(TriageTest, ASearchOnlyItemBecomesAStoredOneWhenTriaged) {
  // The search-only mark is a special value of the master revision, so triage has to write another
  // revision for the item to count as an ordinary stored one.
  storeItem("Q", [](KSItem& item) { item.setMasterRev(KSItem::kSearchOnlyMasterRev); });
  perform([](Completion done) { KestrunDataWriter::completeItem("Q", done); });
  EXPECT_EQ(item("Q").get_MASTERREV(), 200);
}

// A client whose item updates fail, as a failure of the store or of encoding inside a task would.
class FailingObjectClient : public kestrun_test::FakeKestrunObjectServerClient {
 public:
  void updateItem(json_t*, json_t*, bool) override { throw std::runtime_error("update failed"); }
};

TEST_F(TriageTest, AFailedTaskReleasesTheUndoLockAndLeavesTheStore) {
  storeItem("F");
  // Installed after the row is stored, so the archive is the first operation to meet the failure.
  libkestrun::internal::kestrun_object_server_client_set_instance(std::make_shared<FailingObjectClient>());
  perform([](Completion done) { KestrunDataWriter::completeItem("F", done); });
  // The question takes the undo mutex on this thread; it would wait for ever had the failed task
  // kept it.
  undo_->alertMessageForCurrentState();
  // Inbox is the state the row was stored with: the exception discards the change as a whole, and
  // nothing of the archive is committed.
  EXPECT_EQ(item("F").get_STATE(), ItemState::Inbox);
}

// --- Erasing for good ---

class EraseTest : public TriageTest {
 protected:
  // Members are built before this body runs, so users_ can be used here although it is declared
  // last. The device id becomes a key in the version of a removed draft.
  EraseTest() {
    users_->device_id = "DEV";
    libkestrun::user_manager_set_instance(users_);
  }
  // The user manager is a global instance, so it is reset to keep this fixture's fake from
  // reaching later tests.
  ~EraseTest() override { libkestrun::user_manager_set_instance(nullptr); }

  // The item must be stored first, since the draft is tied to it here. Afterwards the item's
  // DRAFTIDS holds the draft's id.
  void storeDraft(const std::string& draftID, const std::string& itemID) {
    inStore([&](DBContext& context) {
      libkestrun::internal::Draft draft;
      draft.set_draft_id(draftID);
      draft.set_user_id("U");
      draft.set_item_id(itemID);
      draft.set_modified_at(100);
      // The version belongs to device "D", not to the fake user's "DEV". A change made by this
      // device therefore adds a second entry instead of raising the first.
      draft.set_version(libkestrun::internal::VectorClock({{"D", 1}}));
      draft.set_from(libkestrun::internal::EmailName("Me", "me@home.example"));
      context.insertDraft(draft);
      context.updateItemForDraft(draft);
    });
  }
  // The draft leaves the store callback through the captured optional, which stays empty when no
  // draft has the id.
  std::optional<libkestrun::internal::Draft> storedDraft(const std::string& draftID) {
    std::optional<libkestrun::internal::Draft> stored;
    inStore([&](DBContext& context) { stored = context.fetchDraft(draftID); });
    return stored;
  }
  bool draftStored(const std::string& draftID) { return storedDraft(draftID).has_value(); }

  std::shared_ptr<kestrun_test::FakeUserManager> users_ = std::make_shared<kestrun_test::FakeUserManager>();
};

TEST_F(EraseTest, OnlyTrashAndSpamAreErased) {
  counts_->setDeletedCount("A", 5, true);
  storeItem("IN");
  // An item in the inbox is refused: it keeps its state and no update is sent.
  perform([](Completion done) { KestrunDataWriter::fullDeleteItem("IN", done); });
  EXPECT_EQ(item("IN").get_STATE(), ItemState::Inbox);
  EXPECT_TRUE(objects_->calls().empty());

  storeItem("SP", [](KSItem& item) { item.setState(ItemState::Spam); });
  storeDraft("D1", "SP");
  storeDraft("D2", "SP");
  // Checked before the erase, so that the empty DRAFTIDS afterwards shows a removal and not drafts
  // that were never tied to the item.
  ASSERT_EQ(item("SP").get_DRAFTIDS().size(), 2u);
  perform([](Completion done) { KestrunDataWriter::fullDeleteItem("SP", done); });
  EXPECT_EQ(item("SP").get_STATE(), ItemState::Deleted);
  EXPECT_TRUE(item("SP").get_DRAFTIDS().empty());
  EXPECT_FALSE(draftStored("D1"));
  EXPECT_FALSE(draftStored("D2"));
  std::vector<std::string> removed;
  // Draft removals go out as server commands and not through the object client. The loop accepts
  // no other command, and the ids are sorted because the drafts may go in either order.
  for (const auto& call : server_->calls()) {
    EXPECT_EQ(call.method, "send_command");
    EXPECT_EQ(call.args[0], Json("USER_ITEM_REMOVE"));
    removed.push_back(call.args[1]["_id"].string_value());
  }
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"D1", "D2"}));
  EXPECT_EQ(counts_->totalDeletedCount(), 5);  // spam has no count
  EXPECT_FALSE(undo_->hasActionToUndo());

  storeItem("TR", [](KSItem& item) { item.setState(ItemState::Trash); });
  perform([](Completion done) { KestrunDataWriter::fullDeleteItem("TR", done); });
  EXPECT_EQ(item("TR").get_STATE(), ItemState::Deleted);
  // Trash is what the deleted count counts, so it falls from 5 to 4 here, while the erased spam
  // above left it at 5.
  EXPECT_EQ(counts_->totalDeletedCount(), 4);
  // The update of SP is still among the recorded calls, so the last one is taken for TR. State 6
  // is Deleted.
  const auto update = callsOf(objects_->calls(), "updateItem").back();
  EXPECT_EQ(update.args[0]["state"], Json(6));
  EXPECT_EQ(update.args[2], Json(true));
}

TEST_F(EraseTest, AnErasedDraftIsRemovedWithANewerVersionThanItsLastSave) {
  storeItem("TR", [](KSItem& item) { item.setState(ItemState::Trash); });
  storeDraft("D1", "TR");
  // Copied before the erase, because the row is gone afterwards and the waiting save has to be
  // rebuilt from it.
  const std::optional<libkestrun::internal::Draft> stored = storedDraft("D1");
  ASSERT_TRUE(stored);
  perform([](Completion done) { KestrunDataWriter::fullDeleteItem("TR", done); });

  ASSERT_EQ(server_->commands().size(), 1u);
  const libkestrun::ServerCommand& removal = *server_->commands()[0];
  EXPECT_EQ(removal.method(), "USER_ITEM_REMOVE");
  // The stored version {"D":1} keeps its entry and gains one for this device. Without the added
  // entry the removal would carry the same version as the last save and would not count as newer.
  EXPECT_EQ(removal.params()["version"], parse(R"({"D":1,"DEV":1})"));
  // The save of the draft as stored, still waiting to go out, is replaced by the removal.
  EXPECT_TRUE(removal.supersedes("USER_ITEM_SAVE", libkestrun::UserItemSave(*stored).params()));
  EXPECT_FALSE(draftStored("D1"));
}

TEST_F(EraseTest, EmptyingTheTrashPurgesEveryAccountWithInboxItems) {
  // The accounts cover three cases. A has inbox items at 500 and 900, B has one whose time is 0,
  // and C has an item in the trash but none in the inbox.
  accounts_->primary_account_ids = {"A", "B", "C"};
  storeItem("A-old", [](KSItem& item) { item.setModifiedAt(500); });
  storeItem("A-new", [](KSItem& item) { item.setModifiedAt(900); });
  storeItem("B-zero", [](KSItem& item) {
    item.setAccountID("B");
    item.setModifiedAt(0);
  });
  storeItem("C-trash", [](KSItem& item) {
    item.setAccountID("C");
    item.setState(ItemState::Trash);
    item.setModifiedAt(700);
  });
  // Without ids the purge goes by account, and only A gets a call. It carries 500, the older of
  // A's two inbox times.
  perform([](Completion done) { KestrunDataWriter::fullDeleteAllTrash({}, done); });
  EXPECT_EQ(objects_->calls(), (std::vector<Call>{{"purgeAllTrash", Json::array{Json("A"), Json(500)}}}));
  // The purge is only requested here: the trashed row stays in the store as it was, and nothing is
  // queued for sending.
  EXPECT_EQ(item("C-trash").get_STATE(), ItemState::Trash);
  EXPECT_TRUE(offline_->calls().empty());

  objects_->clear();
  // With an id given, that item is also set to Deleted and queued as in a batch, while the purge
  // for A is requested as before.
  perform([](Completion done) { KestrunDataWriter::fullDeleteAllTrash({"C-trash"}, done); });
  EXPECT_EQ(item("C-trash").get_STATE(), ItemState::Deleted);
  EXPECT_EQ(offline_->calls(),
            (std::vector<Call>{{"sendRequestsForIds", Json::array{Json(Json::array{Json("C-trash")})}}}));
  EXPECT_EQ(callsOf(objects_->calls(), "purgeAllTrash").size(), 1u);
}

// --- Re-ordering ---

TEST_F(TriageTest, MovingBetweenItemsTakesTheMiddleTime) {
  // No expected time below is -1, so the value is free to stand for the current time.
  constexpr int64_t kNow = -1;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Items run from newest to oldest. The moved item lands behind "after", which has the larger
  // time, and ahead of "before", which has the smaller one.
  struct Case {
    int64_t after;     // 0: no after item
    int64_t before;    // 0: no before item
    int64_t expected;  // kNow: the current time
  };
  // Between 2000 and 1000 the middle is 1500, and between 1001 and 1000 it rounds down to 1000.
  // With only an after item the result is 10 less, so 5000 gives 4990. For kMax and -2 the
  // difference would overflow, though the middle itself fits. Taking 10 from kMin + 5 would pass
  // the lower end, so the result stops at kMin.
  const Case cases[] = {
      {2000, 1000, 1500},
      {1001, 1000, 1000},
      {5000, 0, 4990},
      {0, 1000, kNow},
      // Times of server documents at the ends of the range.
      {kMax, -2, kMax / 2 - 1},
      {kMin + 5, 0, kMin},
  };
  counts_->setActiveCount("A", 10, true);
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "M" + std::to_string(n++);
    // No case expects the time 3, so an item that was not moved cannot pass.
    storeItem(id, [](KSItem& item) { item.setModifiedAt(3); });
    // A zero only skips storing the neighbour. The call below still passes its id, so a missing
    // neighbour means an id that the store does not hold.
    if (c.after != 0) storeItem(id + "-after", [&](KSItem& item) { item.setModifiedAt(c.after); });
    if (c.before != 0) storeItem(id + "-before", [&](KSItem& item) { item.setModifiedAt(c.before); });
    objects_->clear();
    // The exact current time cannot be predicted, so the move is bracketed by two clock readings
    // and has to fall between them.
    const int64_t start = libkestrun::Utility::now_ms();
    perform([&](Completion done) {
      KestrunDataWriter::moveItemBetweenItems(id, id + "-after", id + "-before", done);
    });
    const int64_t end = libkestrun::Utility::now_ms();
    const int64_t modifiedAt = item(id).get_MODIFIEDAT();
    if (c.expected != kNow) {
      EXPECT_EQ(modifiedAt, c.expected) << id;
    } else {
      EXPECT_GE(modifiedAt, start);
      EXPECT_LE(modifiedAt, end);
    }
    const auto calls = objects_->calls();
    ASSERT_EQ(calls.size(), 1u);
    // The server must get the very time that was stored, or the two sides would order the list
    // differently.
    EXPECT_EQ(calls[0].args[0]["modified_at"], Json(static_cast<long long>(modifiedAt)));
    EXPECT_TRUE(calls[0].args[1].is_null());
  }
  // After all six moves the undo step is still empty and the active count still 10, since
  // re-ordering changes no item's state.
  EXPECT_EQ(undo_->step(), libkestrun::UndoManager::Step());
  EXPECT_EQ(counts_->totalActiveCount(), 10);

  // The neighbours of the first case, at 2000 and 1000, are used again, so a move would give 1500.
  // An archived item keeps its 3 and sends nothing.
  storeItem("ARCH", [](KSItem& item) {
    item.setState(ItemState::Archive);
    item.setModifiedAt(3);
  });
  objects_->clear();
  perform([](Completion done) {
    KestrunDataWriter::moveItemBetweenItems("ARCH", "M0-after", "M0-before", done);
  });
  EXPECT_EQ(item("ARCH").get_MODIFIEDAT(), 3);
  EXPECT_TRUE(objects_->calls().empty());
}

}  // namespace
