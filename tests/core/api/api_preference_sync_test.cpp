// Preferences changed on this device against the user states the local sync server pushes, with a
// second device of the same user changing other keys: a state answering an earlier change never
// undoes a later one, an unanswered change holds its key across a restart until the outgoing queue
// drains, and a refused change lets the server's copy in again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "core/accounts/harnvik_credentials.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/pref_manager.h"
#include "core/sync/server_client.h"
#include "tests/tools/sync_server/sample_device.h"

namespace kestrun_test {
namespace {

using jsonette::Json;

const char kPrefsUser[] = "u-pref-sync";

class ApiPreferenceSyncTest : public ApiServerTest {
 protected:
  // Registers this device and a second one of the same user; the second stays connected.
  ApiPreferenceSyncTest() {
    sync_server_test::SyncClient wire(server_->port());
    EXPECT_TRUE(wire.wait_connected());
    const Json state = register_for_user(wire, "this device");
    sync_server_test::store_identity(store_, state);
    user_id_ = state["user_id"].string_value();
    EXPECT_TRUE(other_.wait_connected());
    other_.authenticate(register_for_user(other_, "other device"));
    // The login is silent; an answered request that needs it shows it is done.
    EXPECT_TRUE(other_.request("USER_SNAPSHOT", Json::object{})["error"].is_null());
  }

  static Json register_for_user(sync_server_test::SyncClient& client, const std::string& name) {
    return client.request("USER_NEW_DEVICE", Json::object{{"name", name},
                                                           {"type", "macos"},
                                                           {"vendor_id", name},
                                                           {"harnvik_credentials",
                                                            Json::object{{"uid", kPrefsUser}}}})["result"];
  }

  // Builds the core over the device's store (again, after a first run) and connects it.
  void start_device() {
    api_.reset();
    libkestrun::Overrides overrides;
    overrides.kv_store = store_;
    start(server_config(), overrides);
    // A signed-in user connects with the credentials of its sign-in.
    api_->useHarnvikCredentials(
        std::make_shared<libkestrun::HarnvikCredentialsOAuth1>(2, kPrefsUser, "token", "token-secret"));
    // A request deferred until the device is authenticated: once it is answered, later messages
    // go out at once.
    // Wanted by the application: the connection stays while no request is pending.
    api_->connect();
    ASSERT_TRUE(answered_in_turn());
  }

  // Sends a request the server answers; true once it has, and so has served everything this
  // device sent before it (one connection's requests are served in order).
  bool answered_in_turn() {
    const std::string probe = "probe-" + std::to_string(++probes_);
    on_core([&] {
      libkestrun::internal::server_client_send(
          "AUTO_SWIPE_RULES_GET", Json::object{{"user_id", user_id_}, {"limit", 1}, {"before", 1}}, probe, true);
    });
    return wait_until([&] { return reply(probe).is_object(); });
  }

  // The last PREFERENCE_UPDATE this device sent that carries `key` = `value`; null while none.
  Json sent_update(const std::string& key, const Json& value) const {
    Json found;
    for (const Json& message : traced("Sending message")) {
      const std::vector<Json> batch = message.is_array() ? message.array_items() : std::vector<Json>{message};
      for (const Json& request : batch) {
        if (request["method"] == Json("PREFERENCE_UPDATE") && request["params"]["preferences"][key] == value)
          found = request;
      }
    }
    return found;
  }
  Json reply(const std::string& id) const {
    for (const Json& message : traced("Received message"))
      if (message["id"] == Json(id)) return message;
    return Json();
  }
  // The other device changes `changes`; true once the server applied them.
  bool other_device_sets(const Json& changes) {
    const Json reply = other_.request("PREFERENCE_UPDATE", Json::object{{"preferences", changes}});
    return reply.is_object() && reply["error"].is_null();
  }
  // True once the other device heard a user state with `key` = `value`.
  bool other_device_hears(const std::string& key, const Json& value) {
    return other_
        .wait_for_notification("USER_STATE",
                               [&](const Json& params) { return params["preferences"][key] == value; })
        .is_object();
  }

  std::shared_ptr<libkestrun::MemoryStore> store_ = std::make_shared<libkestrun::MemoryStore>();
  sync_server_test::SyncClient other_{server_->port()};
  std::string user_id_;
  int probes_ = 0;
};

TEST_F(ApiPreferenceSyncTest, AStateOfAnEarlierChangeDoesNotUndoALaterOneUntilTheQueueDrains) {
  start_device();
  libkestrun::pref_manager_set_badge_type(2);
  ASSERT_TRUE(wait_until([&] { return sent_update("badge_type", Json(2)).is_object(); }));
  ASSERT_TRUE(wait_until([&] { return reply(sent_update("badge_type", Json(2))["id"].string_value()).is_object(); }));

  // The later change reaches the server but is never answered: it waits in the outgoing queue.
  server_->drop_next("PREFERENCE_UPDATE", 1);
  libkestrun::pref_manager_set_badge_type(3);
  ASSERT_TRUE(wait_until([&] { return sent_update("badge_type", Json(3)).is_object(); }));
  ASSERT_TRUE(answered_in_turn()) << "the server has dropped the change";
  ASSERT_TRUE(other_device_sets(Json::object{{"months_for_someday", 6}}));
  ASSERT_TRUE(wait_until([] { return libkestrun::pref_manager_get_months_for_someday() == 6; }))
      << "the other device's change applies";
  EXPECT_EQ(libkestrun::pref_manager_get_badge_type(), 3) << "the state carried the earlier badge_type 2";

  // A new core on the same files: the queued change still holds its key, and is not answered on
  // this connection either.
  server_->drop_next("PREFERENCE_UPDATE", 1);
  start_device();
  // The queued change went out on connecting, ahead of this request.
  ASSERT_TRUE(answered_in_turn()) << "the server has dropped the change again";
  ASSERT_TRUE(other_device_sets(Json::object{{"months_for_someday", 7}}));
  ASSERT_TRUE(wait_until([] { return libkestrun::pref_manager_get_months_for_someday() == 7; }));
  EXPECT_EQ(libkestrun::pref_manager_get_badge_type(), 3);

  // Once the queue drains the server has the later value and both devices agree.
  start_device();
  EXPECT_TRUE(other_device_hears("badge_type", Json(3)));
  EXPECT_EQ(libkestrun::pref_manager_get_badge_type(), 3);
}

TEST_F(ApiPreferenceSyncTest, ARefusedChangeReleasesItsKey) {
  start_device();
  server_->fail_next("PREFERENCE_UPDATE", 1, "P1");
  libkestrun::pref_manager_set_badge_type(4);
  ASSERT_TRUE(wait_until([&] { return sent_update("badge_type", Json(4)).is_object(); }));
  const std::string id = sent_update("badge_type", Json(4))["id"].string_value();
  ASSERT_TRUE(wait_until([&] { return reply(id).is_object(); }));
  EXPECT_FALSE(reply(id)["error"].is_null());

  ASSERT_TRUE(other_device_sets(Json::object{{"badge_type", 5}}));
  EXPECT_TRUE(wait_until([] { return libkestrun::pref_manager_get_badge_type() == 5; }))
      << "the refused change would otherwise hold badge_type until a restart";
}

}  // namespace
}  // namespace kestrun_test
