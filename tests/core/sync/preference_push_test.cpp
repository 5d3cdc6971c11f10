// The one-way preference and push registration requests against the local sync server.
#include <gtest/gtest.h>

#include "requests_fixture.h"

namespace kestrun_test {
namespace {

TEST_F(RequestsTest, PreferenceUpdateIsAcknowledgedAndReachesTheOtherDevice) {
  start();
  const Json state = sign_in(Json::object{{"uid", "u-prefs"}});
  // Signs in with the same uid as the client, so the server sees two devices of one user and has
  // one to tell of the other's change.
  sync_server_test::SyncClient other(server_->port());
  ASSERT_TRUE(other.wait_connected());
  other.authenticate(other.request(
      "USER_NEW_DEVICE", Json::object{{"name", "other"},
                                      {"type", "macos"},
                                      {"vendor_id", "V2"},
                                      {"harnvik_credentials", Json::object{{"uid", "u-prefs"}}}})["result"]);
  // The login is silent; the server answers one connection's requests in order, so an answered
  // request that needs it shows the other device is logged in before the update is sent.
  const Json logged_in = other.request("USER_SNAPSHOT", Json::object{});
  ASSERT_TRUE(logged_in.is_object() && logged_in["error"].is_null()) << logged_in.dump();
  run([&] { client_->preference_client().sendPreferences(Json::object{{"push", true}}); });
  const Json sent = last_sent("PREFERENCE_UPDATE");
  // The client wraps the given object under "preferences" and adds nothing beside it.
  EXPECT_EQ(sent["params"], Json(Json::object{{"preferences", Json::object{{"push", true}}}}));
  const Json reply = wait_received([&](const Json& m) { return m["id"] == sent["id"]; });
  EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
  // The predicate is needed because a USER_STATE without this preference may arrive first.
  const Json pushed = other.wait_for_notification(
      "USER_STATE", [](const Json& params) { return params["preferences"]["push"] == Json(true); });
  EXPECT_TRUE(pushed.is_object()) << "the other device hears the preference";
  (void)state;
}

TEST_F(RequestsTest, PushRegistrationNamesTheTypeAndTheToken) {
  start();
  const std::string device_id = sign_in()["device_id"].string_value();
  auto& push = client_->push_client();
  // The trace redacts the token, so what the server stored for the device shows what went out.
  auto registered = [&](const std::function<void()>& step) {
    // Counted before the step, so that last_sent below finds this step's request and not an
    // earlier one.
    const size_t before = sent_count("PUSH_REGISTER");
    run(step);
    EXPECT_TRUE(wait_until([&] { return sent_count("PUSH_REGISTER") > before; }));
    const Json sent = last_sent("PUSH_REGISTER");
    EXPECT_EQ(sent["params"]["push_token"], Json("[redacted]"));
    // The device document is read only after the reply; before it, the values of the previous step
    // could still be there.
    const Json reply = wait_received([&](const Json& m) { return m["id"] == sent["id"]; });
    EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
    std::string error;
    return Json::parse(server_->device_doc(device_id), error)["push"];
  };
  // Opened over the store the push client uses, so a key written here is what that client reads.
  libkestrun::JsonKvStore json(store_);
  struct Step {
    const char* name;
    std::function<void()> call;
    const char* token;
    const char* type;
  };
  // The steps build on one another through the stored token and override, so their order matters:
  // tok-2 sets "adm", a plain registration keeps it, and tok-3 returns the type to "none".
  const Step steps[] = {
      {"no token yet", [&] { push.registerForPush(); }, "", "none"},
      {"a token on macos", [&] { push.setDeviceToken("tok-1"); }, "tok-1", "none"},
      {"an Amazon token", [&] { push.setAmazonDeviceToken("tok-2"); }, "tok-2", "adm"},
      {"the override stays", [&] { push.registerForPush(); }, "tok-2", "adm"},
      {"an ordinary token drops it", [&] { push.setDeviceToken("tok-3"); }, "tok-3", "none"},
      {"an empty override counts as none",
       [&] {
         json.set("device.token.push.type.override", std::string());
         push.registerForPush();
       },
       "tok-3", "none"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(registered(step.call),
              Json(Json::object{
                  {"app_id", "com.kestrun.test"}, {"push_token", step.token}, {"push_type", step.type}}));
  }

  // Other device kinds derive their own type.
  const std::pair<int32_t, const char*> kinds[] = {
      {1, "apns"}, {2, "apns"}, {3, "apns"}, {4, "gcm"}, {0, "none"}};
  for (const auto& [kind, type] : kinds) {
    // The last step left an empty override in the shared store, so here the type comes from the
    // kind alone: 1 gives "apns" and 4 gives "gcm". Only the type is compared, since the app id
    // differs too.
    libkestrun::internal::PushServerClient other(store_, kind, "app", client_.get());
    EXPECT_EQ(registered([&] { other.registerForPush(); })["push_type"], Json(type)) << kind;
  }
}

}  // namespace
}  // namespace kestrun_test
