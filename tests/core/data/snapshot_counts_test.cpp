// The server's counts through a first sync and a later one: the account status document sets
// them, the snapshot client hands the account's snapshot to the data center, and the controller's
// count correction follows the snapshot and its status. Real data center on a keyed store, real
// counts, changes and sync status managers; the connection is a recording stand-in, whose reply
// the test hands to the snapshot client as the dispatcher would.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/data/data_center.h"
#include "core/data/data_writer.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/semaphore.h"
#include "core/services/changes_manager.h"
#include "core/services/counts_manager.h"
#include "core/services/sync_status_manager.h"
#include "core/sync/snapshot_server_client_impl.h"
#include "server_data_fixture.h"
#include "support/fake_account_manager.h"
#include "support/fake_server_client.h"
#include "support/fake_user_manager.h"
#include "support/on_loop.h"
#include "support/temp_dir.h"

namespace {

using jsonette::Json;
using kestrun_test::json;
using kestrun_test::run_on;
using libkestrun::CountsManager;
using libkestrun::internal::SnapshotServerClientImpl;

// The three counts of account "A" and whether the server's inbox count stands as exact.
struct Counts {
  int active = 0;
  int completed = 0;
  int deleted = 0;
  bool activeExact = false;
  bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& c, std::ostream* out) {
  *out << "{" << c.active << ", " << c.completed << ", " << c.deleted << (c.activeExact ? ", exact}" : "}");
}

// The status document's counts: 3 in the inbox, 2 archived, 1 in the trash, all exact.
const char kStatus[] =
    "{'active': {'count': 3, 'exact': true}, 'completed': {'count': 2, 'exact': true}, "
    "'deleted': {'count': 1, 'exact': true}, 'sent': {'count': 0, 'exact': true}, 'lists': []}";

// The six conversations the status counts, each with one e-mail (an inbox item counts as stored
// once it holds an e-mail).
const char kSnapshot[] =
    "{'item': [{'_id': 'I1', 'acct_id': 'A', 'state': 2}, {'_id': 'I2', 'acct_id': 'A', 'state': 2}, "
    "{'_id': 'I3', 'acct_id': 'A', 'state': 2}, {'_id': 'I4', 'acct_id': 'A', 'state': 3}, "
    "{'_id': 'I5', 'acct_id': 'A', 'state': 3}, {'_id': 'I6', 'acct_id': 'A', 'state': 4}], "
    "'email': [{'_id': 'E1', 'acct_id': 'A', 'p_id': 'I1', 'created_at': 7}, "
    "{'_id': 'E2', 'acct_id': 'A', 'p_id': 'I2', 'created_at': 7}, "
    "{'_id': 'E3', 'acct_id': 'A', 'p_id': 'I3', 'created_at': 7}, "
    "{'_id': 'E4', 'acct_id': 'A', 'p_id': 'I4', 'created_at': 7}, "
    "{'_id': 'E5', 'acct_id': 'A', 'p_id': 'I5', 'created_at': 7}, "
    "{'_id': 'E6', 'acct_id': 'A', 'p_id': 'I6', 'created_at': 7}]}";

class SnapshotCountsTest : public ::testing::Test {
 protected:
  SnapshotCountsTest() {
    accounts_->account_authenticated = true;
    libkestrun::account_manager_set_instance(accounts_);
    libkestrun::changes_manager_set_instance(changes_);
    libkestrun::counts_manager_set_instance(counts_);
    const std::optional<std::string> key = std::string("0123456789abcdef0123456789ABCDEF");
    DBContext::check_schema_version(dir_.file("kestrun.db"), false, key, [] {});
    KestrunDataCenter::initialize(&thread_, center_, dir_.file("kestrun.db"), key);

    SnapshotServerClientImpl::Neighbours n;
    n.accounts = accounts_.get();
    n.changes = changes_.get();
    n.status = &status_;
    n.users = &users_;
    n.server = &server_;
    run_on(thread_, [&] {
      client_ = std::make_unique<SnapshotServerClientImpl>(std::make_shared<libkestrun::MemoryStore>(), n,
                                                           brelt::ApiClient::Options{}, thread_,
                                                           SnapshotServerClientImpl::Timing{});
      // What the controller does when an account's snapshot, or the status behind it, is in.
      auto recount = [this](const std::string& accountID) {
        KestrunDataCenter::synchronize_counts_after_snapshot(accountID, counts_);
      };
      client_->account_snapshot_listeners.push_back(recount);
      client_->snapshot_status_listeners.push_back(recount);
    });
  }
  ~SnapshotCountsTest() override {
    run_on(thread_, [&] { client_.reset(); });
    drain();
    libkestrun::counts_manager_set_instance(nullptr);
    libkestrun::changes_manager_set_instance(nullptr);
    libkestrun::account_manager_set_instance(nullptr);
  }

  Counts counts() {
    return {counts_->activeCountForAccount("A"), counts_->totalCompletedCount(), counts_->totalDeletedCount(),
            counts_->activeIsExactForAccount("A")};
  }

  // Returns once everything queued so far, low priority included, has run.
  void drain() {
    patch::semaphore done;
    thread_.post_low([&] { done.notify(); });
    done.wait();
  }

  // Asks for account A's first snapshot and answers it with kSnapshot; `status` (when given) is
  // applied before the reply or, with `statusAfterReply`, after the reply was handed in but before
  // its data task runs, which is where a status pushed behind the reply lands. Returns the counts
  // seen by an observer of the completion notification.
  Counts firstSync(const char* status, bool statusAfterReply) {
    Counts seen;
    patch::semaphore completed;
    libkestrun::NotificationObserver observer =
        center_->observe(libkestrun::kSyncInitialSyncCompleted, [&](const std::string&, const Json&) {
          seen = counts();
          completed.notify();
        });
    run_on(thread_, [&] { client_->requestInitialSnapshot("A", false); });
    const std::vector<kestrun_test::Call> sent = server_.calls();
    EXPECT_FALSE(sent.empty());
    const std::string id = sent.empty() ? "" : sent.back().args[2].string_value();
    run_on(thread_, [&] {
      if (status && !statusAfterReply) applyStatus(status);
      client_->handleSnapshotResponse(
          "ACCOUNT_SNAPSHOT", id,
          Json::object{{"account_id", "A"}, {"docs", json(kSnapshot)}, {"sync_state", json("{'item': 9}")}},
          Json());
      if (status && statusAfterReply) applyStatus(status);
    });
    completed.wait();
    drain();
    return seen;
  }

  // The status document of account A as the server client applies it.
  void applyStatus(const char* status) {
    counts_->updateCounts(json(status), "A");
    client_->handleAccountStatus("A");
  }

  void exec(const std::string& sql) {
    run_on(thread_, [&] { KestrunDataCenter::getDBContext()->database().execDML(sql.c_str()); });
  }

  // Archives a conversation as the user does and waits until it is stored.
  void archive(const std::string& itemID) {
    patch::semaphore done;
    KestrunDataWriter::completeItem(itemID, [&](auto&) { done.notify(); });
    done.wait();
  }

  // Applies one pushed document and waits for its completion.
  void push(const std::string& text, const std::string& type) {
    json_t* document = kestrun_test::doc(text);
    patch::semaphore done;
    run_on(thread_, [&] {
      KestrunDataCenter::processDocument(document, type, nullptr, [&](auto&) { done.notify(); });
    });
    done.wait();
    json_decref(document);
  }

  brelt::UvThread thread_{true};
  std::shared_ptr<libkestrun::NotificationCenter> center_ =
      std::make_shared<libkestrun::NotificationCenter>(thread_);
  kestrun_test::TempDir dir_;
  std::shared_ptr<kestrun_test::FakeAccountManager> accounts_ =
      std::make_shared<kestrun_test::FakeAccountManager>();
  std::shared_ptr<libkestrun::ChangesManager> changes_ =
      std::make_shared<libkestrun::ChangesManager>(std::make_shared<libkestrun::MemoryStore>());
  std::shared_ptr<CountsManager> counts_ =
      std::make_shared<CountsManager>(center_, std::make_shared<libkestrun::MemoryStore>());
  libkestrun::SyncStatusManager status_{center_, std::make_shared<libkestrun::MemoryStore>()};
  kestrun_test::FakeUserManager users_;
  kestrun_test::FakeServerClient server_;
  std::unique_ptr<SnapshotServerClientImpl> client_;
};

// The conversations of a snapshot are those the server's status counts, whichever of the two the
// core applies first: nothing is counted twice, and the numbers are right when the first sync is
// announced. Without a status the snapshot's own conversations give an estimate.
TEST_F(SnapshotCountsTest, AFirstSyncCountsEachConversationOnce) {
  const struct {
    const char* name;
    const char* status;
    bool statusAfterReply;
    Counts expected;
  } cases[] = {
      {"status before the reply", kStatus, false, {3, 2, 1, true}},
      {"status behind the reply", kStatus, true, {3, 2, 1, true}},
      {"no status yet", nullptr, false, {3, 2, 1, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_on(thread_, [&] { counts_->clearAll(); });
    KestrunDataCenter::performSyncDataTask([](std::vector<std::string>&, DBContext& context) {
      context.reset();
      context.recreate();
    });
    EXPECT_EQ(firstSync(c.status, c.statusAfterReply), c.expected);
    // The correction the controller queues as the snapshot is in keeps them.
    EXPECT_EQ(counts(), c.expected);
  }
}

// A pushed document is a change the last status did not count: it still moves one count.
TEST_F(SnapshotCountsTest, PushedDocumentsStillMoveOneCount) {
  firstSync(kStatus, false);
  push("{'_id': 'I7', 'acct_id': 'A', 'state': 2}", "item");
  EXPECT_EQ(counts(), (Counts{4, 2, 1, true}));
  push("{'_id': 'I1', 'acct_id': 'A', 'state': 3}", "item");
  EXPECT_EQ(counts(), (Counts{3, 3, 1, true}));
  push("{'_id': 'I4', 'acct_id': 'A', 'state': 4}", "item");
  EXPECT_EQ(counts(), (Counts{3, 2, 2, true}));
}

// The status behind a snapshot reply is counted by the server as it answers, before it applies a
// conversation the user archived meanwhile; the device has moved that conversation out of the
// inbox already. However the archive, the snapshot's data task with its recount and the status
// interleave, the inbox count ends at what the device holds, not at the server's older number.
// The first two orders, where the status lands after the snapshot's recount, are the ones that
// left the server's number standing; the next two guard the recount behind the snapshot and the
// local decrement. A snapshot the store refuses leaves the server's count: what the device holds
// then is only part of the mailbox.
TEST_F(SnapshotCountsTest, AStatusBehindASnapshotLeavesTheInboxCountAtWhatTheDeviceHolds) {
  // The server's status once it holds a fourth inbox conversation.
  const char kStatusOfFour[] =
      "{'active': {'count': 4, 'exact': true}, 'completed': {'count': 2, 'exact': true}, "
      "'deleted': {'count': 1, 'exact': true}, 'sent': {'count': 0, 'exact': true}, 'lists': []}";
  // That conversation, in a snapshot.
  const char kNewConversation[] =
      "{'item': [{'_id': 'I7', 'acct_id': 'A', 'state': 2}], "
      "'email': [{'_id': 'E7', 'acct_id': 'A', 'p_id': 'I7', 'created_at': 8}]}";
  enum class Step { Archive, Reply, Apply, Status };
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool refused;  // the store refuses the reply's new conversation, as a full disk does
    int active;
  } cases[] = {
      {"archive, snapshot applied, status",
       {Step::Archive, Step::Reply, Step::Apply, Step::Status},
       false,
       2},
      {"snapshot applied, archive, status",
       {Step::Reply, Step::Apply, Step::Archive, Step::Status},
       false,
       2},
      {"archive, status, snapshot applied",
       {Step::Archive, Step::Reply, Step::Status, Step::Apply},
       false,
       2},
      {"status, snapshot applied, archive",
       {Step::Reply, Step::Status, Step::Apply, Step::Archive},
       false,
       2},
      {"snapshot refused, status", {Step::Reply, Step::Apply, Step::Status}, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_on(thread_, [&] { counts_->clearAll(); });
    KestrunDataCenter::performSyncDataTask([](std::vector<std::string>&, DBContext& context) {
      context.reset();
      context.recreate();
    });
    ASSERT_EQ(firstSync(kStatus, false), (Counts{3, 2, 1, true}));

    server_.clear();
    run_on(thread_, [&] { client_->requestAccountSnapshot("A"); });
    const std::vector<kestrun_test::Call> sent = server_.calls();
    ASSERT_FALSE(sent.empty());
    const std::string id = sent.back().args[2].string_value();
    if (c.refused)
      exec(
          "CREATE TEMP TRIGGER refuse_email BEFORE INSERT ON KSEMAIL BEGIN SELECT RAISE(ABORT, 'full'); "
          "END;");
    for (Step step : c.steps) {
      switch (step) {
        case Step::Archive:
          archive("I1");
          break;
        case Step::Reply:
          // Without the new conversation nothing changed on the server since the first sync's tokens.
          run_on(thread_, [&] {
            client_->handleSnapshotResponse(
                "ACCOUNT_SNAPSHOT", id,
                Json::object{{"account_id", "A"},
                             {"docs", c.refused ? json(kNewConversation) : Json::object{}},
                             {"sync_state", json("{'item': 9}")}},
                Json());
          });
          break;
        case Step::Apply:
          // The snapshot's task, then the recount its completion queues.
          drain();
          drain();
          break;
        case Step::Status:
          run_on(thread_, [&] { applyStatus(c.refused ? kStatusOfFour : kStatus); });
          break;
      }
    }
    drain();
    drain();
    if (c.refused) exec("DROP TRIGGER refuse_email;");
    EXPECT_EQ(counts_->activeCountForAccount("A"), c.active);
    EXPECT_TRUE(counts_->activeIsExactForAccount("A"));
  }
}

}  // namespace
