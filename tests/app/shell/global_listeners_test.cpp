// What the servers can do to a running application at any time, driven through the local sync
// server's notifications to the signed-in user, and a mail account whose access was revoked.
#include <filesystem>
#include <fstream>

#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::Api;

TEST_F(ShellTest, ARefusedVersionTearsDownResetsAndQuitsAfterOk) {
  launchIntoInbox();
  std::ofstream(caches() + "/from-before") << "x";
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  ASSERT_TRUE(server_->notify_user("1001", "NUKE", "{}"));
  ASSERT_TRUE(drain_until([&] { return terminations_ == 1; }));
  EXPECT_EQ(stateName(), "KSAppStateNeedToUpgrade");
  EXPECT_EQ(mainWindowEvents(), (std::vector<std::string>{"launch", "tearDown"}));
  EXPECT_FALSE(std::filesystem::exists(caches() + "/from-before"));
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Kestrun Out of Date");
  EXPECT_EQ(answers_.presentations()[0].informativeText,
            "Your version (2100) of Kestrun is no longer supported. Press OK to download the latest build.");
  EXPECT_EQ(services_->journal(), std::vector<std::string>{"openURL https://kestrun.test/latest"});
  EXPECT_EQ(stateChanges().back(), "app_state_need_to_upgrade");
}

TEST_F(ShellTest, RemoteUnregistrationLogsCredentialsAndRunsTheChainAgain) {
  launchIntoInbox();
  const size_t requests = linkRequests();
  ASSERT_TRUE(server_->notify_user("1001", "USER_UNAUTHORIZED", R"({"reason":"credentials"})"));
  // The accounts go with the registration; the saved user is still signed in, so the chain links
  // this device for it again and waits for the first mail account. The removal of the accounts and
  // the unregistration may both start the chain, in either order: one link is sent.
  ASSERT_TRUE(drain_until([&] {
    return !eventValues("user_linked_harnvik", "event_type").empty() && stateName() == "KSAppStateNoAccounts";
  })) << stateName();
  EXPECT_EQ(eventValues("user_unlinked_harnvik", "reason"), std::vector<std::string>{"credentials"});
  EXPECT_EQ(Api::userID(), "1001");
  EXPECT_EQ(linkRequests(), requests + 1);
  // Without loading twice.
  EXPECT_EQ(logged_->messages(kui::LogLevel::kError), std::vector<std::string>{"Logger instance installed"});
}

TEST_F(ShellTest, RemoteUnlinkAndRoleChangeSignTheUserOut) {
  struct Case {
    const char* serverReason;
    const char* loggedReason;
  };
  for (const Case& c : {Case{"unlinked", "remote"}, Case{"role", "role"}}) {
    SCOPED_TRACE(c.serverReason);
    launchIntoInbox();
    const auto inbox = delegate_->appState();
    const size_t unlinks = eventValues("user_unlinked_harnvik", "reason").size();
    const size_t requests = linkRequests();
    const size_t dropped = droppedLinkAnswers();
    ASSERT_TRUE(server_->notify_user("1001", "USER_UNAUTHORIZED",
                                     std::string(R"({"reason":")") + c.serverReason + "\"}"));
    ASSERT_TRUE(drain_until([&] { return !kestrun::KSUser::currentUser(); }));
    EXPECT_EQ(eventValues("user_unlinked_harnvik", "reason").at(unlinks), c.loggedReason);
    EXPECT_NE(delegate_->appState(), inbox);
    // Signed out: the device is unregistered and sign-in shows.
    ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateHarnvikAuth"; })) << stateName();
    EXPECT_EQ(welcomeStep(), "welcome");
    // When the accounts went first, the inbox started linking again before the sign-out reached
    // it. That request was sent before the unregistration, so its answer came first and is
    // already handled; it must not have moved the signed-out application on.
    if (linkRequests() > requests) {
      EXPECT_TRUE(drain_until([&] { return droppedLinkAnswers() > dropped; }));
    }
    EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");

    delegate_.reset();
    Api::shutDown();
    resetShell();
    std::filesystem::remove_all(caches());
  }
}

class RevokedAccessTest : public ShellTest {
 protected:
  kestrun::KSAppStateInbox& inbox() { return static_cast<kestrun::KSAppStateInbox&>(*delegate_->appState()); }
  // Launched into the inbox state while the server refuses the account's first snapshot with
  // "U0": the core invalidates the account, and the alert is answered with `button`.
  // The re-authorisation step shows for the sample account, as the bridge or the state opened it.
  static void expectReauthorizationStep() {
    EXPECT_EQ(welcomeStep(), "add account");
    auto step = kestrun::WelcomeWindowController::createdWelcomeWindowController()->addAccountViewController();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->emailType(), 1);
    EXPECT_EQ(step->reauthEmailAddress(), sample().address);
  }
  // The step reports the account authorised again, as it does when the core accepted it.
  static void succeedReauthorization() {
    auto welcome = kestrun::WelcomeWindowController::createdWelcomeWindowController();
    ASSERT_TRUE(welcome);
    auto step = welcome->addAccountViewController();
    step->authorizationSuccess();
    welcome->userDidSuccessfullyAddEmailAccount(sample().account_id);
  }
  void launchWhileAccessIsRevoked(const std::string& button) {
    previousRun("1001", true, "1001");
    server_->fail_next("ACCOUNT_SNAPSHOT", 1, "U0");
    answers_.queue(kui::ScriptedAnswer::pressButtonTitled(button));
    launch();
    ASSERT_EQ(stateName(), "KSAppStateInbox");
    ASSERT_TRUE(drain_until([&] { return !answers_.presentations().empty(); }));
  }
};

TEST_F(RevokedAccessTest, ReauthorizeOpensTheWelcomeWindowUntilDone) {
  ASSERT_NO_FATAL_FAILURE(launchWhileAccessIsRevoked("Reauthorize"));
  ASSERT_EQ(answers_.presentations().size(), 1u);
  const kui::Presentation& alert = answers_.presentations()[0];
  EXPECT_EQ(alert.messageText, "Authorization Revoked");
  EXPECT_EQ(alert.informativeText, "Access for " + sample().address + " has been revoked. Please reauthorize.");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Reauthorize", "Delete Account"}));
  EXPECT_EQ(stateName(), "KSAppStateReauth");
  expectReauthorizationStep();

  const auto first = kestrun::MainWindowController::createdMainWindowController()->mainWindow();
  const auto welcomeWindow = kestrun::WelcomeWindowController::createdWelcomeWindowController()->welcomeWindow();
  succeedReauthorization();
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  EXPECT_EQ(kestrun::WelcomeWindowController::createdWelcomeWindowController(), nullptr);
  EXPECT_FALSE(welcomeWindow->isVisible()) << "no details step over the main window";
  // Launched again without a tearDown: the first window, whose panes moved on, closed.
  const auto second = kestrun::MainWindowController::createdMainWindowController()->mainWindow();
  ASSERT_NE(second, first);
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->delegate(), nullptr);
  EXPECT_EQ(first->controller(), nullptr);
  EXPECT_TRUE(second->isVisible() && second->isKeyWindow());
  // The first became key again when the welcome window closed, before the new one replaced it.
  EXPECT_EQ(mainWindowEvents(), (std::vector<std::string>{"launch", "show", "tearDown", "launch"}));
}

// Closed without re-authorising: the application goes back to the inbox, whose alert offers the
// re-authorisation again, rather than staying in a state with no window of its own.
TEST_F(RevokedAccessTest, ClosingTheReauthorizationWindowGoesBackToTheInboxAndAsksAgain) {
  ASSERT_NO_FATAL_FAILURE(launchWhileAccessIsRevoked("Reauthorize"));
  ASSERT_EQ(stateName(), "KSAppStateReauth");
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  kestrun::WelcomeWindowController::createdWelcomeWindowController()->welcomeWindow()->performClose();
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 2u; }));
  EXPECT_EQ(answers_.presentations()[1].messageText, "Authorization Revoked");
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateReauth"; })) << stateName();
  expectReauthorizationStep();
  EXPECT_TRUE(kestrun::WelcomeWindowController::createdWelcomeWindowController()->welcomeWindow()->isVisible());
}

// The core's notice went out before this run's inbox state listened (here: in an earlier run, and
// the server does not refuse again), so only what the core holds tells of it.
TEST_F(RevokedAccessTest, AnAccountRevokedBeforeTheInboxListenedIsAlertedOnce) {
  ASSERT_NO_FATAL_FAILURE(launchWhileAccessIsRevoked("Reauthorize"));
  ASSERT_EQ(stateName(), "KSAppStateReauth");
  delegate_.reset();
  Api::shutDown();
  resetShell();

  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  launch();
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateReauth"; })) << stateName();
  ASSERT_EQ(answers_.presentations().size(), 2u);
  EXPECT_EQ(answers_.presentations()[1].messageText, "Authorization Revoked");
}

// The server sends every device of the user the user's state whenever the user's settings or
// accounts change (here: another device's), listing the accounts but not their credentials. One
// that comes after the refusal leaves the account revoked: closing the re-authorisation window
// asks again, and so does the next run.
TEST_F(RevokedAccessTest, TheUsersStateFromTheServerLeavesTheAccountRevoked) {
  ASSERT_NO_FATAL_FAILURE(launchWhileAccessIsRevoked("Reauthorize"));
  ASSERT_EQ(stateName(), "KSAppStateReauth");
  const int64_t months = Api::getMonthsForSomedaySnooze() + 4;
  std::unique_ptr<sync_server_test::SyncClient> device = otherDevice();
  device->request(
      "PREFERENCE_UPDATE",
      jsonette::Json::object{{"preferences", jsonette::Json::object{{"months_for_someday", months}}}});
  // The core applies a state's accounts before its settings: once the setting shows, both are in.
  ASSERT_TRUE(drain_until([&] { return Api::getMonthsForSomedaySnooze() == months; }));

  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  kestrun::WelcomeWindowController::createdWelcomeWindowController()->welcomeWindow()->performClose();
  ASSERT_TRUE(drain_until([&] { return answers_.presentations().size() == 2u; }));
  EXPECT_EQ(answers_.presentations()[1].messageText, "Authorization Revoked");
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateReauth"; })) << stateName();

  delegate_.reset();
  Api::shutDown();
  resetShell();
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  launch();
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateReauth"; })) << stateName();
  ASSERT_EQ(answers_.presentations().size(), 3u);
  EXPECT_EQ(answers_.presentations()[2].messageText, "Authorization Revoked");
  expectReauthorizationStep();
}

TEST_F(RevokedAccessTest, DeletingTheLastAccountWhileLinkedShowsTheProviderPicker) {
  ASSERT_NO_FATAL_FAILURE(launchWhileAccessIsRevoked("Delete Account"));
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateNoAccounts"; })) << stateName();
  EXPECT_FALSE(Api::hasAccounts());
  EXPECT_EQ(welcomeStep(), "pick provider");
  const std::vector<std::string> changes = stateChanges();
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[changes.size() - 2], "app_state_welcome");
  EXPECT_EQ(changes.back(), "app_state_pick_provider");
}

TEST_F(RevokedAccessTest, TheBridgesReauthorizationReachesTheWelcomeWindow) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  kestrun::LibKestrun::handleGenericAccountStatusNotification(jsonette::Json::object{
      {"title", "Trouble"}, {"message", "Sign in again"}, {"account_id", sample().account_id},
      {"reauth_required", true}});
  expectReauthorizationStep();
  succeedReauthorization();
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  EXPECT_EQ(welcomeStep(), "");
  // Authorised again: the status is not alerted again.
  loop_->drain();
  EXPECT_EQ(answers_.presentations().size(), 1u);
}

// The bridge and the re-authorisation state each promise their caller one answer.
TEST_F(ShellTest, EachReauthorizationWaitingInTheWelcomeWindowHearsOnce) {
  launchIntoInbox();
  std::vector<std::string> heard;
  auto welcome = kestrun::WelcomeWindowController::sharedWelcomeWindowController();
  welcome->launch();
  welcome->addAccountForEmailType(2);
  welcome->setReauthEmailAddress("a@example.com",
                                 [&](bool done) { heard.push_back("a " + std::to_string(done)); });
  // A new step replaces the one that waited.
  welcome->addAccountForEmailType(2);
  EXPECT_EQ(heard, std::vector<std::string>{"a 0"});
  welcome->setReauthEmailAddress("b@example.com",
                                 [&](bool done) { heard.push_back("b " + std::to_string(done)); });
  // A failed attempt leaves the step for another; the success is the answer.
  welcome->addAccountViewController()->reauthResultBlock()(false);
  EXPECT_EQ(heard, std::vector<std::string>{"a 0"});
  welcome->addAccountViewController()->authorizationSuccess();
  welcome->tearDown();
  EXPECT_EQ(heard, (std::vector<std::string>{"a 0", "b 1"}));
}

}  // namespace
}  // namespace shell_test
