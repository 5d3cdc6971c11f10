// The item folders, counts, single values, the fetch by ids and the page boundaries, over one
// fixture of stored rows in which each row tests one condition.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "db_fixture.h"

namespace {

using libkestrun::ItemState;
using libkestrun::internal::Email;
using libkestrun::internal::Item;
using IdSet = std::set<std::string>;
using kestrun_test::ids;

// The set drops order and repeats, so a check through it proves which rows a folder returns, not
// their sequence or that each comes once.
template <class T>
IdSet as_set(const KSObjects<T>& objects) {
  auto list = kestrun_test::ids(objects);
  return IdSet(list.begin(), list.end());
}

// Rows that set no state or account behave as inbox rows of account A. The number given to
// storeItem is the time that the page boundaries and the oldest inbox value return, so the numbers
// differ from row to row and a wrong row shows up as a wrong number.
class KSItemSetsTest : public kestrun_test::DbContextTest {
 protected:
  void storeFixture() {
    inTransaction([this] {
      // 999 lies above every row's own time (the highest is 700), so newestThreadTimestamp cannot
      // pass by reading the other column.
      storeItem("in1", 100, [](Item& r) { r.set_THREADTIMESTAMP(999); });
      storeItem("in2", 300, [](Item& r) { r.set_ACCOUNTID("B"); });
      // The next two rows differ from plain inbox rows only in MASTERREV and time: 100 keeps
      // "search" out of the common inbox and puts it among the items to purge, while 200 leaves
      // "promoted" an ordinary inbox item.
      storeItem("search", 500, [](Item& r) { r.set_MASTERREV(100); });
      storeItem("promoted", 200, [](Item& r) { r.set_MASTERREV(200); });
      storeItem("noMail", 400, [](Item& r) { r.set_THREADHASEMAILS(false); });
      // No e-mails but a draft: outside the inbox, yet counted with the drafts. "draftWithMail"
      // below belongs to both.
      storeItem("draftOnly", 250, [](Item& r) {
        r.set_THREADHASEMAILS(false);
        r.set_DRAFTIDS({"D1"});
      });
      storeItem("draftWithMail", 600, [](Item& r) { r.set_DRAFTIDS({"D2"}); });
      storeItem("deleted", 700, [](Item& r) { r.set_STATE(ItemState::Deleted); });
      storeItem("hidden", 50, [](Item& r) { r.set_STATE(ItemState::ServerHidden); });
      storeItem("archived", 150, [](Item& r) { r.set_STATE(ItemState::Archive); });
      storeItem("swiped", 130, [](Item& r) {
        r.set_STATE(ItemState::Archive);
        r.set_AUTOSWIPESTATE(libkestrun::AutoSwipeRuleState::Active);
      });
      storeItem("listed", 120, [](Item& r) {
        r.set_STATE(ItemState::List);
        r.set_MLISTID("L1");
      });
      // The quote in this id is there for the fetch by ids; the row is also the fixture's single
      // Later item.
      storeItem("a\"b", 10, [](Item& r) { r.set_STATE(ItemState::Later); });
      auto sent = [](Email& e) { e.set_SENT(true); };
      storeEmail("E1", "in1", sent);
      storeEmail("E2", "in1", sent);
      storeEmail("E3", "deleted", sent);
      storeEmail("E4", "search", sent);
      storeEmail("E5", "hidden", sent);
    });
  }
};

TEST_F(KSItemSetsTest, FoldersLeaveOutWhatTheirConditionsSay) {
  storeFixture();
  KestrunContext* context = &data_;
  EXPECT_EQ(as_set(KSItem::inboxItems(context)), (IdSet{"in1", "in2", "promoted", "draftWithMail"}));
  // Search-only items stay in an account's inbox; items without e-mails do not.
  EXPECT_EQ(as_set(KSItem::inboxItemsForAccount("A", context)),
            (IdSet{"in1", "search", "promoted", "draftWithMail"}));
  // Three different conditions lead to a purge: the deleted state, the server-hidden state, and
  // the search-only revision on a row that is otherwise in the inbox.
  EXPECT_EQ(as_set(KSItem::itemsToPurge(context)), (IdSet{"deleted", "hidden", "search"}));
  EXPECT_EQ(as_set(KSItem::laterItems(context)), (IdSet{"a\"b"}));
  EXPECT_EQ(as_set(KSItem::listItemsForList("L1", context)), (IdSet{"listed"}));
  EXPECT_EQ(as_set(KSItem::itemsForAccount("B", context)), (IdSet{"in2"}));
  EXPECT_EQ(ids(data_.newestDraftOnlyItem()), (std::vector<std::string>{"draftOnly"}));
  // in1 at 100 is the oldest inbox row of account A; the rows at 10 and 50 are older, but their
  // states keep them out.
  EXPECT_EQ(ids(data_.oldestInboxItemForAccount("A")), (std::vector<std::string>{"in1"}));
}

TEST_F(KSItemSetsTest, CountsAndSingleValues) {
  storeFixture();
  KestrunContext* context = &data_;
  const std::vector<std::pair<const char*, std::function<int64_t()>>> cases = {
      {"countItems", [&] { return KSItem::countItems(context); }},
      {"countInboxItems", [&] { return KSItem::countInboxItems(context); }},
      {"countInboxItemsForAccount", [&] { return KSItem::countInboxItemsForAccount("A", context); }},
      {"countArchiveItems", [&] { return KSItem::countArchiveItems(context); }},
      {"countListItems", [&] { return KSItem::countListItems("L1", context); }},
      // in1 has two sent e-mails and counts once; deleted and search-only items do not count.
      {"countSentItems", [&] { return KSItem::countSentItems(context); }},
      {"countAutoSwipedItems", [&] { return KSItem::countAutoSwipedItems(context); }},
      {"countItemsWithDrafts", [&] { return KSItem::countItemsWithDrafts(context); }},
      {"oldestInboxModifiedAtForAccount",
       [&] { return KSItem::oldestInboxModifiedAtForAccount("A", context); }},
      {"oldestInboxModifiedAtForAccount none",
       [&] { return KSItem::oldestInboxModifiedAtForAccount("nobody", context); }},
      {"newestThreadTimestamp", [&] { return KSItem::newestThreadTimestamp(context); }},
  };
  // Values pair with the cases by index, so a case added above needs its value at the same
  // position here. All 13 rows count as items, whatever their state. Account A's inbox count is 3,
  // matching its rows in inboxItems, although inboxItemsForAccount returns 4 with the search-only
  // item. The unknown account gives 0 as its oldest time.
  const std::vector<int64_t> expected = {13, 4, 3, 2, 1, 1, 1, 2, 100, 0, 999};
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].second(), expected[i]) << cases[i].first;
}

// With no rows there is no newest timestamp and no row at offset 0; both must come back as 0, like
// the counts.
TEST_F(KSItemSetsTest, EmptyTableCountsNothing) {
  KestrunContext* context = &data_;
  for (int count :
       {KSItem::countItems(context), KSItem::countInboxItems(context), KSItem::countLaterItems(context),
        KSItem::countTrashItems(context), KSItem::countUnreadInboxItems(context),
        KSItem::countSentItems(context), KSItem::countItemsWithDrafts(context)}) {
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(KSItem::newestThreadTimestamp(context), 0);
  EXPECT_EQ(KSItem::inboxPageBoundary(0, &data_), 0);
}

// A boundary is the time of the row at a zero-based offset, newest first, and 0 when the folder
// has no such row. The inbox reads 600, 300, 200, 100: "search" at 500 is passed over, so offset 1
// gives 300 and offset 4 gives 0. The archive reads 150, 130. For sent items, "deleted" at 700
// would take offset 0 and "hidden" at 50 offset 1 if their states were let in.
TEST_F(KSItemSetsTest, PageBoundaries) {
  storeFixture();
  DBContext* c = &data_;
  struct Case {
    const char* folder;
    int64_t boundary;
    int64_t expected;
  };
  const Case cases[] = {
      {"inbox at 0 is the newest", KSItem::inboxPageBoundary(0, c), 600},
      {"inbox skips the search-only item", KSItem::inboxPageBoundary(1, c), 300},
      {"inbox keeps the promoted item", KSItem::inboxPageBoundary(2, c), 200},
      {"inbox at its last row", KSItem::inboxPageBoundary(3, c), 100},
      {"inbox at its end", KSItem::inboxPageBoundary(4, c), 0},
      {"inbox past its end", KSItem::inboxPageBoundary(40, c), 0},
      {"account inbox", KSItem::inboxPageBoundaryForAccount(0, "B", c), 300},
      {"list", KSItem::listPageBoundary(0, "L1", c), 120},
      {"another list", KSItem::listPageBoundary(0, "L2", c), 0},
      {"archive", KSItem::archivePageBoundary(1, c), 130},
      {"sent leaves out state 6 (newer)", KSItem::sentPageBoundary(0, c), 100},
      {"sent leaves out state 8 (older)", KSItem::sentPageBoundary(1, c), 0},
      {"auto-swiped", KSItem::autoSwipedPageBoundary(0, c), 130},
      {"drafts", KSItem::draftsPageBoundary(0, c), 600},
      {"drafts keep draft-only items", KSItem::draftsPageBoundary(1, c), 250},
  };
  for (const Case& test : cases) EXPECT_EQ(test.boundary, test.expected) << test.folder;
}

// An id without a row is left out of the result without an error: four ids are asked for and two
// items come back.
TEST_F(KSItemSetsTest, FetchByIdsBindsEveryIdAsAnId) {
  storeFixture();
  // STATE would name a column and the quote would end an SQL string if the ids were spliced in.
  auto found = KSItem::fetchItemsWithIDs({"a\"b", "STATE", "missing", "in1"}, &data_);
  EXPECT_EQ(as_set(found), (IdSet{"a\"b", "in1"}));
  // An empty id list still gives a collection that can be dereferenced, just with nothing in it.
  EXPECT_TRUE(KSItem::fetchItemsWithIDs({}, &data_)->empty());
  // Fetched objects are the cached ones.
  EXPECT_EQ(KSItem::fetchItemsWithIDs({"in1"}, &data_)->at(0), data_.fetchItem("in1"));
}

// The size must be exactly 1,200: a row lost or returned twice where the long id list is divided
// would change it, and the id without a row adds nothing.
TEST_F(KSItemSetsTest, FetchByIdsTakesMoreIdsThanOneStatementBinds) {
  std::vector<std::string> wanted;
  inTransaction([&] {
    for (int i = 0; i < 1200; ++i) {
      wanted.push_back("I" + std::to_string(i));
      storeItem(wanted.back(), i);
    }
  });
  wanted.push_back("missing");
  EXPECT_EQ(KSItem::fetchItemsWithIDs(wanted, &data_)->size(), 1200u);
}

}  // namespace
