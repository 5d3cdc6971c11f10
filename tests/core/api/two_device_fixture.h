// The real core against the local sync server as one of two devices of a user: this device's
// identity is registered and stored before its core starts, and a second device of the same user
// stays connected over a connection of the test's own, through which a test acts as another
// device would.
//
// Threads: the test's thread; on_core() for the core thread's work.
#pragma once

#include <memory>
#include <string>

#include "api_fixture.h"
#include "core/foundation/memory_store.h"
#include "core/model/harnvik_credentials.h"
#include "core/sync/server_client.h"
#include "tests/tools/sync_server/sample_device.h"

namespace kestrun_test {

class ApiTwoDeviceTest : public ApiServerTest {
 protected:
  // Registers this device and a second one of user `uid`; the second stays connected.
  explicit ApiTwoDeviceTest(std::string uid) : uid_(std::move(uid)) {
    sync_server_test::SyncClient wire(server_->port());
    EXPECT_TRUE(wire.wait_connected());
    const jsonette::Json state = register_device(wire, "this device");
    sync_server_test::store_identity(store_, state);
    user_id_ = state["user_id"].string_value();
    device_id_ = state["device_id"].string_value();
    EXPECT_TRUE(other_.wait_connected());
    const jsonette::Json other = register_device(other_, "other device");
    other_device_id_ = other["device_id"].string_value();
    other_.authenticate(other);
    // The login is silent; an answered request that needs it shows it is done.
    EXPECT_TRUE(other_.request("USER_SNAPSHOT", jsonette::Json::object{})["error"].is_null());
  }

  jsonette::Json register_device(sync_server_test::SyncClient& client, const std::string& name) const {
    return client.request("USER_NEW_DEVICE",
                          jsonette::Json::object{{"name", name},
                                                 {"type", "macos"},
                                                 {"vendor_id", name},
                                                 {"harnvik_credentials", jsonette::Json::object{{"uid", uid_}}}})["result"];
  }

  // Builds the core over the device's store (again, after a first run) and connects it; returns
  // once the connection serves requests.
  void start_device() {
    api_.reset();
    libkestrun::Overrides overrides;
    overrides.kv_store = store_;
    start(server_config(), overrides);
    // A signed-in user connects with the credentials of its sign-in.
    api_->useHarnvikCredentials(std::make_shared<libkestrun::HarnvikCredentialsOAuth1>(2, uid_, "token", "token-secret"));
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
          "AUTO_SWIPE_RULES_GET", jsonette::Json::object{{"user_id", user_id_}, {"limit", 1}, {"before", 1}}, probe,
          true);
    });
    return wait_until([&] { return reply(probe).is_object(); });
  }

  // The server's answer to this device's request `id`; null while none.
  jsonette::Json reply(const std::string& id) const {
    for (const jsonette::Json& message : traced("Received message"))
      if (message["id"] == jsonette::Json(id)) return message;
    return jsonette::Json();
  }

  std::string uid_;
  std::shared_ptr<libkestrun::MemoryStore> store_ = std::make_shared<libkestrun::MemoryStore>();
  sync_server_test::SyncClient other_{server_->port()};
  std::string user_id_;
  std::string device_id_;
  std::string other_device_id_;
  int probes_ = 0;
};

}  // namespace kestrun_test
