// What the servers can do to a running application at any time, driven through the local sync
// server's notifications to the signed-in user, and a mail account whose access was revoked.
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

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
  EXPECT_EQ(mainWindowCalls(), (std::vector<std::string>{"launch", "tearDown"}));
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
  const auto inbox = delegate_->appState();
  ASSERT_TRUE(server_->notify_user("1001", "USER_UNAUTHORIZED", R"({"reason":"credentials"})"));
  ASSERT_TRUE(drain_until([&] { return delegate_->appState() != inbox; }));
  EXPECT_EQ(eventValues("user_unlinked_harnvik", "reason"), std::vector<std::string>{"credentials"});
  // The saved user is still signed in, so the chain links this device for it again.
  EXPECT_EQ(stateName(), "KSAppStateHarnvikLink");
  ASSERT_TRUE(drain_until([&] { return stateName() != "KSAppStateHarnvikLink"; }));
  EXPECT_EQ(Api::userID(), "1001");
  EXPECT_EQ(eventValues("user_linked_harnvik", "event_type").size(), 1u);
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
    ASSERT_TRUE(server_->notify_user("1001", "USER_UNAUTHORIZED",
                                     std::string(R"({"reason":")") + c.serverReason + "\"}"));
    ASSERT_TRUE(drain_until([&] { return !kestrun::KSUser::currentUser(); }));
    EXPECT_EQ(eventValues("user_unlinked_harnvik", "reason").at(unlinks), c.loggedReason);
    EXPECT_NE(delegate_->appState(), inbox);
    // Signed out: the device is unregistered and sign-in shows.
    ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateHarnvikAuth"; })) << stateName();
    EXPECT_EQ(welcomeCalls().back(), "showWelcomeView");
    // The accounts went first: the inbox started linking again before the sign-out reached it, and
    // that link's late answer must not move the signed-out application on.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
         std::chrono::steady_clock::now() < until;) {
      loop_->drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launchIntoInbox()); }
  kestrun::KSAppStateInbox& inbox() { return static_cast<kestrun::KSAppStateInbox&>(*delegate_->appState()); }
};

TEST_F(RevokedAccessTest, ReauthorizeOpensTheWelcomeWindowUntilDone) {
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  inbox().emailAccountWasInvalidated(sample().address);
  ASSERT_EQ(answers_.presentations().size(), 1u);
  const kui::Presentation& alert = answers_.presentations()[0];
  EXPECT_EQ(alert.messageText, "Authorization Revoked");
  EXPECT_EQ(alert.informativeText, "Access for " + sample().address + " has been revoked. Please reauthorize.");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Reauthorize", "Delete Account"}));
  EXPECT_EQ(stateName(), "KSAppStateReauth");
  EXPECT_EQ(welcomeCalls(), (std::vector<std::string>{"tearDown", "launch", "addAccountForEmailType 1",
                                                      "setReauthEmailAddress " + sample().address}));

  kestrun::WelcomeWindowController::sharedWelcomeWindowController()->finishReauthorization(true);
  EXPECT_EQ(stateName(), "KSAppStateInbox");
  EXPECT_EQ(welcomeCalls().back(), "tearDown");
  EXPECT_EQ(mainWindowCalls(), (std::vector<std::string>{"launch", "launch"}));
}

TEST_F(RevokedAccessTest, DeletingTheLastAccountWhileLinkedShowsTheProviderPicker) {
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Delete Account"));
  inbox().emailAccountWasInvalidated(sample().address);
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateNoAccounts"; }));
  EXPECT_FALSE(Api::hasAccounts());
  EXPECT_EQ(welcomeCalls().back(), "showPickProviderView");
  EXPECT_EQ(stateChanges().back(), "app_state_welcome");
}

TEST_F(RevokedAccessTest, TheBridgesReauthorizationReachesTheWelcomeWindow) {
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Reauthorize"));
  kestrun::LibKestrun::handleGenericAccountStatusNotification(jsonette::Json::object{
      {"title", "Trouble"}, {"message", "Sign in again"}, {"account_id", sample().account_id},
      {"reauth_required", true}});
  EXPECT_EQ(welcomeCalls(), (std::vector<std::string>{"tearDown", "launch", "addAccountForEmailType 1",
                                                      "setReauthEmailAddress " + sample().address}));
  kestrun::WelcomeWindowController::sharedWelcomeWindowController()->finishReauthorization(true);
  EXPECT_EQ(stateName(), "KSAppStateInbox");
}

}  // namespace
}  // namespace shell_test
