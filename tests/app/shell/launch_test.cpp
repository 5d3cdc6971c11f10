// Launching: the chain of start-up states by who is signed in and what the core holds, the
// one-time loading work, installing by class, the dock's reopen and a damaged bundle.
#include <filesystem>

#include "app/preferences/preferences_window_controller.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::Api;

TEST_F(ShellTest, SignedOutLaunchLoadsOnceAndShowsSignIn) {
  launch();
  EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
  EXPECT_TRUE(delegate_->launchFinished());
  EXPECT_TRUE(kestrun::KSAppStateLoading::coreLoaded());
  EXPECT_EQ(welcomeStep(), "welcome");
  EXPECT_TRUE(mainWindowEvents().empty());
  EXPECT_EQ(stateChanges(), std::vector<std::string>{"app_state_hv_auth"});
  EXPECT_EQ(eventValues("user_launched_app", "event_type").size(), 1u);
  EXPECT_EQ(eventValues("state_change", "internal_beta"), std::vector<std::string>{"0"});
  EXPECT_EQ(eventValues("state_change", "bundle_id"), std::vector<std::string>{kIdentifier});
  // The one-time work: the loggers, the crash reporter and the update framework.
  EXPECT_EQ(logged_->messages(kui::LogLevel::kError), std::vector<std::string>{"Logger instance installed"});
  EXPECT_EQ(logged_->messages(kui::LogLevel::kWarning), std::vector<std::string>{"Logger instance installed"});
  EXPECT_EQ(crashReporter_->keys, std::vector<std::string>{std::string(40, 'a')});
  EXPECT_EQ(updater_->calls, (std::vector<std::string>{"reset cycle", "background check"}));
  EXPECT_FALSE(kestrun::UserNotificationManager::instance()->launchNotification());

  // A dock click after the window was closed runs the chain again: the sign-in view shows again,
  // though its state was installed, and nothing is loaded twice.
  const auto signIn = delegate_->appState();
  kestrun::WelcomeWindowController::createdWelcomeWindowController()->welcomeWindow()->performClose();
  ASSERT_EQ(welcomeStep(), "");
  EXPECT_TRUE(delegate_->applicationShouldHandleReopen(false));
  EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
  EXPECT_NE(delegate_->appState(), signIn);
  EXPECT_EQ(welcomeStep(), "welcome");
  EXPECT_EQ(logged_->messages(kui::LogLevel::kError).size(), 1u);
  EXPECT_EQ(crashReporter_->keys.size(), 1u);
  // With a window showing nothing changes.
  const auto shown = delegate_->appState();
  EXPECT_TRUE(delegate_->applicationShouldHandleReopen(true));
  EXPECT_EQ(delegate_->appState(), shown);
  EXPECT_EQ(welcomeStep(), "welcome");
}

TEST_F(ShellTest, SavedUserLinkedToTheSameIdWithAccountsReachesTheInboxInOneCall) {
  previousRun("1001", true, "1001");
  launch();
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  // No welcome window was made for nothing.
  EXPECT_EQ(kestrun::WelcomeWindowController::createdWelcomeWindowController(), nullptr);
  EXPECT_EQ(mainWindowEvents(), std::vector<std::string>{"launch"});
  EXPECT_EQ(stateChanges(), std::vector<std::string>{"app_state_inbox"});
  EXPECT_EQ(kestrun::PVViewStack::root(), "inbox");
  ASSERT_TRUE(kestrun::KSUser::currentUser());
  EXPECT_EQ(Api::userID(), "1001");

  // In the inbox a dock click shows the main window (here ordered out before) and changes no state.
  const auto inbox = delegate_->appState();
  const auto window = kestrun::MainWindowController::createdMainWindowController()->mainWindow();
  window->orderOut();
  EXPECT_TRUE(delegate_->applicationShouldHandleReopen(false));
  EXPECT_EQ(delegate_->appState(), inbox);
  EXPECT_TRUE(window->isVisible() && window->isKeyWindow());
  EXPECT_EQ(mainWindowEvents(), (std::vector<std::string>{"launch", "show"}));
}

TEST_F(ShellTest, SavedUserOtherThanTheLinkedOneUnregistersThisDevice) {
  previousRun("1001", false, "2002");
  // Open before the unlink: the main window's tearDown closes it.
  const auto preferences = kestrun::PreferencesWindowController::sharedPreferencesWindowController();
  preferences->launch();
  launch();
  EXPECT_EQ(stateName(), "KSAppStateDeviceUnlink");
  EXPECT_TRUE(stateChanges().empty());
  // Unregistered, then the chain starts over: the main window goes and the saved user links.
  ASSERT_TRUE(drain_until([&] { return stateName() != "KSAppStateDeviceUnlink"; }));
  EXPECT_TRUE(server_->devices_of("1001").empty());
  // The main window, never launched here, was torn down: the unlink state made its controller.
  auto main = kestrun::MainWindowController::createdMainWindowController();
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->isLaunched());
  EXPECT_TRUE(mainWindowEvents().empty());
  EXPECT_FALSE(preferences->window());
  EXPECT_EQ(kestrun::PreferencesWindowController::createdPreferencesWindowController(), nullptr);
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateNoAccounts"; }));
  EXPECT_EQ(Api::userID(), "2002");
  EXPECT_EQ(welcomeStep(), "pick provider");
}

TEST_F(ShellTest, InstallingAStateOfTheInstalledClassDoesNothing) {
  makeDelegate();
  auto first = std::make_shared<CountingState>(delegate_);
  delegate_->appStateChanged(first);
  auto second = std::make_shared<CountingState>(delegate_);
  delegate_->appStateChanged(second);
  EXPECT_EQ(delegate_->appState(), first);
  EXPECT_EQ(first->leaves, 0);
  EXPECT_TRUE(first->isEqual(*second));

  auto initial = std::make_shared<kestrun::KSAppStateInitial>(delegate_);
  EXPECT_FALSE(first->isEqual(*initial));
  delegate_->appStateChanged(initial);
  EXPECT_EQ(delegate_->appState(), initial);
  EXPECT_EQ(first->leaves, 1);
  // Neither state has an event or a window.
  EXPECT_EQ(kestrun::WelcomeWindowController::createdWelcomeWindowController(), nullptr);
  EXPECT_TRUE(mainWindowEvents().empty());
}

TEST_F(ShellTest, ADamagedBundleQuitsAfterOkWithoutTheCore) {
  const std::string copy = dir_.file("bundle");
  std::filesystem::copy(KESTRUN_BUNDLE_RESOURCES, copy, std::filesystem::copy_options::recursive);
  if (kestrun::KTIntegrityChecker::shippedDigests().empty()) GTEST_SKIP() << "no web resources shipped";
  std::filesystem::remove(copy + "/" + kestrun::KTIntegrityChecker::shippedDigests().front().resource);
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{kIdentifier, "2.10", kVersion, copy}));

  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  launch();
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Kestrun is Corrupted");
  EXPECT_EQ(answers_.presentations()[0].informativeText,
            "Please download the app again from https://www.kestrun.net");
  EXPECT_EQ(terminations_, 1);
  EXPECT_EQ(stateName(), "none");
  EXPECT_FALSE(delegate_->launchFinished());
  EXPECT_FALSE(kestrun::KSAppStateLoading::coreLoaded());
  // Quitting touches no core.
  EXPECT_TRUE(delegate_->applicationShouldTerminate());
}

}  // namespace
}  // namespace shell_test
