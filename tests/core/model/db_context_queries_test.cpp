// The database context's view fetchers, item searches and saved-time lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/item_orderings.h"
#include "db_fixture.h"

namespace {

using kestrun_test::ids;
using libkestrun::ItemState;
using libkestrun::internal::Email;
using libkestrun::internal::Item;
using Ids = std::vector<std::string>;

using DbContextQueriesTest = kestrun_test::DbContextTest;

// The results are compared as whole id vectors, so the order (newest modification first) and the
// cut at 15 are tested along with the matching.
TEST_F(DbContextQueriesTest, QuickSearchIgnoresTrailingNewlinesAndLeavesOutHiddenStates) {
  inTransaction([this] {
    for (int i = 0; i < 20; ++i) {
      storeItem("I" + std::to_string(i), 100 + i, [](Item& r) { r.set_SUBJECT("hello"); });
    }
    // Newer than every other item, and left out all the same.
    for (ItemState hidden :
         {ItemState::Trash, ItemState::Spam, ItemState::Deleted, ItemState::ServerHidden}) {
      const int state = static_cast<int>(hidden);
      // Adding the state's number gives each item its own id and a time above 1000. If one state
      // were not filtered out, its item would head the list and push I5 out.
      storeItem("hidden" + std::to_string(state), 1000 + state, [hidden](Item& r) { r.set_STATE(hidden); });
    }
    // At time 50 this is the oldest item, so the empty search cuts it off at the limit and the
    // searches below can reach it only through its subject.
    storeItem("news", 50, [](Item& r) { r.set_SUBJECT("good news"); });
  });
  // An empty text matches everything: the 15 newest that are not trash, spam, 6 or 8.
  Ids newest;
  // I19 down to I5 have the times 119 to 105, which makes exactly 15 ids; I4 at 104 is the first
  // to be cut.
  for (int i = 19; i >= 5; --i) newest.push_back("I" + std::to_string(i));
  EXPECT_EQ(ids(data_.quickSearchItems("", "")), newest);

  EXPECT_EQ(ids(data_.quickSearchItems("news", "")), Ids{"news"});
  // Left in the pattern, the two newlines would have to occur in the subject, and "good news"
  // would not match.
  EXPECT_EQ(ids(data_.quickSearchItems("news\n\n", "")), Ids{"news"});
  EXPECT_EQ(ids(data_.quickSearchItems("NEWS", "")), Ids{"news"});
  // The text's own "%" is a wildcard.
  EXPECT_EQ(ids(data_.quickSearchItems("go%ws", "")), Ids{"news"});
  // Items get account A unless the setter changes it, so the same text finds nothing under B.
  EXPECT_TRUE(data_.quickSearchItems("news", "B")->empty());
}

// Each item has one e-mail containing "zebra" in a different field or condition, and no subject
// has the word, so a hit can only come from the e-mail.
TEST_F(DbContextQueriesTest, FullSearchReadsConversationsAndStoredFullBodies) {
  inTransaction([this] {
    storeItem("withBody", 3);
    storeItem("bodyNotStored", 2);
    storeItem("inConversation", 1, [](Item& r) { r.set_ACCOUNTID("B"); });
    storeEmail("E1", "withBody", [](Email& e) {
      e.set_FULLBODY("a zebra");
      // The full body counts only while this flag is 1. E2 below holds the same text without the
      // flag, so its item must stay out of the result.
      e.set_HASFULLBODY(true);
    });
    storeEmail("E2", "bodyNotStored", [](Email& e) { e.set_FULLBODY("a zebra"); });
    // The conversation text needs no flag, unlike the full body.
    storeEmail("E3", "inConversation", [](Email& e) { e.set_CONVERSATION("the zebra said"); });
  });
  EXPECT_EQ(ids(data_.fullSearchItems("zebra", "")), (Ids{"withBody", "inConversation"}));
  EXPECT_EQ(ids(data_.fullSearchItems("zebra", "B")), Ids{"inConversation"});
  // Quick search looks at the subject, receivers and senders only, so the word in the e-mails
  // stays unseen.
  EXPECT_TRUE(data_.quickSearchItems("zebra", "")->empty());
}

// The bounds are placed on the stored times themselves, to tell an inclusive comparison from a
// strict one.
TEST_F(DbContextQueriesTest, ViewFetchersTakeTheirTimeBounds) {
  inTransaction([this] {
    storeItem("unread", 500, [](Item& r) { r.set_THREADREAD(false); });
    storeItem("older", 400);
    storeItem("list1", 500, [](Item& r) {
      r.set_STATE(ItemState::List);
      r.set_MLISTID("L1");
    });
    storeItem("list2", 600, [](Item& r) {
      r.set_STATE(ItemState::List);
      r.set_MLISTID("L2");
    });
  });
  // This bound is inclusive, so the item modified at 500 is returned. The list item with the same
  // time is kept out by its state.
  EXPECT_EQ(ids(data_.inboxItemsModifiedSince(500)), Ids{"unread"});
  // The unread fetch is strict: 500 is not after 500, while 499 below lets the item through.
  EXPECT_TRUE(data_.unreadInboxItemsModifiedAfter(500)->empty());
  EXPECT_EQ(ids(data_.unreadInboxItemsModifiedAfter(499)), Ids{"unread"});
  // The argument is a row limit here, not a time, and zero means no rows rather than no limit.
  EXPECT_TRUE(data_.inboxItems(0)->empty());
  EXPECT_EQ(ids(data_.inboxItems(1)), Ids{"unread"});
  EXPECT_EQ(ids(data_.inboxItemsSinceQuery(0)), (Ids{"unread", "older"}));
  // An empty list id selects the items of every list; a given id narrows them to that list.
  EXPECT_EQ(ids(data_.listItemsSinceQuery(0, "")), (Ids{"list2", "list1"}));
  EXPECT_EQ(ids(data_.listItemsSinceQuery(0, "L1")), Ids{"list1"});
  EXPECT_EQ(ids(data_.inboxItemsSinceForAccountQuery(450, "A")), Ids{"unread"});
}

// The item is picked by its own flag rather than by a join with its e-mails, which would return it
// three times.
TEST_F(DbContextQueriesTest, SentItemsComeOnceHoweverManyOfTheirEmailsWereSent) {
  inTransaction([this] {
    storeItem("I1", 1);
    for (const char* id : {"E1", "E2", "E3"}) storeEmail(id, "I1", [](Email& e) { e.set_SENT(true); });
  });
  EXPECT_EQ(ids(data_.sentItemsSinceQuery(0)), Ids{"I1"});
  // All three e-mails are still there, so the single row above does not come from lost e-mails.
  EXPECT_EQ(ids(data_.emailsForItemByDateQuery("I1")).size(), 3u);
}

// The sent place reads a flag the store keeps on the conversation, so every way an e-mail is
// written, through a commit of model objects or a direct write, must leave the flag equal to
// "holds an e-mail whose SENT is 1". The steps run in order on one database; after each, the sent
// place, its count and every item's flag agree with that definition.
TEST_F(DbContextQueriesTest, TheSentFlagFollowsEveryEmailWritePath) {
  // Hands out the model object, so that a step can change it and go through commit() instead of
  // writing a row directly.
  auto stored = [this](const std::string& id) {
    auto email = data_.fetchEmail(id);
    EXPECT_NE(email, nullptr) << id;
    return email;
  };
  struct Step {
    const char* what;
    std::function<void()> write;
    Ids sent;  // in id order
  };
  // The lambdas only run in the loop below, and each step starts from what the previous ones left,
  // so adding or reordering a step changes the expected ids of those after it.
  const std::vector<Step> steps = {
      {"a sent e-mail committed",
       [&] {
         newEmail("E1", "I1", [](KSEmail& e) { e.set_SENT(true); });
         commit();
       },
       {"I1"}},
      {"an unsent e-mail inserted", [&] { storeEmail("E2", "I2"); }, {"I1"}},
      {"an e-mail committed as sent",
       [&] {
         stored("E2")->set_SENT(true);
         commit();
       },
       {"I1", "I2"}},
      {"a second sent e-mail in the same conversation",
       [&] { storeEmail("E3", "I2", [](Email& e) { e.set_SENT(true); }); },
       {"I1", "I2"}},
      {"a sent e-mail moved to another conversation",
       [&] {
         // Two flags must change at once: I1 loses its only sent e-mail and I3 gains one.
         stored("E1")->setParentItem(data_.fetchItem("I3"));
         commit();
       },
       {"I2", "I3"}},
      {"one of two sent e-mails updated as unsent",
       [&] {
         // SENT is left unset in this new row, which makes E2 unsent. E3 is still sent in I2, so
         // clearing the flag without looking at the other e-mails would be wrong.
         Email row;
         row.set_EMAILID("E2");
         row.set_ACCOUNTID("A");
         row.set_PARENTITEMID("I2");
         data_.updateEmail(row);
       },
       {"I2", "I3"}},
      {"the last sent e-mail of a conversation removed", [&] { data_.removeEmail("E3"); }, {"I3"}},
      {"a sent e-mail deleted through a commit",
       [&] {
         data_.deleteObject(stored("E1"));
         commit();
       },
       {}},
      {"a sent e-mail stored before its conversation",
       [&] {
         // No item exists yet to carry the flag when E4 is written, so storing I4 has to look for
         // sent e-mails already there.
         storeEmail("E4", "I4", [](Email& e) { e.set_SENT(true); });
         storeItem("I4", 4);
       },
       {"I4"}},
      {"a conversation removed and stored again",
       [&] {
         // E4 outlives its item, so the newly stored row must get the flag again.
         data_.removeItem("I4");
         storeItem("I4", 4);
       },
       {"I4"}},
      {"every e-mail of the account removed", [&] { data_.removeEmailsForAccount("A"); }, {}},
  };
  for (const char* id : {"I1", "I2", "I3"}) storeItem(id, 1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.write();
    Ids sent = ids(data_.sentItemsSinceQuery(0));
    // The fetch orders by thread time, while the expected ids are in id order; the fetch order is
    // tested separately below.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, step.sent);
    EXPECT_EQ(KSItem::countSentItems(&data_), static_cast<int>(step.sent.size()));
    // Counts the items whose flag differs from the definition, taking NULL as 0. This also covers
    // items the sent place does not show, such as I1 after its e-mail has moved.
    EXPECT_EQ(data_.database().execScalar(
                  "SELECT count(*) FROM KSITEM WHERE IFNULL(THREADHASSENTEMAILS, 0) != EXISTS (SELECT 1 FROM "
                  "KSEMAIL WHERE PARENTITEMID=KSITEM.ITEMID AND SENT=1);"),
              0);
  }
}

// A live query walks the old and the new rows with its ordering, so each fetch must return its
// rows in exactly that order, ties included: otherwise rows that kept their place come back as
// moves. Each place holds two pairs of items with equal sort keys, one pair stored in id order
// and one against it, and thread times that run against the modification times.
TEST_F(DbContextQueriesTest, ViewFetchersReturnRowsInTheirQueryOrdering) {
  using Rows = KSQueryRows;
  using Ordering =
      std::function<bool(const std::shared_ptr<KestrunObject>&, const std::shared_ptr<KestrunObject>&)>;
  struct Case {
    const char* place;
    std::function<void(Item&)> set;
    std::function<Rows(DBContext&)> fetch;
    Ordering ordering;
  };
  const Ordering byTime = KSItem::ModifiedAtDesc();
  const std::vector<Case> cases = {
      {"inbox", [](Item&) {}, [](DBContext& c) { return c.inboxItemsSinceQuery(0); }, byTime},
      {"account", [](Item& r) { r.set_ACCOUNTID("B"); },
       [](DBContext& c) { return c.inboxItemsSinceForAccountQuery(0, "B"); }, byTime},
      {"archive", [](Item& r) { r.set_STATE(ItemState::Archive); },
       [](DBContext& c) { return c.archiveItemsSinceQuery(0); }, byTime},
      {"list",
       [](Item& r) {
         r.set_STATE(ItemState::List);
         r.set_MLISTID("L1");
       },
       [](DBContext& c) { return c.listItemsSinceQuery(0, "L1"); }, byTime},
      {"lists", [](Item& r) { r.set_STATE(ItemState::List); },
       [](DBContext& c) { return c.listItemsSinceQuery(0, ""); }, byTime},
      {"sent", [](Item& r) { r.set_STATE(ItemState::Archive); },
       [](DBContext& c) { return c.sentItemsSinceQuery(0); }, KSItem::ThreadTimestampDesc()},
      {"swiped",
       [](Item& r) {
         // This place, like trash and spam below, requires EMAILCOUNT above 0, so without the
         // count the fetch would miss these items.
         r.set_AUTOSWIPESTATE(libkestrun::AutoSwipeRuleState::Active);
         r.set_EMAILCOUNT(1);
       },
       [](DBContext& c) { return c.autoSwipedItemsSinceQuery(0); }, byTime},
      {"drafts", [](Item& r) { r.set_DRAFTIDS({"D"}); },
       [](DBContext& c) { return c.itemsWithDraftsSinceQuery(0); }, byTime},
      {"trash",
       [](Item& r) {
         r.set_STATE(ItemState::Trash);
         r.set_EMAILCOUNT(1);
       },
       [](DBContext& c) { return c.trashItemsQuery(); }, byTime},
      {"spam",
       [](Item& r) {
         r.set_STATE(ItemState::Spam);
         r.set_EMAILCOUNT(1);
       },
       [](DBContext& c) { return c.spamItemsQuery(); }, byTime},
      {"later", [](Item& r) { r.set_STATE(ItemState::Later); },
       [](DBContext& c) { return c.laterItemsQuery(); }, KSItem::DeferralOrdering()},
  };
  inTransaction([&] {
    for (const Case& test : cases) {
      const std::string place = test.place;
      // Stored b before a (against id order) and c before d (in id order), so that a scan that
      // keeps either storage order on ties breaks one of the pairs.
      for (const auto& [suffix, time] :
           std::vector<std::pair<std::string, int64_t>>{{"b", 20}, {"a", 20}, {"c", 10}, {"d", 10}}) {
        const std::string id = place + "-" + suffix;
        storeItem(id, time, [&, time = time](Item& r) {
          // Items a and b get thread time 80, c and d get 90. By modification time a and b come
          // first, by thread time c and d do, so a sent fetch sorted by the wrong column fails.
          r.set_THREADTIMESTAMP(100 - time);
          r.set_REMINDAT(time);
          // Runs last, so a case can override the values set above.
          test.set(r);
        });
        if (place == "sent") storeEmail(id + "-e", id, [](Email& e) { e.set_SENT(true); });
      }
    }
  });
  for (const Case& test : cases) {
    SCOPED_TRACE(test.place);
    const Rows rows = test.fetch(data_);
    // An empty range counts as sorted, so the rows must be there first. There may be more than
    // four: the archive fetch also returns the items of the sent case.
    ASSERT_GE(rows->size(), 4u);
    EXPECT_TRUE(std::is_sorted(rows->begin(), rows->end(), test.ordering))
        << testing::PrintToString(ids(rows));
  }
}

TEST_F(DbContextQueriesTest, SavedTimeListsStopAtTheirLimit) {
  inTransaction([this] {
    // Saved times run from 1000 to 3999, and 3000 items are more than the limit of 2048 used
    // below.
    for (int i = 0; i < 3000; ++i) {
      storeItem("I" + std::to_string(i), 0, [i](Item& r) { r.set_SAVEDAT(1000 + i); });
    }
    storeItem("otherAccount", 0, [](Item& r) {
      r.set_ACCOUNTID("B");
      r.set_SAVEDAT(5000);
    });
    storeEmail("E1", "I1", [](Email& e) { e.set_SAVEDAT(7); });
    storeEmail("E2", "I1", [](Email& e) { e.set_SAVEDAT(8); });
    libkestrun::internal::List list;
    list.set_LISTID("L1");
    list.set_ACCOUNTID("A");
    list.set_SAVEDAT(9);
    data_.insertAccountList(list);
  });
  // The statement has neither LIMIT nor ORDER BY, so the fetch itself must stop reading, and only
  // the number of entries is checked.
  EXPECT_EQ(data_.itemSavedTimesSince("A", 0, 2048).size(), 2048u);
  EXPECT_TRUE(data_.itemSavedTimesSince("A", 0, 0).empty());
  // The bound is strict: of 3998 and 3999 only the latter is left. The item saved at 5000 belongs
  // to account B.
  auto newest = data_.itemSavedTimesSince("A", 3998, 2048);
  EXPECT_EQ(newest, (DBContext::SavedTimes{{"I2999", 3999}}));
  EXPECT_EQ(data_.emailSavedTimesSince("A", 7, 10), (DBContext::SavedTimes{{"E2", 8}}));
  EXPECT_EQ(data_.accountListSavedTimesSince("A", 0, 10), (DBContext::SavedTimes{{"L1", 9}}));
  EXPECT_TRUE(data_.accountListSavedTimesSince("B", 0, 10).empty());
}

}  // namespace
