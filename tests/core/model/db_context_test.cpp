// The database context's lifecycle, its commit and its object cache, on a keyed database file
// with the two connections the core keeps on it.
#include "core/model/db_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "support/fake_changes_manager.h"
#include "support/fake_snapshot_server_client.h"

namespace {

using libkestrun::ChangeSet;
using libkestrun::ConsumerChangeType;
using libkestrun::ItemState;
using libkestrun::TableChangeSet;

// Counts the statements a connection runs.
class StatementCounter {
 public:
  explicit StatementCounter(CppSQLite3DB& db) : db_(db.handle()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  int count() const { return count_; }

 private:
  static int traced(unsigned, void* self, void*, void*) {
    ++static_cast<StatementCounter*>(self)->count_;
    return 0;
  }
  sqlite3* db_;
  int count_ = 0;
};

using DbContextCommitTest = kestrun_test::DbContextTest;

TEST_F(DbContextCommitTest, EmptyCommitRunsNoSqlAndCallsNoHook) {
  StatementCounter counter(data_.database());
  ChangeSet changes = commit();
  EXPECT_EQ(counter.count(), 0);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(DbContextCommitTest, CommitWritesRecordsAndKeepsTheObjectCached) {
  auto created = newItem("I1", [](KSItem& item) { item.setSubject("hello"); });
  ChangeSet changes = commit();
  const ChangeSet expected{{"KSITEM", TableChangeSet{{ConsumerChangeType::Insert, {"I1"}},
                                                     {ConsumerChangeType::Update, {}},
                                                     {ConsumerChangeType::Delete, {}}}}};
  EXPECT_EQ(changes, expected);
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_EQ(recorder_->calls[0].changes, expected);
  EXPECT_FALSE(recorder_->calls[0].force);
  EXPECT_EQ(data_.fetchItem("I1"), created);
  // The other connection reads the committed row.
  auto read = reader_.fetchItem("I1");
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read, created);
  EXPECT_EQ(read->subject(), "hello");
  EXPECT_FALSE(read->isInserted());

  // A change made on the reading side comes back the other way.
  read->setSubject("changed");
  ChangeSet readerChanges;
  reader_.commit(readerChanges);
  data_.reset();
  EXPECT_EQ(data_.fetchItem("I1")->subject(), "changed");
}

TEST_F(DbContextCommitTest, FailedSaveRollsBackResetsAndTheNextCommitWorks) {
  newItem("I1");
  commit();
  recorder_->calls.clear();
  newItem("I2");
  newItem("I1");  // a second insert of a stored key fails on the primary key
  ChangeSet changes;
  EXPECT_THROW(data_.commit(changes), CppSQLite3Exception);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(recorder_->calls.empty());
  EXPECT_TRUE(data_.database().isAutoCommit());
  // Nothing of the failed commit is in the file or in the cache.
  EXPECT_FALSE(reader_.itemExists("I2"));
  EXPECT_FALSE(data_.itemExists("I2"));
  EXPECT_EQ(data_.countItems(), 1);

  newItem("I3");
  commit();
  EXPECT_TRUE(reader_.itemExists("I3"));
  EXPECT_EQ(recorder_->calls.size(), 1u);
}

// A commit in steps writes each step into its one transaction and lets go of what nobody holds;
// the other connection and the live queries see nothing until it ends, and then the net change of
// all its steps, once, as one commit of it all would report it.
TEST_F(DbContextCommitTest, CommitInStepsReportsTheNetChangeOnceAtTheEnd) {
  auto changedThenDeleted = newItem("U");
  auto deletedThenInserted = newItem("R");
  commit();
  recorder_->calls.clear();
  auto rows = [&](const std::string& id) {
    return data_.database().execScalar(("SELECT COUNT(*) FROM KSITEM WHERE ITEMID = '" + id + "';").c_str());
  };

  std::shared_ptr<KSItem> inserted, insertedThenChanged;
  std::weak_ptr<KSItem> unheld;
  ChangeSet changes;
  data_.commitInSteps(changes, [&](const std::function<void()>& save) {
    inserted = newItem("N");
    insertedThenChanged = newItem("NC");
    auto insertedThenDeleted = newItem("ND");
    unheld = newItem("L");
    changedThenDeleted->setThreadStarred(true);
    data_.deleteObject(deletedThenInserted);
    save();
    EXPECT_EQ(rows("N"), 1);
    EXPECT_EQ(rows("R"), 0);
    EXPECT_FALSE(reader_.itemExists("N"));
    EXPECT_TRUE(recorder_->calls.empty());
    EXPECT_TRUE(unheld.expired());
    EXPECT_EQ(data_.fetchItem("N"), inserted);

    insertedThenChanged->setSubject("changed");
    data_.deleteObject(insertedThenDeleted);
    data_.deleteObject(changedThenDeleted);
    newItem("R");
  });

  const ChangeSet expected{{"KSITEM", TableChangeSet{{ConsumerChangeType::Insert, {"N", "NC", "L"}},
                                                     {ConsumerChangeType::Update, {"R"}},
                                                     {ConsumerChangeType::Delete, {"U"}}}}};
  EXPECT_EQ(changes, expected);
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_EQ(recorder_->calls[0].changes, expected);
  for (const char* id : {"N", "NC", "L", "R"}) EXPECT_TRUE(reader_.itemExists(id)) << id;
  for (const char* id : {"ND", "U"}) EXPECT_FALSE(reader_.itemExists(id)) << id;
  EXPECT_EQ(reader_.fetchItem("NC")->subject(), "changed");
  EXPECT_TRUE(commit().empty()) << "nothing is left pending";
}

// A failure in any step, of a save or of the work between saves, undoes the steps saved before it:
// none of their rows is in the file, none of their objects in the cache, the change set is as given
// and the live queries are not told. The next commit works.
TEST_F(DbContextCommitTest, AFailedStepRollsBackTheStepsBeforeIt) {
  newItem("I1");
  commit();
  recorder_->calls.clear();
  for (const bool inSave : {true, false}) {
    SCOPED_TRACE(inSave ? "a save fails" : "the work throws");
    std::shared_ptr<KSItem> held;
    ChangeSet changes;
    const auto work = [&](const std::function<void()>& save) {
      held = newItem("S1", [](KSItem& item) { item.setSubject("saved"); });
      newItem("S2");
      save();
      if (!inSave) throw std::runtime_error("refused");
      newItem("I1");  // a second insert of a stored key fails on the primary key
      save();
    };
    EXPECT_ANY_THROW(data_.commitInSteps(changes, work));
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(recorder_->calls.empty());
    EXPECT_TRUE(data_.database().isAutoCommit());
    for (const char* id : {"S1", "S2"}) {
      EXPECT_FALSE(reader_.itemExists(id)) << id;
      EXPECT_FALSE(data_.itemExists(id)) << id;
      EXPECT_EQ(data_.fetchItem(id), nullptr) << id;
    }
    EXPECT_EQ(data_.countItems(), 1);
  }

  newItem("I3");
  commit();
  EXPECT_TRUE(reader_.itemExists("I3"));
  EXPECT_EQ(recorder_->calls.size(), 1u);
}

TEST_F(DbContextCommitTest, DeletedObjectLeavesTheCacheAtCommit) {
  auto item = newItem("I1");
  commit();
  data_.deleteObject(item);
  EXPECT_EQ(data_.fetchItem("I1"), item);  // still cached until the commit
  ChangeSet changes = commit();
  EXPECT_EQ(changes["KSITEM"][ConsumerChangeType::Delete], (std::unordered_set<std::string>{"I1"}));
  EXPECT_EQ(data_.fetchItem("I1"), nullptr);
  EXPECT_FALSE(reader_.itemExists("I1"));
}

// Drafts go through the commit as the outcome of their save: written (inserted), refused by the
// version rule (updated), or removed (deleted). Every table of the commit has all three kinds.
TEST_F(DbContextCommitTest, CommitRecordsEveryTableWithAllThreeKinds) {
  auto draft = [](const std::string& id, int version) {
    libkestrun::internal::Draft d;
    d.set_draft_id(id);
    d.set_user_id("U");
    d.set_version(libkestrun::internal::VectorClock({{"D", version}}));
    d.set_subject("subject " + std::to_string(version));
    return d;
  };
  auto kept = newItem("K");
  auto gone = newItem("G");
  commit();
  ASSERT_TRUE(data_.updateOrInsertDraft(draft("D2", 5)));
  ASSERT_TRUE(data_.updateOrInsertDraft(draft("D3", 1)));
  recorder_->calls.clear();

  data_.deleteObject(gone);
  kept->setThreadStarred(true);
  newItem("N");
  data_.insertDraft(draft("D1", 1));  // nothing stored: written
  data_.updateDraft(draft("D2", 4));  // older than the stored row: refused
  data_.deleteDraft(draft("D3", 1));
  const ChangeSet changes = commit();
  const ChangeSet expected{
      {"Draft", TableChangeSet{{ConsumerChangeType::Insert, {"D1"}},
                               {ConsumerChangeType::Update, {"D2"}},
                               {ConsumerChangeType::Delete, {"D3"}}}},
      {"KSITEM", TableChangeSet{{ConsumerChangeType::Insert, {"N"}},
                                {ConsumerChangeType::Update, {"K"}},
                                {ConsumerChangeType::Delete, {"G"}}}},
  };
  EXPECT_EQ(changes, expected);
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_EQ(recorder_->calls[0].changes, expected);

  // The rows as the other connection reads them.
  EXPECT_TRUE(reader_.itemExists("N"));
  EXPECT_FALSE(reader_.itemExists("G"));
  EXPECT_TRUE(reader_.fetchItem("K")->threadStarred());
  EXPECT_EQ(reader_.fetchDraft("D1")->get_subject(), "subject 1");
  EXPECT_EQ(reader_.fetchDraft("D2")->get_subject(), "subject 5");
  EXPECT_FALSE(reader_.fetchDraft("D3").has_value());
  // Committed objects stay cached and clean; a deleted one leaves the cache.
  EXPECT_EQ(data_.fetchItem("K"), kept);
  EXPECT_FALSE(kept->isUpdated());
  EXPECT_EQ(data_.fetchItem("G"), nullptr);
  EXPECT_TRUE(commit().empty()) << "nothing is left pending";
}

TEST_F(DbContextCommitTest, ResetDropsCacheAndPendingChanges) {
  auto item = newItem("I1");
  data_.reset();
  StatementCounter counter(data_.database());
  EXPECT_TRUE(commit().empty());
  EXPECT_EQ(counter.count(), 0);
  EXPECT_TRUE(recorder_->calls.empty());
  EXPECT_FALSE(data_.itemExists("I1"));
  EXPECT_FALSE(reader_.itemExists("I1"));
  // The object itself keeps its values.
  EXPECT_EQ(item->itemID(), "I1");
}

TEST_F(DbContextCommitTest, RecreateEmptiesTheTablesAndForgetsTheSyncState) {
  auto snapshots = std::make_shared<kestrun_test::FakeSnapshotServerClient>();
  auto tokens = std::make_shared<kestrun_test::FakeChangesManager>();
  libkestrun::internal::snapshot_server_client_set_instance(snapshots);
  libkestrun::changes_manager_set_instance(tokens);
  auto item = newItem("I1");
  commit();
  data_.recreate();
  libkestrun::internal::snapshot_server_client_set_instance(nullptr);
  libkestrun::changes_manager_set_instance(nullptr);

  EXPECT_EQ(snapshots->calls().size(), 1u);
  EXPECT_EQ(tokens->calls(), (std::vector<kestrun_test::Call>{{"clear", jsonette::Json::array{}}}));
  EXPECT_FALSE(reader_.itemExists("I1"));
  // The prepared statements survive the rebuild; the cache is the caller's to reset.
  EXPECT_EQ(data_.countItems(), 0);
  EXPECT_EQ(data_.fetchItem("I1"), item);
  data_.reset();
  EXPECT_EQ(data_.fetchItem("I1"), nullptr);
}

TEST_F(DbContextCommitTest, ClosedOrUnopenedContextFailsAndReopens) {
  DBContext fresh;
  EXPECT_THROW(fresh.countItems(), CppSQLite3Exception);
  newItem("I1");
  commit();
  reader_.close();
  EXPECT_THROW(reader_.countItems(), CppSQLite3Exception);
  reader_.open(path(), key());
  EXPECT_EQ(reader_.countItems(), 1);
}

TEST_F(DbContextCommitTest, WithoutTheKeyTheFileDoesNotRead) {
  DBContext unkeyed;
  EXPECT_THROW(unkeyed.open(path(), std::nullopt), CppSQLite3Exception);
}

// The page cache a keyed connection may fill: the store's default, or the host's setting.
TEST_F(DbContextCommitTest, AKeyedConnectionTakesThePageCacheItIsGiven) {
  EXPECT_EQ(reader_.database().execScalar("PRAGMA cache_size;"),
            -static_cast<int>(CppSQLite3DB::kDefaultKeyedPageCacheBytes / 1024));
  DBContext configured;
  configured.open(path(), key(), 4 << 20);
  EXPECT_EQ(configured.database().execScalar("PRAGMA cache_size;"), -4096);
}

using DbContextCacheTest = kestrun_test::DbContextTest;

TEST_F(DbContextCacheTest, OneIdIsOneObjectUntilReset) {
  newItem("I1", [](KSItem& item) { item.setSubject("first"); });
  commit();
  data_.reset();
  auto fetched = data_.fetchItem("I1");
  ASSERT_NE(fetched, nullptr);
  // The row changes through the other connection; the cached object does not.
  auto other = reader_.fetchItem("I1");
  other->setSubject("second");
  ChangeSet changes;
  reader_.commit(changes);
  EXPECT_EQ(data_.fetchItem("I1"), fetched);
  EXPECT_EQ(fetched->subject(), "first");

  // A multi-row fetch hands out the cached object with its in-memory values.
  fetched->setSubject("in memory");
  auto items = data_.itemsForAccount("A");
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->at(0), fetched);
  EXPECT_EQ(items->at(0)->subject(), "in memory");

  data_.reset();
  EXPECT_EQ(data_.fetchItem("I1")->subject(), "second");
}

// A reset hands the cache's memory back while objects fetched before it are still held: they stay
// whole and usable, and a lookup after it reads a fresh object, one per table and id.
TEST_F(DbContextCacheTest, HeldObjectsOutliveAReset) {
  newItem("X", [](KSItem& item) { item.setSubject("kept"); });
  newEmail("X", "X", [](KSEmail& email) { email.set_SUBJECT("mail"); });
  commit();
  data_.reset();
  auto item = data_.fetchItem("X");
  auto email = data_.fetchEmail("X");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(email, nullptr);
  // Enough entries that the cache grows well past its first blocks before the reset.
  inTransaction([&] {
    for (int i = 0; i < 300; ++i) storeItem("row-with-an-id-longer-than-a-short-string-" + std::to_string(i), i);
  });
  ASSERT_EQ(data_.itemsForAccount("A")->size(), 301u);
  data_.reset();

  EXPECT_EQ(item->subject(), "kept");
  EXPECT_EQ(email->emailSubject(), "mail");
  auto freshItem = data_.fetchItem("X");
  auto freshEmail = data_.fetchEmail("X");
  ASSERT_NE(freshItem, nullptr);
  ASSERT_NE(freshEmail, nullptr);
  EXPECT_NE(freshItem, item);
  EXPECT_NE(freshEmail, email);
  EXPECT_EQ(freshItem->subject(), "kept");
  EXPECT_EQ(freshEmail->tableName(), "KSEMAIL");
  EXPECT_EQ(data_.fetchItem("X"), freshItem);

  // An object from before the reset can still be deleted through the context.
  data_.deleteObject(email);
  commit();
  EXPECT_FALSE(reader_.emailExists("X"));
}

// Dropping the unheld objects gives their entries' memory back too, not only the entries: after
// an account snapshot the cache would otherwise keep a whole mailbox's worth for good. The objects
// still held stay the cached ones.
TEST_F(DbContextCacheTest, ReleasingUnheldObjectsShrinksTheCache) {
  const auto id = [](int i) { return "row-with-an-id-longer-than-a-short-string-" + std::to_string(i); };
  inTransaction([&] {
    for (int i = 0; i < 2000; ++i) storeItem(id(i), i);
  });
  ASSERT_EQ(data_.itemsForAccount("A")->size(), 2000u);
  auto held = data_.fetchItem(id(7));
  const size_t full = data_.cacheBytes();
  data_.releaseUnheldObjects();
  EXPECT_LT(data_.cacheBytes(), full / 10);

  EXPECT_EQ(data_.fetchItem(id(7)), held);
  auto again = data_.fetchItem(id(8));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->itemID(), id(8));
  EXPECT_EQ(data_.fetchItem(id(8)), again);
}

// A fetch of e-mails hands out the held e-mail of a row's id, looked up before the row is decoded:
// the id is read whole, as decoding reads it, or an id with a NUL byte would be taken for the one
// cut at it.
TEST_F(DbContextCacheTest, AHeldEmailIsFoundByTheRowsWholeId) {
  const std::string longer("E\0x", 3);
  storeItem("I", 1);
  storeEmail("E", "I");
  storeEmail(longer, "I");
  auto held = reader_.fetchEmail("E");
  ASSERT_NE(held, nullptr);
  auto emails = reader_.emailsForItem("I");
  EXPECT_THAT(kestrun_test::ids(emails), testing::UnorderedElementsAre("E", longer));
  for (const auto& email : *emails) EXPECT_EQ(email == held, email->id() == "E");
}

TEST_F(DbContextCacheTest, MissCachesNothingAndEmptyIdsFetchNothing) {
  EXPECT_EQ(data_.fetchItem("late"), nullptr);
  EXPECT_EQ(data_.fetchItem(""), nullptr);
  EXPECT_EQ(data_.fetchEmail(""), nullptr);
  auto late = std::static_pointer_cast<KSItem>(reader_.createObject("KSITEM", "late"));
  late->setItemID("late");
  ChangeSet changes;
  reader_.commit(changes);
  auto found = data_.fetchItem("late");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->itemID(), "late");
  EXPECT_FALSE(found->isInserted());
  EXPECT_TRUE(data_.itemsInState(ItemState::Spam)->empty());
}

TEST_F(DbContextCacheTest, ExistsAnswersFromTheCacheFirst) {
  newItem("I1");
  EXPECT_TRUE(data_.itemExists("I1"));
  EXPECT_FALSE(reader_.itemExists("I1"));
  data_.reset();
  EXPECT_FALSE(data_.itemExists("I1"));
}

TEST_F(DbContextCacheTest, RemovalByAccountLeavesCachedObjectsUntilReset) {
  auto item = newItem("I1");
  newEmail("E1", "I1");
  commit();
  data_.removeItemsForAccount("A");
  data_.removeEmailsForAccount("A");
  EXPECT_EQ(reader_.countItems(), 0);
  EXPECT_FALSE(reader_.emailExists("E1"));
  EXPECT_EQ(data_.fetchItem("I1"), item);
  EXPECT_NE(data_.fetchEmail("E1"), nullptr);
  data_.reset();
  EXPECT_EQ(data_.fetchItem("I1"), nullptr);
  EXPECT_EQ(data_.fetchEmail("E1"), nullptr);
}

}  // namespace
