// This device at the servers: the vendor id kept across restarts, registration with the signed-in
// user's credentials as the servers see it, the ids before and after, and the background syncs.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "bridge_fixture.h"
#include "handoff.h"
#include "jsonette/json.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::LibKestrun;

class User : public kestrun::HarnvikUser {
 public:
  User(std::string id, std::string token) : id_(std::move(id)), token_(std::move(token)) {}
  std::string userId() const override { return id_; }
  std::string token() const override { return token_; }
  std::string tokenSecret() const override { return "secret-" + id_; }

 private:
  std::string id_;
  std::string token_;
};

TEST_F(BridgeTest, TheVendorIdIsMadeOnceAndSurvivesARestart) {
  const std::string id = Api::macVendorID();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  for (char c : id)
    EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(c)) << id;
  EXPECT_EQ(Api::macVendorID(), id);

  // A new process reads the settings file again.
  kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));
  EXPECT_EQ(Api::macVendorID(), id);
  EXPECT_EQ(kui::Defaults::standard()->stringForKey("kestrun.application.uuid.key"), id);
}

TEST_F(BridgeServerTest, RegistrationShowsTheDesktopTypeTheVendorIdAndTheHostName) {
  set_up();
  EXPECT_EQ(Api::userID(), "");
  EXPECT_EQ(Api::deviceID(), "");
  EXPECT_FALSE(Api::deviceIsRegistered());

  // A token may be empty: the credentials still go.
  Handoff<std::string> registered;
  LibKestrun::registerDeviceWithUser(
      User("harnvik-anna", ""), [&](const std::string& id) { registered.set(id); },
      [&](kestrun::KSUserActionErrorType error) { registered.set("failed " + std::to_string(int(error))); });
  EXPECT_EQ(registered.wait(), std::optional<std::string>("harnvik-anna"));
  EXPECT_TRUE(Api::deviceIsRegistered());
  EXPECT_TRUE(Api::userIsHarnvikLinked());
  EXPECT_EQ(Api::userID(), "harnvik-anna");

  std::string error;
  const jsonette::Json device = jsonette::Json::parse(server_->device_doc(Api::deviceID()), error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(device["type"].string_value(), "macos");
  EXPECT_EQ(device["vendor_id"].string_value(), Api::macVendorID());
  EXPECT_EQ(device["name"].string_value(), Api::macDeviceName());
  EXPECT_FALSE(Api::macDeviceName().empty());

  // Unregistering gives the old user id and forgets the identity.
  Handoff<std::string> unregistered;
  Api::unregisterDeviceWithReason(
      0, [&](const std::string& id) { unregistered.set(id); },
      [&](kestrun::KSUserActionErrorType error) {
        unregistered.set("failed " + std::to_string(int(error)));
      });
  EXPECT_EQ(unregistered.wait(), std::optional<std::string>("harnvik-anna"));
  EXPECT_FALSE(Api::deviceIsRegistered());
  EXPECT_TRUE(server_->devices_of("harnvik-anna").empty());
}

// An anonymous registration linked to the signed-in user becomes that user's.
TEST_F(BridgeServerTest, LinkingAnAnonymousDeviceMakesItTheUsers) {
  set_up();
  LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  EXPECT_FALSE(Api::userIsHarnvikLinked());
  LibKestrun::connect();

  Handoff<std::string> linked;
  LibKestrun::linkHarnvikWithUser(
      User("harnvik-ben", "token-ben"), [&](const std::string& id) { linked.set(id); },
      [&](kestrun::KSUserActionErrorType error) { linked.set("failed " + std::to_string(int(error))); });
  EXPECT_EQ(linked.wait(), std::optional<std::string>("harnvik-ben"));
  EXPECT_TRUE(wait_until([] { return Api::userIsHarnvikLinked(); }));
  EXPECT_EQ(Api::userID(), "harnvik-ben");
}

// While the connection is up a background sync has nothing to do: -2, to the block once (on the
// core thread) and to the blocking form.
TEST_F(BridgeServerTest, ABackgroundSyncGivesItsResultToItsBlockOnce) {
  set_up();
  LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); }));
  LibKestrun::connect();
  ASSERT_TRUE(wait_until([] { return Api::isConnected(); }));

  Handoff<kestrun::KSBackgroundFetchResult> result;
  std::atomic<int> calls{0};
  LibKestrun::backgroundSync([&](kestrun::KSBackgroundFetchResult value) {
    ++calls;
    result.set(value);
  });
  EXPECT_EQ(result.wait(), std::optional<kestrun::KSBackgroundFetchResult>(-2));
  // An empty block is accepted.
  LibKestrun::backgroundSync(nullptr);
  EXPECT_EQ(LibKestrun::backgroundSyncBlocking(), -2);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrun_test
