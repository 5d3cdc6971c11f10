// Signing in with Harnvik through the welcome step's controller and forms, over the real REST
// client against the local sync server's account service: the personal account, two-factor
// challenges and codes, every failure's alert and the form made ready again, Cancel, and the forms'
// layout.
#include "app/shell/welcome/harnvik_auth_view_controller.h"

#include <csignal>
#include <functional>

#include "app/controls/typography.h"
#include "app/shell/harnvik/harnvik_credential_store.h"
#include "app/shell/harnvik/hv_environment.h"
#include "app/shell/harnvik/hv_request.h"
#include "app/shell/harnvik/ks_user.h"
#include "app/shell/welcome/harnvik_login_view.h"
#include "app/shell/welcome/harnvik_two_factor_auth_view.h"
#include "tests/app/shell/harnvik/harnvik_fixture.h"
#include "tests/tools/sync_server/sync_client.h"
#include "tools/sync_server/maker_accounts.h"
#include "tools/sync_server/sync_server.h"
#include "ui/kit/event.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace harnvik_test {
namespace {

using kestrun::HarnvikAuthViewController;
using kestrun::HarnvikLoginView;
using kestrun::HarnvikTwoFactorAuthView;
using kestrun::KSUser;

// What the welcome window heard, with what the controller showed when it heard it.
struct RecordingWindow : kestrun::HarnvikAuthViewControllerDelegate {
  // Keeps the view the controller had at the moment of the call, so a test can check that the
  // two-factor form was in place before the window was told. The lock() result is used unchecked,
  // so `controller` must be set and alive by then.
  void continueWithTwoFactorAuth() override {
    heard.push_back("continueWithTwoFactorAuth");
    shownAtChallenge = controller.lock()->view();
  }
  void onCancel() override { heard.push_back("onCancel"); }

  // Weak, so the recorder doesn't keep the controller alive when a test drops its own reference.
  std::weak_ptr<HarnvikAuthViewController> controller;
  std::vector<std::string> heard;
  std::shared_ptr<kui::View> shownAtChallenge;
};

// The user's delegate: each link with the name the user had when it was told.
struct RecordingUserDelegate : kestrun::KSUserDelegate {
  // The name is copied into the string at once. A name that is filled in on the user afterwards
  // doesn't change the entry, which is how the tests can see that the link came first.
  void userDidLink(const std::shared_ptr<KSUser>& user) override {
    heard.push_back("link " + user->userId() + " named '" + user->userName() + "'");
    // Read before `onLink` runs, so it tells whether credentials were already stored when the link
    // was told, whatever the hook does. A later link overwrites it.
    savedAtLink = kestrun::HarnvikCredentialStore::loadCredentials().has_value();
    // Runs last because the hook may destroy the controller in the middle of its own sign-in. It
    // is empty unless a test sets it.
    if (onLink) onLink();
  }
  void userDidUnlink(const std::shared_ptr<KSUser>& user) override {
    heard.push_back("unlink " + user->userId());
  }

  std::vector<std::string> heard;
  bool savedAtLink = false;
  std::function<void()> onLink;
};

// One alert as the user reads it: `title` is its message text, `message` its informative text.
struct Shown {
  std::string title;
  std::string message;
};

// Each test gets its own server, session, user delegate and controller. A test acts through the
// form's controls, waits until the client has no request left, then compares what the delegates
// heard, which alerts came up and which calls the server counted.
class HarnvikAuthTest : public CachesTest {
 protected:
  HarnvikAuthTest() {
    // Writing to a socket whose other end has closed raises SIGPIPE, which ends the process by
    // default. One test stops the server while the client still has calls to make, so the signal
    // is ignored and the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    // The server comes first: the authority to trust and the hosts and keys for the environment
    // below are all read from it.
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
    const sync_server::ClientSettings settings = server_->web().client_settings();
    harnvik::HVEnvironment::setCurrent(std::make_shared<const harnvik::HVEnvironment>(
        harnvik::HVEnvironment{settings.api_host, settings.web_host, settings.api_version,
                               settings.consumer_key, settings.consumer_secret, "Kestrun Mail"}));
    KSUser::initialize();
    // Set before any sign-in can start, so that no link goes unheard.
    KSUser::setDelegate(user_);
    controller_ = HarnvikAuthViewController::create();
    controller_->setDelegate(window_);
    // Must be set before a challenge can arrive, because the recorder dereferences it there.
    window_->controller = controller_;
  }
  // Takes things down in reverse: the controller goes while the session and server it uses still
  // exist, and the process-wide delegate, session and environment are cleared so that the next
  // test starts without them. A test may already have reset the controller or the server;
  // resetting an empty pointer does nothing.
  ~HarnvikAuthTest() override {
    controller_.reset();
    KSUser::setDelegate({});
    harnvik::HVSession::setSharedSession(nullptr);
    server_.reset();
    harnvik::HVEnvironment::setCurrent(nullptr);
  }

  // The tests count on the order of the samples: 0 signs in with the password alone, 1 and 2 are
  // challenged for a code with delivery modes 0 and 1, and 3 is a work account, which is refused.
  // An index past the end throws from at().
  static const sync_server::SampleMakerAccount& maker(size_t index) {
    return sync_server::sample_maker_accounts().at(index);
  }
  // The id as decimal text, the form in which the session, the user and the saved credentials give
  // it.
  static std::string uid(size_t index) { return std::to_string(maker(index).account.uid); }

  const std::shared_ptr<HarnvikLoginView>& login() const { return controller_->harnvikLoginView(); }
  // Null until a challenge has been accepted, so tests assert it before use. Each new challenge
  // puts another form here.
  const std::shared_ptr<HarnvikTwoFactorAuthView>& twoFactor() const {
    return controller_->harnvikTwoFactorAuthView();
  }

  // Types into the sign-in form and presses "Sign in"; true once the service has answered.
  bool signIn(const std::string& email, const std::string& password) {
    login()->emailField()->setStringValue(email);
    login()->passwordField()->setStringValue(password);
    login()->signinButton()->performClick();
    // Checked straight after the click, before the reply is waited for: both buttons must go off
    // within the click itself, or a second click could start a second sign-in.
    EXPECT_FALSE(login()->signinButton()->isEnabled());
    EXPECT_FALSE(login()->cancelButton()->isEnabled());
    return answered();
  }
  // Doesn't expect disabled buttons as signIn() does, because a code of the wrong length is
  // refused on the spot and the form is ready again when the click returns. No request is
  // outstanding then, so there is nothing to wait for.
  bool submitCode(const std::string& code) {
    twoFactor()->codeField()->setStringValue(code);
    twoFactor()->submitButton()->performClick();
    return answered();
  }
  // Cancel in the two-factor form, and the sign-in form shown again as the window shows a step.
  void backToSignIn() {
    twoFactor()->cancelButton()->performClick();
    // Also empties the password field, as KeysInAWindow shows. The controller isn't involved, so
    // its view stays the two-factor form.
    login()->setupFirstResponder();
  }
  // True once the client has no request outstanding, whether the calls succeeded or failed. It
  // goes through `controller_`, so it can't be used where the controller may vanish during the
  // wait.
  bool answered() {
    return drain_until([&] { return controller_->restClient()->requests().empty(); });
  }
  std::string pendingCode() const {
    // Asks the server itself for the code that belongs to the controller's current token, so the
    // server must still be running. With no such code the result is empty, and submitting that
    // brings up the "Security Code Required" alert instead of a call.
    return server_->web().twofactor_code(controller_->checkpointToken(), "").value_or("");
  }
  // The calls of `path` ("/1/login") the service has had.
  size_t callsOf(const std::string& path) const {
    // Counts exact matches of the path over the whole test, scripted replies included, so callers
    // compare with a running total. It needs the server alive.
    size_t count = 0;
    for (const sync_server::AppRequest& request : server_->web().app_requests())
      count += request.path == path;
    return count;
  }
  // The alerts shown since the last look, each with the single button "OK".
  std::vector<Shown> alertsShown() {
    std::vector<Shown> shown;
    const std::vector<kui::Presentation>& all = answers_.presentations();
    // `seen_` lives on between calls, so each alert is returned once. With two alerts already read
    // it is 2, and if a third has come up since, only the one at index 2 is returned.
    for (; seen_ < all.size(); ++seen_) {
      EXPECT_EQ(all[seen_].buttons, std::vector<std::string>{"OK"}) << all[seen_].messageText;
      shown.push_back({all[seen_].messageText, all[seen_].informativeText});
    }
    return shown;
  }
  void expectAlert(const std::string& title, const std::string& message) {
    // Takes the new alerts off the unread list, so a second call for the same alert would find
    // none. Exactly one is required, which also guards the indexing below; a failed ASSERT leaves
    // only this helper, not the test that called it.
    const std::vector<Shown> shown = alertsShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, title);
    EXPECT_EQ(shown[0].message, message);
  }
  // Has to be called before the action that brings up the alert, once for each alert expected.
  // Button 0 is the single "OK".
  void okNextAlert() { answers_.queue(kui::ScriptedAnswer::pressButton(0)); }

  kui::testing::ScriptedAnswers answers_;
  // Index of the first presentation that alertsShown() hasn't returned yet.
  size_t seen_ = 0;
  std::unique_ptr<sync_server::SyncServer> server_;
  // Created by the member initialiser, so it already exists when the constructor body hands it to
  // KSUser. The same holds for `window_`.
  std::shared_ptr<RecordingUserDelegate> user_ = std::make_shared<RecordingUserDelegate>();
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  std::shared_ptr<HarnvikAuthViewController> controller_;
};

// Follows the order of a plain sign-in: login call, account information call, link told, name set,
// credentials saved.
TEST_F(HarnvikAuthTest, PersonalAccountSignsInAndIsSavedAfterTheLink) {
  EXPECT_EQ(controller_->view(), login());
  EXPECT_EQ(controller_->session(), harnvik::HVSession::sharedSession());
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  // Waits for the link as well as for the end of the calls, since the sign-in takes a second call
  // after the login.
  ASSERT_TRUE(drain_until([&] { return !user_->heard.empty() && answered(); }));

  // The name is still empty when the link is told, and the display name is on the user only
  // afterwards. A delegate that needs the name can't take it from this call.
  EXPECT_EQ(user_->heard, std::vector<std::string>{"link " + uid(0) + " named ''"});
  // Nothing was stored yet when the link was told; the credentials checked below were saved after
  // the delegate returned.
  EXPECT_FALSE(user_->savedAtLink);
  ASSERT_TRUE(KSUser::currentUser());
  EXPECT_EQ(KSUser::currentUser()->userName(), maker(0).account.display_name);
  const std::optional<kestrun::HarnvikCredentials> saved = kestrun::HarnvikCredentialStore::loadCredentials();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->userId, uid(0));
  EXPECT_EQ(saved->userName, maker(0).account.display_name);
  EXPECT_EQ(saved->token, KSUser::currentUser()->token());
  // The comparison above would also hold for two empty tokens, so the token is checked on its own.
  EXPECT_FALSE(saved->token.empty());
  EXPECT_EQ(callsOf("/1/login"), 1u);
  EXPECT_EQ(callsOf("/1/account/info"), 1u);
  EXPECT_TRUE(window_->heard.empty());
  EXPECT_TRUE(alertsShown().empty());
}

TEST_F(HarnvikAuthTest, UserDelegateMayCloseTheStepWhenToldOfTheLink) {
  // As the application does: the linked user moves the start-up states on, which close the welcome
  // window and drop its sign-in step.
  user_->onLink = [&] { controller_.reset(); };
  // Clicks by hand rather than through signIn(), whose wait dereferences `controller_`; here the
  // hook sets that pointer to null during the wait.
  login()->emailField()->setStringValue(maker(0).account.email);
  login()->passwordField()->setStringValue(maker(0).password);
  login()->signinButton()->performClick();
  ASSERT_TRUE(drain_until([&] { return !controller_; }));
  const std::optional<kestrun::HarnvikCredentials> saved = kestrun::HarnvikCredentialStore::loadCredentials();
  // Saving comes after the link, so it must still be completed, name included, once the
  // controller's owner has let go of it in the hook.
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->userId, uid(0));
  EXPECT_EQ(saved->userName, maker(0).account.display_name);
}

// The rows share one form and one server. Each therefore also proves that the row before it left
// the form fit for another try.
TEST_F(HarnvikAuthTest, RefusedSignInsShowTheirAlertAndLeaveTheFormReady) {
  const struct {
    const char* name;
    std::string email, password;
    std::string scripted;  // the "/1/login" reply, when not the service's own
    const char* title;
    const char* message;
  } cases[] = {
      {"wrong password", maker(0).account.email, "not the password", "", "Sign In Failed",
       "Please check that your email address and password are correct"},
      {"empty fields are sent", "", "", "", "Sign In Failed",
       "Please check that your email address and password are correct"},
      {"work account", maker(3).account.email, maker(3).password, "", "Sign In Failed",
       "You need a personal Harnvik to use Kestrun"},
      {"the service's own words", maker(0).account.email, maker(0).password,
       R"({"error_reason":"closed","user_error":"Sign-in is closed for maintenance."})", "Sign In Failed",
       "Sign-in is closed for maintenance."},
      {"an empty user_error", maker(0).account.email, maker(0).password,
       R"({"error_reason":"closed","user_error":""})", "Sign In Failed",
       "Please check that your email address and password are correct"},
  };
  // Goes up by one for every row, as scripted replies are counted by the server too: 1 after the
  // first row, 5 after the last. The row with empty fields shows that the form doesn't hold them
  // back.
  size_t logins = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.scripted.empty()) {
      // Replaces the reply to the next login call only, so the row after it gets the service's own
      // answer again.
      ASSERT_TRUE(server_->web().fail_rest("/1/login", 1, 400, c.scripted));
    }
    okNextAlert();
    ASSERT_TRUE(signIn(c.email, c.password));
    EXPECT_EQ(callsOf("/1/login"), ++logins);
    expectAlert(c.title, c.message);
    EXPECT_TRUE(login()->signinButton()->isEnabled());
    EXPECT_TRUE(login()->cancelButton()->isEnabled());
    // Only the password is emptied. The address stays, so the user has just the password to type
    // again.
    EXPECT_EQ(login()->passwordField()->stringValue(), "");
    EXPECT_EQ(login()->emailField()->stringValue(), c.email);
    EXPECT_EQ(controller_->view(), login());
    // Asserted because back() on an empty list below would be undefined.
    ASSERT_FALSE(log_.messages(kui::LogLevel::kInfo).empty());
    // rfind() with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this prefix.
    EXPECT_EQ(log_.messages(kui::LogLevel::kInfo).back().rfind("Login Error: HVErrorDomain ", 0), 0u);
  }
  // Checked once after all the rows: none of the refusals may have left a linked session, a user
  // or saved credentials behind.
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_TRUE(user_->heard.empty());
  EXPECT_FALSE(kestrun::HarnvikCredentialStore::loadCredentials());
}

TEST_F(HarnvikAuthTest, StoppedServerShowsTheConnectionAlertWhateverTheStep) {
  // Challenged, then the server goes: neither the code nor a new sign-in reaches it.
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(twoFactor());
  // Fetched while the server is up, because pendingCode() asks the server object that the next
  // line destroys.
  const std::string code = pendingCode();
  server_.reset();
  // The same two texts are expected from both forms: for a connection failure they take the place
  // of the form's own default title and message.
  const char* title = "Unable to Connect to Harnvik";
  const char* message = "There may be a problem with your Internet connection";

  okNextAlert();
  ASSERT_TRUE(submitCode(code));
  expectAlert(title, message);
  EXPECT_TRUE(twoFactor()->submitButton()->isEnabled());
  EXPECT_EQ(twoFactor()->codeField()->stringValue(), "");

  // Possible only because the failed code made the form's Cancel button ready again.
  backToSignIn();
  okNextAlert();
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  expectAlert(title, message);
  EXPECT_TRUE(login()->signinButton()->isEnabled());
  EXPECT_FALSE(KSUser::currentUser());
}

TEST_F(HarnvikAuthTest, FailedAccountInformationSignsNobodyIn) {
  // The failure applies to one call, so the second sign-in further down gets real account
  // information. The body isn't JSON and offers no text for the user, hence the default message.
  ASSERT_TRUE(server_->web().fail_rest("/1/account/info", 1, 500, "oops"));
  okNextAlert();
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  ASSERT_TRUE(answered());
  expectAlert("Sign In Failed", "Sorry, an error occurred. Please try again later.");
  EXPECT_TRUE(login()->signinButton()->isEnabled());
  // This prefix sets the failure apart from a refused login, which is logged as "Login Error".
  // Here the password was accepted and only the second call failed.
  EXPECT_EQ(log_.messages(kui::LogLevel::kInfo).back().rfind("LoadAccount Error: HVErrorDomain 500", 0), 0u);
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_FALSE(kestrun::HarnvikCredentialStore::loadCredentials());

  // The account that failed must not stay first in the session: signing in as another one makes
  // that one the user.
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());
  // Account 1 is challenged, so this sign-in needs its code before the account information is
  // asked for again.
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(submitCode(pendingCode()));
  ASSERT_TRUE(drain_until([&] { return KSUser::currentUser() && answered(); }));
  EXPECT_EQ(KSUser::currentUser()->userId(), uid(1));
  EXPECT_EQ(kestrun::HarnvikCredentialStore::loadCredentials()->userId, uid(1));
}

// Only a user this sign-in added is unlinked when the account information fails: one the session
// held before stays, with the token of this sign-in.
TEST_F(HarnvikAuthTest, FailedAccountInformationKeepsAUserLinkedBefore) {
  const std::shared_ptr<harnvik::HVSession> session = harnvik::HVSession::sharedSession();
  // Puts a token straight into the session, without a controller or a user, to stand for an
  // account linked before this sign-in.
  session->setAccessToken("earlier-token", "earlier-secret", uid(0));
  ASSERT_TRUE(server_->web().fail_rest("/1/account/info", 1, 500, "oops"));
  okNextAlert();
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  expectAlert("Sign In Failed", "Sorry, an error occurred. Please try again later.");
  // Exactly one entry: signing in under an id the session already holds doesn't add a second, and
  // the failed call doesn't remove it.
  EXPECT_EQ(session->userIds(), std::vector<std::string>{uid(0)});
  // The session still counts this account, yet no link was told, since the delegate hears of one
  // only after the account information has arrived.
  EXPECT_TRUE(user_->heard.empty());
}

// A failed account-information call makes ready the form that asked for it, whichever form the
// controller's view is: the window may show the sign-in form again while the view is still the
// two-factor form.
TEST_F(HarnvikAuthTest, FailedAccountInformationReadiesTheFormThatAsked) {
  const char* title = "Sign In Failed";
  const char* message = "Sorry, an error occurred. Please try again later.";

  // After the right code.
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(twoFactor());
  // A challenged login asks for no account information until the code is accepted, so this failure
  // is kept for the call that follows the code.
  ASSERT_TRUE(server_->web().fail_rest("/1/account/info", 1, 500, "oops"));
  okNextAlert();
  ASSERT_TRUE(submitCode(pendingCode()));
  expectAlert(title, message);
  EXPECT_TRUE(twoFactor()->submitButton()->isEnabled());
  EXPECT_TRUE(twoFactor()->cancelButton()->isEnabled());
  EXPECT_EQ(twoFactor()->codeField()->stringValue(), "");

  // Back to the sign-in form, the view still the two-factor form, and an account without a code.
  backToSignIn();
  // The condition that gives the rest of the test its point: if the controller readied its current
  // view instead of the form that asked, the sign-in form would stay disabled here.
  ASSERT_EQ(controller_->view(), twoFactor());
  // Scripted again because the first failure was used up by the two-factor half.
  ASSERT_TRUE(server_->web().fail_rest("/1/account/info", 1, 500, "oops"));
  okNextAlert();
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  expectAlert(title, message);
  EXPECT_TRUE(login()->signinButton()->isEnabled());
  EXPECT_TRUE(login()->cancelButton()->isEnabled());
  EXPECT_EQ(login()->passwordField()->stringValue(), "");
  EXPECT_EQ(login()->emailField()->stringValue(), maker(0).account.email);
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_TRUE(user_->heard.empty());
}

TEST_F(HarnvikAuthTest, ChallengeShowsTheTwoFactorFormAndTheRightCodeSignsIn) {
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  EXPECT_EQ(window_->heard, std::vector<std::string>{"continueWithTwoFactorAuth"});
  ASSERT_TRUE(twoFactor());
  // Compares the same object, not just an equal one: the new form was already the controller's
  // view when the window heard of the challenge.
  EXPECT_EQ(window_->shownAtChallenge, twoFactor());
  EXPECT_EQ(controller_->view(), twoFactor());
  EXPECT_EQ(controller_->stepView(), twoFactor());
  EXPECT_FALSE(controller_->checkpointToken().empty());
  EXPECT_EQ(twoFactor()->deliveryMode(), 0);
  EXPECT_EQ(twoFactor()->descriptiveMessage(),
            "We sent a 6-digit code to your phone ending in " + maker(1).account.phone_hint + ".");
  EXPECT_EQ(twoFactor()->descriptiveMessageLabel()->stringValue(), twoFactor()->descriptiveMessage());
  // The right password alone must not link the account; that waits for the code.
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());

  // Back to the sign-in form and challenged again: a new form and a new token; the old ones go.
  const std::shared_ptr<HarnvikTwoFactorAuthView> first = twoFactor();
  // Copied, because the next challenge replaces the token in the controller.
  const std::string firstToken = controller_->checkpointToken();
  backToSignIn();
  EXPECT_EQ(window_->heard.back(), "onCancel");
  EXPECT_EQ(controller_->view(), first) << "the window, not the controller, goes back";
  ASSERT_TRUE(signIn(maker(2).account.email, maker(2).password));
  // `first` still holds the old form, so a new one can't have been given the same address and the
  // comparison of pointers is sound.
  ASSERT_NE(twoFactor(), first);
  EXPECT_NE(controller_->checkpointToken(), firstToken);
  EXPECT_EQ(twoFactor()->deliveryMode(), 1);
  EXPECT_EQ(window_->heard,
            (std::vector<std::string>{"continueWithTwoFactorAuth", "onCancel", "continueWithTwoFactorAuth"}));

  // The code is looked up by the controller's current token, so it is the one for account 2 and
  // not the one left over from the first challenge.
  ASSERT_TRUE(submitCode(pendingCode()));
  ASSERT_TRUE(drain_until([&] { return KSUser::currentUser() && answered(); }));
  // One link, for account 2 only: the challenge that was left unanswered has no effect on who gets
  // signed in.
  EXPECT_EQ(user_->heard, std::vector<std::string>{"link " + uid(2) + " named ''"});
  EXPECT_EQ(KSUser::currentUser()->userName(), maker(2).account.display_name);
  EXPECT_EQ(kestrun::HarnvikCredentialStore::loadCredentials()->userId, uid(2));
  EXPECT_TRUE(alertsShown().empty());
}

TEST_F(HarnvikAuthTest, CodesOfTheWrongLengthStayHereAndOthersGoToTheService) {
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(twoFactor());
  const struct {
    const char* code;
    const char* title;
    const char* message;
    // Whether the code passes the length check and so costs a call to the service.
    bool sent;
  } cases[] = {
      {"", "Security Code Required", "Please enter the 6-digit security code.", false},
      {"12345", "Valid Security Code Required", "Please enter a valid security code.", false},
      {"1234567", "Valid Security Code Required", "Please enter a valid security code.", false},
      // Only the length counts: letters pass the check and the service refuses them.
      {"abcdef", "Security Code Verification Failed", "The security code is not correct. Please try again.",
       true},
  };
  size_t verifications = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    okNextAlert();
    ASSERT_TRUE(submitCode(c.code));
    // Adds 1 for a row that is sent and 0 otherwise, so the expected totals over the four rows are
    // 0, 0, 0 and 1.
    verifications += c.sent;
    EXPECT_EQ(callsOf("/1/twofactor_verify"), verifications);
    expectAlert(c.title, c.message);
    EXPECT_TRUE(twoFactor()->submitButton()->isEnabled());
    EXPECT_TRUE(twoFactor()->cancelButton()->isEnabled());
    // The field is emptied for codes refused here as well as for those the service refused, so a
    // wrong code is typed afresh, not edited.
    EXPECT_EQ(twoFactor()->codeField()->stringValue(), "");
  }
  EXPECT_FALSE(KSUser::currentUser());
}

// Calls the static check directly, without a form or a sign-in. The accented rows tell the two
// ways of counting apart: by bytes, the six-character code would be 12 long and fail, and the
// three-character one would be 6 long and pass. Six spaces pass, so nothing is trimmed.
TEST_F(HarnvikAuthTest, CodeCheckCountsCharactersNotBytes) {
  const struct {
    const char* code;
    bool valid;
    const char* title;  // the alert of an invalid code
  } cases[] = {
      {"123456", true, nullptr},
      {"      ", true, nullptr},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true, nullptr},        // six characters in twelve bytes
      {"\u00e9\u00e9\u00e9", false, "Valid Security Code Required"},  // three characters in six bytes
      {"", false, "Security Code Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The check shows the alert itself before it returns false, so the answer has to be queued
    // first. Valid rows must show none.
    if (!c.valid) okNextAlert();
    EXPECT_EQ(HarnvikTwoFactorAuthView::validateTwoFactorCode(c.code), c.valid);
    const std::vector<Shown> shown = alertsShown();
    ASSERT_EQ(shown.size(), c.valid ? 0u : 1u);
    if (!c.valid) {
      EXPECT_EQ(shown[0].title, c.title);
    }
  }
}

// A challenge without a token could never be answered: it is refused as it arrives, and the
// sign-in form stays, ready, without a two-factor form that no code would pass.
TEST_F(HarnvikAuthTest, ChallengeWithoutATokenIsRefusedAsItArrives) {
  // Despite the helper's name the status is 200, so the reply reaches the controller as a
  // successful login that asks for a code. Only the token is left out.
  ASSERT_TRUE(server_->web().fail_rest(
      "/1/login", 1, 200,
      R"({"requires_twofactor":true,"twofactor_desc":"Code?","twofactor_delivery_mode":"sms"})"));
  okNextAlert();
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  expectAlert("Security Code Verification Failed", "Sorry, an error occurred. Please try again later.");
  EXPECT_EQ(log_.messages(kui::LogLevel::kError).back(), "Checkpoint token shouldn't be nil?");
  EXPECT_FALSE(twoFactor());
  EXPECT_EQ(controller_->view(), login());
  EXPECT_EQ(controller_->checkpointToken(), "");
  // The window must not hear of this challenge, or it would move on to a form that doesn't exist.
  EXPECT_TRUE(window_->heard.empty());
  EXPECT_TRUE(login()->signinButton()->isEnabled());
  EXPECT_TRUE(login()->cancelButton()->isEnabled());
  EXPECT_EQ(login()->passwordField()->stringValue(), "");

  // The next sign-in is challenged properly and goes on.
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  // Shows that the refused challenge left nothing behind that would stop a proper one.
  ASSERT_TRUE(twoFactor());
  EXPECT_EQ(window_->heard, std::vector<std::string>{"continueWithTwoFactorAuth"});
  ASSERT_TRUE(submitCode(pendingCode()));
  ASSERT_TRUE(drain_until([&] { return KSUser::currentUser() && answered(); }));
  EXPECT_EQ(KSUser::currentUser()->userId(), uid(1));
}

TEST_F(HarnvikAuthTest, CancelInEitherFormTellsTheWindow) {
  login()->cancelButton()->performClick();
  EXPECT_EQ(window_->heard, std::vector<std::string>{"onCancel"});
  // Cancel by itself makes no call to the service.
  EXPECT_EQ(callsOf("/1/login"), 0u);

  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  // Pressed after the reply has come: signIn() checks that the sign-in form's own Cancel is off
  // while a request runs.
  twoFactor()->cancelButton()->performClick();
  EXPECT_EQ(window_->heard, (std::vector<std::string>{"onCancel", "continueWithTwoFactorAuth", "onCancel"}));
  EXPECT_EQ(callsOf("/1/twofactor_verify"), 0u);
}

// Each form shown in a window as the welcome window shows a step: the first field takes the keys,
// Return presses the primary button, and Escape cancels the sign-in form only.
TEST_F(HarnvikAuthTest, KeysInAWindow) {
  auto shown = std::make_shared<kui::Window>(kui::Size{320, 460});
  // Sends only the key-down event, to the window and not to a control, so the window's own routing
  // of Return and Escape is what gets tested.
  const auto press = [&](uint16_t keyCode, const char* characters) {
    shown->sendEvent(kui::Event::key(kui::EventType::kKeyDown, keyCode, characters));
  };

  shown->setContentView(login());
  // Both fields get text first, so that the emptied password is the work of setupFirstResponder().
  login()->emailField()->setStringValue("typed@example.com");
  login()->passwordField()->setStringValue("secret");
  login()->setupFirstResponder();
  EXPECT_EQ(shown->firstResponder(), login()->emailField().get());
  EXPECT_EQ(login()->passwordField()->stringValue(), "");
  press(kui::keycode::kEscape, "\x1b");
  EXPECT_EQ(window_->heard, std::vector<std::string>{"onCancel"});

  login()->passwordField()->setStringValue(maker(1).password);
  login()->emailField()->setStringValue(maker(1).account.email);
  press(kui::keycode::kReturn, "\r");
  // The first Return disabled the button within the press, so this one has nothing to trigger and
  // the service counts one login.
  press(kui::keycode::kReturn, "\r");  // while the first is under way: nothing
  ASSERT_TRUE(answered());
  EXPECT_EQ(callsOf("/1/login"), 1u);
  ASSERT_TRUE(twoFactor());

  shown->setContentView(twoFactor());
  // Two digits left in the field would bring the alert for an invalid code. Once
  // setupFirstResponder() has emptied it, Return further down brings the alert for a missing one.
  twoFactor()->codeField()->setStringValue("12");
  twoFactor()->setupFirstResponder();
  EXPECT_EQ(shown->firstResponder(), twoFactor()->codeField().get());
  EXPECT_EQ(twoFactor()->codeField()->stringValue(), "");
  press(kui::keycode::kEscape, "\x1b");
  // The last entry is still the challenge, so Escape sent no onCancel from this form.
  EXPECT_EQ(window_->heard.back(), "continueWithTwoFactorAuth");
  okNextAlert();
  press(kui::keycode::kReturn, "\r");
  expectAlert("Security Code Required", "Please enter the 6-digit security code.");
}

// The forms laid out in the welcome window's content (320 by 460), every view centred across it.
TEST_F(HarnvikAuthTest, SignInFormLayout) {
  HarnvikLoginView& form = *login();
  EXPECT_EQ(form.windowTitle(), "Sign in with Harnvik");
  form.setFrame(kui::Rect(0, 0, 320, 460));
  form.layoutSubtreeIfNeeded();

  // The box is centred: 32 on the left, 256 wide and 32 on the right make 320.
  const kui::Rect box = form.formView()->frame();
  EXPECT_EQ(box.origin.x, 32);
  EXPECT_EQ(box.origin.y, 88);
  EXPECT_EQ(box.size.width, 256);
  // The e-mail row above the password row, both across the box, filling it top to bottom.
  const std::vector<std::shared_ptr<kui::View>>& rows = form.formView()->subviews();
  ASSERT_EQ(rows.size(), 2u);
  const kui::Rect email = rows[0]->frame(), password = rows[1]->frame();
  EXPECT_EQ(std::dynamic_pointer_cast<kestrun::KTWelcomeLabelFieldView>(rows[0])->field(), form.emailField());
  EXPECT_EQ(std::dynamic_pointer_cast<kestrun::KTWelcomeLabelFieldView>(rows[1])->field(),
            form.passwordField());
  // The rows' heights are taken from the frames themselves, so only their position, width and
  // order are fixed here. That they fill the box follows from the last row ending at its height.
  EXPECT_EQ(email, kui::Rect(0, 0, 256, email.size.height));
  EXPECT_EQ(password, kui::Rect(0, email.maxY(), 256, password.size.height));
  EXPECT_EQ(email.size.height, password.size.height + 1) << "only the e-mail row has a separator";
  EXPECT_EQ(password.maxY(), box.size.height);
  // The checks above would also hold if everything had collapsed to zero height.
  EXPECT_GT(box.size.height, 0);

  // Starts 14 below the box and is centred as well: 30 + 260 + 30 = 320.
  EXPECT_EQ(form.label()->frame(), kui::Rect(30, box.maxY() + 14, 260, 40));
  EXPECT_EQ(form.label()->stringValue(),
            "Kestrun uses Harnvik to store and sync preferences across your devices.");
  EXPECT_EQ(form.label()->alignment(), kui::TextAlignment::kCenter);
  const kui::Rect signin = form.signinButton()->frame(), cancel = form.cancelButton()->frame();
  // The buttons are placed from the bottom up: Cancel ends at 428, 32 above the edge, and "Sign
  // in" ends 8 above Cancel.
  EXPECT_EQ(cancel.maxY(), 460 - 32);
  EXPECT_EQ(signin.maxY(), cancel.origin.y - 8);
  // A lower bound rather than an exact gap, because the space left between the text and the
  // buttons depends on the height of the box.
  EXPECT_GE(signin.origin.y, form.label()->frame().maxY() + 8);
  EXPECT_EQ(signin.midX(), 160);
  EXPECT_EQ(cancel.midX(), 160);
  EXPECT_EQ(form.signinButton()->type(), 0);
  EXPECT_EQ(form.signinButton()->title(), "Sign in");
  EXPECT_EQ(form.cancelButton()->type(), 1);
  EXPECT_EQ(form.cancelButton()->title(), "Cancel");
  EXPECT_EQ(form.emailField()->placeholderString(), "");
  EXPECT_EQ(form.passwordField()->placeholderString(), "");
}

TEST_F(HarnvikAuthTest, TwoFactorFormLayout) {
  // The two-factor form is made only by a challenge, so a layout test has to sign in first.
  ASSERT_TRUE(signIn(maker(2).account.email, maker(2).password));
  HarnvikTwoFactorAuthView& form = *twoFactor();
  EXPECT_EQ(form.windowTitle(), "Sign in with Harnvik");
  form.setFrame(kui::Rect(0, 0, 320, 460));
  form.layoutSubtreeIfNeeded();

  // Title, message, the code's box, then the buttons, in the order they were added.
  const std::vector<std::shared_ptr<kui::View>>& views = form.subviews();
  // The views are picked out by index below, so their number is asserted before any is used.
  ASSERT_EQ(views.size(), 5u);
  auto title = std::dynamic_pointer_cast<kestrun::KTSimpleLabel>(views[0]);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->stringValue(), "2-step Verification");
  EXPECT_EQ(title->attributedStringValue().runs().front().attributes,
            kestrun::KestrunTextAttributes::welcomeTitleAttrs());
  EXPECT_EQ(title->frame().origin.y, 75);
  EXPECT_EQ(title->frame().midX(), 160);

  const kui::Rect message = form.descriptiveMessageLabel()->frame();
  EXPECT_EQ(message, kui::Rect(35, title->frame().maxY() + 5, 250, 40));
  const kui::Rect box = views[2]->frame();
  // The height is compared with itself, so this fixes the position and width only; the check for
  // more than zero comes further down.
  EXPECT_EQ(box, kui::Rect(35, message.maxY() + 25, 250, box.size.height));
  ASSERT_EQ(views[2]->subviews().size(), 1u);
  auto row = std::dynamic_pointer_cast<kestrun::KTWelcomeLabelFieldView>(views[2]->subviews()[0]);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->field(), form.codeField());
  EXPECT_EQ(row->frame(), kui::Rect(0, 0, 250, box.size.height));
  EXPECT_GT(box.size.height, 0);

  const kui::Rect submit = form.submitButton()->frame(), cancel = form.cancelButton()->frame();
  EXPECT_EQ(cancel.maxY(), 460 - 32);
  EXPECT_EQ(submit.maxY(), cancel.origin.y - 8);
  EXPECT_GE(submit.origin.y, box.maxY() + 8);
  EXPECT_EQ(submit.midX(), 160);
  EXPECT_EQ(form.submitButton()->type(), 0);
  EXPECT_EQ(form.submitButton()->title(), "Verify code");
  EXPECT_EQ(form.cancelButton()->type(), 1);
  EXPECT_EQ(form.cancelButton()->title(), "Cancel");
}

TEST(HarnvikErrorAlertTest, TextsByDomainAndUserError) {
  // Runs without the fixture, so it sets the main bundle itself. This one has no string table, and
  // the English texts come out as they are.
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{kIdentifier, "2.4", "240", ""}));
  const struct {
    const char* name;
    kui::Error error;
    const char* title;
    const char* message;
  } cases[] = {
      {"below HTTP",
       {harnvik::NSURLErrorDomain, -1004, {{"user_error", "ignored"}}},
       "Unable to Connect to Harnvik",
       "There may be a problem with your Internet connection"},
      {"service's text",
       {harnvik::HVErrorDomain, 400, {{"user_error", "Try later."}}},
       "Default",
       "Try later."},
      {"empty service text", {harnvik::HVErrorDomain, 400, {{"user_error", ""}}}, "Default", "Default text"},
      {"no service text", {harnvik::HVErrorDomain, 500, {}}, "Default", "Default text"},
      {"another domain", {"kui.layout", 1, {}}, "Default", "Default text"},
  };
  // The alert is built but not shown, so no answer has to be queued. "Default" and "Default text"
  // stand for what a form would pass in; they give way to the connection texts for a URL error,
  // and the text alone gives way to a user_error that isn't empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<kui::Alert> alert =
        HarnvikAuthViewController::alertWithDefaultTitle("Default", "Default text", c.error);
    EXPECT_EQ(alert->messageText(), c.title);
    EXPECT_EQ(alert->informativeText(), c.message);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
  }

  // The connection texts come from the bundle's table when it has them.
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(
      kui::BundleInfo{kIdentifier, "2.4", "240", ""},
      kui::Bundle::StringTable{
          {"Unable to Connect to Harnvik", "Keine Verbindung zu Harnvik"},
          {"There may be a problem with your Internet connection", "Netz pr\u00fcfen"}}));
  // The code here is -1001 where the table above had -1004, with the same pair of texts: the
  // domain picks them, not the code.
  std::shared_ptr<kui::Alert> alert = HarnvikAuthViewController::alertWithDefaultTitle(
      "Default", "Default text", kui::Error{harnvik::NSURLErrorDomain, -1001, {}});
  EXPECT_EQ(alert->messageText(), "Keine Verbindung zu Harnvik");
  EXPECT_EQ(alert->informativeText(), "Netz pr\u00fcfen");
  // The main bundle is shared by the whole process, so the German table must not stay in place for
  // tests that run later.
  kui::Bundle::setMain(nullptr);
}

}  // namespace
}  // namespace harnvik_test
