// Live queries through the facade on a keyed store: paging, the rows of each item list, the other
// query kinds, replacing, pausing and ending, and the gesture read-outs.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "api_store_rows.h"
#include "core/api/api.h"
#include "core/model/ks_item_key.h"

namespace kestrun_test {
namespace {

using libkestrun::GestureState;
using libkestrun::ItemGestureContextType;

// Registers live queries with the facade and checks what their observers hear. A test stores rows,
// registers a query with a recorder, commits changes and then compares two things: rows(), the
// list as it now stands, and changes(), the log of what was reported since the first result.
// Changes come either from a direct write to the store or from a facade action such as archiving,
// and both must reach the query. The facade is started in the constructor, so the store is ready
// when a test begins.
class ApiQueriesTest : public ApiTest {
 protected:
  ApiQueriesTest() { start(); }

  // The default query id matters: two calls in one test both register "q", so the second replaces
  // the first. A test that wants two lists at once has to give one of them another id.
  std::shared_ptr<QueryRecorder> items(ItemGestureContextType context, int limit,
                                       const std::string& listId = "", const std::string& accountId = "",
                                       const std::string& queryId = "q") {
    auto recorder = std::make_shared<QueryRecorder>();
    api_->perform_query_items(queryId, context, limit, listId, accountId, recorder);
    return recorder;
  }
};

// Inbox conversations "in-00" (oldest) to "in-<n-1>", ten milliseconds apart.
std::vector<Item> inbox(int n) {
  std::vector<Item> rows;
  for (int i = 0; i < n; ++i) {
    // The padding keeps ids of one and two digits the same length, so they sort like the numbers.
    // For i = 8 the row is "in-08", modified at 1080.
    rows.push_back(
        conversation((i < 10 ? "in-0" : "in-") + std::to_string(i), ItemState::Inbox, 1000 + 10 * i));
  }
  return rows;
}
// The `count` newest of inbox(n), newest first.
Ids newest(int n, int count) {
  Ids ids;
  // Runs from n - 1 down to n - count, so newest(10, 6) gives in-09 to in-04. The count must not
  // exceed n, or the index goes below zero and yields ids that inbox() never makes.
  for (int i = n - 1; i >= n - count; --i) ids.push_back((i < 10 ? "in-0" : "in-") + std::to_string(i));
  return ids;
}

TEST_F(ApiQueriesTest, APagedInboxListsThePagePlusOneRow) {
  store_rows(inbox(60));
  struct Case {
    int limit;
    int listed;
  };
  // A limit of 50 lists 51 rows and a limit of 1 lists 2. At 59 the extra row is the last one
  // stored, and at 60 there is none left to add. Zero and negative limits mean no limit, so all 60
  // rows come.
  for (const Case& c : {Case{50, 51}, Case{1, 2}, Case{59, 60}, Case{60, 60}, Case{0, 60}, Case{-4, 60}}) {
    EXPECT_EQ(items(ItemGestureContextType::Inbox, c.limit)->rows(), newest(60, c.listed))
        << "limit " << c.limit;
  }
}

// The page is cut by time and not by row count. With a limit of 1 the second row, at 200, sets the
// boundary, so both rows at 200 are listed and the one at 100 is not.
TEST_F(ApiQueriesTest, RowsSharingTheBoundaryTimeAreAllListed) {
  store_rows({conversation("new", ItemState::Inbox, 300), conversation("tie-a", ItemState::Inbox, 200),
              conversation("tie-b", ItemState::Inbox, 200), conversation("old", ItemState::Inbox, 100)});
  EXPECT_EQ(items(ItemGestureContextType::Inbox, 1)->rows(), (Ids{"new", "tie-a", "tie-b"}));
}

// The page's lower bound stays where registration put it: newer rows join the list, older ones
// never do, and a row that leaves is reported once.
TEST_F(ApiQueriesTest, APagedListFollowsCommitsAboveItsBoundary) {
  store_rows(inbox(10), {message("in-08-mail", "in-08", 1080)});
  // A limit of 5 lists six rows, in-09 to in-04, so the boundary is in-04's time, 1000 + 40 =
  // 1040.
  auto recorder = items(ItemGestureContextType::Inbox, 5);
  ASSERT_EQ(recorder->rows(), newest(10, 6));

  // Writes an inbox conversation straight into the store in a commit of its own, so the query
  // meets it as it would any other commit.
  auto add = [](const std::string& id, int64_t modifiedAt) {
    change_store([&](DBContext& context) {
      auto item = std::static_pointer_cast<KSItem>(context.createObject("KSITEM", id));
      item->setItemID(id);
      item->setAccountID("A");
      item->setState(ItemState::Inbox);
      item->setThreadHasEmails(true);
      item->setModifiedAt(modifiedAt);
    });
  };
  add("newer", 5000);
  // Modified at 10, below the boundary of 1040, so this commit must leave no trace in the changes.
  add("older", 10);
  // Archiving takes the row out of the inbox, which the query reports as a delete although the
  // conversation itself still exists.
  EXPECT_EQ(perform_change([&](auto done) { api_->archive_item("in-08", done); }), Ids{"in-08"});

  // A page that slid to keep its size would also have dropped in-04 when "newer" arrived and
  // brought it back when in-08 left. Neither appears here, because the boundary is fixed.
  EXPECT_EQ(recorder->changes(), (Ids{"insert:newer", "delete:in-08"}));
  Ids expected = {"newer", "in-09", "in-07", "in-06", "in-05", "in-04"};
  EXPECT_EQ(recorder->rows(), expected);
}

TEST_F(ApiQueriesTest, EachItemListHoldsItsRows) {
  // The lines below pick rows by position, so a new row belongs at the end. The times rise with
  // the position, which makes the newest-first lists run in the reverse of this order.
  std::vector<Item> rows = {
      conversation("inbox", ItemState::Inbox, 100),    conversation("inbox-b", ItemState::Inbox, 110),
      conversation("later", ItemState::Later, 120),    conversation("archived", ItemState::Archive, 130),
      conversation("trash", ItemState::Trash, 140),    conversation("listed-1", ItemState::List, 150),
      conversation("listed-2", ItemState::List, 160),  conversation("sent", ItemState::Archive, 170),
      conversation("swiped", ItemState::Archive, 180), conversation("spam", ItemState::Spam, 190),
      conversation("draft", ItemState::Archive, 200),  conversation("erased", ItemState::Deleted, 210),
  };
  rows[1].set_ACCOUNTID("B");
  rows[5].set_MLISTID("list_one");
  rows[6].set_MLISTID("list_two");
  rows[8].set_AUTOSWIPESTATE(libkestrun::AutoSwipeRuleState::Active);
  rows[10].set_DRAFTIDS({"D1"});
  // Being sent is no state of the conversation: it stays in the archive, and one sent e-mail is
  // what brings it into the sent list.
  Email sent = message("sent-mail", "sent", 170);
  sent.set_SENT(true);
  store_rows(rows, {sent});

  struct Case {
    ItemGestureContextType context;
    std::string list;
    std::string account;
    Ids rows;
  };
  // The lists overlap: "sent", "swiped" and "draft" are archived rows that also show in a list of
  // their own. The inbox covers all accounts while the account inbox takes just the one named, and
  // a list context without a list id covers all lists. The erased row is expected nowhere, and the
  // search context yields nothing here.
  const std::vector<Case> cases = {
      {ItemGestureContextType::Inbox, "", "", {"inbox-b", "inbox"}},
      {ItemGestureContextType::Later, "", "", {"later"}},
      {ItemGestureContextType::Archive, "", "", {"draft", "swiped", "sent", "archived"}},
      {ItemGestureContextType::Trash, "", "", {"trash"}},
      {ItemGestureContextType::List, "list_one", "", {"listed-1"}},
      {ItemGestureContextType::List, "", "", {"listed-2", "listed-1"}},
      {ItemGestureContextType::AccountInbox, "", "B", {"inbox-b"}},
      {ItemGestureContextType::Sent, "", "", {"sent"}},
      {ItemGestureContextType::AutoSwiped, "", "", {"swiped"}},
      {ItemGestureContextType::Spam, "", "", {"spam"}},
      {ItemGestureContextType::Drafts, "", "", {"draft"}},
      {ItemGestureContextType::Search, "", "", {}},
  };
  for (const Case& c : cases) {
    // No list here has more than four rows, so a limit of 10 cuts nothing and must give the same
    // rows as no limit.
    for (int limit : {0, 10}) {
      EXPECT_EQ(items(c.context, limit, c.list, c.account)->rows(), c.rows)
          << "context " << static_cast<int>(c.context) << " list '" << c.list << "' limit " << limit;
    }
  }
}

// An item list reports a row as updated only for a change the user can see: a new modification
// time that keeps the row's place, a new save time or new sync data is none.
TEST_F(ApiQueriesTest, ItemListsReportOnlyChangesTheUserCanSee) {
  store_rows({conversation("a", ItemState::Inbox, 100), conversation("b", ItemState::Inbox, 200)});
  auto recorder = items(ItemGestureContextType::Inbox, 0);
  // Each call is a separate commit, so the query gets a pass for each change and cannot hide one
  // behind another.
  auto change = [](const std::function<void(KSItem&)>& set) {
    change_store([&](DBContext& context) { set(*context.fetchItem("a")); });
  };
  // 150 is still below the 200 of "b", so the order does not change. A time above 200 would move
  // the row.
  change([](KSItem& item) { item.setModifiedAt(150); });
  change([](KSItem& item) { item.setSavedAt(9000); });
  change([](KSItem& item) { item.setSyncData(R"({"rev":2})"); });
  EXPECT_TRUE(recorder->changes().empty());
  // The read flag is visible, so this fourth commit is the first to be reported.
  change([](KSItem& item) { item.setThreadRead(false); });
  EXPECT_EQ(recorder->changes(), Ids{"update:a"});
  EXPECT_EQ(recorder->rows(), (Ids{"b", "a"}));
}

// A recorder that also holds the rows of the last result: a keyed list's keys.
class KeyRecorder : public QueryRecorder {
 public:
  // The base class records first and takes no part in this lock. In a pass the new rows are
  // delivered before the single changes, so after a commit keys holds the list as it stands after
  // it.
  void set_results(const std::string& name, const std::vector<Row>& rows) override {
    QueryRecorder::set_results(name, rows);
    std::lock_guard<std::mutex> lock(mutex);
    keys = rows;
  }
  // Returns a copy taken under the lock, so a list read before a commit can be compared with one
  // read after it.
  std::vector<Row> held() {
    std::lock_guard<std::mutex> lock(mutex);
    return keys;
  }

 private:
  std::mutex mutex;
  std::vector<Row> keys;
};

// The same list as keys: the same rows and the same changes the user can see, each row a key; a
// pass builds keys only for the rows its commit touched, and the others keep theirs.
TEST_F(ApiQueriesTest, AKeyedListHoldsTheRowsAndChangesOfTheFullList) {
  // "c" starts in the archive with the newest time, so it goes to the top when it later joins the
  // inbox.
  store_rows({conversation("a", ItemState::Inbox, 100), conversation("b", ItemState::Inbox, 200),
              conversation("c", ItemState::Archive, 300)});
  auto keyed = std::make_shared<KeyRecorder>();
  // Registered as "k" while the full list uses "q", so both stay live and hear the same commits.
  api_->perform_query_item_keys("k", ItemGestureContextType::Inbox, 0, "", "", keyed);
  auto full = items(ItemGestureContextType::Inbox, 0);
  EXPECT_EQ(keyed->rows(), (Ids{"b", "a"}));
  // Ids alone cannot tell a key from a full item, so the type of each row is checked too.
  for (const QueryRecorder::Row& row : keyed->held()) {
    EXPECT_NE(dynamic_cast<const KSItemKey*>(row.get()), nullptr);
  }

  auto change = [](const std::string& id, const std::function<void(KSItem&)>& set) {
    change_store([&](DBContext& context) { set(*context.fetchItem(id)); });
  };
  // This commit and the next touch fields the user does not see. The expected changes below hold
  // nothing for them.
  change("a", [](KSItem& item) { item.setSavedAt(9000); });
  change("a", [](KSItem& item) { item.setSyncData(R"({"rev":2})"); });
  change("a", [](KSItem& item) { item.setThreadRead(false); });
  change("c", [](KSItem& item) { item.setState(ItemState::Inbox); });
  // Taken before the last commit so that the key objects can be compared across it. The times are
  // 300, 200 and 100.
  const std::vector<QueryRecorder::Row> before = keyed->held();  // c, b, a
  // 50 is below the 100 of "a", so "b" drops to the end. This new time is reported because the row
  // changes place, as a move out and a move in rather than an update.
  change("b", [](KSItem& item) { item.setModifiedAt(50); });
  EXPECT_EQ(keyed->changes(), full->changes());
  EXPECT_EQ(keyed->changes(), (Ids{"update:a", "insert:c", "moved-out:b", "moved-in:b"}));
  EXPECT_EQ(keyed->rows(), full->rows());

  const std::vector<QueryRecorder::Row> after = keyed->held();  // c, a, b
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 3u);
  // These compare pointers, not contents: the untouched rows must keep the very same key objects.
  // "a" went from the third place to the second, so after[1] is matched with before[2].
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[2]);
  EXPECT_NE(after[2], before[1]) << "the row the commit touched has a new key";
}

// A keyed list's rows read by id: in the order asked, each with the digest its key has, a null
// item for an id the store does not hold; a change the user sees changes both.
TEST_F(ApiQueriesTest, ItemsReadByIdCarryTheirKeysDigest) {
  store_rows({conversation("a", ItemState::Inbox, 100), conversation("b", ItemState::Inbox, 200)});
  auto keyed = std::make_shared<KeyRecorder>();
  api_->perform_query_item_keys("k", ItemGestureContextType::Inbox, 0, "", "", keyed);
  // The change comes after the query was registered, so the key of "a" must have been rebuilt for
  // its digest to match an item read now.
  change_store([](DBContext& context) { context.fetchItem("a")->setThreadRead(false); });
  const std::vector<QueryRecorder::Row> keys = keyed->held();  // b, a
  ASSERT_EQ(keys.size(), 2u);

  // The result has one entry for each id asked for, at the same position, so the missing "gone"
  // leaves an empty item in the middle instead of shifting "b".
  const std::vector<KSItemRead> read = Api::items_with_ids({"a", "gone", "b"});
  ASSERT_EQ(read.size(), 3u);
  // These two stop the test if an item is missing, because the checks below dereference both.
  ASSERT_TRUE(read[0].item);
  ASSERT_TRUE(read[2].item);
  EXPECT_EQ(read[0].item->itemID(), "a");
  EXPECT_FALSE(read[0].item->threadRead());
  // The keyed list runs newest first, b then a, while the ids were asked for as a, gone, b. That
  // is why read[0] is matched with keys[1].
  EXPECT_EQ(read[0].digest, static_cast<const KSItemKey&>(*keys[1]).digest());
  EXPECT_FALSE(read[1].item);
  EXPECT_EQ(read[2].item->itemID(), "b");
  EXPECT_EQ(read[2].digest, static_cast<const KSItemKey&>(*keys[0]).digest());
  // Without this, a digest that is the same for all items would pass the two comparisons above.
  EXPECT_NE(read[0].digest, read[2].digest);
}

// The sent items stand by their newest e-mail, not by what was last done to them: a conversation
// touched later (read, filed) keeps its place, and one with a newer e-mail goes first.
TEST_F(ApiQueriesTest, TheSentListIsNewestThreadFirst) {
  // The modification times run opposite to the thread times set below, so sorting by the wrong
  // field gives the exact reverse of the expected order.
  std::vector<Item> rows = {conversation("old-thread", ItemState::Archive, 300),
                            conversation("mid-thread", ItemState::Archive, 200),
                            conversation("new-thread", ItemState::Archive, 100)};
  rows[0].set_THREADTIMESTAMP(10);
  rows[1].set_THREADTIMESTAMP(20);
  rows[2].set_THREADTIMESTAMP(30);
  std::vector<Email> emails;
  // Each conversation gets a sent e-mail carrying its thread's time, which is what brings it into
  // the sent list.
  for (const Item& row : rows) {
    emails.push_back(message(row.get_ITEMID() + "-mail", row.get_ITEMID(), row.get_THREADTIMESTAMP()));
    emails.back().set_SENT(true);
  }
  store_rows(rows, emails);
  auto sent = items(ItemGestureContextType::Sent, 0);
  EXPECT_EQ(sent->rows(), (Ids{"new-thread", "mid-thread", "old-thread"}));

  change_store([](DBContext& context) {
    auto item = KSItem::fetch("old-thread", &context);
    // 40 passes the 30 of "new-thread", while the modification time falls to 50, the lowest of the
    // three. So the thread time alone can put this row first.
    item->setThreadTimestamp(40);
    item->setModifiedAt(50);
  });
  EXPECT_EQ(sent->rows(), (Ids{"old-thread", "new-thread", "mid-thread"}));
}

// A rule's conversations modified at the same time list by id, whatever order they were stored
// in, so a change the user can see to one of them is an update and moves nothing.
TEST_F(ApiQueriesTest, ARulesConversationsOfOneTimeListByIdAndDoNotMove) {
  // The three rows of equal time are stored as c, a, b, so neither the storing order nor its
  // reverse gives the order expected.
  std::vector<Item> rows = {conversation("tie-c", ItemState::Archive, 100),
                            conversation("tie-a", ItemState::Archive, 100),
                            conversation("tie-b", ItemState::Archive, 100),
                            conversation("newer", ItemState::Archive, 200)};
  // The rule id on the conversation is what ties it to the query. No rule row is stored, and the
  // query does not need one.
  for (Item& row : rows) row.set_MAUTOSWIPEID("rule-1");
  store_rows(rows);
  auto recorder = std::make_shared<QueryRecorder>();
  api_->perform_query_items_with_auto_swipe("q", "rule-1", recorder);
  EXPECT_EQ(recorder->rows(), (Ids{"newer", "tie-a", "tie-b", "tie-c"}));

  change_store([](DBContext& context) { context.fetchItem("tie-b")->setThreadRead(false); });
  // If rows of equal time had no fixed order, this commit could also report moves for rows that
  // did not change.
  EXPECT_EQ(recorder->changes(), Ids{"update:tie-b"});
  EXPECT_EQ(recorder->rows(), (Ids{"newer", "tie-a", "tie-b", "tie-c"}));
}

TEST_F(ApiQueriesTest, ReplacingPausingResumingAndEndingAQuery) {
  store_rows({conversation("a", ItemState::Inbox, 100)}, {message("a-mail", "a", 100)});
  auto first = items(ItemGestureContextType::Inbox, 0);
  // Same query id as the line above, so the first recorder is dropped here.
  auto second = items(ItemGestureContextType::Inbox, 0);
  perform_change([&](auto done) { api_->archive_item("a", done); });
  EXPECT_TRUE(first->changes().empty()) << "a replaced query hears nothing more";
  EXPECT_EQ(second->changes(), Ids{"delete:a"});

  api_->pause_query("q");
  // Puts the conversation back into the inbox while the query is paused, so the recorder still
  // holds an empty list.
  perform_change([&](auto done) { api_->activate_item("a", done); });
  EXPECT_EQ(second->changes(), Ids{"delete:a"}) << "a paused query misses commits";
  api_->resume_query("q");
  EXPECT_EQ(second->changes(), Ids{"delete:a"}) << "resuming alone runs nothing";
  // The first commit after resuming makes the query run again. It compares with the last list it
  // reported, the empty one, so the row arrives as an insert although this commit merely starred
  // it.
  perform_change([&](auto done) { api_->star_item("a", done); });
  EXPECT_EQ(second->rows(), Ids{"a"});
  EXPECT_EQ(second->changes(), (Ids{"delete:a", "insert:a"}));

  api_->end_query("q");
  perform_change([&](auto done) { api_->archive_item("a", done); });
  EXPECT_EQ(second->changes().size(), 2u) << "an ended query hears nothing";
  // There is nothing to check but that the calls return: pausing, resuming or ending an unknown id
  // must be harmless.
  api_->pause_query("unknown");
  api_->resume_query("unknown");
  api_->end_query("unknown");
}

TEST_F(ApiQueriesTest, TheCallbackFormReportsResultsAndChanges) {
  store_rows({conversation("a", ItemState::Inbox, 100)}, {message("a-mail", "a", 100)});
  std::mutex mutex;
  Ids calls;
  // The callbacks all write to one log, so the order of different kinds of call can be checked as
  // a single sequence.
  auto note = [&](const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  };
  api_->perform_query_item(
      "item", "a",
      [&](const std::string& name, const std::vector<std::shared_ptr<KestrunObject>>& rows) {
        note(name + " results " + std::to_string(rows.size()));
      },
      [&](const std::string& name) { note(name + " begin"); },
      [&](const std::string& name) { note(name + " end"); },
      [&](const std::string&, std::shared_ptr<KestrunObject> row, libkestrun::ConsumerChangeType type, int,
          int) { note(QueryRecorder::kind(type) + " " + row->id()); });
  // This query matches by id and not by state, so archiving reports an update where an inbox list
  // would report a delete.
  perform_change([&](auto done) { api_->archive_item("a", done); });
  std::lock_guard<std::mutex> lock(mutex);
  // Within a pass the new rows come after "begin" and before the single changes, so an observer
  // handling a change already has the final list.
  EXPECT_EQ(calls, (Ids{"item results 1", "item begin", "item results 1", "update a", "item end"}));
}

TEST_F(ApiQueriesTest, EmailContactListAndRuleQueries) {
  // The e-mails are stored out of time order, and one belongs to another conversation. The query
  // for "a" has to sort the first two oldest first and leave "other" out.
  store_rows({conversation("a", ItemState::Inbox, 100)},
             {message("late", "a", 300), message("early", "a", 100), message("other", "b", 200)});
  change_store([](DBContext& context) {
    // The contact id joins address and name, so one address can have several contacts. The score
    // decides the order: 9, 5, 1 gives Bob, Ann, Cy.
    auto contact = [&](const std::string& address, const std::string& name, long long score) {
      libkestrun::internal::LocalContact row;
      row.set_CONTACTID(address + "/" + name);
      row.set_EMAILADDRESS(address);
      row.set_NAME(name);
      row.set_SCORE(score);
      context.insertContact(row);
    };
    contact("ann@example.com", "Ann", 5);
    contact("bob@example.com", "Bob", 9);
    contact("cy@example.org", "Cy", 1);
    // The order key decides the place in the lists, not the name or the storing order. Home has
    // key 0 and comes first, but its count of 0 keeps it out of the query for non-empty lists.
    auto list = [&](const std::string& name, int count, long long order) {
      libkestrun::internal::UserList row;
      row.set_LISTID("list_" + name);
      row.set_NAME(name);
      row.set_LISTCOUNT(count);
      row.set_ORDERKEY(order);
      context.insertList(row);
    };
    list("Work", 2, 1);
    list("Home", 0, 0);
    list("Workshop", 1, 2);
  });

  struct Case {
    const char* what;
    std::function<void(std::shared_ptr<QueryRecorder>)> query;
    Ids rows;
  };
  // Text cases: "example.com" leaves out the address at example.org, "Work" finds Workshop too,
  // and an empty text filters nothing. Unknown ids and an empty user id give an empty list rather
  // than an error.
  const std::vector<Case> cases = {
      {"e-mails of an item", [&](auto r) { api_->perform_query_emails("q", "a", r); }, {"early", "late"}},
      {"one item", [&](auto r) { api_->perform_query_item("q", "a", r); }, {"a"}},
      {"an unknown item", [&](auto r) { api_->perform_query_item("q", "none", r); }, {}},
      {"one e-mail", [&](auto r) { api_->perform_query_email("q", "late", r); }, {"late"}},
      {"every contact",
       [&](auto r) { api_->perform_query_contacts("q", "", r); },
       {"bob@example.com/Bob", "ann@example.com/Ann", "cy@example.org/Cy"}},
      {"contacts by text",
       [&](auto r) { api_->perform_query_contacts("q", "example.com", r); },
       {"bob@example.com/Bob", "ann@example.com/Ann"}},
      {"non-empty lists",
       [&](auto r) { api_->perform_query_lists("q", true, r); },
       {"list_Work", "list_Workshop"}},
      {"all lists",
       [&](auto r) { api_->perform_query_lists("q", false, r); },
       {"list_Home", "list_Work", "list_Workshop"}},
      {"lists by name",
       [&](auto r) { api_->perform_query_lists("q", std::string("Work"), r); },
       {"list_Work", "list_Workshop"}},
      {"lists, empty text",
       [&](auto r) { api_->perform_query_lists("q", std::string(), r); },
       {"list_Home", "list_Work", "list_Workshop"}},
      // A literal is a text, not the bool a pointer converts to.
      {"lists by a literal name",
       [&](auto r) { api_->perform_query_lists("q", "Workshop", r); },
       {"list_Workshop"}},
      {"lists, empty literal",
       [&](auto r) { api_->perform_query_lists("q", "", r); },
       {"list_Home", "list_Work", "list_Workshop"}},
      {"rules of nobody", [&](auto r) { api_->perform_query_auto_swipes("q", "", r); }, {}},
      {"items of an unknown rule",
       [&](auto r) { api_->perform_query_items_with_auto_swipe("q", "none", r); },
       {}},
  };
  // All cases register under the same id, so each replaces the one before even though the kinds of
  // query differ. The new recorder keeps rows from an earlier case out of the comparison.
  for (const Case& c : cases) {
    auto recorder = std::make_shared<QueryRecorder>();
    c.query(recorder);
    EXPECT_EQ(recorder->rows(), c.rows) << c.what;
  }

  // The direct read-out must agree with the query for all lists, order and empty list included.
  Ids lists;
  for (const auto& list : api_->get_all_lists()) lists.push_back(list->listID());
  EXPECT_EQ(lists, (Ids{"list_Home", "list_Work", "list_Workshop"}));
}

// Sections of the deferred list; the limit and the account are not used.
class SectionRecorder : public libkestrun::Api::DeferralSectionObserver {
 public:
  // The facade takes ownership of the observer, so the test could not read results kept inside it.
  // They go into the caller's vector, which is not owned here and must outlive the query.
  explicit SectionRecorder(std::vector<std::vector<std::string>>* sections) : sections_(sections) {}
  void set_results(const std::string&, const Sections& sections) override {
    // Each result is a full list, so the previous one is cleared and not added to.
    sections_->clear();
    for (const auto& [key, rows] : sections) {
      // A section is flattened to its bucket number followed by its row ids. A section without
      // rows would show up as a lone number.
      std::vector<std::string> ids{std::to_string(static_cast<int>(key))};
      for (const auto& row : rows) ids.push_back(row->id());
      sections_->push_back(ids);
    }
  }
  // This test looks at the first result alone, so the change callbacks do nothing.
  void begin_changes(const std::string&) override {}
  void item_changed(const std::string&, std::shared_ptr<KestrunObject>, libkestrun::ConsumerChangeType,
                    libkestrun::SectionPosition, libkestrun::SectionPosition) override {}
  void section_changed(const std::string&, const libkestrun::DeferralBucket&, libkestrun::ConsumerChangeType,
                       int, int) override {}
  void end_changes(const std::string&) override {}

 private:
  std::vector<std::vector<std::string>>* sections_;
};

TEST_F(ApiQueriesTest, TheDeferredListComesInSectionsWhateverTheLimitAndAccount) {
  std::vector<Item> rows = {conversation("tomorrow", ItemState::Later, 100),
                            conversation("today-2", ItemState::Later, 110),
                            conversation("today-1", ItemState::Later, 120)};
  rows[0].set_DEFERRALBUCKET(libkestrun::DeferralBucket::Tomorrow);
  rows[1].set_DEFERRALBUCKET(libkestrun::DeferralBucket::LaterToday);
  rows[1].set_REMINDAT(2000);
  rows[2].set_DEFERRALBUCKET(libkestrun::DeferralBucket::LaterToday);
  rows[2].set_REMINDAT(1000);
  store_rows(rows);
  // Two sections for the two buckets in use: a bucket without conversations gets no section. Both
  // rows for later today share the first one.
  const std::vector<std::vector<std::string>> expected = {{"2", "today-1", "today-2"}, {"3", "tomorrow"}};
  for (auto [limit, account] : {std::pair<int, const char*>{0, ""}, {3, "B"}}) {
    std::vector<std::vector<std::string>> sections;
    api_->perform_deferral_section_query("later", limit, account,
                                         std::make_unique<SectionRecorder>(&sections));
    EXPECT_EQ(sections, expected) << limit;
    // The observer writes into `sections`, which dies at the end of this turn, so the query has to
    // end first.
    api_->end_query("later");
  }
}

TEST_F(ApiQueriesTest, GestureReadOuts) {
  using libkestrun::ItemState;
  // The answer depends on the gesture number and the list it is made in. A pair without a meaning
  // gives None, as the last two checks show.
  EXPECT_EQ(api_->gesture_state_for_gesture_type(1, ItemGestureContextType::Inbox), GestureState::Defer);
  EXPECT_EQ(api_->gesture_state_for_gesture_type(4, ItemGestureContextType::Later), GestureState::Archive);
  EXPECT_EQ(api_->gesture_state_for_gesture_type(3, ItemGestureContextType::Sent), GestureState::None);
  EXPECT_EQ(api_->gesture_state_for_gesture_type(5, ItemGestureContextType::Inbox), GestureState::None);

  struct StateCase {
    int state;
    GestureState gesture;
  };
  // The states are passed as plain numbers, so that values outside the ones with a gesture can be
  // tried as well. Those must give None.
  for (const StateCase& c : {StateCase{1, GestureState::Defer}, StateCase{3, GestureState::Archive},
                             StateCase{6, GestureState::None}, StateCase{7, GestureState::None},
                             StateCase{8, GestureState::None}, StateCase{9, GestureState::Trash},
                             StateCase{0, GestureState::None}, StateCase{10, GestureState::None}}) {
    EXPECT_EQ(api_->gesture_state_for_item_state(static_cast<ItemState>(c.state)), c.gesture) << c.state;
  }
  struct ContextCase {
    int context;
    ItemState state;
  };
  // Contexts 1 and 6 both lead to the inbox, so the mapping cannot be reversed. A context that
  // does not stand for one state gives None.
  for (const ContextCase& c :
       {ContextCase{1, ItemState::Inbox}, ContextCase{2, ItemState::Later}, ContextCase{6, ItemState::Inbox},
        ContextCase{10, ItemState::Spam}, ContextCase{7, ItemState::None}, ContextCase{8, ItemState::None},
        ContextCase{9, ItemState::None}, ContextCase{11, ItemState::None}, ContextCase{0, ItemState::None}}) {
    EXPECT_EQ(api_->item_state_for_gesture_context(static_cast<ItemGestureContextType>(c.context)), c.state)
        << c.context;
  }
  // With the largest value as the default, no time can lie beyond it. The second check pins the
  // number itself, so a change of type or constant is noticed.
  EXPECT_EQ(api_->get_default_auto_swipe_oldest_time(), std::numeric_limits<long long>::max());
  EXPECT_EQ(api_->get_default_auto_swipe_oldest_time(), 9223372036854775807LL);
}

}  // namespace
}  // namespace kestrun_test
