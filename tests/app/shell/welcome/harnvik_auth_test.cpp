// Signing in with Harnvik through the welcome step's controller and forms, over the real REST
// client against the local sync server's account service: the personal account, two-factor
// challenges and codes, every failure's alert and the form made ready again, Cancel, and the forms'
// layout.
#include "app/shell/welcome/harnvik_auth_view_controller.h"

#include <csignal>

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
#include "ui/kit/testing/scripted_answers.h"

namespace harnvik_test {
namespace {

using kestrun::HarnvikAuthViewController;
using kestrun::HarnvikLoginView;
using kestrun::HarnvikTwoFactorAuthView;
using kestrun::KSUser;

// What the welcome window heard, with what the controller showed when it heard it.
struct RecordingWindow : kestrun::HarnvikAuthViewControllerDelegate {
  void continueWithTwoFactorAuth() override {
    heard.push_back("continueWithTwoFactorAuth");
    shownAtChallenge = controller.lock()->view();
  }
  void onCancel() override { heard.push_back("onCancel"); }

  std::weak_ptr<HarnvikAuthViewController> controller;
  std::vector<std::string> heard;
  std::shared_ptr<kui::View> shownAtChallenge;
};

// The user's delegate: each link with the name the user had when it was told.
struct RecordingUserDelegate : kestrun::KSUserDelegate {
  void userDidLink(const std::shared_ptr<KSUser>& user) override {
    heard.push_back("link " + user->userId() + " named '" + user->userName() + "'");
    savedAtLink = kestrun::HarnvikCredentialStore::loadCredentials().has_value();
  }
  void userDidUnlink(const std::shared_ptr<KSUser>& user) override { heard.push_back("unlink " + user->userId()); }

  std::vector<std::string> heard;
  bool savedAtLink = false;
};

struct Shown {
  std::string title;
  std::string message;
};

class HarnvikAuthTest : public CachesTest {
 protected:
  HarnvikAuthTest() {
    signal(SIGPIPE, SIG_IGN);
    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
    const sync_server::ClientSettings settings = server_->web().client_settings();
    harnvik::HVEnvironment::setCurrent(std::make_shared<const harnvik::HVEnvironment>(
        harnvik::HVEnvironment{settings.api_host, settings.web_host, settings.api_version,
                               settings.consumer_key, settings.consumer_secret, "Kestrun Mail"}));
    KSUser::initialize();
    KSUser::setDelegate(user_);
    controller_ = HarnvikAuthViewController::create();
    controller_->setDelegate(window_);
    window_->controller = controller_;
  }
  ~HarnvikAuthTest() override {
    controller_.reset();
    KSUser::setDelegate({});
    harnvik::HVSession::setSharedSession(nullptr);
    server_.reset();
    harnvik::HVEnvironment::setCurrent(nullptr);
  }

  static const sync_server::SampleMakerAccount& maker(size_t index) {
    return sync_server::sample_maker_accounts().at(index);
  }
  static std::string uid(size_t index) { return std::to_string(maker(index).account.uid); }

  const std::shared_ptr<HarnvikLoginView>& login() const { return controller_->harnvikLoginView(); }
  const std::shared_ptr<HarnvikTwoFactorAuthView>& twoFactor() const {
    return controller_->harnvikTwoFactorAuthView();
  }

  // Types into the sign-in form and presses "Sign in"; true once the service has answered.
  bool signIn(const std::string& email, const std::string& password) {
    login()->emailField()->setStringValue(email);
    login()->passwordField()->setStringValue(password);
    login()->signinButton()->performClick();
    EXPECT_FALSE(login()->signinButton()->isEnabled());
    EXPECT_FALSE(login()->cancelButton()->isEnabled());
    return answered();
  }
  bool submitCode(const std::string& code) {
    twoFactor()->codeField()->setStringValue(code);
    twoFactor()->submitButton()->performClick();
    return answered();
  }
  bool answered() {
    return drain_until([&] { return controller_->restClient()->requests().empty(); });
  }
  std::string pendingCode() const {
    return server_->web().twofactor_code(controller_->checkpointToken(), "").value_or("");
  }
  // The calls of `path` ("/1/login") the service has had.
  size_t callsOf(const std::string& path) const {
    size_t count = 0;
    for (const sync_server::AppRequest& request : server_->web().app_requests()) count += request.path == path;
    return count;
  }
  // The alerts shown since the last look, each with the single button "OK".
  std::vector<Shown> alertsShown() {
    std::vector<Shown> shown;
    const std::vector<kui::Presentation>& all = answers_.presentations();
    for (; seen_ < all.size(); ++seen_) {
      EXPECT_EQ(all[seen_].buttons, std::vector<std::string>{"OK"}) << all[seen_].messageText;
      shown.push_back({all[seen_].messageText, all[seen_].informativeText});
    }
    return shown;
  }
  void expectAlert(const std::string& title, const std::string& message) {
    const std::vector<Shown> shown = alertsShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, title);
    EXPECT_EQ(shown[0].message, message);
  }
  void okNextAlert() { answers_.queue(kui::ScriptedAnswer::pressButton(0)); }

  kui::testing::ScriptedAnswers answers_;
  size_t seen_ = 0;
  std::unique_ptr<sync_server::SyncServer> server_;
  std::shared_ptr<RecordingUserDelegate> user_ = std::make_shared<RecordingUserDelegate>();
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  std::shared_ptr<HarnvikAuthViewController> controller_;
};

TEST_F(HarnvikAuthTest, PersonalAccountSignsInAndIsSavedAfterTheLink) {
  EXPECT_EQ(controller_->view(), login());
  EXPECT_EQ(controller_->session(), harnvik::HVSession::sharedSession());
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  ASSERT_TRUE(drain_until([&] { return !user_->heard.empty() && answered(); }));

  EXPECT_EQ(user_->heard, std::vector<std::string>{"link " + uid(0) + " named ''"});
  EXPECT_FALSE(user_->savedAtLink);
  ASSERT_TRUE(KSUser::currentUser());
  EXPECT_EQ(KSUser::currentUser()->userName(), maker(0).account.display_name);
  const std::optional<kestrun::HarnvikCredentials> saved = kestrun::HarnvikCredentialStore::loadCredentials();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->userId, uid(0));
  EXPECT_EQ(saved->userName, maker(0).account.display_name);
  EXPECT_EQ(saved->token, KSUser::currentUser()->token());
  EXPECT_FALSE(saved->token.empty());
  EXPECT_EQ(callsOf("/1/login"), 1u);
  EXPECT_EQ(callsOf("/1/account/info"), 1u);
  EXPECT_TRUE(window_->heard.empty());
  EXPECT_TRUE(alertsShown().empty());
}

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
  size_t logins = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.scripted.empty()) {
      ASSERT_TRUE(server_->web().fail_rest("/1/login", 1, 400, c.scripted));
    }
    okNextAlert();
    ASSERT_TRUE(signIn(c.email, c.password));
    EXPECT_EQ(callsOf("/1/login"), ++logins);
    expectAlert(c.title, c.message);
    EXPECT_TRUE(login()->signinButton()->isEnabled());
    EXPECT_TRUE(login()->cancelButton()->isEnabled());
    EXPECT_EQ(login()->passwordField()->stringValue(), "");
    EXPECT_EQ(login()->emailField()->stringValue(), c.email);
    EXPECT_EQ(controller_->view(), login());
    ASSERT_FALSE(log_.messages(kui::LogLevel::kInfo).empty());
    EXPECT_EQ(log_.messages(kui::LogLevel::kInfo).back().rfind("Login Error: HVErrorDomain ", 0), 0u);
  }
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_TRUE(user_->heard.empty());
  EXPECT_FALSE(kestrun::HarnvikCredentialStore::loadCredentials());
}

TEST_F(HarnvikAuthTest, StoppedServerShowsTheConnectionAlertWhateverTheStep) {
  // Challenged, then the server goes: neither the code nor a new sign-in reaches it.
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(twoFactor());
  const std::string code = pendingCode();
  server_.reset();
  const char* title = "Unable to Connect to Harnvik";
  const char* message = "There may be a problem with your Internet connection";

  okNextAlert();
  ASSERT_TRUE(submitCode(code));
  expectAlert(title, message);
  EXPECT_TRUE(twoFactor()->submitButton()->isEnabled());
  EXPECT_EQ(twoFactor()->codeField()->stringValue(), "");

  okNextAlert();
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  expectAlert(title, message);
  EXPECT_TRUE(login()->signinButton()->isEnabled());
  EXPECT_FALSE(KSUser::currentUser());
}

TEST_F(HarnvikAuthTest, FailedAccountInformationSignsNobodyIn) {
  ASSERT_TRUE(server_->web().fail_rest("/1/account/info", 1, 500, "oops"));
  okNextAlert();
  ASSERT_TRUE(signIn(maker(0).account.email, maker(0).password));
  ASSERT_TRUE(answered());
  expectAlert("Sign In Failed", "Sorry, an error occurred. Please try again later.");
  EXPECT_TRUE(login()->signinButton()->isEnabled());
  EXPECT_EQ(log_.messages(kui::LogLevel::kInfo).back().rfind("LoadAccount Error: HVErrorDomain 500", 0), 0u);
  EXPECT_FALSE(KSUser::currentUser());
  EXPECT_FALSE(kestrun::HarnvikCredentialStore::loadCredentials());

  // The account that failed must not stay first in the session: signing in as another one makes
  // that one the user.
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(submitCode(pendingCode()));
  ASSERT_TRUE(drain_until([&] { return KSUser::currentUser() && answered(); }));
  EXPECT_EQ(KSUser::currentUser()->userId(), uid(1));
  EXPECT_EQ(kestrun::HarnvikCredentialStore::loadCredentials()->userId, uid(1));
}

TEST_F(HarnvikAuthTest, ChallengeShowsTheTwoFactorFormAndTheRightCodeSignsIn) {
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  EXPECT_EQ(window_->heard, std::vector<std::string>{"continueWithTwoFactorAuth"});
  ASSERT_TRUE(twoFactor());
  EXPECT_EQ(window_->shownAtChallenge, twoFactor());
  EXPECT_EQ(controller_->view(), twoFactor());
  EXPECT_EQ(controller_->stepView(), twoFactor());
  EXPECT_FALSE(controller_->checkpointToken().empty());
  EXPECT_EQ(twoFactor()->deliveryMode(), 0);
  EXPECT_EQ(twoFactor()->descriptiveMessage(),
            "We sent a 6-digit code to your phone ending in " + maker(1).account.phone_hint + ".");
  EXPECT_EQ(twoFactor()->descriptiveMessageLabel()->stringValue(), twoFactor()->descriptiveMessage());
  EXPECT_FALSE(harnvik::HVSession::sharedSession()->isLinked());

  // Back to the sign-in form and challenged again: a new form and a new token; the old ones go.
  const std::shared_ptr<HarnvikTwoFactorAuthView> first = twoFactor();
  const std::string firstToken = controller_->checkpointToken();
  twoFactor()->cancelButton()->performClick();
  EXPECT_EQ(window_->heard.back(), "onCancel");
  EXPECT_EQ(controller_->view(), first) << "the window, not the controller, goes back";
  ASSERT_TRUE(signIn(maker(2).account.email, maker(2).password));
  ASSERT_NE(twoFactor(), first);
  EXPECT_NE(controller_->checkpointToken(), firstToken);
  EXPECT_EQ(twoFactor()->deliveryMode(), 1);
  EXPECT_EQ(window_->heard,
            (std::vector<std::string>{"continueWithTwoFactorAuth", "onCancel", "continueWithTwoFactorAuth"}));

  ASSERT_TRUE(submitCode(pendingCode()));
  ASSERT_TRUE(drain_until([&] { return KSUser::currentUser() && answered(); }));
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
    bool sent;
  } cases[] = {
      {"", "Security Code Required", "Please enter the 6-digit security code.", false},
      {"12345", "Valid Security Code Required", "Please enter a valid security code.", false},
      {"1234567", "Valid Security Code Required", "Please enter a valid security code.", false},
      // Only the length counts: letters pass the check and the service refuses them.
      {"abcdef", "Security Code Verification Failed", "The security code is not correct. Please try again.", true},
  };
  size_t verifications = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    okNextAlert();
    ASSERT_TRUE(submitCode(c.code));
    verifications += c.sent;
    EXPECT_EQ(callsOf("/1/twofactor_verify"), verifications);
    expectAlert(c.title, c.message);
    EXPECT_TRUE(twoFactor()->submitButton()->isEnabled());
    EXPECT_TRUE(twoFactor()->cancelButton()->isEnabled());
    EXPECT_EQ(twoFactor()->codeField()->stringValue(), "");
  }
  EXPECT_FALSE(KSUser::currentUser());
}

TEST_F(HarnvikAuthTest, CodeCheckCountsCharactersNotBytes) {
  const struct {
    const char* code;
    bool valid;
    const char* title;  // the alert of an invalid code
  } cases[] = {
      {"123456", true, nullptr},
      {"      ", true, nullptr},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true, nullptr},  // six characters in twelve bytes
      {"\u00e9\u00e9\u00e9", false, "Valid Security Code Required"},  // three characters in six bytes
      {"", false, "Security Code Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    if (!c.valid) okNextAlert();
    EXPECT_EQ(HarnvikTwoFactorAuthView::validateTwoFactorCode(c.code), c.valid);
    const std::vector<Shown> shown = alertsShown();
    ASSERT_EQ(shown.size(), c.valid ? 0u : 1u);
    if (!c.valid) {
      EXPECT_EQ(shown[0].title, c.title);
    }
  }
}

TEST_F(HarnvikAuthTest, ChallengeWithoutATokenIsRefusedWithoutAsking) {
  ASSERT_TRUE(server_->web().fail_rest(
      "/1/login", 1, 200, R"({"requires_twofactor":true,"twofactor_desc":"Code?","twofactor_delivery_mode":"sms"})"));
  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  ASSERT_TRUE(twoFactor());
  EXPECT_EQ(controller_->checkpointToken(), "");
  okNextAlert();
  ASSERT_TRUE(submitCode("123456"));
  expectAlert("Security Code Verification Failed", "Sorry, an error occurred. Please try again later.");
  EXPECT_EQ(callsOf("/1/twofactor_verify"), 0u);
  EXPECT_EQ(log_.messages(kui::LogLevel::kError).back(), "Checkpoint token shouldn't be nil?");
  EXPECT_TRUE(twoFactor()->submitButton()->isEnabled());
}

TEST_F(HarnvikAuthTest, CancelInEitherFormTellsTheWindow) {
  login()->cancelButton()->performClick();
  EXPECT_EQ(window_->heard, std::vector<std::string>{"onCancel"});
  EXPECT_EQ(callsOf("/1/login"), 0u);

  ASSERT_TRUE(signIn(maker(1).account.email, maker(1).password));
  twoFactor()->cancelButton()->performClick();
  EXPECT_EQ(window_->heard, (std::vector<std::string>{"onCancel", "continueWithTwoFactorAuth", "onCancel"}));
  EXPECT_EQ(callsOf("/1/twofactor_verify"), 0u);

  // Return signs in and verifies; Escape cancels only in the sign-in form.
  EXPECT_EQ(login()->signinButton()->keyEquivalent(), "\r");
  EXPECT_EQ(login()->cancelButton()->keyEquivalent(), "\x1b");
  EXPECT_EQ(twoFactor()->submitButton()->keyEquivalent(), "\r");
  EXPECT_EQ(twoFactor()->cancelButton()->keyEquivalent(), "");
}

TEST(HarnvikErrorAlertTest, TextsByDomainAndUserError) {
  kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{kIdentifier, "2.4", "240", ""}));
  const struct {
    const char* name;
    kui::Error error;
    const char* title;
    const char* message;
  } cases[] = {
      {"below HTTP", {harnvik::NSURLErrorDomain, -1004, {{"user_error", "ignored"}}},
       "Unable to Connect to Harnvik", "There may be a problem with your Internet connection"},
      {"service's text", {harnvik::HVErrorDomain, 400, {{"user_error", "Try later."}}}, "Default", "Try later."},
      {"empty service text", {harnvik::HVErrorDomain, 400, {{"user_error", ""}}}, "Default", "Default text"},
      {"no service text", {harnvik::HVErrorDomain, 500, {}}, "Default", "Default text"},
      {"another domain", {"kui.layout", 1, {}}, "Default", "Default text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<kui::Alert> alert = HarnvikAuthViewController::alertWithDefaultTitle("Default", "Default text", c.error);
    EXPECT_EQ(alert->messageText(), c.title);
    EXPECT_EQ(alert->informativeText(), c.message);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
  }
  kui::Bundle::setMain(nullptr);
}

}  // namespace
}  // namespace harnvik_test
