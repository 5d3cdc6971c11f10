// How the waiting states end: the first mail account added, an account removal that keeps
// failing, an unregistration the servers refuse, and a core that cannot be built.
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
  EXPECT_EQ(welcomeCalls(), std::vector<std::string>{"showPickProviderView"});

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
  EXPECT_EQ(welcomeCalls().back(), "showEditAccountDetailsView " + *id);
  EXPECT_TRUE(mainWindowCalls().empty()) << "the welcome window opens it when the step ends";
  EXPECT_EQ(stateChanges(), (std::vector<std::string>{"app_state_welcome", "app_state_inbox", "app_state_welcome"}));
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
};

TEST_F(AccountRemovalTest, FailuresAreRetriedThreeTimesThenShown) {
  server_->fail_next("ACCOUNT_REMOVE", 4, "A3");
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  inbox().deleteAccount(sample().account_id);
  ASSERT_TRUE(runUntil([&] { return !answers_.presentations().empty(); }));
  EXPECT_EQ(server_->received("ACCOUNT_REMOVE").size(), 4u);
  const auto rejected = static_cast<kestrun::KSAccountActionErrorType>(3);
  EXPECT_EQ(answers_.presentations()[0].messageText, Api::getAlertTitleForAccountDeleteError(rejected));
  EXPECT_EQ(answers_.presentations()[0].informativeText, Api::getAlertMessageForAccountDeleteError(rejected));
  EXPECT_TRUE(Api::hasAccounts());
}

TEST_F(AccountRemovalTest, ARetryThatSucceedsRemovesTheAccount) {
  server_->fail_next("ACCOUNT_REMOVE", 3, "A3");
  inbox().deleteAccount(sample().account_id);
  ASSERT_TRUE(runUntil([&] { return stateName() == "KSAppStateNoAccounts"; }));
  EXPECT_EQ(server_->received("ACCOUNT_REMOVE").size(), 4u);
  EXPECT_TRUE(answers_.presentations().empty());
}

TEST_F(AccountRemovalTest, AnAccountNotOnThisDeviceStopsAtOnce) {
  inbox().deleteAccount("no-such-account");
  inbox().deleteAccount(std::nullopt);
  for (int second = 0; second < 10; ++second) {
    loop_->advance(kui::seconds(1));
    Api::readEmailWithID("barrier", nullptr);
  }
  ASSERT_TRUE(drain_until([] { return true; }));
  EXPECT_TRUE(answers_.presentations().empty());
  EXPECT_TRUE(server_->received("ACCOUNT_REMOVE").empty());
  EXPECT_EQ(stateName(), "KSAppStateInbox");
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
