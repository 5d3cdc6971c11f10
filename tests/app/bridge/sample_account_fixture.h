// The bridge set up against the local sync server with the sample account added, as the
// application is once a user has signed in: through the bridge (add_sample_account), or through the
// core's facade with its first sync finished (sync_sample_account) for the tests of what the store
// holds; with readers of what the server received and a recorder of finished blocks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "bridge_fixture.h"
#include "handoff.h"
#include "support/wait.h"
#include "tests/tools/sync_server/sample_device.h"

namespace kestrun_test {

// Counts the calls of the finished blocks it makes and keeps the last ids; notes a call made off
// the thread that made the recorder (the test's main thread).
class FinishedRecorder {
 public:
  using Ids = std::optional<std::vector<std::string>>;

  kestrun::FinishedBlock block() {
    std::shared_ptr<State> state = state_;
    return [state](const Ids& ids) {
      std::lock_guard<std::mutex> lock(state->mutex);
      ++state->calls;
      state->ids = ids;
      if (std::this_thread::get_id() != state->owner) state->offThread = true;
    };
  }
  int calls() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
  }
  Ids ids() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->ids;
  }
  bool offThread() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->offThread;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    const std::thread::id owner = std::this_thread::get_id();
    int calls = 0;           // guarded by mutex
    Ids ids;                 // guarded by mutex
    bool offThread = false;  // guarded by mutex
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class SampleAccountTest : public BridgeServerTest {
 protected:
  using Json = jsonette::Json;

  ~SampleAccountTest() override { kestrun::Api::stopListeningForIdentifier(this); }

  static const sync_server::SampleAccount& sample() {
    return sync_server_test::sample_account("acct-example-com");
  }

  // Sets the bridge up, registers, adds the sample account and waits for its first sync. The
  // blocks share their flags: the listener stays until the test ends and may hear a later sync,
  // and a late answer of the add must not reach a flag that is gone.
  void sync_sample_account() {
    set_up();
    auto synced = std::make_shared<std::atomic<bool>>(false);
    kestrun::Api::listenToInitialSyncCompletedNotificationWithNotificationBlock(
        [synced](const std::string&, const std::string&) { *synced = true; }, this);
    kestrun::LibKestrun::registerAnonymousDevice();
    ASSERT_TRUE(wait_until([] { return kestrun::Api::deviceIsRegistered(); }));
    auto added = std::make_shared<std::atomic<int>>(0);
    BridgeProbe::core().add_email_account(
        sample().address, sample().access_code, libkestrun::EmailAccountType::Gmail, "en",
        [added](std::string) { *added = 1; }, [added](libkestrun::AccountActionErrorType) { *added = -1; });
    ASSERT_TRUE(wait_until([&] { return *added != 0; }));
    ASSERT_EQ(*added, 1);
    kestrun::LibKestrun::connect();
    ASSERT_TRUE(drain_until([&] { return synced->load(); }));
  }

  // Adds the server's second sample account, of iCloud, as a primary account of its own, and
  // answers its id; the test fails unless the account is added.
  std::string add_icloud_sample_account() {
    const sync_server::SampleAccount& other = sync_server_test::sample_account("acct-example-net");
    auto added = std::make_shared<std::atomic<int>>(0);
    BridgeProbe::core().add_email_account(
        other.address, other.password, libkestrun::EmailAccountType::ICloud, "en",
        [added](std::string) { *added = 1; }, [added](libkestrun::AccountActionErrorType) { *added = -1; });
    EXPECT_TRUE(drain_until([&] { return *added != 0; }));
    EXPECT_EQ(*added, 1);
    return other.account_id;
  }

  // Sets the bridge up, registers, connects and adds the sample account through the bridge; its id,
  // or what went wrong.
  std::string add_sample_account() {
    set_up();
    kestrun::Api::registerAnonymousDevice();
    EXPECT_TRUE(wait_until([] { return kestrun::Api::deviceIsRegistered(); }));
    kestrun::Api::connect();
    EXPECT_TRUE(wait_until([] { return kestrun::Api::isConnected(); }));
    // Shared with the blocks: an answer after the deadline must not reach a value that is gone.
    auto added = std::make_shared<Handoff<std::string>>();
    kestrun::Api::addEmailAccountForEmail(
        sample().address, sample().access_code, 1, [added](const std::string& id) { added->set(id); },
        [added](kestrun::KSAccountActionErrorType error) {
          added->set("failed " + std::to_string(int(error)));
        });
    const std::optional<std::string> id = added->wait();
    EXPECT_EQ(added->thread(), coreThread());
    return id.value_or("no answer");
  }

  // Inbox conversations: fully read ones, or ones whose last e-mail is unread.
  static std::vector<kestrun::Item> inbox(bool read) {
    std::vector<kestrun::Item> found;
    for (const kestrun::Item& item : kestrun::Api::getLatestNumberOfItemsInInbox(1000)) {
      if (item.threadRead() == read && lastEmail(item)) found.push_back(item);
    }
    return found;
  }

  // The item's state; -1 when the store holds no such item.
  static int stateOf(const std::string& itemID) {
    const std::optional<kestrun::Item> item = kestrun::Api::itemWithID(itemID);
    return item ? kestrun::toInt(item->state()) : -1;
  }

  // Whether the item reaches `state`. The server answers every change with the object as it stored
  // it, and an answer to an earlier change can arrive after a later one was made here: the store
  // may show the earlier state for a while before the answers settle.
  static bool becomes(const std::string& itemID, int state) {
    return wait_until([&] { return stateOf(itemID) == state; });
  }
  static bool becomes(const std::string& itemID, kestrun::ItemState state) {
    return becomes(itemID, kestrun::toInt(state));
  }

  // The conversation's newest e-mail.
  static std::optional<kestrun::Email> lastEmail(const kestrun::Item& item) {
    std::optional<kestrun::Email> last;
    for (const kestrun::Email& email : item.emails()) {
      if (!last || email.createdAt() > last->createdAt()) last = email;
    }
    return last;
  }

  // The params of each request of `method` the server received, parsed.
  std::vector<Json> received(const std::string& method) const {
    std::vector<Json> params;
    for (const std::string& text : server_->received(method)) {
      std::string error;
      params.push_back(Json::parse(text, error));
    }
    return params;
  }

  // The versions of the draft the server was sent, in order, each as its "data": a request sent
  // again (stored commands go out again after a snapshot) is one save.
  std::vector<Json> savesOf(const std::string& draftID) const {
    std::vector<Json> saves;
    std::set<std::string> versions;
    for (const Json& params : received("USER_ITEM_SAVE")) {
      if (params["_id"] != Json(draftID)) continue;
      if (versions.insert(params["version"].dump()).second) saves.push_back(params["data"]);
    }
    return saves;
  }

  // The last item update the server received for `itemID` that carried a "meta" object, once one
  // has arrived; null after the deadline.
  Json itemUpdateWithMeta(const std::string& itemID) const {
    Json found;
    wait_until([&] {
      for (const Json& params : received("ITEM_UPDATE")) {
        if (params["doc"]["_id"] == Json(itemID) && params["meta"].is_object()) found = params;
      }
      return !found.is_null();
    });
    return found;
  }

  // Runs the main queue until the recorder has seen `calls` calls.
  bool drain_calls(const FinishedRecorder& recorder, int calls = 1) {
    return drain_until([&] { return recorder.calls() >= calls; });
  }

  // Waits until the server has confirmed every change sent so far and the core has applied its
  // answers. Two changes of one object within the same millisecond are not told apart from the
  // server's answer to the first, so a test settles before it changes an object again.
  // A change made on this thread can take two turns of the core's thread before it waits for an
  // answer (a preference's notice, then its send, each posted by the one before): the first barrier
  // can run between them, so settling ends only when the barrier behind the wait finds nothing
  // waiting.
  void settle() {
    auto waiting = [] { return BridgeProbe::core().number_of_unacknowledged_changes(); };
    for (int round = 0; round < 10; ++round) {
      barrier();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(wait_until([&] { return waiting() == 0; }));
      barrier();
      if (HasFatalFailure() || waiting() == 0) return;
    }
    ADD_FAILURE() << "the core kept queueing changes for the server";
  }

  // Queues a change behind everything queued before and waits for its finished block: every
  // earlier change has been applied and its block has run.
  void barrier() {
    FinishedRecorder recorder;
    kestrun::Api::readEmailWithID("no-such-email", recorder.block());
    ASSERT_TRUE(drain_calls(recorder));
  }
};

}  // namespace kestrun_test
