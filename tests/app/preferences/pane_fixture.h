// The fixture of the panes' tests: the real bridge and core with the sample account synced from the
// local sync server, the real event logger writing to a ledger in the test's folder, and readers
// of what the panes sent: the preference updates the server received and the settings events read
// back from the ledger. Another device of the same user (once this one is linked to a maker
// account) can change preferences at the server, which the server then pushes to this one.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "sample_account_fixture.h"
#include "support/event_log.h"
#include "support/wait.h"
#include "tests/app/preferences/linked_user.h"
#include "tests/tools/sync_server/sync_client.h"

namespace kestrun_test {

class PaneTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    ASSERT_NO_FATAL_FAILURE(settle());
    updatesBefore_ = received("PREFERENCE_UPDATE").size();
  }

  // The preferences of each update the server received since the test began, in order.
  std::vector<jsonette::Json> preferenceUpdates() const {
    std::vector<jsonette::Json> updates;
    const std::vector<jsonette::Json> all = received("PREFERENCE_UPDATE");
    for (size_t i = updatesBefore_; i < all.size(); ++i) updates.push_back(all[i]["preferences"]);
    return updates;
  }
  // Waits until every change made so far has reached the server and its answer the core.
  void settleUpdates() {
    ASSERT_NO_FATAL_FAILURE(settle());
    loop_->drain();
  }
  // settleUpdates, then waits for `holds`. The server answers each update with the user's state,
  // pushed after the answer: the state answering an earlier update can arrive after a later
  // change of the same key was made here, and shows the earlier value until the later state comes.
  template <typename Predicate>
  void settleUpdatesUntil(Predicate holds) {
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
    ASSERT_TRUE(wait_until(holds));
    loop_->drain();
  }
  // The keys and values the server was sent, all updates merged.
  jsonette::Json::object sentPreferences() const {
    jsonette::Json::object merged;
    for (const jsonette::Json& update : preferenceUpdates()) {
      for (const auto& [key, value] : update.object_items()) merged[key] = value;
    }
    return merged;
  }

  // The "user_changed_setting" events, as {"name": ..., "value": ...}, in order.
  std::vector<jsonette::Json> settingEvents() {
    std::vector<jsonette::Json> settings;
    for (const jsonette::Json& event : events_.events()) {
      if (event["event_type"] == jsonette::Json("user_changed_setting"))
        settings.push_back(event["extra_data"]);
    }
    return settings;
  }
  static jsonette::Json setting(const char* name, const jsonette::Json& value) {
    return jsonette::Json::object{{"name", name}, {"value", value}};
  }

  // Links this device to the maker account, as signing in does, unless it is linked already. Waits
  // for the link's own answer: a state the server pushed after an earlier update may come first.
  void linkToMakerAccount() {
    if (kestrun::Api::userIsHarnvikLinked()) return;
    enum class Link { kWaiting, kLinked, kFailed };
    auto link = std::make_shared<std::atomic<Link>>(Link::kWaiting);
    ASSERT_NO_FATAL_FAILURE(changeAndSettle(1, [link] {
      kestrun::LibKestrun::linkHarnvikWithUser(
          LinkedUser{}, [link](const std::string&) { *link = Link::kLinked; },
          [link](kestrun::KSUserActionErrorType) { *link = Link::kFailed; });
    }));
    ASSERT_TRUE(drain_until([&] { return link->load() != Link::kWaiting; })) << "the link was not answered";
    ASSERT_EQ(link->load(), Link::kLinked) << "the server refused the link";
    ASSERT_TRUE(kestrun::Api::userIsHarnvikLinked());
  }
  // Runs `change`, whose requests the server answers with `states` pushes of the user's state (one
  // per preference update or link), then waits for those states and settles. The state follows
  // the server's answer: one that came after the test's next change would bring back the values
  // from before that change until the next state.
  template <typename Change>
  void changeAndSettle(int states, Change change) {
    auto applied = std::make_shared<std::atomic<int>>(0);
    kestrun::LibKestrun::listenToUpdatedFromStateDoc(
        [applied](const std::string&, const std::string&) { ++*applied; }, applied.get());
    change();
    const bool arrived = drain_until([&] { return applied->load() >= states; });
    kestrun::LibKestrun::stopListeningForIdentifier(applied.get());
    ASSERT_TRUE(arrived) << "the server's state did not follow the change";
    ASSERT_NO_FATAL_FAILURE(settleUpdates());
  }
  // Another device of the linked user, joined at the server when first asked for and kept for the
  // test; null, with a failure added, when it could not join.
  sync_server_test::SyncClient* anotherDevice() {
    if (device_) return device_.get();
    sync_server_test::trust_authority(server_->authority_pem());
    auto device = std::make_unique<sync_server_test::SyncClient>(server_->port());
    if (!device->wait_connected()) {
      ADD_FAILURE() << "the other device did not connect";
      return nullptr;
    }
    const jsonette::Json reply = device->request("USER_NEW_DEVICE", anotherDeviceJoining());
    if (!reply["result"].is_object()) {
      ADD_FAILURE() << reply.dump();
      return nullptr;
    }
    device->authenticate(reply["result"]);
    device_ = std::move(device);
    return device_.get();
  }

  // Another device of this user sets preferences at the server, which pushes the user's state to
  // this device; waits until `arrived` holds here.
  template <class Pred>
  void changeOnAnotherDevice(const jsonette::Json::object& preferences, Pred arrived) {
    ASSERT_NO_FATAL_FAILURE(linkToMakerAccount());
    sync_server_test::SyncClient* device = anotherDevice();
    ASSERT_TRUE(device);
    device->request("PREFERENCE_UPDATE", jsonette::Json::object{{"preferences", preferences}});
    ASSERT_TRUE(drain_until(arrived));
    updatesBefore_ = received("PREFERENCE_UPDATE").size();
  }

  ScopedEventLog events_{dir_.file("Ledger Logfiles")};
  size_t updatesBefore_ = 0;
  std::unique_ptr<sync_server_test::SyncClient> device_;
};

}  // namespace kestrun_test
