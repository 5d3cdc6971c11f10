// Rounds of connect, disconnect and shut-down against a server that closes and opens again on the
// same ports: each round ends with the core destroyed and its connection closed at the server, and
// the next core connects as the first did. (A disconnect only puts the connection to sleep: the core
// wakes it again for anything it still has to send, so a round does not wait for it to close.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::LibKestrun;

class ReconnectRoundsTest : public BridgeServerTest {
 protected:
  // The server again, on the ports and over the state it had, so the core's settings still hold.
  void reopenServer() {
    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    options.port = port_;
    options.resource_port = resourcePort_;
    server_ = std::make_unique<sync_server::SyncServer>(options);
  }

  bool waitForConnections(bool open) {
    return wait_until([&] { return server_ && (server_->open_connections() > 0) == open; });
  }

  uint16_t port_ = server_->port();
  uint16_t resourcePort_ = server_->resource_port();
};

// What happens between connect and shut-down in a round.
enum class Round {
  kDisconnectWhenConnected,   // the plain way out
  kServerClosesThenReopens,   // the connection dropped by the server, then made again
  kShutDownWhileConnecting,   // no wait for the connection
  kShutDownWithServerClosed,  // the server gone, no disconnect first
  kDisconnectRightAfterConnect,
};

TEST_F(ReconnectRoundsTest, EachRoundEndsWithTheCoreDestroyedAndTheNextConnects) {
  const kestrun::CoreEnvironment environment = this->environment();
  ASSERT_EQ(LibKestrun::setup(environment), std::nullopt);
  LibKestrun::registerAnonymousDevice();
  ASSERT_TRUE(wait_until([] { return Api::deviceIsRegistered(); })) << "waited for the registration";
  const Round rounds[] = {Round::kDisconnectWhenConnected,     Round::kServerClosesThenReopens,
                          Round::kShutDownWhileConnecting,     Round::kServerClosesThenReopens,
                          Round::kShutDownWithServerClosed,    Round::kDisconnectRightAfterConnect,
                          Round::kDisconnectWhenConnected,     Round::kServerClosesThenReopens,
                          Round::kDisconnectRightAfterConnect, Round::kShutDownWithServerClosed};
  int number = 0;
  for (const Round round : rounds) {
    SCOPED_TRACE("round " + std::to_string(number++));
    if (!server_) reopenServer();
    if (!BridgeProbe::isInstalled()) {
      ASSERT_EQ(LibKestrun::setup(environment), std::nullopt);
    }
    ASSERT_TRUE(Api::deviceIsRegistered()) << "the device stays registered in the caches";
    LibKestrun::connect();
    switch (round) {
      case Round::kDisconnectWhenConnected:
        ASSERT_TRUE(waitForConnections(true)) << "waited for the connection";
        LibKestrun::disconnect();
        break;
      case Round::kServerClosesThenReopens:
        ASSERT_TRUE(waitForConnections(true)) << "waited for the connection";
        server_.reset();
        LibKestrun::disconnect();
        reopenServer();
        LibKestrun::connect();
        ASSERT_TRUE(waitForConnections(true)) << "waited for the connection to the reopened server";
        LibKestrun::disconnect();
        break;
      case Round::kShutDownWhileConnecting:
        break;
      case Round::kShutDownWithServerClosed:
        ASSERT_TRUE(waitForConnections(true)) << "waited for the connection";
        server_.reset();
        break;
      case Round::kDisconnectRightAfterConnect:
        LibKestrun::disconnect();
        break;
    }
    Api::shutDown();
    EXPECT_FALSE(BridgeProbe::isInstalled());
    EXPECT_FALSE(Api::isConnected()) << "no core: the empty answer";
    if (server_) {
      ASSERT_TRUE(waitForConnections(false)) << "waited for the server to see the connection closed";
    }
  }
  EXPECT_TRUE(log_.messages(kui::LogLevel::kError).empty()) << log_.messages(kui::LogLevel::kError).front();
}

}  // namespace
}  // namespace kestrun_test
