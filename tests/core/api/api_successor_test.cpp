// One core replacing another, as the host's set-up does when a core is installed while another
// one is: the new core is built while the old one still runs, then the old one is destroyed. The
// old one's teardown must leave the new one whole (its process-wide instances, the worker pool,
// the HTTP hooks, the trace, the live queries), and what the old one had queued must still land
// in the old one's own database. Both run against the local sync server.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_store_rows.h"
#include "brelt/semaphore.h"
#include "registered_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using libkestrun::ItemState;

// Listens to one notification through the facade given, as the application does.
class Heard {
 public:
  Heard(libkestrun::Api& api, const char* name) : api_(api), name_(name) {
    api_.listen_to_notification(name_, this, [this](const std::string&, const Json&) { heard_.set(true); });
  }
  ~Heard() { api_.stop_listening(name_, this); }
  bool wait() { return heard_.wait().has_value(); }

 private:
  libkestrun::Api& api_;
  const std::string name_;
  Outcome<bool> heard_;
};

class ApiSuccessorTest : public RegisteredApiTest {
 protected:
  // A second core over a data directory of its own, against the same server.
  struct Successor {
    TempDir dir;
    std::shared_ptr<kestrun_host::HttpBridge> bridge;
    std::shared_ptr<libkestrun::LoggingTaskManager> tasks =
        std::make_shared<libkestrun::LoggingTaskManager>();
    std::unique_ptr<libkestrun::Api> api;
  };

  std::unique_ptr<Successor> build_successor() {
    auto successor = std::make_unique<Successor>();
    libkestrun::Config settings = server_config();
    settings.data_directory = successor->dir.path();
    settings.resource_directory = successor->dir.path();
    successor->bridge = std::make_shared<kestrun_host::HttpBridge>(successor->dir.path());
    libkestrun::Overrides overrides;
    overrides.task_manager = successor->tasks;
    successor->api = std::make_unique<libkestrun::Api>(
        settings, overrides, kestrun_host::HttpBridge::download_hook(successor->bridge),
        kestrun_host::HttpBridge::upload_hook(successor->bridge),
        [bridge = successor->bridge] { bridge->stop(); });
    return successor;
  }

  static Ids inbox_of(libkestrun::Api& api) {
    auto inbox = std::make_shared<QueryRecorder>();
    api.perform_query_items("inbox", libkestrun::ItemGestureContextType::Inbox, 50, "", "", inbox);
    api.end_query("inbox");
    return inbox->rows();
  }

  static std::optional<ItemState> state_of(libkestrun::Api& api, const std::string& id) {
    std::shared_ptr<KSItem> item = api.item_with_id(id);
    if (!item) return std::nullopt;
    return item->state();
  }

  // True once this data directory's core has sent an update of the conversation `id`.
  bool sent_update_of(const std::string& id) const {
    for (const Json& message : traced("Sending message")) {
      for (const Json& one : message.is_array() ? message.array_items() : std::vector<Json>{message}) {
        if (one["method"] == Json("ITEM_UPDATE") && one.dump().find(id) != std::string::npos) return true;
      }
    }
    return false;
  }
};

TEST_F(ApiSuccessorTest, AReplacedCoreLeavesItsSuccessorWholeAndKeepsWhatItQueued) {
  // The first core: registered, the sample account synced.
  start_registered();
  ASSERT_EQ(add_sample_account(), kSampleAccount);
  connect_and_sync();
  ASSERT_TRUE(wait_until([&] { return !tasks_->has_tasks(); }));
  const Ids inbox = inbox_of(*api_);
  ASSERT_GE(inbox.size(), 2u);
  const std::string archived_offline = inbox[0];
  const std::string trashed_late = inbox[1];

  // Offline, it archives a conversation: committed, and queued for the server.
  {
    Heard closed(*api_, libkestrun::kSyncDidCloseConnection);
    api_->disconnect();
    ASSERT_TRUE(closed.wait());
  }
  Outcome<bool> archived;
  api_->archive_item(archived_offline, [&](Ids&) { archived.set(true); });
  ASSERT_TRUE(archived.wait());
  ASSERT_GE(api_->number_of_unacknowledged_changes(), 1);

  // Its core thread is held while it queues one more change, so that the change is still waiting
  // when the second core takes over.
  brelt::Semaphore held, release;
  api_->post([&] {
    held.notify();
    release.wait();
  });
  held.wait();
  Outcome<bool> trashed;
  api_->delete_item(trashed_late, [&](Ids&) { trashed.set(true); });

  std::unique_ptr<Successor> next = build_successor();
  release.notify();
  ASSERT_TRUE(trashed.wait());
  api_.reset();  // the replaced core goes, as the host's installation destroys it

  // The second core registers, adds the account, syncs and triages; the server takes its change.
  {
    libkestrun::Api& api = *next->api;
    Heard synced(api, libkestrun::kSyncInitialSyncCompleted);
    api.register_anonymous_device("vendor-2", "macos", "second host");
    ASSERT_TRUE(wait_until([&] { return api.device_is_registered(); }));
    Outcome<std::string> added;
    api.add_email_account(
        kSampleAddress, kSampleAccessCode, libkestrun::EmailAccountType::Gmail, "en",
        [&](std::string id) { added.set(id); }, [&](libkestrun::AccountActionErrorType) { added.set(""); });
    ASSERT_EQ(added.wait(), std::optional<std::string>(kSampleAccount));
    api.connect();
    ASSERT_TRUE(synced.wait());
    ASSERT_TRUE(wait_until([&] { return !next->tasks->has_tasks(); }));
    // A conversation the first core did not touch: the server still has the other two as they were.
    const Ids next_inbox = inbox_of(api);
    ASSERT_GE(next_inbox.size(), 3u);
    const std::string triaged_next = next_inbox.back();
    ASSERT_NE(triaged_next, archived_offline);
    ASSERT_NE(triaged_next, trashed_late);
    Outcome<bool> triaged;
    api.archive_item(triaged_next, [&](Ids&) { triaged.set(true); });
    ASSERT_TRUE(triaged.wait());
    EXPECT_TRUE(wait_until([&] { return api.number_of_unacknowledged_changes() == 0; }))
        << "the server acknowledged it";
    EXPECT_EQ(state_of(api, triaged_next), ItemState::Archive);

    // Its worker pool and HTTP hooks survived the first core's teardown: a body still downloads.
    Outcome<bool> body;
    api.download_full_body(
        kSampleAccount, "email-acct-example-com-000-0", 1, [&](json_t*) { body.set(true); },
        [&](json_t*) { body.set(false); });
    EXPECT_EQ(body.wait(), std::optional<bool>(true));
  }  // its listener goes before the core does
  next.reset();

  // The first core's data directory holds both of its changes, and its outgoing queue the
  // archive, which goes out when a core over that directory connects.
  libkestrun::Overrides overrides;
  overrides.task_manager = tasks_;
  start(server_config(), overrides);
  EXPECT_EQ(state_of(*api_, archived_offline), ItemState::Archive);
  EXPECT_EQ(state_of(*api_, trashed_late), ItemState::Trash);
  EXPECT_GE(api_->number_of_unacknowledged_changes(), 1);
  api_->connect();
  EXPECT_TRUE(wait_until([&] { return sent_update_of(archived_offline); }));
  EXPECT_TRUE(wait_until([&] { return api_->number_of_unacknowledged_changes() == 0; }));
}

}  // namespace
}  // namespace kestrun_test
