// Batches of live queries through the real core: what the delegate hears and in which order, the
// handler's sections at each message, and deliveries of ended or replaced queries.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "query_fixture.h"

namespace kestrun_test {

namespace {

using kestrun::Api;
using Lines = std::vector<std::string>;
using libkestrun::DeferralBucket;

constexpr kestrun::ItemContext kInbox = kestrun::ItemContext::Inbox;
constexpr kestrun::ItemContext kArchive = kestrun::ItemContext::Archive;
constexpr kestrun::ItemContext kAccountInbox = kestrun::ItemContext::AccountInbox;

class QueryObserverTest : public QueryBridgeTest {
 protected:
  // Inbox conversations "r0" (newest) to "r<n-1>"; of another account than "A", their ids begin
  // with the account and a dot.
  static std::vector<Item> inbox(int n, const std::string& account = "A") {
    std::vector<Item> rows;
    for (int i = 0; i < n; ++i) {
      const std::string id = (account == "A" ? "" : account + ".") + "r" + std::to_string(i);
      rows.push_back(conversation(id, ItemState::Inbox, 1000 - i));
      rows.back().set_ACCOUNTID(account);
    }
    return rows;
  }

  // Binds a new handler to the inbox and runs its first delivery.
  std::shared_ptr<kestrun::KSQueryHandler> inboxHandler(size_t rows) {
    auto handler = newHandler();
    Api::performQueryItemsWithContext(kInbox, 0, "", "", handler);
    EXPECT_EQ(delivered(), Lines{"returned " + std::to_string(rows)});
    return handler;
  }

  // A new inbox conversation, the newest of all, committed as the server's would be.
  static void receive(const std::string& id, const std::string& account = "A", int64_t modifiedAt = 5000) {
    change_store([&](DBContext& context) {
      auto item = std::static_pointer_cast<KSItem>(context.createObject("KSITEM", id));
      item->setItemID(id);
      item->setAccountID(account);
      item->setState(ItemState::Inbox);
      item->setThreadHasEmails(true);
      item->setModifiedAt(modifiedAt);
    });
  }
  static void change(const std::vector<std::string>& ids, const std::function<void(KSItem&)>& edit) {
    change_store([&](DBContext& context) {
      for (const std::string& id : ids) edit(*context.fetchItem(id));
    });
  }
};

// Each case lists one account's inbox (place 6), its rows "<account>.r0" (newest) and on.
TEST_F(QueryObserverTest, BatchesArriveInOrderWithTheirPaths) {
  struct Case {
    const char* account;
    int rows;
    std::function<void()> commit;
    Lines lines;
  };
  const Case cases[] = {
      {"insert", 2, [] { receive("insert.new", "insert"); },
       Lines{"will", "returned 3", "row 1 [0,-] [0,0] insert.new", "did"}},
      {"move", 5, [] { change({"move.r3"}, [](KSItem& item) { item.setModifiedAt(9000); }); },
       Lines{"will", "returned 5", "row 6 [0,3] [0,-] move.r3", "row 5 [0,-] [0,0] move.r3", "did"}},
      {"archive", 5,
       [] {
         change({"archive.r1", "archive.r4"}, [](KSItem& item) { item.setState(ItemState::Archive); });
       },
       Lines{"will", "returned 3", "row 3 [0,4] [0,-] archive.r4", "row 3 [0,1] [0,-] archive.r1", "did"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    store_rows(inbox(c.rows, c.account));
    auto handler = newHandler();
    Api::performQueryItemsWithContext(kAccountInbox, 0, "", c.account, handler);
    EXPECT_EQ(delivered(), Lines{"returned " + std::to_string(c.rows)});
    c.commit();
    EXPECT_EQ(delivered(), c.lines);
    handler->endQuery();
  }
}

TEST_F(QueryObserverTest, AnItemDeferredIntoAnEmptyBucketOpensItsSection) {
  std::vector<Item> rows = {conversation("later", ItemState::Later, 100),
                            conversation("now", ItemState::Inbox, 200)};
  rows[0].set_DEFERRALBUCKET(DeferralBucket::Tomorrow);
  store_rows(rows);
  auto handler = newHandler();
  Api::performQueryDeferredItemsWithHandler(handler);
  ASSERT_EQ(handler->numberOfSections(), 1u);
  EXPECT_EQ(handler->infoForSection(0), KSItem::titleForDeferralSection(DeferralBucket::Tomorrow));
  EXPECT_EQ(delivered(), Lines{"returned 1"});

  change({"now"}, [](KSItem& item) {
    item.setState(ItemState::Later);
    item.setDeferralBucket(DeferralBucket::LaterToday);
  });
  const std::string today = KSItem::titleForDeferralSection(DeferralBucket::LaterToday);
  EXPECT_EQ(delivered(),
            (Lines{"will", "returned 2", "row 1 [-,-] [0,0] now", "section 1 -1 0 " + today, "did"}));
  EXPECT_EQ(handler->infoForSection(0), today);
  EXPECT_EQ(handler->infoForSection(1), KSItem::titleForDeferralSection(DeferralBucket::Tomorrow));
}

TEST_F(QueryObserverTest, NothingReachesAHandlerAfterItsQueryEnded) {
  store_rows(inbox(2));
  auto handler = inboxHandler(2);
  receive("new");  // the batch is queued now
  handler->endQuery();
  EXPECT_EQ(handler->queryID(), std::nullopt);
  EXPECT_EQ(handler->entityName(), std::nullopt);
  EXPECT_EQ(handler->delegate(), nullptr);
  handler->setDelegate(delegate_);
  EXPECT_EQ(delivered(), Lines{});
  EXPECT_EQ(handler->numberOfSections(), 0u);
}

TEST_F(QueryObserverTest, AReboundHandlerHearsOnlyItsNewQuery) {
  std::vector<Item> rows = inbox(2);
  rows.push_back(conversation("old", ItemState::Archive, 10));
  store_rows(rows);

  // Rebound before the first query's first delivery ran: one queryReturned, the second query's.
  auto handler = newHandler();
  Api::performQueryItemsWithContext(kInbox, 0, "", "", handler);
  Api::performQueryItemsWithContext(kArchive, 0, "", "", handler);
  EXPECT_EQ(delivered(), Lines{"returned 1"});

  // The first query stays registered in the core; its batches are dropped.
  receive("new");
  EXPECT_EQ(delivered(), Lines{});
  EXPECT_EQ(rowIDs(handler->getObjects()), Lines{"old"});

  change({"r0"}, [](KSItem& item) { item.setState(ItemState::Archive); });
  EXPECT_EQ(delivered(), (Lines{"will", "returned 2", "row 1 [0,-] [0,0] r0", "did"}));
  EXPECT_EQ(rowIDs(handler->getObjects()), (Lines{"r0", "old"}));
}

// A delegate may end or rebind its handler from inside a batch: the rest of the old batch's changes
// is dropped, the handler keeps what the delegate left, and the batch is still closed, so that the
// delegate does not stay inside it and ignore its new query's first result.
TEST_F(QueryObserverTest, ADelegateThatLeavesInsideABatchHearsOnlyItsEnd) {
  struct LeavingDelegate : RecordingDelegate {
    std::string at;  // the message after which the delegate leaves
    std::function<void()> leave;
    void queryWillUpdate(kestrun::KSQueryHandler& handler) override {
      RecordingDelegate::queryWillUpdate(handler);
      if (at == "will") std::exchange(leave, nullptr)();
    }
    void queryDataUpdated(const kestrun::QueryObject& object, int32_t type, const kui::IndexPath& oldPath,
                          const kui::IndexPath& newPath, kestrun::KSQueryHandler& handler) override {
      RecordingDelegate::queryDataUpdated(object, type, oldPath, newPath, handler);
      if (at == "row" && leave) std::exchange(leave, nullptr)();
    }
  };
  // Each case receives one more inbox conversation, the newest: "n0", "n1", "n2".
  struct Case {
    const char* at;
    bool rebind;  // else ended
    Lines lines;
    size_t sections;
  };
  const Case cases[] = {
      {"will", true, Lines{"returned 2", "will", "did", "returned 0"}, 1},
      {"row", true, Lines{"returned 3", "will", "returned 4", "row 1 [0,-] [0,0] n1", "did", "returned 0"},
       1},
      {"will", false, Lines{"returned 4", "will", "did"}, 0},
  };
  store_rows(inbox(2));
  int received = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at) + (c.rebind ? " rebind" : " end"));
    auto delegate = std::make_shared<LeavingDelegate>();
    auto handler = std::make_shared<kestrun::KSQueryHandler>();
    handler->setDelegate(delegate);
    Api::performQueryItemsWithContext(kInbox, 0, "", "", handler);
    delegate->at = c.at;
    delegate->leave = [handler, rebind = c.rebind] {
      if (rebind) {
        Api::performQueryLists(false, handler);
      } else {
        handler->endQuery();
      }
    };
    receive("n" + std::to_string(received), "A", 5000 + received);
    ++received;
    loop_->drain();
    EXPECT_EQ(delegate->lines, c.lines);
    EXPECT_EQ(handler->entityName(), c.rebind ? std::optional<std::string>("KSLIST") : std::nullopt);
    EXPECT_EQ(handler->numberOfSections(), c.sections);
    EXPECT_EQ(handler->count(), 0u);
    handler->endQuery();
  }
}

// Without a delegate the sections still follow the query; a paused query misses commits until
// resumed and a later commit runs it again.
TEST_F(QueryObserverTest, PausedQueriesAndMissingDelegates) {
  store_rows(inbox(1));
  auto handler = inboxHandler(1);
  handler->setDelegate(nullptr);
  receive("a");
  EXPECT_EQ(delivered(), Lines{});
  EXPECT_EQ(rowIDs(handler->getObjects()), (Lines{"a", "r0"}));

  handler->setDelegate(delegate_);
  handler->pauseQuery();
  change({"r0"}, [](KSItem& item) { item.setState(ItemState::Archive); });
  EXPECT_EQ(delivered(), Lines{});
  handler->resumeQuery();
  receive("b", "A", 6000);
  EXPECT_EQ(delivered(), (Lines{"will", "returned 2", "row 3 [0,1] [0,-] r0", "row 1 [0,-] [0,0] b", "did"}));
}

// The subject of the inbox's row, as the handler reads it.
std::string inboxSubjectAt(const kestrun::KSQueryHandler& handler, size_t row) {
  std::optional<kestrun::QueryObject> object = handler.objectAtIndex(row);
  const kestrun::ItemRow* listed = object ? std::get_if<kestrun::ItemRow>(&*object) : nullptr;
  return listed && listed->item() ? listed->item()->threadSubject() : "(no item)";
}

// The inbox holds its rows as keys: a row far down reads, one page read, as a full read of the
// item gives it.
TEST_F(QueryObserverTest, ARowFarDownReadsAsAFullReadGivesIt) {
  std::vector<Item> rows = inbox(300);
  rows[250].set_SUBJECT("Far down");
  rows[250].set_THREADPREVIEW("Preview");
  rows[250].set_THREADREAD(false);
  store_rows(rows);
  auto handler = inboxHandler(300);
  std::shared_ptr<kestrun::ItemPages> pages = handler->itemPages();
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->reads(), 0u) << "the first result reads no item";

  auto single = newHandler();
  Api::performQueryItemWithID("r250", single);
  delivered();
  const std::optional<kestrun::QueryObject> far = handler->objectAtIndex(250);
  const std::optional<kestrun::QueryObject> full = single->objectAtIndex(0);
  ASSERT_TRUE(far && full && std::holds_alternative<kestrun::ItemRow>(*far));
  ASSERT_TRUE(std::get<kestrun::ItemRow>(*far).item());
  const kestrun::Item& a = *std::get<kestrun::ItemRow>(*far).item();
  const kestrun::Item& b = std::get<kestrun::Item>(*full);
  EXPECT_EQ(a.itemID(), "r250");
  EXPECT_EQ(a.threadSubject(), "Far down");
  EXPECT_EQ(std::make_tuple(a.itemID(), a.accountID(), a.state(), a.threadSubject(), a.previewText(),
                            a.modifiedAt(), a.threadTimestamp(), a.threadRead(), a.threadCount()),
            std::make_tuple(b.itemID(), b.accountID(), b.state(), b.threadSubject(), b.previewText(),
                            b.modifiedAt(), b.threadTimestamp(), b.threadRead(), b.threadCount()));
  EXPECT_EQ(pages->reads(), 1u);
  single->endQuery();
  handler->endQuery();
}

// A change to a row near the view is read in the core's pass, so the main thread finds the new item
// kept; a change to a row out of view only gives it a new key, and it is read when shown.
TEST_F(QueryObserverTest, AChangeInViewIsReadInThePassOneOutOfViewWhenShown) {
  store_rows(inbox(300));
  auto handler = inboxHandler(300);
  std::shared_ptr<kestrun::ItemPages> pages = handler->itemPages();
  ASSERT_TRUE(pages);
  // The view at the top; row 280 read once without being shown (the selection's item, say),
  // which leaves the view where it is.
  pages->showRow(0);
  EXPECT_EQ(inboxSubjectAt(*handler, 0), "Subject of r0");
  EXPECT_EQ(inboxSubjectAt(*handler, 280), "Subject of r280");
  ASSERT_EQ(pages->reads(), 2u);

  change({"r5", "r280"}, [](KSItem& item) { item.setSubject("Changed"); });
  EXPECT_EQ(delivered(),
            (Lines{"will", "returned 300", "row 2 [0,5] [0,5] r5", "row 2 [0,280] [0,280] r280", "did"}));
  EXPECT_EQ(inboxSubjectAt(*handler, 5), "Changed");
  EXPECT_EQ(pages->reads(), 2u) << "the row in view was read in the pass, not on the main thread";
  EXPECT_EQ(inboxSubjectAt(*handler, 280), "Changed");
  EXPECT_EQ(pages->reads(), 3u) << "the row out of view is read when shown";
  handler->endQuery();
}

}  // namespace
}  // namespace kestrun_test
