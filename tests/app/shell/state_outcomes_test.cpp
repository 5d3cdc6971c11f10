// How the waiting states end: the first mail account added, an account removal that keeps
// failing, an unregistration the servers refuse, and a core that cannot be built.
#include <functional>
#include <iterator>

#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::Api;

TEST_F(ShellTest, TheFirstAccountShowsItsDetailsBeforeTheMainWindow) {
  previousRun("1001", false, "1001");
  const size_t authentications = server_->received("USER_AUTH_DEVICE").size();
  launch();
  ASSERT_EQ(stateName(), "KSAppStateNoAccounts");
  ASSERT_TRUE(kestrun_test::wait_until(
      [&] { return server_->received("USER_AUTH_DEVICE").size() > authentications; }));
  EXPECT_EQ(welcomeStep(), "pick provider");

  auto added = std::make_shared<kestrun_test::Handoff<std::string>>();
  Api::addEmailAccountForEmail(
      sample().address, sample().access_code, 1, [added](const std::string& id) { added->set(id); },
      [added](kestrun::KSAccountActionErrorType) { added->set("failed"); });
  const std::optional<std::string> id = added->wait();
  ASSERT_TRUE(id && *id != "failed");
  auto noAccounts = std::static_pointer_cast<kestrun::KSAppStateNoAccounts>(delegate_->appState());
  noAccounts->setRegisteredAccountID(*id);
  noAccounts->userDidSuccessfullyAddEmailAccount(*id);

  EXPECT_EQ(stateName(), "KSAppStateInbox");
  EXPECT_EQ(welcomeStep(), "account details");
  const auto& shown = kestrun::WelcomeWindowController::createdWelcomeWindowController()->editAccountDetailsView();
  ASSERT_TRUE(shown->emailAccount());
  EXPECT_EQ(shown->emailAccount()->accountID(), *id);
  EXPECT_TRUE(mainWindowEvents().empty()) << "the welcome window opens it when the step ends";
  EXPECT_EQ(stateChanges(), (std::vector<std::string>{"app_state_welcome", "app_state_pick_provider",
                                                      "app_state_inbox", "app_state_welcome"}));
}

class AccountRemovalTest : public ShellTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launchIntoInbox()); }
  kestrun::KSAppStateInbox& inbox() { return static_cast<kestrun::KSAppStateInbox&>(*delegate_->appState()); }
  // Runs the clock a second at a time (the retries' pauses) while the servers answer.
  bool runUntil(const std::function<bool()>& done) {
    return drain_until([&] {
      loop_->advance(kui::seconds(1));
      return done();
    });
  }
  // Returns once the server has answered a request the core sent after everything before it. The
  // core sends in order on one connection, so every earlier request has been received by then.
  void awaitServerRoundTrip() {
    auto answered = std::make_shared<kestrun_test::Handoff<bool>>();
    Api::setAutoAuthEnabled(
        true, sample().account_id, [answered](const std::string&) { answered->set(true); },
        [answered](kestrun::KSUserActionErrorType) { answered->set(false); });
    ASSERT_TRUE(answered->wait().has_value());
  }
  void expectRejectedAlert() {
    const auto rejected = static_cast<kestrun::KSAccountActionErrorType>(3);
    ASSERT_EQ(answers_.presentations().size(), 1u);
    EXPECT_EQ(answers_.presentations()[0].messageText, Api::getAlertTitleForAccountDeleteError(rejected));
    EXPECT_EQ(answers_.presentations()[0].informativeText,
              Api::getAlertMessageForAccountDeleteError(rejected));
  }
};

TEST_F(AccountRemovalTest, FailuresAreRetriedThreeTimesThenShown) {
  server_->fail_next("ACCOUNT_REMOVE", 4, "A3");
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  inbox().deleteAccount(sample().account_id);
  ASSERT_TRUE(runUntil([&] { return !answers_.presentations().empty(); }));
  EXPECT_EQ(server_->received("ACCOUNT_REMOVE").size(), 4u);
  expectRejectedAlert();
  EXPECT_TRUE(Api::hasAccounts());
}

TEST_F(AccountRemovalTest, ARetryThatSucceedsRemovesTheAccount) {
  server_->fail_next("ACCOUNT_REMOVE", 3, "A3");
  inbox().deleteAccount(sample().account_id);
  ASSERT_TRUE(runUntil([&] { return stateName() == "KSAppStateNoAccounts"; }));
  EXPECT_EQ(server_->received("ACCOUNT_REMOVE").size(), 4u);
  EXPECT_TRUE(answers_.presentations().empty());
}

TEST_F(AccountRemovalTest, AnIDUnknownToTheServerIsRetriedThenShownAsRejected) {
  // The core does not know which ids the server holds: it sends this one, and reports the server's
  // refusal as 3 (rejected), like any other.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  inbox().deleteAccount("no-such-account");
  ASSERT_TRUE(runUntil([&] { return !answers_.presentations().empty(); }));
  EXPECT_EQ(server_->received("ACCOUNT_REMOVE").size(), 4u);
  expectRejectedAlert();
  EXPECT_TRUE(Api::hasAccounts());
  EXPECT_EQ(stateName(), "KSAppStateInbox");
}

TEST_F(AccountRemovalTest, WithoutAnAccountNothingIsSent) {
  inbox().deleteAccount(std::nullopt);
  loop_->advance(kui::seconds(8));
  ASSERT_NO_FATAL_FAILURE(awaitServerRoundTrip());
  EXPECT_TRUE(server_->received("ACCOUNT_REMOVE").empty());
  EXPECT_TRUE(answers_.presentations().empty());
  EXPECT_EQ(stateName(), "KSAppStateInbox");
}

TEST_F(AccountRemovalTest, AnAccountNotOnThisDeviceStopsAtOnce) {
  // The core's removal never reports 5 over the servers, so its failure block is called here.
  inbox().accountRemovalFailed(sample().account_id, 0, 5);
  loop_->advance(kui::seconds(8));  // past every retry's pause
  ASSERT_NO_FATAL_FAILURE(awaitServerRoundTrip());
  EXPECT_TRUE(server_->received("ACCOUNT_REMOVE").empty());
  EXPECT_TRUE(answers_.presentations().empty());
  EXPECT_TRUE(Api::hasAccounts());

  // The same block with the last attempt's 3 shows the core's texts at once: the seam acts.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  inbox().accountRemovalFailed(sample().account_id,
                               std::size(kestrun::KSAppStateInbox::kDeleteRetryDelaysSeconds), 3);
  expectRejectedAlert();
  EXPECT_TRUE(server_->received("ACCOUNT_REMOVE").empty());
}

TEST_F(ShellTest, ARefusedUnregistrationOffersTryAgainAndQuit) {
  previousRun("1001", false, "2002");
  server_->fail_next("USER_UNLINK", 2, "D9");
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Try Again"));
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Quit"));
  launch();
  ASSERT_EQ(stateName(), "KSAppStateDeviceUnlink");
  ASSERT_TRUE(drain_until([&] { return terminations_ == 1; }));
  ASSERT_EQ(answers_.presentations().size(), 2u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Could Not Sign Out");
  EXPECT_EQ(answers_.presentations()[0].buttons, (std::vector<std::string>{"Try Again", "Quit"}));
  EXPECT_EQ(server_->received("USER_UNLINK").size(), 2u);
  EXPECT_EQ(stateName(), "KSAppStateDeviceUnlink");
}

TEST_F(ShellTest, ACoreThatCannotBeBuiltIsShownThenQuits) {
  // Without a bundle identifier there is no caches directory to build the core in.
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"", "2.10", kVersion, KESTRUN_BUNDLE_RESOURCES}));
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  launch();
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Kestrun Could Not Start");
  EXPECT_FALSE(answers_.presentations()[0].informativeText.empty());
  EXPECT_EQ(terminations_, 1);
  EXPECT_FALSE(delegate_->launchFinished());
  EXPECT_FALSE(kestrun::KSAppStateLoading::coreLoaded());
  EXPECT_TRUE(delegate_->applicationShouldTerminate());
}

}  // namespace
}  // namespace shell_test
