// A live query over a place keeps its rows without fetching them again after a commit that
// touched none of them and none that its condition selects; after any other commit, and for a
// fetch that leaves no probe, it fetches and reports as it always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/model/data_query.h"
#include "core/model/item_orderings.h"
#include "core/model/query_observer.h"
#include "db_fixture.h"

namespace {

using libkestrun::ChangeSet;
using libkestrun::ItemState;
using libkestrun::TableChangeSet;
using Ids = std::vector<std::string>;
using Rows = KSQueryRows;

// A query on the reading context, with the number of its fetches and the lines its observer
// heard ("results n", "begin", "<id> <type>", "end").
struct Place {
  Place(const std::string& name, std::function<Rows(KestrunContext&)> fetch, KestrunContext& context) {
    auto observer = std::make_shared<libkestrun::FnDataQueryObserver>(
        [this](const std::string&, const std::vector<std::shared_ptr<KestrunObject>>& rows) {
          lines.push_back("results " + std::to_string(rows.size()));
        },
        [this](const std::string&) { lines.push_back("begin"); },
        [this](const std::string&, std::shared_ptr<KestrunObject> row, libkestrun::ConsumerChangeType type,
               int, int) { lines.push_back(row->id() + " " + std::to_string(static_cast<int>(type))); },
        [this](const std::string&) { lines.push_back("end"); });
    query = std::make_unique<libkestrun::FnObjectQuery>(
        name,
        [this, fetch](const std::string&, KestrunContext& c) {
          ++fetches;
          return fetch(c);
        },
        KSItem::ModifiedAtDesc(), KSItem::ChangeIsUserVisible(), observer);
    query->context = &context;
    query->object_type = "KSITEM";
    query->update();
  }

  Ids ids() const {
    Ids out;
    for (const auto& row : *query->results) out.push_back(row->id());
    return out;
  }

  std::unique_ptr<libkestrun::FnObjectQuery> query;
  int fetches = 0;
  std::vector<std::string> lines;
};

// "<prefix><n>", the ids of many-row fixtures.
std::string numbered(char prefix, int n) {
  std::string id(1, prefix);
  id += std::to_string(n);
  return id;
}

class PlaceProbeTest : public kestrun_test::DbContextTest {
 protected:
  // The item changes of a commit that holds items reach each place; which queries a commit
  // runs, and when it forces them, is the consumer center's to decide and tested there.
  void pass(const ChangeSet& changes, std::vector<Place*> places, bool forced = false) {
    reader_.reset();
    for (Place* place : places) place->query->update(changes.at("KSITEM"), forced);
  }

  std::shared_ptr<KSItem> stored(const std::string& id) {
    auto item = data_.fetchItem(id);
    EXPECT_NE(item, nullptr) << id;
    return item;
  }
};

TEST_F(PlaceProbeTest, APlaceFetchesAgainOnlyWhenACommitCanChangeItsRows) {
  storeItem("I1", 10);
  storeItem("I2", 20);
  storeItem("A1", 30, [](libkestrun::internal::Item& r) { r.set_STATE(ItemState::Archive); });
  Place inbox(
      "inbox", [](KestrunContext& c) { return c.inboxItemsSinceQuery(0); }, reader_);
  Place account(
      "account", [](KestrunContext& c) { return c.inboxItemsSinceForAccountQuery(15, "A"); }, reader_);
  // Two statements: no probe, so every commit of the table fetches.
  Place both(
      "both",
      [](KestrunContext& c) {
        c.archiveItemsSinceQuery(0);
        return c.inboxItemsSinceQuery(0);
      },
      reader_);
  ASSERT_EQ(inbox.ids(), (Ids{"I2", "I1"}));
  ASSERT_EQ(account.ids(), Ids{"I2"});

  struct Step {
    const char* what;
    std::function<void()> write;
    bool inboxFetches;
    Ids inboxRows;
    std::vector<std::string> inboxLines;  // what its observer heard in the step
    bool accountFetches;
  };
  const std::vector<Step> steps = {
      {"an archived item changes",
       [&] { stored("A1")->setSubject("changed"); },
       false,
       {"I2", "I1"},
       {},
       false},
      {"a new archived item",
       [&] { newItem("A2", [](KSItem& item) { item.setState(ItemState::Archive); }); },
       false,
       {"I2", "I1"},
       {},
       false},
      {"an item the inbox never held is deleted",
       [&] { data_.deleteObject(stored("A2")); },
       false,
       {"I2", "I1"},
       {},
       false},
      {"an archived item comes back to the inbox",
       [&] {
         auto item = stored("A1");
         item->setState(ItemState::Inbox);
         item->setModifiedAt(40);
       },
       true,
       {"A1", "I2", "I1"},
       {"begin", "results 3", "A1 1", "end"},
       true},
      {"an item below the account's time bound changes",
       [&] { stored("I1")->setThreadStarred(true); },
       true,
       {"A1", "I2", "I1"},
       {"begin", "results 3", "I1 2", "end"},
       false},
      {"an item of the inbox is archived",
       [&] { stored("I2")->setState(ItemState::Archive); },
       true,
       {"A1", "I1"},
       {"begin", "results 2", "I2 3", "end"},
       true},
      {"a new item in the inbox",
       [&] { newItem("I3", [](KSItem& item) { item.setModifiedAt(50); }); },
       true,
       {"I3", "A1", "I1"},
       {"begin", "results 3", "I3 1", "end"},
       true},
      {"an item of the inbox moves to the top",
       [&] { stored("I1")->setModifiedAt(60); },
       true,
       {"I1", "I3", "A1"},
       {"begin", "results 3", "I1 6", "I1 5", "end"},
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int inboxBefore = inbox.fetches;
    const int accountBefore = account.fetches;
    const int bothBefore = both.fetches;
    inbox.lines.clear();
    step.write();
    pass(commit(), {&inbox, &account, &both});
    EXPECT_EQ(inbox.fetches - inboxBefore, step.inboxFetches ? 1 : 0);
    EXPECT_EQ(account.fetches - accountBefore, step.accountFetches ? 1 : 0);
    EXPECT_EQ(both.fetches - bothBefore, 1);
    EXPECT_EQ(inbox.ids(), step.inboxRows);
    EXPECT_EQ(inbox.lines, step.inboxLines);
    // Kept or fetched, the rows are what the place selects now.
    EXPECT_EQ(account.ids(), kestrun_test::ids(reader_.inboxItemsSinceForAccountQuery(15, "A")));
    EXPECT_EQ(both.ids(), inbox.ids());
  }

  // A forced pass fetches whatever the commit held.
  const int before = inbox.fetches;
  pass(ChangeSet{{"KSITEM", TableChangeSet{{libkestrun::ConsumerChangeType::Update, {"none"}}}}}, {&inbox},
       true);
  EXPECT_EQ(inbox.fetches, before + 1);
}

// A pass that fetches keeps the objects of the rows the commit did not touch, so that a large
// place is not built twice over; a row the commit changed, and every row of a pass whose rows
// may have fallen behind the store (forced, after a pause, after a throw), is new and read from
// the store. A change the observer does not see still reaches the rows, and a place that cannot
// keep rows is handed no kept object through the pass's cache.
TEST_F(PlaceProbeTest, AFetchKeepsTheObjectsOfRowsTheCommitDidNotTouch) {
  for (const char* id : {"K1", "K2", "K3"}) storeItem(id, id[1]);
  bool fetchThrows = false;
  Place inbox(
      "inbox",
      [&fetchThrows](KestrunContext& c) {
        if (fetchThrows) throw std::runtime_error("fetch");
        return c.inboxItemsSinceQuery(0);
      },
      reader_);
  // Two statements: no probe, so it keeps no rows of its own.
  Place both(
      "both",
      [](KestrunContext& c) {
        c.archiveItemsSinceQuery(0);
        return c.inboxItemsSinceQuery(0);
      },
      reader_);
  const auto held = [&](const std::string& id) {
    for (const auto& row : *inbox.query->results) {
      if (row->id() == id) return std::static_pointer_cast<KSItem>(row);
    }
    return std::shared_ptr<KSItem>();
  };
  struct Case {
    const char* what;
    std::function<void()> before;  // runs ahead of the commit the case checks
    bool forced;
    Ids kept;
  };
  const std::vector<Case> cases = {
      {"one row changes", [] {}, false, {"K3", "K1"}},
      {"a forced pass", [] {}, true, {}},
      {"a pass after a pause", [&] { inbox.query->forget_probe(); }, false, {}},
      {"a pass after a throw",
       [&] {
         fetchThrows = true;
         stored("K1")->setSubject("missed");
         EXPECT_THROW(pass(commit(), {&inbox}), std::runtime_error);
         fetchThrows = false;
       },
       false,
       {}},
      {"a row changed only where the user does not look",
       [&] {
         auto item = stored("K3");
         item->setSyncData("synced");
         item->setModifiedAt(60);
         pass(commit(), {&inbox, &both});
         ASSERT_TRUE(inbox.lines.empty());
       },
       false,
       {"K3", "K1"}},
      // Its e-mails follow commits of theirs, which the place does not see.
      {"a row whose e-mails were read",
       [&] {
         ASSERT_TRUE(held("K1")->emails()->empty());
         storeEmail("E1", "K1");
       },
       false,
       {"K3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inbox.lines.clear();
    c.before();
    std::map<std::string, std::shared_ptr<KestrunObject>> before;
    for (const auto& row : *inbox.query->results) before[row->id()] = row;
    const std::string subject = std::string("subject after ") + c.what;
    stored("K2")->setSubject(subject);
    pass(commit(), {&inbox, &both}, c.forced);

    Ids kept;
    for (const auto& row : *inbox.query->results) {
      if (before.at(row->id()) == row) kept.push_back(row->id());
    }
    EXPECT_EQ(kept, c.kept);
    for (const Place* place : {&inbox, &both}) {
      for (const auto& row : *place->query->results) {
        SCOPED_TRACE(place->query->name + " " + row->id());
        const auto item = std::static_pointer_cast<KSItem>(row);
        const auto now = stored(row->id());
        EXPECT_EQ(item->subject(), now->subject());
        EXPECT_EQ(item->syncData(), now->syncData());
        EXPECT_EQ(item->modifiedAt(), now->modifiedAt());
      }
    }
  }
  EXPECT_EQ(held("K1")->emails()->size(), 1u);
}

// Past a number of changed ids, looking them up costs more than fetching: a commit of more ids
// than the place holds, or of more than one probe statement takes, fetches.
TEST_F(PlaceProbeTest, ACommitOfManyIdsFetches) {
  inTransaction([&] {
    for (int i = 0; i < 600; ++i) storeItem(numbered('I', i), i);
  });
  Place inbox(
      "inbox", [](KestrunContext& c) { return c.inboxItemsSinceQuery(0); }, reader_);
  Place small(
      "small", [](KestrunContext& c) { return c.inboxItemsSinceForAccountQuery(595, "A"); }, reader_);
  ASSERT_EQ(small.ids().size(), 5u);
  const auto unknown = [](int count) {
    std::unordered_set<std::string> ids;
    for (int i = 0; i < count; ++i) ids.insert(numbered('X', i));
    return ChangeSet{{"KSITEM", TableChangeSet{{libkestrun::ConsumerChangeType::Update, ids}}}};
  };
  struct Case {
    int ids;
    int inboxFetches;
    int smallFetches;
  };
  for (const Case& c : {Case{5, 0, 0}, Case{6, 0, 1}, Case{500, 0, 1}, Case{501, 1, 1}}) {
    SCOPED_TRACE(c.ids);
    const int inboxBefore = inbox.fetches;
    const int smallBefore = small.fetches;
    pass(unknown(c.ids), {&inbox, &small});
    EXPECT_EQ(inbox.fetches - inboxBefore, c.inboxFetches);
    EXPECT_EQ(small.fetches - smallBefore, c.smallFetches);
    EXPECT_EQ(inbox.ids().size(), 600u);
  }
}

// Every place's probe must pick out exactly the rows its fetch returns: a probe whose text or
// bound values drift from the fetch's either skips a fetch that was needed or throws on every
// commit. The fixture holds, for each place, rows it selects and rows that one condition each
// leaves out (time bound, account, list, rule, search-only, no e-mails, state).
TEST_F(PlaceProbeTest, EveryPlaceProbeSelectsExactlyTheRowsItsFetchReturns) {
  using libkestrun::internal::Email;
  using libkestrun::internal::Item;
  constexpr int64_t kSince = 15;
  struct Stored {
    const char* id;
    std::function<void(Item&)> set;
    bool sentEmail;
  };
  const auto state = [](ItemState s) { return [s](Item& r) { r.set_STATE(s); }; };
  const std::vector<Stored> rows = {
      {"inbox", {}, false},
      {"inbox-old", [](Item& r) { r.set_MODIFIEDAT(kSince - 1); }, false},
      {"inbox-B", [](Item& r) { r.set_ACCOUNTID("B"); }, false},
      {"inbox-search-only", [](Item& r) { r.set_MASTERREV(KSItem::kSearchOnlyMasterRev); }, false},
      {"inbox-no-emails", [](Item& r) { r.set_THREADHASEMAILS(false); }, false},
      {"archive", state(ItemState::Archive), false},
      {"later", state(ItemState::Later), false},
      {"list-L1",
       [](Item& r) {
         r.set_STATE(ItemState::List);
         r.set_MLISTID("L1");
       },
       false},
      {"list-L2",
       [](Item& r) {
         r.set_STATE(ItemState::List);
         r.set_MLISTID("L2");
       },
       false},
      {"sent", state(ItemState::Archive), true},
      {"sent-deleted", state(ItemState::Deleted), true},
      {"swiped",
       [](Item& r) {
         r.set_AUTOSWIPESTATE(libkestrun::AutoSwipeRuleState::Active);
         r.set_EMAILCOUNT(1);
         r.set_MAUTOSWIPEID("R1");
       },
       false},
      {"swiped-empty",
       [](Item& r) {
         r.set_AUTOSWIPESTATE(libkestrun::AutoSwipeRuleState::Active);
         r.set_MAUTOSWIPEID("R2");
       },
       false},
      {"drafts", [](Item& r) { r.set_DRAFTIDS({"D"}); }, false},
      {"drafts-old",
       [](Item& r) {
         r.set_DRAFTIDS({"D"});
         r.set_MODIFIEDAT(kSince - 1);
       },
       false},
      {"trash",
       [](Item& r) {
         r.set_STATE(ItemState::Trash);
         r.set_EMAILCOUNT(1);
       },
       false},
      {"trash-empty", state(ItemState::Trash), false},
      {"spam",
       [](Item& r) {
         r.set_STATE(ItemState::Spam);
         r.set_EMAILCOUNT(1);
       },
       false},
  };
  inTransaction([&] {
    for (const Stored& row : rows) {
      storeItem(row.id, kSince + 1, row.set);
      if (row.sentEmail) storeEmail(std::string(row.id) + "-e", row.id, [](Email& e) { e.set_SENT(true); });
    }
  });

  struct Case {
    const char* place;
    std::function<Rows(KestrunContext&)> fetch;
  };
  const std::vector<Case> cases = {
      {"item", [](KestrunContext& c) { return c.itemQuery("archive"); }},
      {"later", [](KestrunContext& c) { return c.laterItemsQuery(); }},
      {"archive", [](KestrunContext& c) { return c.archiveItemsSinceQuery(kSince); }},
      {"inbox", [](KestrunContext& c) { return c.inboxItemsSinceQuery(kSince); }},
      {"lists", [](KestrunContext& c) { return c.listItemsSinceQuery(kSince, ""); }},
      {"list", [](KestrunContext& c) { return c.listItemsSinceQuery(kSince, "L1"); }},
      {"account", [](KestrunContext& c) { return c.inboxItemsSinceForAccountQuery(kSince, "B"); }},
      {"sent", [](KestrunContext& c) { return c.sentItemsSinceQuery(kSince); }},
      {"swiped", [](KestrunContext& c) { return c.autoSwipedItemsSinceQuery(kSince); }},
      {"drafts", [](KestrunContext& c) { return c.itemsWithDraftsSinceQuery(kSince); }},
      {"trash", [](KestrunContext& c) { return c.trashItemsQuery(); }},
      {"spam", [](KestrunContext& c) { return c.spamItemsQuery(); }},
      {"rule", [](KestrunContext& c) { return c.itemsForAutoSwipeByDate("R1"); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.place);
    reader_.beginRowProbe();
    const Ids fetched = kestrun_test::ids(test.fetch(reader_));
    const auto probe = reader_.takeRowProbe();
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->table, "KSITEM");
    // Each place leaves out some stored rows, so a probe that ignores its condition fails.
    ASSERT_FALSE(fetched.empty());
    ASSERT_LT(fetched.size(), rows.size());
    for (const Stored& row : rows) {
      const bool held = std::find(fetched.begin(), fetched.end(), row.id) != fetched.end();
      EXPECT_EQ(probe->selectsAny({row.id}), held) << row.id;
    }
    EXPECT_FALSE(probe->selectsAny({"unknown"}));
  }
}

}  // namespace
