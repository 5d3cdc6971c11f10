// The places' fetches, page boundaries and searches: their results are those of the previous
// version row for row, over a mailbox of awkward rows migrated from that version, and what each
// costs follows what it returns, not the size of the mailbox.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/model/db_context.h"
#include "core/store/sqlite_query.h"
#include "support/previous_place_queries.h"
#include "support/temp_dir.h"

namespace {

using libkestrun::ItemState;
using libkestrun::internal::Email;
using libkestrun::internal::Item;

const std::string kKey = "0123456789abcdef0123456789ABCDEF";
constexpr int64_t kBase = 1700000000000LL;

void open_keyed(CppSQLite3DB& db, const std::string& path) {
  db.open(path.c_str());
  DBContext::set_key(db, kKey);
}

// A mailbox with what the places tell apart: every state, search-only items, items without
// e-mails, runs of equal modification times, ids out of storage order, several accounts and
// lists, rules and the items they filed, drafts (one item with a NULL draft list), sent e-mails
// here and there (of deleted items and of items that do not exist too) and texts the searches
// find.
void fill_awkward_mailbox(CppSQLite3DB& db, int conversations) {
  libkestrun::internal::SqliteQuery<Item> items(db);
  libkestrun::internal::SqliteQuery<Email> emails(db);
  const ItemState states[] = {ItemState::Inbox, ItemState::Archive, ItemState::Inbox,  ItemState::Later,
                              ItemState::List,  ItemState::Trash,   ItemState::Inbox,  ItemState::Spam,
                              ItemState::Deleted, ItemState::ServerHidden, ItemState::None};
  db.execDML("BEGIN;");
  for (int i = 0; i < conversations; ++i) {
    const int n = (i * 7919) % conversations;  // ids out of storage order
    Item item;
    item.set_ITEMID("item-" + std::to_string(n));
    item.set_ACCOUNTID(i % 3 == 0 ? "A" : i % 3 == 1 ? "B" : "C");
    item.set_STATE(states[i % std::size(states)]);
    item.set_MODIFIEDAT(kBase + 1000LL * (i / 4));  // runs of four equal times
    item.set_THREADTIMESTAMP(kBase + 1000LL * (i / 4));
    item.set_THREADHASEMAILS(i % 13 != 0);
    item.set_EMAILCOUNT(i % 17 == 0 ? 0 : 2);
    item.set_MASTERREV(i % 19 == 0 ? 100.0 : 200.0);
    const bool listed = i % 5 == 4 || item.get_STATE() == ItemState::List;
    item.set_MLISTID(listed ? "list-" + std::to_string(i % 2) : "");
    item.set_DEFERRALBUCKET(static_cast<libkestrun::DeferralBucket>(i % 4));
    item.set_REMINDAT(kBase + 10LL * (i % 7));
    item.set_AUTOSWIPESTATE(i % 6 == 0 ? libkestrun::AutoSwipeRuleState::Active
                                       : libkestrun::AutoSwipeRuleState::None);
    item.set_MAUTOSWIPEID(i % 6 == 0 ? "rule-" + std::to_string(i / 6 % 2) : "");
    item.set_THREADREAD(i % 2 == 0);
    if (i % 9 == 0) item.set_DRAFTIDS({"draft-" + std::to_string(n)});
    item.set_SUBJECT(i % 10 == 0 ? "About the harbour " + std::to_string(i) : "Subject " + std::to_string(i));
    items.update_or_insert(item);
    for (int e = 0; e < 2; ++e) {
      Email email;
      email.set_EMAILID("email-" + std::to_string(n) + "-" + std::to_string(e));
      email.set_PARENTITEMID(item.get_ITEMID());
      email.set_SENT((i % 4 == 1 && e == 1) || i % 11 == 8);
      email.set_CONVERSATION(i % 8 == 3 ? "meet at the harbour" : "nothing here");
      email.set_HASFULLBODY(i % 16 == 5);
      email.set_FULLBODY(i % 16 == 5 ? "the harbour again" : "");
      emails.update_or_insert(email);
    }
  }
  db.execDML(
      "UPDATE KSITEM SET DRAFTIDS=NULL WHERE ITEMID='item-9';"
      "INSERT INTO KSEMAIL (EMAILID, PARENTITEMID, SENT) VALUES ('orphan', 'no-such-item', 1);");
  db.execDML("COMMIT;");
}

// The same changes on both databases: e-mails that become sent, stop being sent, move to another
// conversation or go away, and a conversation stored again after its e-mails.
const char kChanges[] =
    "UPDATE KSEMAIL SET SENT=1 WHERE EMAILID IN ('email-2-0', 'email-3-1', 'email-40-0');"
    "UPDATE KSEMAIL SET SENT=0 WHERE EMAILID IN (SELECT EMAILID FROM KSEMAIL WHERE SENT=1 LIMIT 5);"
    "UPDATE KSEMAIL SET PARENTITEMID='item-12' WHERE EMAILID IN (SELECT EMAILID FROM KSEMAIL WHERE SENT=1 "
    "ORDER BY EMAILID LIMIT 3);"
    "DELETE FROM KSEMAIL WHERE EMAILID IN (SELECT EMAILID FROM KSEMAIL WHERE SENT=1 ORDER BY EMAILID DESC LIMIT "
    "4);"
    "DELETE FROM KSITEM WHERE ITEMID='item-1';"
    "INSERT INTO KSEMAIL (EMAILID, PARENTITEMID, SENT) VALUES ('early', 'item-1', 1);"
    "INSERT INTO KSITEM (ITEMID, STATE, THREADHASEMAILS, MODIFIEDAT, MASTERREV, DRAFTIDS) VALUES ('item-1', 2, "
    "1, 1700000900000, 200, '[]');";

class PlaceQueriesTest : public ::testing::Test {
 protected:
  std::string previous_path() const { return dir_.file("previous.db"); }
  std::string current_path() const { return dir_.file("kestrun.db"); }

  // Every place with every offset, the previous texts on the previous database against the
  // current operations on the migrated one.
  void expect_same_results(CppSQLite3DB& previous, DBContext& current) {
    for (int offset : {0, 3, 50, 100000}) {
      const kestrun_test::PlaceArgs args =
          kestrun_test::place_args_at(offset, "list-1", "B", "harbour", current);
      for (const kestrun_test::PlaceQuery& query : kestrun_test::place_queries(args)) {
        SCOPED_TRACE(query.name + " at offset " + std::to_string(offset));
        const std::vector<std::string> expected = kestrun_test::previous_results(previous, query);
        EXPECT_EQ(query.current(current), expected);
        if (offset == 3) {
          EXPECT_FALSE(expected.empty()) << "the mailbox shows nothing here";
        }
      }
    }
  }

  kestrun_test::TempDir dir_;
};

TEST_F(PlaceQueriesTest, ResultsAreThoseOfThePreviousVersionRowForRow) {
  CppSQLite3DB previous;
  open_keyed(previous, previous_path());
  kestrun_test::create_previous_schema(previous);
  fill_awkward_mailbox(previous, 600);
  std::filesystem::copy_file(previous_path(), current_path());
  int resets = 0;
  DBContext::check_schema_version(current_path(), false, kKey, [&] { ++resets; });
  ASSERT_EQ(resets, 0);
  DBContext current;
  current.open(current_path(), kKey);

  expect_same_results(previous, current);
  previous.execDML(kChanges);
  current.database().execDML(kChanges);
  expect_same_results(previous, current);
}

// What every statement of a place run costs, in virtual machine steps: a number that follows the
// rows a statement visits and does not depend on the machine.
class StepCounter {
 public:
  explicit StepCounter(CppSQLite3DB& db) : db_(db) {
    sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_PROFILE, &StepCounter::profiled, this);
  }
  ~StepCounter() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }
  StepCounter(const StepCounter&) = delete;
  StepCounter& operator=(const StepCounter&) = delete;

  int64_t take() { return std::exchange(steps_, 0); }

 private:
  static int profiled(unsigned, void* self, void* statement, void*) {
    static_cast<StepCounter*>(self)->steps_ +=
        sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
  }

  CppSQLite3DB& db_;
  int64_t steps_ = 0;
};

// Item i of a mailbox mixed as users keep theirs: 40% in the inbox, 8% in lists, a few deferred,
// trashed or spam, the rest archived; every tenth with a sent e-mail, every hundredth with a draft.
void fill_mixed_mailbox(CppSQLite3DB& db, int conversations) {
  libkestrun::internal::SqliteQuery<Item> items(db);
  libkestrun::internal::SqliteQuery<Email> emails(db);
  db.execDML("BEGIN;");
  for (int i = 0; i < conversations; ++i) {
    const int slot = i % 1000;
    ItemState state = slot < 400   ? ItemState::Inbox
                      : slot < 480 ? ItemState::List
                      : slot < 484 ? ItemState::Later
                      : slot < 487 ? ItemState::Trash
                      : slot < 490 ? ItemState::Spam
                                   : ItemState::Archive;
    Item item;
    item.set_ITEMID("item-" + std::to_string(i));
    item.set_ACCOUNTID(i % 2 ? "B" : "A");
    item.set_STATE(state);
    item.set_MODIFIEDAT(kBase + 1000LL * i);
    item.set_THREADHASEMAILS(true);
    item.set_EMAILCOUNT(2);
    item.set_MLISTID(state == ItemState::List ? "list-" + std::to_string(i % 2) : "");
    item.set_AUTOSWIPESTATE(i % 50 == 0 ? libkestrun::AutoSwipeRuleState::Active
                                        : libkestrun::AutoSwipeRuleState::None);
    // rule-1 filed twenty items of the first thousand and no more: its list must not grow with
    // the mailbox.
    item.set_MAUTOSWIPEID(i % 50 == 0 ? (i < 1000 ? "rule-1" : "rule-0") : "");
    if (i % 100 == 7) item.set_DRAFTIDS({"draft-" + std::to_string(i)});
    item.set_SUBJECT(i % 20 == 0 ? "Harbour news " + std::to_string(i) : "Subject " + std::to_string(i));
    items.update_or_insert(item);
    for (int e = 0; e < 2; ++e) {
      Email email;
      email.set_EMAILID("email-" + std::to_string(i) + "-" + std::to_string(e));
      email.set_PARENTITEMID(item.get_ITEMID());
      email.set_SENT(e == 1 && i % 10 == 0);
      email.set_CONVERSATION(i % 20 == 10 ? "see you at the harbour" : "nothing here");
      emails.update_or_insert(email);
    }
  }
  db.execDML("COMMIT;");
}

struct Cost {
  int64_t steps = 0;
  size_t rows = 0;
};

// Each place as the facade lists it (a page of 50 for the paged ones, from its boundary) and the
// searches, on a mixed mailbox of `conversations`.
std::vector<std::pair<std::string, Cost>> place_costs(const std::string& path, int conversations) {
  {
    CppSQLite3DB db;
    open_keyed(db, path);
    DBContext::create_tables(db);
    fill_mixed_mailbox(db, conversations);
  }
  DBContext context;
  context.open(path, kKey);
  StepCounter counter(context.database());
  std::vector<std::pair<std::string, Cost>> costs;
  auto measure = [&](const std::string& name, const std::function<size_t()>& run) {
    counter.take();
    const size_t rows = run();
    costs.emplace_back(name, Cost{counter.take(), rows});
  };
  constexpr int kPage = 50;
  measure("inbox", [&] { return context.inboxItemsSinceQuery(KSItem::inboxPageBoundary(kPage, &context))->size(); });
  measure("archive",
          [&] { return context.archiveItemsSinceQuery(KSItem::archivePageBoundary(kPage, &context))->size(); });
  measure("list", [&] {
    return context.listItemsSinceQuery(KSItem::listPageBoundary(kPage, "list-1", &context), "list-1")->size();
  });
  measure("account inbox", [&] {
    return context.inboxItemsSinceForAccountQuery(KSItem::inboxPageBoundaryForAccount(kPage, "B", &context), "B")
        ->size();
  });
  measure("sent", [&] { return context.sentItemsSinceQuery(KSItem::sentPageBoundary(kPage, &context))->size(); });
  measure("auto-swiped", [&] {
    return context.autoSwipedItemsSinceQuery(KSItem::autoSwipedPageBoundary(kPage, &context))->size();
  });
  measure("drafts",
          [&] { return context.itemsWithDraftsSinceQuery(KSItem::draftsPageBoundary(kPage, &context))->size(); });
  measure("later", [&] { return context.laterItemsQuery()->size(); });
  measure("trash", [&] { return context.trashItemsQuery()->size(); });
  measure("spam", [&] { return context.spamItemsQuery()->size(); });
  measure("quick search", [&] { return context.quickSearchItems("harbour", "")->size(); });
  measure("full search", [&] { return context.fullSearchItems("harbour", "")->size(); });
  measure("quick search of an account", [&] { return context.quickSearchItems("harbour", "A")->size(); });
  measure("full search of an account", [&] { return context.fullSearchItems("harbour", "A")->size(); });
  measure("items of a rule", [&] { return context.itemsForAutoSwipeByDate("rule-1")->size(); });
  return costs;
}

// Ten times the mailbox: the paged places and the searches return as much as before and cost
// about as much; the places that list all their rows cost as much per row.
TEST(PlaceQueryCostTest, FollowsWhatAPlaceReturnsNotTheMailbox) {
  kestrun_test::TempDir dir;
  const auto small = place_costs(dir.file("small.db"), 1000);
  const auto large = place_costs(dir.file("large.db"), 10000);
  ASSERT_EQ(small.size(), large.size());
  for (size_t i = 0; i < small.size(); ++i) {
    const auto& [name, few] = small[i];
    const Cost& many = large[i].second;
    SCOPED_TRACE(name + ": " + std::to_string(few.steps) + " steps for " + std::to_string(few.rows) +
                 " rows, then " + std::to_string(many.steps) + " for " + std::to_string(many.rows));
    ASSERT_GT(few.rows, 0u);
    const double per_row_few = static_cast<double>(few.steps) / static_cast<double>(few.rows);
    const double per_row_many = static_cast<double>(many.steps) / static_cast<double>(many.rows);
    EXPECT_LT(per_row_many, 1.5 * per_row_few);
  }
}

}  // namespace
