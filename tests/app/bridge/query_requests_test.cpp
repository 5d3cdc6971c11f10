// The query requests: what each binds and what the handler holds when it returns, the quick and
// full search, and the gesture tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "brelt/semaphore.h"
#include "query_fixture.h"
#include "support/on_loop.h"

namespace kestrun_test {

namespace {

using kestrun::Api;
using kestrun::GestureType;
using kestrun::ItemContext;
using kestrun::ItemState;
using kestrun::KSQueryHandler;
using Handler = std::shared_ptr<KSQueryHandler>;
using Lines = std::vector<std::string>;
using kestrun::toInt;

// Runs the bridge's query calls against a small store that the constructor fills with two
// conversations, one message, two contacts and two lists. A test hands a handler to an Api
// request, then reads the id, entity name and rows from the handler and the recorded lines from
// delivered(), which reports only what came since it was last called. Plain queries fill the
// handler within the call. Searches go through the core thread, so their tests drain the main
// queue until a line arrives, or call settleCore before checking that nothing came.
class QueryRequestsTest : public QueryBridgeTest {
 protected:
  QueryRequestsTest() {
    std::vector<Item> rows = {conversation("a", ItemState::Inbox, 100),
                              conversation("later", ItemState::Later, 90)};
    // The Later row is the one the deferred query must return, while the inbox query must return
    // only "a".
    rows[1].set_DEFERRALBUCKET(libkestrun::DeferralBucket::Tomorrow);
    // This subject is the text that the "Quarterly" searches below match.
    rows[0].set_SUBJECT("Quarterly figures");
    store_rows(rows, {message("a-mail", "a", 100)});
    change_store([](DBContext& context) {
      for (const char* address : {"ann@example.com", "bob@example.com"}) {
        libkestrun::internal::LocalContact row;
        row.set_CONTACTID(address);
        row.set_EMAILADDRESS(address);
        // Bob scores 9 and Ann 5, the reverse of both insertion and alphabetical order, so the
        // contacts case can only pass when rows are ranked by score.
        row.set_SCORE(address[0] == 'b' ? 9 : 5);
        context.insertContact(row);
      }
      // "Home" counts no items and "Work" counts 2, so the query for lists with items returns only
      // list_Work. The counts double as order keys, which puts Home first in the full list.
      for (auto [name, count] : {std::pair<const char*, int>{"Home", 0}, {"Work", 2}}) {
        libkestrun::internal::UserList row;
        row.set_LISTID(std::string("list_") + name);
        row.set_NAME(name);
        row.set_LISTCOUNT(count);
        row.set_ORDERKEY(count);
        context.insertList(row);
      }
    });
  }

  // Waits until the core thread has run what was posted to it before.
  static void settleCore() {
    // Covers only what is already queued: a task that posts another one in turn may leave that
    // second one still waiting.
    run_on(BridgeProbe::core(), [] {});
  }
};

TEST_F(QueryRequestsTest, EachRequestBindsAndFillsTheHandlerBeforeItReturns) {
  struct Case {
    const char* what;
    std::function<void(const Handler&)> request;
    const char* entity;
    Lines rows;
  };
  const Case cases[] = {
      {"inbox",
       [](auto h) { Api::performQueryItemsWithContext(ItemContext::Inbox, 0, "", "", h); },
       "KSITEM",
       {"a"}},
      {"deferred items", [](auto h) { Api::performQueryDeferredItemsWithHandler(h); }, "KSITEM", {"later"}},
      {"conversation",
       [](auto h) { Api::performQueryConvoItemsWithParentID("a", h); },
       "CONVO_ITEM",
       {"a-mail"}},
      {"one item", [](auto h) { Api::performQueryItemWithID("a", h); }, "KSITEM", {"a"}},
      {"one draft", [](auto h) { Api::performQueryDraftWithID("none", h); }, "CONVO_ITEM", {}},
      {"one e-mail", [](auto h) { Api::performQueryEmailWithID("a-mail", h); }, "KSEMAIL", {"a-mail"}},
      {"contacts",
       [](auto h) { Api::performQueryContactsMatchingSearchString("", h); },
       "KSCONTACT",
       {"bob@example.com", "ann@example.com"}},
      {"lists with items", [](auto h) { Api::performQueryLists(true, h); }, "KSLIST", {"list_Work"}},
      {"every list", [](auto h) { Api::performQueryLists(false, h); }, "KSLIST", {"list_Home", "list_Work"}},
      {"lists by name",
       [](auto h) { Api::performQueryListsMatchingSearchString("Wo", h); },
       "KSLIST",
       {"list_Work"}},
      {"rules", [](auto h) { Api::performQueryAutoSwipesMatchingSearchString("", h); }, "KSAUTOSWIPE", {}},
      {"items of a rule", [](auto h) { Api::performQueryItemsWithAutoSwipe("none", h); }, "KSITEM", {}},
  };
  // Kept across all cases, so an id that was handed out twice makes insert report false for the
  // later case.
  std::set<std::string> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new handler for each case keeps the rows of one query from satisfying the checks of the
    // next.
    Handler handler = newHandler();
    c.request(handler);
    // Before any main-queue work: bound, and the first result in one section.
    EXPECT_TRUE(isUpperUUID(handler->queryID())) << handler->queryID().value_or("(none)");
    EXPECT_TRUE(ids.insert(handler->queryID().value_or("")).second) << "a fresh id";
    EXPECT_EQ(handler->entityName(), c.entity);
    // Holds for empty results too: the "none" draft and the rules give one section with no rows.
    EXPECT_EQ(handler->numberOfSections(), 1u);
    EXPECT_EQ(rowIDs(handler->getObjects()), c.rows);
    // The count comes from the expected rows, so contacts must report "returned 2" and an empty
    // result still reports "returned 0".
    EXPECT_EQ(delivered(), Lines{"returned " + std::to_string(c.rows.size())});
    handler->endQuery();
  }
}

TEST_F(QueryRequestsTest, AQuickSearchWithoutTextOnlyFinishes) {
  Handler handler = newHandler();
  // Gives the handler two rows first, so the end of the test can tell rows that were kept from
  // rows that were cleared.
  Api::performQueryLists(false, handler);
  // Takes the line of the list query; left in place, it would end the wait below at once and spoil
  // the comparison with "finished".
  delivered();
  Api::performQuickQueryWithSearchString("", "", handler);
  // A quick search is identified by a six-digit number, not by the UUID the plain queries use.
  EXPECT_TRUE(isSixDecimalNumber(handler->queryID().value_or(""))) << handler->queryID().value_or("(none)");
  // The entity name switches as soon as the search is bound, although the rows are still those of
  // the lists.
  EXPECT_EQ(handler->entityName(), "KSITEM");
  ASSERT_TRUE(drain_until([&] { return !delegate_->lines.empty(); }));
  EXPECT_EQ(delivered(), Lines{"finished"});
  EXPECT_EQ(rowIDs(handler->getObjects()), (Lines{"list_Home", "list_Work"}));
}

TEST_F(QueryRequestsTest, TheFullSearchContinuesOnlyTheCurrentQuickSearch) {
  Handler handler = newHandler();
  Api::performQuickQueryWithSearchString("Quarterly", "", handler);
  ASSERT_TRUE(drain_until([&] { return !delegate_->lines.empty(); }));
  EXPECT_EQ(delivered(), Lines{"returned 1"});
  EXPECT_EQ(rowIDs(handler->getObjects()), Lines{"a"});
  const std::string id = handler->queryID().value_or("");

  // Another id, or the current one after a cancel: nothing happens.
  Api::performFullQueryWithQueryID(id + "0", "", handler);
  // Lets the core thread get past the request first, otherwise the empty result could just mean
  // that it had not run yet.
  settleCore();
  EXPECT_EQ(delivered(), Lines{});
  // The next request uses the id that was valid until here, so the cancel alone accounts for its
  // being ignored.
  Api::cancelSearch();
  Api::performFullQueryWithQueryID(id, "", handler);
  settleCore();
  EXPECT_EQ(delivered(), Lines{});
  EXPECT_EQ(rowIDs(handler->getObjects()), Lines{"a"});

  // Without a connection the full search of the current search ends over the local store.
  Api::performQuickQueryWithSearchString("Quarterly", "", handler);
  // The id is read straight after the quick search call, before any result has arrived, because
  // the call itself binds it.
  Api::performFullQueryWithQueryID(handler->queryID().value_or(""), "", handler);
  // Looks for "finished" anywhere among the lines, since the quick search's own result may be
  // reported before it.
  ASSERT_TRUE(drain_until([&] {
    return std::find(delegate_->lines.begin(), delegate_->lines.end(), "finished") != delegate_->lines.end();
  }));
}

// The quick search registers on the core thread; a handler bound meanwhile to another query keeps
// that query's rows and hears nothing of the search.
TEST_F(QueryRequestsTest, AQuickSearchReplacedBeforeItsFirstResultLeavesTheHandlerAlone) {
  Handler handler = newHandler();
  brelt::Semaphore gate;
  // Parks the core thread, so the search queued next cannot register until the gate opens. This
  // has to be posted before the search.
  BridgeProbe::core().post([&gate] { gate.wait(); });
  Api::performQuickQueryWithSearchString("Quarterly", "", handler);
  // Returns while the core thread is still blocked, so the list query binds and fills the handler
  // without waiting for that thread.
  Api::performQueryLists(false, handler);
  gate.notify();
  // Once this returns, the parked task is also done with the gate, which it holds by reference to
  // this stack frame.
  settleCore();
  // The two lists account for the only line; a search result that got through would add another.
  EXPECT_EQ(delivered(), Lines{"returned 2"});
  EXPECT_EQ(rowIDs(handler->getObjects()), (Lines{"list_Home", "list_Work"}));
}

TEST_F(QueryRequestsTest, GestureTables) {
  struct Case {
    const char* what;
    // Plain integers let gesture states and item states share one table.
    int32_t answer;
    int32_t expected;
  };
  const Case cases[] = {
      {"short positive swipe in the inbox",
       toInt(Api::gestureStateForGestureType(GestureType::ShortPositive, ItemContext::Inbox)), 2},
      {"long positive swipe in the trash",
       toInt(Api::gestureStateForGestureType(GestureType::LongPositive, ItemContext::Trash)), 6},
      {"any swipe in sent items",
       toInt(Api::gestureStateForGestureType(GestureType::ShortNegative, ItemContext::Sent)), 0},
      {"spam items", toInt(Api::gestureStateForItemState(ItemState::Spam)), 3},
      {"one account's inbox", toInt(Api::itemStateForGestureContext(ItemContext::AccountInbox)), 2},
      {"items with drafts", toInt(Api::itemStateForGestureContext(ItemContext::Drafts)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  for (int32_t type = 1; type <= 4; ++type)
    EXPECT_EQ(Api::gestureStateForGestureType(static_cast<GestureType>(type), ItemContext::Sent),
              kestrun::GestureState::None)
        << type;
}

}  // namespace
}  // namespace kestrun_test
