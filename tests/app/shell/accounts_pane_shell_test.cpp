// The preferences' Accounts pane with the real shell above it: the sign-in gate in front of
// "Add Account", the welcome window's picker and its report of a new account, signing out from the
// maker-account section, and the hand-over after the last mail account is removed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/preferences/accounts_preferences.h"
#include "app/preferences/preferences_window_controller.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::AccountsPreferencesViewController;
using kestrun::PreferencesWindowController;

// Opens the preferences window over a launched shell and works it as a user would, by pressing the
// controls inside the table rows. The launch has to come first; openPane then gives the pane,
// rowOf finds a row as the view type the test expects, and press clicks its control. What follows
// is read from the scripted alert answers, the welcome window's step, the application state and
// the main window's events. The preferences controller is shared between tests, so the fixture
// takes it down at the end.
class AccountsPaneShellTest : public ShellTest {
 protected:
  ~AccountsPaneShellTest() override {
    // Asks for the created controller, not the shared one: after signing out or removing the last
    // account there is none left, and nothing needs tearing down.
    if (auto preferences = PreferencesWindowController::createdPreferencesWindowController()) preferences->tearDown();
  }

  // The preferences window, opened on the Accounts pane.
  std::shared_ptr<AccountsPreferencesViewController> openPane() {
    auto preferences = PreferencesWindowController::sharedPreferencesWindowController();
    preferences->launch();
    preferences->window()->layoutIfNeeded();
    // Null when a pane other than Accounts is current, so each test asserts the result before
    // using it.
    return std::dynamic_pointer_cast<AccountsPreferencesViewController>(preferences->currentViewController());
  }
  // Null when the row holds another kind of view. Row 1 of the mail accounts is a label cell at
  // first and an EditAccountView while edited, so the type asked for also checks the mode.
  template <class View>
  static std::shared_ptr<View> rowOf(kui::TableView& table, int64_t row) {
    return std::dynamic_pointer_cast<View>(table.viewAtRow(row, true));
  }
  // A failed assertion here ends only this helper; the calling test runs on with the failure
  // recorded.
  static void press(const std::shared_ptr<kui::View>& control) {
    auto button = std::dynamic_pointer_cast<kui::Control>(control);
    ASSERT_TRUE(button);
    button->performClick();
  }
  static void pressAddAccount(AccountsPreferencesViewController& pane) {
    // Row 0 is the "Add Account" row; the accounts themselves start at row 1.
    press(rowOf<kestrun::KTPreferencesTableViewLabelCell>(*pane.emailAccountsView()->tableView(), 0)->control1());
  }
};

class SignedOutAccountsPaneTest : public AccountsPaneShellTest {
 protected:
  // A fatal failure during the launch makes the test framework skip the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(launchSignedOutIntoInbox()); }
};

TEST_F(SignedOutAccountsPaneTest, NotNowAtTheGateOpensNothing) {
  std::shared_ptr<AccountsPreferencesViewController> pane = openPane();
  ASSERT_TRUE(pane);
  // Queued before the press, because the alert is shown and answered within it: the next lines
  // check it without running the loop.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("Not Now"));
  pressAddAccount(*pane);
  ASSERT_EQ(answers_.presentations().size(), 1u);
  EXPECT_EQ(answers_.presentations()[0].messageText, "Please Sign In");
  EXPECT_EQ(answers_.presentations()[0].informativeText,
            "Kestrun uses your Harnvik account to keep your settings in sync.");
  EXPECT_EQ(welcomeStep(), "");
  EXPECT_EQ(stateName(), "KSAppStateInbox");
}

TEST_F(AccountsPaneShellTest, AnAccountAddedThroughThePickerOpensInEditMode) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  std::shared_ptr<AccountsPreferencesViewController> pane = openPane();
  ASSERT_TRUE(pane);
  pressAddAccount(*pane);
  // Signed in, the gate is passed without an alert and the picker shows at once.
  EXPECT_TRUE(answers_.presentations().empty());
  EXPECT_EQ(welcomeStep(), "pick provider");
  // The picker reports the account it added (here the one already on the device).
  const std::string id = kestrun::Api::allPrimaryAccountIDs().front();
  // Called directly in place of a provider's sign-in, which the test does not go through.
  kestrun::WelcomeWindowController::sharedWelcomeWindowController()->userDidSuccessfullyAddEmailAccount(id);
  EXPECT_EQ(PreferencesWindowController::sharedPreferencesWindowController()->currentViewController(), pane);
  // Exactly the reported account is in edit mode, so row 1 now gives an editor and not a label
  // cell.
  EXPECT_EQ(pane->emailAccountsView()->editableAccountIDs(), std::set<std::string>{id});
  EXPECT_TRUE(rowOf<kestrun::EditAccountView>(*pane->emailAccountsView()->tableView(), 1));
  EXPECT_EQ(welcomeStep(), "");
}

TEST_F(AccountsPaneShellTest, SigningOutClosesTheWindowsAndLeavesTheInbox) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  std::shared_ptr<AccountsPreferencesViewController> pane = openPane();
  ASSERT_TRUE(pane);
  auto row = rowOf<kestrun::KTPreferencesTableViewLabelCell>(*pane->harnvikAccountView()->tableView(), 1);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->label()->stringValue(), "Signed in as Maya Lind");
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  press(row->control1());
  // Signing out passes through KSAppStateDeviceUnlink. Waiting only for the inbox to be left could
  // stop there, before the final state checked below.
  ASSERT_TRUE(drain_until([&] { return stateName() != "KSAppStateInbox" && stateName() != "KSAppStateDeviceUnlink"; }))
      << stateName();
  EXPECT_EQ(stateName(), "KSAppStateHarnvikAuth");
  EXPECT_FALSE(PreferencesWindowController::createdPreferencesWindowController());
  ASSERT_FALSE(mainWindowEvents().empty());
  EXPECT_EQ(mainWindowEvents().back(), "tearDown");
}

TEST_F(AccountsPaneShellTest, RemovingTheLastAccountTearsTheMainWindowDownFirst) {
  ASSERT_NO_FATAL_FAILURE(launchIntoInbox());
  std::shared_ptr<AccountsPreferencesViewController> pane = openPane();
  ASSERT_TRUE(pane);
  auto account = rowOf<kestrun::KTPreferencesTableViewLabelCell>(*pane->emailAccountsView()->tableView(), 1);
  ASSERT_TRUE(account);
  press(account->control1());
  // The press turned the account's row into its editor, so row 1 is fetched again as the other
  // type.
  auto editor = rowOf<kestrun::EditAccountView>(*pane->emailAccountsView()->tableView(), 1);
  ASSERT_TRUE(editor);
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("From this Device"));
  editor->removeAccountButtonHandler(nullptr);
  // The removal finishes on later turns of the loop; its logged event marks the end.
  ASSERT_TRUE(drain_until([&] { return !eventData("user_unlinked_email").empty(); }));
  EXPECT_EQ(stateName(), "KSAppStateNoAccounts");
  EXPECT_EQ(mainWindowEvents().back(), "tearDown");
  EXPECT_FALSE(PreferencesWindowController::createdPreferencesWindowController());
  // The count is taken after the removal: one account less the one removed leaves 0.
  EXPECT_EQ(eventData("user_unlinked_email")[0]["num_existing"], jsonette::Json(0));
}

}  // namespace
}  // namespace shell_test
