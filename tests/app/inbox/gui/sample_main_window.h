// The fixture of the inbox's real-window tests: the real main window over the real core and
// bridge, with the sample mailbox synced from a local sync server (which records what it receives)
// as after a user signed in, the list holding its first results with the first row selected and
// the window drawn.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "support/local_server_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "tests/tools/sync_server/sample_device.h"
#include "tools/sync_server/sync_server.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {

// Builds a whole signed-in application for each test and takes it down again. The constructor
// points the cache and config directories into a temporary directory and resets the shell's
// singletons, so that runs share no state. SetUp then works from the bottom up: backend, bundle
// and settings, the server, the core pointed at its ports, a device, an account, the first sync,
// and last the window. Each asynchronous step is waited for before the next begins. Derived tests
// drive `controller_` and `inbox_` and read from `server_` what arrived.
class SampleMainWindowTest : public ::testing::Test {
 protected:
  // `bundleIdentifier` names the test's own bundle (and so its settings).
  explicit SampleMainWindowTest(std::string bundleIdentifier)
      : bundleIdentifier_(std::move(bundleIdentifier)),
        caches_("XDG_CACHE_HOME", dir_.file("caches")),
        config_("XDG_CONFIG_HOME", dir_.file("config")) {
    kestrun_test::resetShellSingletons();
  }

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{bundleIdentifier_, "2.10", "2100", KESTRUN_BUNDLE_RESOURCES}));
    kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));

    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    // Tests read the recorded requests back through `received`, for example to find the archived
    // items.
    options.record_requests = true;
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
    CoreEnvironment environment;
    // The ports are read from the running server, so it has to be constructed before the core is
    // set up.
    environment.server = kestrun_test::local_server_env(server_->port(), server_->resource_port(),
                                                        sync_server_test::test_key());
    ASSERT_EQ(LibKestrun::setup(environment), std::nullopt);

    // The callback holds its own share of the flag, so a notification that comes after SetUp has
    // returned early still writes to live memory.
    auto synced = std::make_shared<std::atomic<bool>>(false);
    // Registered before `connect`, so that the first sync can't complete unheard; `this` is the
    // identifier that TearDown unregisters.
    Api::listenToInitialSyncCompletedNotificationWithNotificationBlock(
        [synced](const std::string&, const std::string&) { *synced = true; }, this);
    LibKestrun::registerAnonymousDevice();
    ASSERT_TRUE(kestrun_test::wait_until([] { return Api::deviceIsRegistered(); }));
    const sync_server::SampleAccount& sample = sync_server_test::sample_account("acct-example-com");
    // 0 while pending, 1 once added, -1 on an error: a refusal ends the wait at once and fails the
    // check for 1 below.
    auto added = std::make_shared<std::atomic<int>>(0);
    kestrun_test::BridgeProbe::core().add_email_account(
        sample.address, sample.access_code, libkestrun::EmailAccountType::Gmail, "en",
        [added](std::string) { *added = 1; }, [added](libkestrun::AccountActionErrorType) { *added = -1; });
    ASSERT_TRUE(kestrun_test::wait_until([&] { return *added != 0; }));
    ASSERT_EQ(*added, 1);
    LibKestrun::connect();
    ASSERT_TRUE(kui::testing::waitFor([&] { return synced->load(); }));

    controller_ = MainWindowController::mainWindowController();
    controller_->launch();
    ASSERT_TRUE(kui::testing::showAndWait(controller_->mainWindow()));
    inbox_ = InboxViewController::inboxViewController();
    // The list's first results select its first row.
    ASSERT_TRUE(kui::testing::waitFor(
        [&] { return inbox_->handler() && inbox_->handler()->count() > 3 && inbox_->selectedItem(); }));
    ASSERT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
  }

  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, so `controller_` may still be null
    // here.
    Api::stopListeningForIdentifier(this);
    if (controller_) controller_->tearDown();
    controller_.reset();
    inbox_.reset();
    kestrun_test::resetShellSingletons();
    // The core shuts down while the server still exists.
    Api::shutDown();
    server_.reset();
    kui::Defaults::setStandard(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  std::string bundleIdentifier_;
  // Declared before `caches_` and `config_`, whose initializers take paths from it; it is also
  // destroyed after them.
  kestrun_test::TempDir dir_;
  kestrun_test::ScopedEnv caches_;
  kestrun_test::ScopedEnv config_;
  std::unique_ptr<sync_server::SyncServer> server_;
  std::shared_ptr<MainWindowController> controller_;
  std::shared_ptr<InboxViewController> inbox_;
};

}  // namespace kestrun
