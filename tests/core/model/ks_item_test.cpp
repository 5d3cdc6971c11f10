/*
 * Checks how KSItem tracks its changes, reads its relations and copies itself between contexts. A
 * caching context logs what a commit does to the items, and memory contexts serve the tests that
 * need emails and lists. Most tests begin with cleanItem, which commits a new item and empties the
 * log, so the flags, pending entries and log lines seen later come from the step under test.
 */
#include "core/model/ks_item.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/ks_email.h"
#include "core/model/ks_list.h"
#include "core/model/memory_context.h"
#include "model_fixtures.h"

namespace {

using libkestrun::ItemState;
using Draft = libkestrun::internal::Draft;

class KSItemTest : public ::testing::Test {
 protected:
  void TearDown() override {
    memory_.clearStore();
    libkestrun::query_updater_set_instance(nullptr);
  }

  // A committed (clean) item of the caching context.
  std::shared_ptr<KSItem> cleanItem(const std::string& id) {
    auto item = std::static_pointer_cast<KSItem>(context_.createObject("KSITEM", id));
    item->setItemID(id);
    libkestrun::ChangeSet changes;
    // The commit takes in everything pending in the context, not just this item, so call cleanItem
    // before making the changes a test wants to observe.
    context_.commit(changes);
    context_.log.clear();
    return item;
  }

  static Draft draft(const std::string& id, int64_t modifiedAt) {
    Draft d;
    d.set_draft_id(id);
    d.set_modified_at(modifiedAt);
    return d;
  }

  kestrun_test::CachingContext context_;
  MemoryContext memory_;
};

TEST_F(KSItemTest, NewItemHasTheDefaultsAndNoChangedColumn) {
  auto item = std::static_pointer_cast<KSItem>(context_.createObject("KSITEM", "I1"));
  EXPECT_EQ(item->state(), ItemState::None);
  EXPECT_EQ(item->previousState(), ItemState::None);
  EXPECT_EQ(item->deferralBucket(), libkestrun::DeferralBucket{22});
  EXPECT_EQ(item->deferralType(), libkestrun::DeferralType::NotDeferred);
  EXPECT_EQ(item->snoozeType(), libkestrun::SnoozeType::None);
  EXPECT_TRUE(item->deferRead());
  EXPECT_TRUE(item->threadRead());
  EXPECT_EQ(item->type(), libkestrun::ItemType::Default);
  EXPECT_EQ(item->subject(), "Loading...");
  EXPECT_EQ(item->threadPreview(), "Loading...");
  EXPECT_EQ(item->masterRev(), 0);
  EXPECT_EQ(item->savedAt(), KestrunObject::unsetTime);
  EXPECT_FALSE(item->threadHasDrafts());
  // Being new is kept apart from the column flags: the item counts as inserted while no column is
  // marked as changed.
  EXPECT_EQ(item->changedColumnCount(), 0u);
  EXPECT_TRUE(item->isInserted());
}

TEST_F(KSItemTest, EqualValuesRaiseNoFlag) {
  auto item = cleanItem("I1");
  // Each setter writes the value the item already has. They share one item, so a flag raised by
  // one of them would stay and show in the counts after the loop.
  const std::function<void(KSItem&)> setters[] = {
      [](KSItem& i) { i.setItemID("I1"); },
      [](KSItem& i) { i.setSubject("Loading..."); },
      [](KSItem& i) { i.setDeferRead(true); },
      [](KSItem& i) { i.setThreadRead(true); },
      [](KSItem& i) { i.setMasterRev(0); },
      [](KSItem& i) { i.setDeferralType(libkestrun::DeferralType::NotDeferred); },
      [](KSItem& i) { i.setState(ItemState::None); },
      [](KSItem& i) { i.setType(libkestrun::ItemType::Default); },
      [](KSItem& i) { i.setThreadStarredCount(0); },
      [](KSItem& i) { i.setListID(""); },
  };
  for (const auto& set : setters) set(*item);
  EXPECT_EQ(item->changedColumnCount(), 0u);
  EXPECT_EQ(context_.pendingCount(), 0u);
  EXPECT_FALSE(item->isUpdated());
}

// Items report their first change whether or not they have an id yet.
TEST_F(KSItemTest, ItemWithoutIdIsReportedOnItsFirstChange) {
  // Built directly rather than by createObject, so a setter is what reports the item to the
  // context. The second setter must not add it again: two changes leave one pending entry.
  auto item = std::make_shared<KSItem>(&context_);
  item->setSubject("no id yet");
  item->setThreadRead(false);
  EXPECT_EQ(context_.pendingCount(), 1u);
  EXPECT_TRUE(item->isInserted());
}

TEST_F(KSItemTest, SetStateKeepsThePreviousState) {
  auto item = cleanItem("I1");
  item->setState(ItemState::Inbox);
  EXPECT_EQ(item->state(), ItemState::Inbox);
  EXPECT_EQ(item->previousState(), ItemState::None);
  item->setState(ItemState::Archive);
  EXPECT_EQ(item->previousState(), ItemState::Inbox);
  // The same state again changes neither column.
  item->setState(ItemState::Archive);
  EXPECT_EQ(item->state(), ItemState::Archive);
  EXPECT_EQ(item->previousState(), ItemState::Inbox);
  // Columns are counted, not writes: going from None to Inbox to Archive changes the state and the
  // previous state twice each, which still makes two.
  EXPECT_EQ(item->changedColumnCount(), 2u);
  EXPECT_EQ(item->modifiedAt(), KestrunObject::unsetTime);
}

TEST_F(KSItemTest, PromoteSearchOnlyItemMovesOnly100To200) {
  // Pairs of the revision before and after. Both 99 and 300 stay as they are, so the condition is
  // exactly 100 and not a range, and an item already at 200 is left alone.
  const std::pair<int64_t, int64_t> cases[] = {{100, 200}, {200, 200}, {0, 0}, {99, 99}, {300, 300}};
  for (const auto& [before, after] : cases) {
    auto item = std::make_shared<KSItem>(&context_);
    item->setMasterRev(before);
    item->promoteSearchOnlyItem();
    EXPECT_EQ(item->masterRev(), after) << before;
  }
  EXPECT_EQ(KSItem::searchOnlyMasterRev(), 100);
}

TEST_F(KSItemTest, SaveFollowsTheFlags) {
  libkestrun::ChangeSet changes;
  auto changed = cleanItem("C");
  auto removed = cleanItem("D");
  // Made after both clean items, since each cleanItem call commits what is pending; created
  // earlier, N would already be stored and its insert gone from the log.
  auto created = std::static_pointer_cast<KSItem>(context_.createObject("KSITEM", "N"));
  created->setItemID("N");
  changed->setThreadUnreadCount(3);
  context_.deleteObject(removed);
  context_.commit(changes);
  // Walked in the order the objects joined the pending set.
  EXPECT_EQ(context_.log, (std::vector<std::string>{"insertItem:N", "updateItem:C", "removeItem:D"}));
  // The commit also drops the removed item from the cache, while the updated one stays cached as
  // the same object.
  EXPECT_EQ(context_.cached("KSITEM", "D"), nullptr);
  EXPECT_EQ(context_.cached("KSITEM", "C"), changed);
}

TEST_F(KSItemTest, FetchAnswersOnlyForExistingItems) {
  auto item = cleanItem("I1");
  EXPECT_EQ(KSItem::fetch("I1", &context_), item);
  EXPECT_EQ(KSItem::fetch("I2", &context_), nullptr);
  EXPECT_EQ(KSItem::fetch("", &context_), nullptr);
}

TEST_F(KSItemTest, DraftOnlyItemIncludesItsOwnDraftInOrder) {
  context_.draftsByItem["draft_item_D9"] = {draft("D2", 20), draft("D1", 30)};
  // The part of the item id after "draft_item_" is the id of a draft, and drafts() adds that
  // stored draft to the ones listed under the item. The result is in order of modification time:
  // D9 at 20 goes before D1 at 30 instead of being appended.
  context_.storedDrafts["D9"] = draft("D9", 20);
  auto item = cleanItem("draft_item_D9");
  auto drafts = item->drafts();
  ASSERT_NE(drafts, nullptr);
  std::vector<std::string> ids;
  for (const auto& d : *drafts) ids.push_back(d.get_draft_id());
  EXPECT_EQ(ids, (std::vector<std::string>{"D2", "D9", "D1"}));
  // Read once: later drafts of the store are not seen by the kept relation.
  context_.draftsByItem["draft_item_D9"].push_back(draft("D3", 1));
  EXPECT_EQ(item->drafts()->size(), 3u);

  // An ordinary conversation does not look for a draft of its own.
  context_.storedDrafts["I1"] = draft("I1", 5);
  // With nothing to list, the relation is null rather than an empty vector, although a stored
  // draft carries the id I1.
  EXPECT_EQ(cleanItem("I1")->drafts(), nullptr);
}

TEST_F(KSItemTest, CopyToContextCopiesRowAndEmails) {
  auto original = std::static_pointer_cast<KSItem>(memory_.createObject("KSITEM", "I1"));
  original->setSubject("Plans");
  libkestrun::internal::Email row;
  row.set_EMAILID("E1");
  // The parent item id ties the email to the original, which is how the copy finds it.
  row.set_PARENTITEMID("I1");
  memory_.insertEmail(row);

  MemoryContext target;
  auto copy = original->copyToContext("S1", &target, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy->subject(), "Plans");
  EXPECT_EQ(copy->searchID(), "S1");
  EXPECT_EQ(copy->context(), &target);
  ASSERT_NE(copy->emails(), nullptr);
  ASSERT_EQ(copy->emails()->size(), 1u);
  EXPECT_EQ(copy->emails()->front()->id(), "E1");
}

// A filed copy carries its list, so its texts name the list: the target's list of that id, or one
// made there under the original's list name (a renamed list keeps its id), else the name the id
// holds.
TEST_F(KSItemTest, CopyOfAFiledItemCarriesItsList) {
  MemoryContext target;
  auto stored = std::static_pointer_cast<KSList>(target.createObject("KSLIST", "list_Trips"));
  stored->setName("Trips (shared)");
  struct Case {
    std::string list;
    std::string originalName;  // of the original's list
    std::string name;
  };
  // Receipts has no name anywhere, so the text after "list_" is used; Trips takes the name of the
  // target's stored list; Travel is unknown to the target and is made there as Holidays.
  for (const Case& c : {Case{"list_Receipts", "", "Receipts"}, Case{"list_Trips", "", "Trips (shared)"},
                        Case{"list_Travel", "Holidays", "Holidays"}}) {
    SCOPED_TRACE(c.list);
    // The original's list is one the target does not hold unless it stored it itself.
    auto filedIn = std::make_shared<KSList>(&memory_);
    filedIn->setListID(c.list);
    filedIn->setName(c.originalName);
    auto original = std::static_pointer_cast<KSItem>(memory_.createObject("KSITEM", "F-" + c.list));
    original->setState(ItemState::List);
    original->setList(filedIn);
    auto copy = original->copyToContext("S1", &target, false);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->list(), nullptr);
    EXPECT_EQ(copy->list()->name(), c.name);
    EXPECT_EQ(copy->deferralSubtext(), c.name);
  }
  EXPECT_EQ(target.fetchList("list_Trips"), stored) << "the target's own list is used";
}

}  // namespace
