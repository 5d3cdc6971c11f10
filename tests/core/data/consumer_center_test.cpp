/*
 * Feeds change sets to the consumer center and checks which queries fetch again and what their
 * observers are told. A query is registered under an id and fetches once at that moment. A commit
 * then reaches the center on the core thread; a query it concerns fetches its rows, compares them
 * with those it had, and tells its observer begin, the new rows, the changed rows with their
 * positions, and end. Some tests supply the rows from lambdas, others write them through a second
 * DBContext on the same file.
 */
#include "core/data/consumer_center.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/semaphore.h"
#include "core/model/item_orderings.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/query_updater.h"
#include "support/on_loop.h"
#include "support/temp_dir.h"

namespace {

using libkestrun::ChangeSet;
using libkestrun::ConsumerChangeType;
using Object = std::shared_ptr<KestrunObject>;
using Type = ConsumerChangeType;

// The context is null: the item is built straight from the row and belongs to no store, so a test
// can change what a query returns without writing a database. `read` gives two items of one id
// different contents.
Object item(const std::string& id, int64_t modifiedAt, bool read = false) {
  libkestrun::internal::Item row;
  row.set_ITEMID(id);
  row.set_MODIFIEDAT(modifiedAt);
  row.set_THREADREAD(read);
  return std::make_shared<KSItem>(nullptr, row);
}

// The casts are unchecked, so this fits only queries whose rows are KSItems. Items of equal time
// count as neither before the other, as a sort needs.
bool newest_first(const Object& a, const Object& b) {
  return static_cast<const KSItem&>(*a).modifiedAt() > static_cast<const KSItem&>(*b).modifiedAt();
}

// Records every call of one query's observer as a line.
template <class T, class IdFn>
class Recorder : public libkestrun::DataQueryObserver<T> {
 public:
  void set_results(const std::string&, const std::vector<T>& rows) override {
    lines.push_back("results " + std::to_string(rows.size()));
    last = rows;
  }
  void begin_changes(const std::string&) override { lines.push_back("begin"); }
  // The line is id, change type, old position, new position. In the lines expected below 1 stands
  // for a new row and 2 for a changed one, and -1 for no old position: "I2 1 -1 0" says I2 came in
  // at the top.
  void item_changed(const std::string&, T row, Type type, int from, int to) override {
    lines.push_back(IdFn()(row) + " " + std::to_string(static_cast<int>(type)) + " " + std::to_string(from) +
                    " " + std::to_string(to));
  }
  void end_changes(const std::string&) override { lines.push_back("end"); }
  std::vector<std::string> lines;
  std::vector<T> last;  // the rows of the last set_results
};
using ObjectRecorder = Recorder<Object, libkestrun::KestrunId>;
using ConvoRecorder = Recorder<KSConvoItem, KSConvoItem::GetId>;

// A consumer center opened over a fresh database; queries whose rows the test sets and whose
// fetches it counts.
class ConsumerCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DBContext::check_schema_version(dir_.file("kestrun.db"), false, std::nullopt, [] {});
    KestrunConsumerCenter::initialize(&thread_, dir_.file("kestrun.db"), std::nullopt);
  }
  // The updater is process-wide, while the thread and the database file go with the fixture; later
  // commits must not be passed on to them.
  void TearDown() override { libkestrun::query_updater_set_instance(nullptr); }

  // What a test steers and watches of one query: the rows its next fetch returns, the number of
  // fetches and the observer's record.
  struct Registered {
    std::shared_ptr<ObjectRecorder> recorder = std::make_shared<ObjectRecorder>();
    std::vector<Object> rows;
    int fetches = 0;
  };

  Registered& addQuery(const std::string& id, const std::string& table, std::vector<Object> rows = {}) {
    auto& registered = queries_[id];
    registered = std::make_unique<Registered>();
    registered->rows = std::move(rows);
    // The fetch outlives this call, so it keeps a pointer to the heap entry held by queries_.
    Registered* r = registered.get();
    KestrunConsumerCenter::addQuery(id, table,
                                    std::make_unique<libkestrun::FnObjectQuery>(
                                        id,
                                        [r](const std::string&, KestrunContext&) {
                                          ++r->fetches;
                                          // A copy, so that later changes to `rows` do not reach
                                          // into the rows the query already holds and compares
                                          // with.
                                          return std::make_shared<std::vector<Object>>(r->rows);
                                        },
                                        newest_first, r->recorder),
                                    false);
    return *r;
  }

  // A conversation query under `id` that lists nothing; the number of its fetches.
  int& addCountedConvoQuery(const std::string& id) {
    // References into a std::map stay valid while other ids are added, so both the fetch and the
    // caller can keep this one. The count starts at 0 and is 1 after registration.
    int& fetches = convoFetches_[id];
    KestrunConsumerCenter::addConvoItemQuery(
        id,
        std::make_unique<libkestrun::FnDataQuery<KSConvoItem, KSConvoItem::GetId>>(
            id,
            [&fetches](const std::string&, KestrunContext&) {
              ++fetches;
              return std::make_shared<std::vector<KSConvoItem>>();
            },
            [](const KSConvoItem&, const KSConvoItem&) { return false; }, std::make_shared<ConvoRecorder>()));
    return fetches;
  }

  // A commit's change set reaching the consumer center on the core thread.
  void commit(const ChangeSet& changes) {
    // Tests read the recorders right after this, so the pass has to be finished when run_on()
    // returns.
    kestrun_test::run_on(thread_, [&] { libkestrun::query_updater_update_queries(changes, false); });
  }

  // Returns once everything queued on the core thread, low priority included, has run.
  void drainLowPriority() {
    // Must not be called on the core thread, which would then wait for a task only it can run.
    patch::semaphore done;
    thread_.post_low([&] { done.notify(); });
    done.wait();
  }

  brelt::UvThread thread_{true};
  kestrun_test::TempDir dir_;
  std::map<std::string, std::unique_ptr<Registered>> queries_;
  std::map<std::string, int> convoFetches_;
};

TEST_F(ConsumerCenterTest, OnlyQueriesOfTheChangedTableRun) {
  auto& lists = addQuery("lists", "KSLIST");
  auto& items = addQuery("items", "KSITEM");
  int& convoFetches = addCountedConvoQuery("convo");
  // Each query has fetched once at registration; the commit adds a second fetch to "lists" alone.
  commit({{"KSLIST", {{Type::Update, {"L"}}}}});
  EXPECT_EQ(lists.fetches, 2);
  EXPECT_EQ(items.fetches, 1);
  EXPECT_EQ(convoFetches, 1);
  KestrunConsumerCenter::endQuery("convo");
}

// A query that missed commits, through a pause or a pass that threw, fetches on its next pass
// although its probe would show that commit leaves its rows alone: the commits it missed may not.
class ProbedInboxTest : public ConsumerCenterTest {
 protected:
  void SetUp() override {
    ConsumerCenterTest::SetUp();
    // The writing side, separate from the center's own reading context; the base has prepared the
    // file by now.
    writer_.open(dir_.file("kestrun.db"), std::nullopt);
    // Stored before the query exists, so the fetch at registration already holds I1.
    store("I1", libkestrun::ItemState::Inbox, 10);
    KestrunConsumerCenter::addQuery(
        "inbox", "KSITEM",
        std::make_unique<libkestrun::FnObjectQuery>(
            "inbox", [](const std::string&, KestrunContext& c) { return c.inboxItemsSinceQuery(0); },
            [this](const Object& a, const Object& b) {
              // Throws once and clears the flag in the same step. The ordering only runs when
              // there are two rows to compare, so I1 has to be there when I2 comes in.
              if (std::exchange(orderingThrows_, false)) throw std::runtime_error("ordering");
              return newest_first(a, b);
            },
            recorder_),
        false);
  }
  void TearDown() override {
    // The ordering captures `this`, so the query has to end while the fixture is still there.
    KestrunConsumerCenter::endQuery("inbox");
    ConsumerCenterTest::TearDown();
  }

  // Stores an item row and hands the commit of its id to the consumer center.
  void store(const std::string& id, libkestrun::ItemState state, int64_t modifiedAt) {
    libkestrun::internal::Item row;
    row.set_ITEMID(id);
    row.set_STATE(state);
    row.set_THREADHASEMAILS(true);
    row.set_MODIFIEDAT(modifiedAt);
    writer_.insertItem(row);
    commit({{"KSITEM", {{Type::Insert, {id}}}}});
  }

  DBContext writer_;
  std::shared_ptr<ObjectRecorder> recorder_ = std::make_shared<ObjectRecorder>();
  bool orderingThrows_ = false;
};

TEST_F(ProbedInboxTest, APausedQueryFetchesOnItsFirstPassAfterResuming) {
  KestrunConsumerCenter::pauseQuery("inbox");
  store("I2", libkestrun::ItemState::Inbox, 20);
  KestrunConsumerCenter::resumeQuery("inbox");
  recorder_->lines.clear();
  // An archived item is no inbox row, so by itself this commit gives no reason to fetch.
  store("A1", libkestrun::ItemState::Archive, 30);
  // I2, stored during the pause, is reported now; it stands at 0 because 20 is newer than I1's 10.
  // A1 has no line.
  EXPECT_EQ(recorder_->lines, (std::vector<std::string>{"begin", "results 2", "I2 1 -1 0", "end"}));
}

TEST_F(ProbedInboxTest, APassThatThrewLeavesTheNextPassToFetch) {
  orderingThrows_ = true;
  store("I2", libkestrun::ItemState::Inbox, 20);
  // The flag is spent only inside the ordering, so this shows the pass did throw.
  ASSERT_FALSE(orderingThrows_);
  recorder_->lines.clear();
  // Another commit that leaves the inbox alone; the rows still compared with are those from before
  // the failed pass, so I2 counts as new.
  store("A1", libkestrun::ItemState::Archive, 30);
  EXPECT_EQ(recorder_->lines, (std::vector<std::string>{"begin", "results 2", "I2 1 -1 0", "end"}));
}

// The store sets an item's sent flag when one of its e-mails turns sent; the commit lists the
// e-mail alone, and the sent place still takes the item in. The store changed its rows unlisted,
// so it builds each of them anew. Once the passes are done, the reading context holds none of the
// objects they built.
TEST_F(ConsumerCenterTest, TheSentPlaceFetchesAfterACommitOfEmailsAlone) {
  DBContext writer;
  writer.open(dir_.file("kestrun.db"), std::nullopt);
  for (const char* id : {"I1", "I2"}) {
    libkestrun::internal::Item row;
    row.set_ITEMID(id);
    row.set_STATE(libkestrun::ItemState::Inbox);
    row.set_THREADHASEMAILS(true);
    row.set_THREADTIMESTAMP(std::string(id) == "I1" ? 10 : 20);
    writer.insertItem(row);
    libkestrun::internal::Email email;
    // `id + 1` skips the first letter, so "I1" gets the e-mail "E1".
    email.set_EMAILID(std::string("E") + (id + 1));
    email.set_PARENTITEMID(id);
    // Only E1 is sent at the start, which is why the first fetch finds one row.
    email.set_SENT(std::string(id) == "I1");
    writer.insertEmail(email);
  }
  auto recorder = std::make_shared<ObjectRecorder>();
  KestrunConsumerCenter::addQuery(
      "sent", "KSITEM",
      std::make_unique<libkestrun::FnObjectQuery>(
          "sent", [](const std::string&, KestrunContext& c) { return c.sentItemsSinceQuery(0); },
          KSItem::ThreadTimestampDesc(), recorder),
      false);
  ASSERT_EQ(recorder->lines, std::vector<std::string>{"results 1"});
  // Held while the pointers are compared: a live object's address cannot be used again, so the
  // comparisons below are conclusive.
  std::shared_ptr<KSItem> convoRead;
  KestrunConsumerCenter::addConvoItemQuery(
      "convo", std::make_unique<libkestrun::FnDataQuery<KSConvoItem, KSConvoItem::GetId>>(
                   "convo",
                   [&convoRead](const std::string&, KestrunContext& c) {
                     convoRead = c.fetchItem("I1");
                     return std::make_shared<std::vector<KSConvoItem>>();
                   },
                   [](const KSConvoItem&, const KSConvoItem&) { return false; },
                   std::make_shared<ConvoRecorder>()));
  const Object sentBefore = recorder->last.at(0);
  // Plain SQL, so no writer object takes part and nothing lists the change; the commit that
  // follows names the e-mail and leaves out I2.
  writer.database().execDML("UPDATE KSEMAIL SET SENT = 1 WHERE EMAILID = 'E2';");
  commit({{"KSEMAIL", {{Type::Update, {"E2"}}}}});
  // I2 enters at 0 with time 20. I1 moves from 0 to 1 without a line of its own, since no commit
  // listed it.
  EXPECT_EQ(recorder->lines,
            (std::vector<std::string>{"results 1", "begin", "results 2", "I2 1 -1 0", "end"}));
  const Object sentAfter = recorder->last.at(1);
  ASSERT_EQ(sentAfter->id(), "I1");
  // I1 was in the place before and after, yet its object is a new one, built from the row as it is
  // now.
  EXPECT_NE(sentAfter, sentBefore);
  KestrunConsumerCenter::withDBContext([&](DBContext& c) {
    const std::shared_ptr<KSItem> read = c.fetchItem("I1");
    EXPECT_NE(read, sentAfter);
    EXPECT_NE(read, convoRead);
  });
  // The fetch writes to `convoRead`, a local, so the query ends before the test does.
  KestrunConsumerCenter::endQuery("convo");
  KestrunConsumerCenter::endQuery("sent");
}

// A place whose condition reads a column the store derives from the e-mails keeps its rows after
// a commit of items its probe shows it does not hold, and fetches after one that holds e-mails.
TEST_F(ConsumerCenterTest, AProbedPlaceFetchesWhenATableItCannotSeeChanged) {
  {
    DBContext writer;
    writer.open(dir_.file("kestrun.db"), std::nullopt);
    libkestrun::internal::Item row;
    row.set_ITEMID("I1");
    row.set_STATE(libkestrun::ItemState::Inbox);
    row.set_THREADHASEMAILS(true);
    writer.insertItem(row);
    libkestrun::internal::Email email;
    email.set_EMAILID("E1");
    email.set_PARENTITEMID("I1");
    email.set_SENT(true);
    writer.insertEmail(email);
  }
  int fetches = 0;
  KestrunConsumerCenter::addQuery("sent", "KSITEM",
                                  std::make_unique<libkestrun::FnObjectQuery>(
                                      "sent",
                                      [&fetches](const std::string&, KestrunContext& c) {
                                        ++fetches;
                                        return c.sentItemsSinceQuery(0);
                                      },
                                      newest_first, std::make_shared<ObjectRecorder>()),
                                  false);
  ASSERT_EQ(fetches, 1);
  // I2 is not among the stored items, so the probe finds nothing of it in the sent place and the
  // count stays at 1.
  ChangeSet changes{{"KSITEM", libkestrun::TableChangeSet{{Type::Update, {"I2"}}}}};
  commit(changes);
  EXPECT_EQ(fetches, 1);
  // The item change is the same as before; the e-mail table in the set is what makes the
  // difference.
  changes["KSEMAIL"] = libkestrun::TableChangeSet{{Type::Update, {"E1"}}};
  commit(changes);
  EXPECT_EQ(fetches, 2);
  KestrunConsumerCenter::endQuery("sent");
}

// Conversation queries see one change set holding the e-mail ids and the draft ids.
TEST_F(ConsumerCenterTest, ConversationQueriesMergeEmailsAndDrafts) {
  auto email = std::make_shared<KSEmail>(nullptr);
  email->set_EMAILID("e1");
  libkestrun::internal::Draft draft;
  draft.set_draft_id("d1");
  draft.set_modified_at(5);
  // Every fetch returns these same two rows, so a reported change can come only from the change
  // set.
  std::vector<KSConvoItem> rows = {KSConvoItem(email), KSConvoItem(draft)};
  auto recorder = std::make_shared<ConvoRecorder>();
  KestrunConsumerCenter::addConvoItemQuery(
      "convo", std::make_unique<libkestrun::FnDataQuery<KSConvoItem, KSConvoItem::GetId>>(
                   "convo",
                   [&](const std::string&, KestrunContext&) {
                     return std::make_shared<std::vector<KSConvoItem>>(rows);
                   },
                   [](const KSConvoItem& a, const KSConvoItem& b) { return a.modifiedAt() < b.modifiedAt(); },
                   recorder));
  struct Case {
    const char* what;
    ChangeSet changes;
    std::vector<std::string> lines;
  };
  // The first case lists d1 as an insert, but the query already held it, so it is reported as
  // changed: type 2, from 1 to 1. In the last case the ids match and the table does not, so no
  // pass runs.
  const std::vector<Case> cases = {
      {"a draft alone", {{"Draft", {{Type::Insert, {"d1"}}}}}, {"begin", "results 2", "d1 2 1 1", "end"}},
      {"e-mails and drafts in one pass",
       {{"KSEMAIL", {{Type::Update, {"e1"}}}}, {"Draft", {{Type::Update, {"d1"}}}}},
       {"begin", "results 2", "e1 2 0 0", "d1 2 1 1", "end"}},
      {"neither", {{"KSITEM", {{Type::Update, {"e1", "d1"}}}}}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    recorder->lines.clear();
    commit(test.changes);
    EXPECT_EQ(recorder->lines, test.lines);
  }

  KestrunConsumerCenter::endQuery("convo");
  recorder->lines.clear();
  commit({{"KSEMAIL", {{Type::Update, {"e1"}}}}});
  EXPECT_TRUE(recorder->lines.empty());
}

// A commit of the writing side that saves an e-mail and a draft re-runs every conversation query,
// each seeing the e-mail and the draft in one change set; a commit of lists re-runs none of them.
TEST_F(ConsumerCenterTest, DraftCommitRerunsEveryConversationQuery) {
  auto email = std::make_shared<KSEmail>(nullptr);
  email->set_EMAILID("e1");
  libkestrun::internal::Draft draft;
  draft.set_draft_id("d1");
  draft.set_user_id("U");
  draft.set_modified_at(5);
  const std::vector<KSConvoItem> rows = {KSConvoItem(email), KSConvoItem(draft)};
  struct Convo {
    std::shared_ptr<ConvoRecorder> recorder = std::make_shared<ConvoRecorder>();
    int fetches = 0;
  };
  // The fetches keep pointers into this array, so both queries are ended before it goes.
  Convo convos[2];
  for (int i = 0; i < 2; ++i) {
    Convo* c = &convos[i];
    const std::string id = "convo" + std::to_string(i);
    KestrunConsumerCenter::addConvoItemQuery(
        id, std::make_unique<libkestrun::FnDataQuery<KSConvoItem, KSConvoItem::GetId>>(
                id,
                [c, &rows](const std::string&, KestrunContext&) {
                  ++c->fetches;
                  return std::make_shared<std::vector<KSConvoItem>>(rows);
                },
                [](const KSConvoItem& a, const KSConvoItem& b) { return a.modifiedAt() < b.modifiedAt(); },
                c->recorder));
    // Removes the line of the registration; its fetch still counts as the first of the two
    // expected below.
    c->recorder->lines.clear();
  }

  DBContext writer;
  // Here the change set is not made by hand: the writer's own commit works it out and sets the
  // queries going, on the core thread.
  kestrun_test::run_on(thread_, [&] {
    writer.open(dir_.file("kestrun.db"), std::nullopt);
    auto stored = std::static_pointer_cast<KSEmail>(writer.createObject("KSEMAIL", "e1"));
    stored->set_EMAILID("e1");
    writer.insertDraft(draft);
    libkestrun::ChangeSet changes;
    writer.commit(changes);
  });
  for (const Convo& c : convos) {
    // Two tables changed, but each query made just one pass: one fetch at registration and one for
    // the commit.
    EXPECT_EQ(c.fetches, 2);
    EXPECT_EQ(c.recorder->lines,
              (std::vector<std::string>{"begin", "results 2", "e1 2 0 0", "d1 2 1 1", "end"}));
  }

  commit({{"KSLIST", {{Type::Insert, {"L"}}, {Type::Update, {}}, {Type::Delete, {}}}}});
  for (const Convo& c : convos) EXPECT_EQ(c.fetches, 2);
  KestrunConsumerCenter::endQuery("convo0");
  KestrunConsumerCenter::endQuery("convo1");
}

TEST_F(ConsumerCenterTest, PausedQueryComparesWithRowsFromBeforeThePause) {
  auto& q = addQuery("inbox", "KSITEM", {item("A", 100)});
  KestrunConsumerCenter::pauseQuery("inbox");
  q.rows = {item("B", 200), item("A", 100, true)};
  commit({{"KSITEM", {{Type::Insert, {"B"}}, {Type::Update, {"A"}}}}});
  // Still the fetch of the registration: a paused query does not run.
  EXPECT_EQ(q.fetches, 1);

  KestrunConsumerCenter::resumeQuery("inbox");
  q.rows = {item("C", 300), item("B", 200), item("A", 100, true)};
  q.recorder->lines.clear();
  commit({{"KSITEM", {{Type::Insert, {"C"}}}}});
  // B is new against the rows before the pause; A's change was in a commit the query missed.
  EXPECT_EQ(q.recorder->lines,
            (std::vector<std::string>{"begin", "results 3", "C 1 -1 0", "B 1 -1 1", "end"}));
  // An id that names no query is ignored.
  KestrunConsumerCenter::pauseQuery("unknown");
  KestrunConsumerCenter::resumeQuery("unknown");
  KestrunConsumerCenter::endQuery("unknown");
}

TEST_F(ConsumerCenterTest, SecondRegistrationUnderAnIdDestroysTheFirst) {
  auto first = std::make_shared<ObjectRecorder>();
  // Only the first query's fetch holds the token after the reset below, so the weak pointer tells
  // when that query is destroyed.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  KestrunConsumerCenter::addQuery(
      "q", "KSITEM",
      std::make_unique<libkestrun::FnObjectQuery>(
          "q",
          [token](const std::string&, KestrunContext&) { return std::make_shared<std::vector<Object>>(); },
          newest_first, first),
      false);
  token.reset();
  auto& second = addQuery("q", "KSITEM");
  EXPECT_TRUE(alive.expired());
  second.rows = {item("A", 1)};
  commit({{"KSITEM", {{Type::Insert, {"A"}}}}});
  EXPECT_EQ(first->lines, (std::vector<std::string>{"results 0"}));
  EXPECT_EQ(second.recorder->lines,
            (std::vector<std::string>{"results 0", "begin", "results 1", "A 1 -1 0", "end"}));
}

// A query whose pass throws is logged; the queries after it still run, conversation queries
// included. The registry keeps no order, so failing and healthy queries are many and interleaved,
// and the test checks that some healthy pass did come after a failing one.
TEST_F(ConsumerCenterTest, FailingPassDoesNotStopTheOthers) {
  bool fail = false;
  bool failed = false;  // a failing pass has run in this commit
  int healthy_after_failure = 0;
  std::vector<std::shared_ptr<ObjectRecorder>> healthy;
  for (int i = 0; i < 16; ++i) {
    const bool failing = i % 2 == 0;
    const std::string id = (failing ? "failing-" : "healthy-") + std::to_string(i);
    auto recorder = std::make_shared<ObjectRecorder>();
    if (!failing) healthy.push_back(recorder);
    KestrunConsumerCenter::addQuery(id, "KSITEM",
                                    std::make_unique<libkestrun::FnObjectQuery>(
                                        id,
                                        [&, failing](const std::string&, KestrunContext&) {
                                          auto rows = std::make_shared<std::vector<Object>>();
                                          // At registration `fail` is still false, so every query
                                          // starts out well with no rows.
                                          if (!fail) return rows;
                                          if (failing) {
                                            failed = true;
                                            throw std::runtime_error("no such table");
                                          }
                                          if (failed) ++healthy_after_failure;
                                          rows->push_back(item("A", 1));
                                          return rows;
                                        },
                                        newest_first, recorder),
                                    false);
  }
  int& convoFetches = addCountedConvoQuery("convo");

  fail = true;
  commit({{"KSITEM", {{Type::Insert, {"A"}}}}, {"KSEMAIL", {{Type::Insert, {"e1"}}}}});
  ASSERT_TRUE(failed);
  // If the healthy queries had all run first, their lines would prove nothing about a failure
  // before them.
  ASSERT_GT(healthy_after_failure, 0) << "no healthy query came after a failing one";
  for (const auto& recorder : healthy) {
    EXPECT_EQ(recorder->lines,
              (std::vector<std::string>{"results 0", "begin", "results 1", "A 1 -1 0", "end"}));
  }
  EXPECT_EQ(convoFetches, 2) << "the conversation query runs after the failures";
  KestrunConsumerCenter::endQuery("convo");
}

TEST_F(ConsumerCenterTest, ResetDropsObjectQueriesOnly) {
  auto& items = addQuery("items", "KSITEM");
  auto convo = std::make_shared<ConvoRecorder>();
  KestrunConsumerCenter::addConvoItemQuery(
      "convo", std::make_unique<libkestrun::FnDataQuery<KSConvoItem, KSConvoItem::GetId>>(
                   "convo",
                   [](const std::string&, KestrunContext&) {
                     libkestrun::internal::Draft draft;
                     draft.set_draft_id("d1");
                     return std::make_shared<std::vector<KSConvoItem>>(1, KSConvoItem(draft));
                   },
                   [](const KSConvoItem&, const KSConvoItem&) { return false; }, convo));
  KestrunConsumerCenter::resetToDefaultState();
  // Lets the reset's work on the core thread finish before the commit.
  drainLowPriority();
  items.rows = {item("A", 1)};
  // One commit for both kinds: the object query must not fetch again, while the conversation query
  // must.
  commit({{"KSITEM", {{Type::Insert, {"A"}}}}, {"Draft", {{Type::Update, {"d1"}}}}});
  EXPECT_EQ(items.fetches, 1);
  EXPECT_EQ(items.recorder.use_count(), 1);  // the query's share of the observer went with it
  EXPECT_EQ(convo->lines, (std::vector<std::string>{"results 1", "begin", "results 1", "d1 2 0 0", "end"}));
  KestrunConsumerCenter::endQuery("convo");
}

TEST_F(ConsumerCenterTest, FailedOpenWakesTheCallerWithTheError) {
  // The folder does not exist, so the file cannot be opened; the failure must come back as an
  // exception in the calling thread and not leave it waiting.
  EXPECT_ANY_THROW(
      KestrunConsumerCenter::initialize(&thread_, dir_.file("missing/dir/kestrun.db"), std::nullopt));
}

}  // namespace
