// Triage through the bridge against the real core and the local sync server: what reaches the
// server, what the store holds after, and where and how often the finished blocks run.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using ItemValue = kestrun::Item;

// Every test syncs the sample account, takes items that inbox(true) lists as read or inbox(false)
// as unread, and passes their IDs to the static Api calls. The outcome is then checked in the
// update the server received, through itemUpdateWithMeta, or in the item the store holds. Calls
// given nullptr signal nothing when they finish, so the tests wait with barrier, settle or a
// polled condition. Calls given a FinishedRecorder are drained before its ids are looked at.
class ItemActionsTest : public SampleAccountTest {};

TEST_F(ItemActionsTest, EngagedIsTheReadStateUnlessTheActionIsUnengaged) {
  sync_sample_account();
  const std::vector<ItemValue> read = inbox(true);
  const std::vector<ItemValue> unread = inbox(false);
  // The highest indexes used below are read[4] and unread[2]; the assertions stop the test before
  // a short inbox is indexed past its end.
  ASSERT_GE(read.size(), 5u);
  ASSERT_GE(unread.size(), 3u);

  struct Case {
    // A reference into read or unread, so both vectors must stay alive and unchanged while cases
    // is in use.
    const ItemValue& item;
    bool unengaged;
    bool engaged;
  };
  // read[1] is the telling row: the item is read, so only the unengaged call can turn its flag
  // false. read[0] and unread[0] show the public call following the read state both ways.
  const Case cases[] = {
      {read[0], false, true},
      {read[1], true, false},
      {unread[0], false, false},
      {unread[1], true, false},
  };
  for (const Case& c : cases) {
    if (c.unengaged) {
      Api::archiveUnengagedItemWithID(c.item.itemID(), nullptr);
    } else {
      Api::archiveItemWithID(c.item.itemID(), nullptr);
    }
  }
  // Batches send each item's own state; an Unengaged deferral is never engaged.
  Api::archiveItemsWithIDs({read[2].itemID(), unread[2].itemID()}, nullptr);
  Api::deferUnengagedItemWithIDToSnoozeType(read[3].itemID(), 4, nullptr);
  // 1.0001 seconds is 1000.1 milliseconds: cutting off or rounding to nearest would give 1000, so
  // the 1001 expected below proves rounding up.
  Api::deferItemWithIDToDate(read[4].itemID(), 1.0001, nullptr);

  for (const Case& c : cases) {
    const Json update = itemUpdateWithMeta(c.item.itemID());
    EXPECT_EQ(update["meta"]["engaged"], Json(c.engaged))
        << c.item.itemID() << (c.unengaged ? " unengaged" : " public") << " read " << c.item.threadRead();
    EXPECT_EQ(update["doc"]["state"], Json(3));
  }
  EXPECT_EQ(itemUpdateWithMeta(read[2].itemID())["meta"]["engaged"], Json(true));
  EXPECT_EQ(itemUpdateWithMeta(unread[2].itemID())["meta"]["engaged"], Json(false));
  EXPECT_EQ(itemUpdateWithMeta(read[3].itemID())["meta"]["engaged"], Json(false));
  // Rounded up to whole milliseconds.
  const Json deferred = itemUpdateWithMeta(read[4].itemID());
  EXPECT_EQ(deferred["doc"]["deferral_data"]["remind_at"], Json(1001)) << deferred.dump();
  EXPECT_EQ(deferred["meta"]["engaged"], Json(true));
}

TEST_F(ItemActionsTest, AFinishedBlockRunsOnceOnTheMainQueue) {
  sync_sample_account();
  const std::vector<ItemValue> items = inbox(true);
  ASSERT_GE(items.size(), 2u);

  FinishedRecorder archived;
  Api::archiveItemWithID(items[0].itemID(), archived.block());
  // Must come before the drain: a block run synchronously would already have counted 1 here.
  EXPECT_EQ(archived.calls(), 0) << "ran inside the call";
  ASSERT_TRUE(drain_calls(archived));
  EXPECT_EQ(archived.ids(), std::nullopt);
  EXPECT_FALSE(archived.offThread());
  EXPECT_TRUE(becomes(items[0].itemID(), 3));

  // Without a block the action still runs.
  Api::deleteItemWithID(items[1].itemID(), nullptr);
  barrier();
  EXPECT_TRUE(becomes(items[1].itemID(), 4));
  // Counted again after a second action has gone through, so a late repeat of the archive's block
  // would show as 2.
  EXPECT_EQ(archived.calls(), 1);
}

TEST_F(ItemActionsTest, ActionsThatDoNotApplyChangeNothing) {
  sync_sample_account();
  const std::vector<ItemValue> read = inbox(true);
  const std::vector<ItemValue> unread = inbox(false);
  ASSERT_GE(read.size(), 2u);
  ASSERT_FALSE(unread.empty());
  const std::string archived = read[0].itemID();
  Api::archiveItemWithID(archived, nullptr);
  barrier();
  ASSERT_TRUE(becomes(archived, 3));
  // Taken only once the archive has reached the store; read earlier, it could differ from the
  // later value because of the archive itself.
  const double modifiedAt = Api::itemWithID(archived).value().modifiedAt();

  // Neither a full delete nor a move applies to an archived item; their blocks still run.
  FinishedRecorder fullDelete;
  FinishedRecorder move;
  Api::fullDeleteItemWithID(archived, fullDelete.block());
  Api::moveItemWithID(archived, read[1].itemID(), "", move.block());
  ASSERT_TRUE(drain_calls(fullDelete));
  ASSERT_TRUE(drain_calls(move));
  EXPECT_EQ(fullDelete.ids(), std::nullopt);
  EXPECT_EQ(move.ids(), std::nullopt);
  const std::optional<ItemValue> after = Api::itemWithID(archived);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->state(), kestrun::ItemState::Archive);
  // The state alone would miss an action that rewrote the item and left it archived; an unchanged
  // modification time rules that out.
  EXPECT_EQ(after->modifiedAt(), modifiedAt);

  // Unread of a read conversation marks its last e-mail and reports it; of one whose last e-mail
  // is unread already, nothing.
  const std::string last = lastEmail(read[1])->emailID();
  FinishedRecorder markedUnread;
  Api::unreadItemWithID(read[1].itemID(), markedUnread.block());
  ASSERT_TRUE(drain_calls(markedUnread));
  // The ID reported is the e-mail's, not that of the item passed in.
  EXPECT_EQ(markedUnread.ids(), std::vector<std::string>{last});
  ASSERT_TRUE(Api::emailWithID(last).has_value());
  EXPECT_FALSE(Api::emailWithID(last).value().read());

  FinishedRecorder alreadyUnread;
  Api::unreadItemWithID(unread[0].itemID(), alreadyUnread.block());
  ASSERT_TRUE(drain_calls(alreadyUnread));
  // The block did run, since the drain succeeded, but it carries no list at all rather than an
  // empty one.
  EXPECT_EQ(alreadyUnread.ids(), std::nullopt);
}

TEST_F(ItemActionsTest, ThePlacesAndFlagsTheFamilySets) {
  sync_sample_account();
  const std::vector<ItemValue> read = inbox(true);
  const std::vector<ItemValue> unread = inbox(false);
  ASSERT_GE(read.size(), 9u);
  ASSERT_FALSE(unread.empty());
  const std::string list = "list_Family Actions";
  FinishedRecorder created;
  Api::createListWithName("Family Actions", created.block());
  // The list has to exist before items are associated with it, so its block is awaited first.
  ASSERT_TRUE(drain_calls(created));

  Api::spamifyItemWithID(read[0].itemID(), nullptr);
  Api::spamifyItemsWithIDs({read[1].itemID()}, nullptr);
  Api::deleteItemsWithIDs({read[2].itemID()}, nullptr);
  Api::associateItemWithID(read[3].itemID(), list, nullptr);
  Api::associateItemsWithIDs({read[4].itemID()}, list, nullptr);
  Api::deferItemsWithIDsToSnoozeType({read[5].itemID()}, 4, nullptr);
  Api::deferItemsWithIDsToDate({read[6].itemID()}, 4102444800.0, nullptr);
  Api::archiveItemWithID(read[7].itemID(), nullptr);
  Api::starItemWithID(read[8].itemID(), nullptr);
  Api::readItemWithID(unread[0].itemID(), nullptr);
  // The next calls build on these results: read[7] must be archived before it is activated, or
  // ending in state 2 would prove nothing, as it started in the inbox.
  settle();
  Api::activateItemsWithIDs({read[7].itemID()}, nullptr);
  Api::fullDeleteItemsWithIDs({read[0].itemID(), read[2].itemID()}, nullptr);
  settle();

  struct Case {
    std::string itemID;
    int state;
  };
  // Spam gives 9, a list 5, a deferral 1 and the inbox 2. read[0] and read[2] pass through spam
  // and deletion first and end at 6 after the full delete.
  const Case cases[] = {
      {read[0].itemID(), 6}, {read[1].itemID(), 9}, {read[2].itemID(), 6}, {read[3].itemID(), 5},
      {read[4].itemID(), 5}, {read[5].itemID(), 1}, {read[6].itemID(), 1}, {read[7].itemID(), 2},
  };
  // The server's late answers to an earlier change may still move an item back for a while. An
  // item deleted for good may have left the store once the server confirmed it.
  for (const Case& c : cases) {
    EXPECT_TRUE(wait_until([&] {
      // Read once per poll so both comparisons see the same value. The -1 counts only where 6 is
      // expected; an item missing in any other case still fails.
      const int state = stateOf(c.itemID);
      return state == c.state || (c.state == 6 && state == -1);
    })) << c.itemID
        << " in " << stateOf(c.itemID) << ", not " << c.state;
  }
  const std::optional<ItemValue> later = Api::itemWithID(read[6].itemID());
  ASSERT_TRUE(later.has_value());
  // Exact equality holds because whole seconds are unchanged by rounding up to milliseconds.
  EXPECT_EQ(later->remindAt(), 4102444800.0);
  // read[3], associated singly, and read[4], associated through the batch call.
  EXPECT_EQ(Api::numberOfItemsInList(list), 2);
  // Takes the flag's getter as a member pointer and looks the item up on each poll; an item not
  // found counts as not yet set instead of being dereferenced.
  auto holds = [](const std::string& itemID, bool (ItemValue::*flag)() const) {
    return wait_until([&] {
      const std::optional<ItemValue> item = Api::itemWithID(itemID);
      return item && ((*item).*flag)();
    });
  };
  EXPECT_TRUE(holds(read[8].itemID(), &ItemValue::threadStarred));
  EXPECT_TRUE(holds(unread[0].itemID(), &ItemValue::threadRead));

  const std::string email = lastEmail(read[8])->emailID();
  Api::unstarEmailWithID(email, nullptr);
  Api::unreadEmailWithID(email, nullptr);
  // Two separate calls clear the flags, so the wait ends only when one lookup shows both cleared.
  EXPECT_TRUE(wait_until([&] {
    const std::optional<kestrun::Email> after = Api::emailWithID(email);
    return after && !after->starred() && !after->read();
  }));
}

TEST_F(ItemActionsTest, UndoMovesTheLastActionsItemsBack) {
  sync_sample_account();
  const std::vector<ItemValue> items = inbox(true);
  ASSERT_GE(items.size(), 3u);
  const std::vector<std::string> ids = {items[0].itemID(), items[1].itemID(), items[2].itemID()};
  // Baseline: syncing alone leaves nothing to undo and no message, so what appears later comes
  // from the archive.
  EXPECT_FALSE(Api::hasActionToUndo());
  EXPECT_EQ(Api::alertMessageForCurrentState(), "");

  Api::archiveItemsWithIDs(ids, nullptr);
  settle();
  ASSERT_TRUE(Api::hasActionToUndo());
  const std::string message = Api::alertMessageForCurrentState();
  const std::string ending = "move 3 items from Archive back to Inbox?";
  // The size check requires some text ahead of the ending, which ends_with alone would not.
  EXPECT_TRUE(message.size() > ending.size() && message.ends_with(ending)) << message;

  std::atomic<bool> committed{false};
  // Registered before the undo is performed so that its notification cannot be missed.
  Api::listenToUndoCommittedWithNotificationBlock(
      [&committed](const std::string&, const std::string&) { committed = true; }, this);
  Api::performUndoAction();
  // State 2 is also where the items began, so the commit is awaited before their return is
  // checked.
  ASSERT_TRUE(drain_until([&] { return committed.load(); }));
  // The server's late answers to the archive may move an item back for a while; the answers to
  // the undo follow them.
  for (const std::string& id : ids) EXPECT_TRUE(becomes(id, 2)) << id;
}

}  // namespace
}  // namespace kestrun_test
