// Signing in and out while the application runs: the user's delegate calls and what they install.
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::Api;

TEST_F(ShellTest, SigningInRegistersThisDeviceThenAsksForAMailAccount) {
  launch();
  ASSERT_EQ(stateName(), "KSAppStateHarnvikAuth");
  harnvik::HVSession::sharedSession()->setAccessToken("tok-3003", "sec-3003", "3003");
  kestrun::KSUser::userLinked();
  // The link state is stored directly: no event and no window until it reports.
  EXPECT_EQ(stateName(), "KSAppStateHarnvikLink");
  EXPECT_EQ(stateChanges(), std::vector<std::string>{"app_state_hv_auth"});
  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateNoAccounts"; }));
  EXPECT_EQ(Api::userID(), "3003");
  EXPECT_EQ(server_->devices_of("3003").size(), 1u);
  EXPECT_EQ(eventValues("user_linked_harnvik", "event_type").size(), 1u);
  EXPECT_EQ(stateChanges(),
            (std::vector<std::string>{"app_state_hv_auth", "app_state_welcome", "app_state_pick_provider"}));
  // The picker replaced the sign-in steps: Cancel cannot go back to them.
  EXPECT_EQ(welcomeStep(), "pick provider");
  EXPECT_EQ(kestrun::WelcomeWindowController::createdWelcomeWindowController()->viewStack().stack().size(), 1u);
}

TEST_F(ShellTest, SigningOutUnregistersAndLeavesTheOldStateQuietly) {
  launchIntoInbox();
  auto counting = std::make_shared<CountingState>(delegate_);
  delegate_->appStateChanged(counting);
  services_->setBadgeLabel("4");
  const size_t changes = stateChanges().size();

  kestrun::KSUser::currentUser()->unlink();
  EXPECT_EQ(stateName(), "KSAppStateDeviceUnlink");
  EXPECT_EQ(counting->leaves, 1) << "its listeners go with it";
  EXPECT_EQ(stateChanges().size(), changes);
  EXPECT_EQ(services_->badgeLabel(), std::nullopt);
  EXPECT_EQ(eventValues("user_unlinked_harnvik", "reason"), std::vector<std::string>{"local"});

  ASSERT_TRUE(drain_until([&] { return stateName() == "KSAppStateHarnvikAuth"; }));
  EXPECT_TRUE(server_->devices_of("1001").empty());
  EXPECT_EQ(mainWindowEvents().back(), "tearDown");
  EXPECT_EQ(welcomeStep(), "welcome");
}

}  // namespace
}  // namespace shell_test
