// The welcome window's add-account steps over the real bridge and core against the local sync
// server: the password step's checks and hand-over, and the OAuth step's request, redirect and
// hand-over, with the provider's own pages driven as a browser would (web_client.h) and the web
// view played by the recording one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/link_button.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/shell/welcome/add_account_with_oauth_view_controller.h"
#include "app/shell/welcome/add_account_with_password_view.h"
#include "app/shell/welcome/add_account_with_password_view_controller.h"
#include "app/shell/welcome/oauth_settings.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/tools/sync_server/web_client.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/window.h"

namespace shell_test {
namespace {

using kestrun::AddAccountWithOAuthViewController;
using kestrun::AddAccountWithPasswordViewController;
using kestrun::Api;
using kui::NavigationPolicy;

// The account types the two step controllers are made for. Some tests hand a controller the other
// one's type on purpose: the password controller then has no view, and the OAuth controller starts
// without a request, which leaves the test free to set one.
constexpr int32_t kGmail = 1;
constexpr int32_t kICloud = 2;

// The password-step sample mailbox (an iCloud account).
const sync_server::SampleAccount& icloudSample() {
  return sync_server_test::sample_account("acct-example-net");
}

// Stands in for the owner of a step and records what either kind of step reports. It keeps a list
// and a count, not flags, so that a test can tell one report from a repeated one. A renewed
// account is appended again under the same id, so duplicates in the list are meaningful.
class RecordingStepDelegate : public kestrun::AddAccountViewControllerDelegate {
 public:
  void userDidSuccessfullyAddEmailAccount(const std::string& accountID) override {
    added.push_back(accountID);
  }
  void onCancel() override { ++cancels; }

  std::vector<std::string> added;
  int cancels = 0;
};

// Signed in as "1001" without a mail account, the core connected and this device authenticated;
// the OAuth step signs in at the server's own provider.
class AddAccountTest : public ShellTest {
 protected:
  void SetUp() override {
    // Has to come before any OAuth step is made: the step has its request ready as soon as its
    // view exists, and that request must point at this server's port.
    kestrun::OAuthSettings::setCurrent(std::make_shared<const kestrun::OAuthSettings>(
        kestrun::OAuthSettings::localProvider(server_->resource_port())));
    ASSERT_NO_FATAL_FAILURE(previousRun("1001", false, "1001"));
    // Counted before launch(), so that the wait below is for an authentication newer than any
    // already recorded by then. Waiting for a count above zero could be met by an old one, and a
    // step could then send its request too early.
    const size_t authentications = server_->received("USER_AUTH_DEVICE").size();
    launch();
    ASSERT_EQ(stateName(), "KSAppStateNoAccounts");
    ASSERT_TRUE(kestrun_test::wait_until(
        [&] { return server_->received("USER_AUTH_DEVICE").size() > authentications; }));
  }
  // The settings are shared by the whole process. Left in place, they would send a later test's
  // OAuth step to the port of this test's server.
  void TearDown() override { kestrun::OAuthSettings::setCurrent(nullptr); }

  // Gives back a step that already reports to delegate_. A missing view is noted as a failure but
  // does not stop the helper, so the step is returned in either case. As the delegate belongs to
  // the fixture, the reports of several steps made in one test gather in one list.
  std::shared_ptr<AddAccountWithPasswordViewController> passwordStep() {
    auto step = std::make_shared<AddAccountWithPasswordViewController>(kICloud);
    step->setDelegate(delegate_);
    EXPECT_NE(step->view(), nullptr);
    return step;
  }
  std::shared_ptr<AddAccountWithOAuthViewController> oauthStep() {
    auto step = std::make_shared<AddAccountWithOAuthViewController>(kGmail);
    step->setDelegate(delegate_);
    EXPECT_NE(step->view(), nullptr);
    return step;
  }
  // The cast is not checked at run time. It relies on the test setup having web views made as
  // RecordingWebView, which gives tests the loads, the evaluated scripts and a way to play
  // navigations.
  static kui::RecordingWebView& webView(const AddAccountWithOAuthViewController& step) {
    return static_cast<kui::RecordingWebView&>(*step.webView());
  }

  // Types into the password step and presses its sign-in button.
  static void signIn(AddAccountWithPasswordViewController& step, const std::string& address,
                     const std::string& password) {
    // Works through the view's own controls, so the step's checks run as they do for a user. It
    // returns right after the click: alerts of the local checks have been shown by then, but the
    // core's answer arrives only while the caller drains the loop.
    kestrun::AddAccountWithPasswordView& view = *step.addAccountWithPasswordView();
    view.emailAddressField()->setStringValue(address);
    view.passwordField()->setStringValue(password);
    view.signinButton()->performClick();
  }

  // Loads the step's authorisation URL as a browser would, signs in as the Gmail sample mailbox
  // and answers the consent page with `decision`; the redirect's URL.
  std::string providerRedirect(const AddAccountWithOAuthViewController& step, const std::string& decision) {
    // The walk has four requests: the authorisation URL leads to the sign-in page, the posted
    // sign-in leads to the consent page, that page is read, and the posted decision leads to the
    // redirect. The client does not follow redirects itself, so each "location" header is read
    // here and the last one can be returned unvisited.
    sync_server_test::WebClient browser;
    const std::string web = "https://localhost:" + std::to_string(server_->resource_port());
    sync_server_test::WebReply start = browser.get(step.oauthURL());
    EXPECT_EQ(start.status, 302) << start.body;
    const std::string signinPage = start.header("location");
    // Takes all that follows the first "=", which is right only while the request is the sole
    // parameter of the sign-in address: "/provider/signin?request=1" gives "1".
    const std::string request = signinPage.substr(signinPage.find('=') + 1);
    sync_server_test::WebReply signedIn = browser.post(
        web + "/provider/signin",
        form({{"request", request}, {"email", sample().address}, {"password", sample().password}}));
    EXPECT_EQ(signedIn.status, 302) << signedIn.body;
    const std::string consentURL = web + signedIn.header("location");
    sync_server_test::WebReply page = browser.get(consentURL);
    // The consent post sends back the key written in the page it answers. The value runs from just
    // after this marker to the next quote, so the page has to write the name before the value,
    // exactly in this form.
    const std::string key = "name=\"form_key\" value=\"";
    const size_t at = page.body.find(key) + key.size();
    const std::string formKey = page.body.substr(at, page.body.find('"', at) - at);
    sync_server_test::WebReply decided =
        browser.post(web + "/provider/consent",
                     form({{"request", request}, {"form_key", formKey}, {"decision", decision}}));
    EXPECT_EQ(decided.status, 302) << decided.body;
    return decided.header("location");
  }
  // Makes a form body with the escaping the step uses for its own URL, keeping the order of the
  // fields: {"a", "b c"} and {"d", "e"} give "a=b%20c&d=e". An empty body marks the first pair,
  // which gets no "&" before it.
  static std::string form(const AddAccountWithOAuthViewController::Parameters& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
      body += (body.empty() ? "" : "&") + AddAccountWithOAuthViewController::encodedURLParameterString(name) +
              "=" + AddAccountWithOAuthViewController::encodedURLParameterString(value);
    }
    return body;
  }

  // Main-frame navigation to `url`, as the provider's redirect makes it.
  static kui::NavigationAction redirectTo(const std::string& url) {
    // isMainFrame keeps its default, which stands for the main frame; a test that wants a
    // navigation inside a frame clears it afterwards.
    kui::NavigationAction action;
    action.url = url;
    action.navigationType = kui::NavigationType::kFormSubmitted;
    return action;
  }
  std::string redirectBase() const {
    return "https://127.0.0.1:" + std::to_string(server_->resource_port()) + "/oauth2callback";
  }

  // Hides the ShellTest member of the same name, which is the application's delegate. In these
  // tests the name means the steps' delegate, while the base class's helpers go on using their
  // own.
  std::shared_ptr<RecordingStepDelegate> delegate_ = std::make_shared<RecordingStepDelegate>();
};

// --- The password step. ---

TEST_F(AddAccountTest, PasswordStepIsMadeForICloudOnlyAndNamesItInTitleAndButton) {
  auto step = passwordStep();
  kestrun::AddAccountWithPasswordView& view = *step->addAccountWithPasswordView();
  // The typed accessor and the general one give the same object, so what a test does to the fields
  // happens in the view that a window would show.
  EXPECT_EQ(step->view().get(), &view);
  // Laid out in the window's content: the form 80 down and 35 in, a row with its line (51) over one
  // without (50); the buttons stacked 8 apart, 32 over the bottom.
  view.setFrame(kui::Rect(0, 0, 320, 460));
  view.layoutSubtreeIfNeeded();
  ASSERT_EQ(view.subviews().size(), 3u);
  const kui::View& form = *view.subviews()[0];
  // 35 on either side of 320 leaves a width of 250, and the rows add up to 51 + 50 = 101. The
  // second row starts at 51, right under the first row's line.
  EXPECT_EQ(form.frame(), kui::Rect(35, 80, 250, 101));
  ASSERT_EQ(form.subviews().size(), 2u);
  EXPECT_EQ(form.subviews()[0]->frame(), kui::Rect(0, 0, 250, 51));
  EXPECT_EQ(form.subviews()[1]->frame(), kui::Rect(0, 51, 250, 50));
  // Worked up from the bottom of 460: Cancel ends at 460 - 32 = 428 and so starts at 388, and the
  // sign-in button ends 8 above that, at 380, and starts at 340. A width of 240 in 320 leaves 40
  // on each side.
  EXPECT_EQ(view.signinButton()->frame(), kui::Rect(40, 340, 240, 40));
  EXPECT_EQ(view.cancelButton()->frame(), kui::Rect(40, 388, 240, 40));
  EXPECT_EQ(view.signinButton()->type(), kestrun::KTWelcomeButton::kPrimary);
  EXPECT_EQ(view.cancelButton()->type(), kestrun::KTWelcomeButton::kSecondary);
  EXPECT_EQ(view.windowTitle(), std::optional<std::string>("iCloud"));
  EXPECT_EQ(view.signinButton()->title(), "Sign into iCloud");
  EXPECT_EQ(view.signinButton()->keyEquivalent(), "\r");
  EXPECT_EQ(view.cancelButton()->title(), "Cancel");
  EXPECT_EQ(view.cancelButton()->keyEquivalent(), "");
  ASSERT_TRUE(view.emailAddressField()->placeholderAttributedString().has_value());
  EXPECT_EQ(view.emailAddressField()->placeholderAttributedString()->text(), "Email");
  ASSERT_TRUE(view.passwordField()->placeholderAttributedString().has_value());
  EXPECT_EQ(view.passwordField()->placeholderAttributedString()->text(), "Password");

  view.cancelButton()->performClick();
  EXPECT_EQ(delegate_->cancels, 1);

  // For Gmail the controller has no password form to offer, and a null view is how a caller learns
  // it.
  EXPECT_EQ(AddAccountWithPasswordViewController(kGmail).view(), nullptr);
}

TEST_F(AddAccountTest, PasswordStepChecksTheAddressBeforeThePasswordAndSendsNothingWrong) {
  const std::string addressAlert = "You must enter a valid iCloud email address.";
  const std::string passwordAlert = "The password cannot be empty.";
  struct Case {
    std::string address;
    std::string password;
    std::string alert;
  };
  // The first four rows show the order of the checks: whatever the password is, an address that is
  // empty or has no domain gets the address alert. Only the last row, with a valid address,
  // reaches the password check.
  const Case cases[] = {
      {"", "", addressAlert},
      {"jon.ferris", "", addressAlert},
      {"jon.ferris", "secret", addressAlert},
      {"", "secret", addressAlert},
      {icloudSample().address, "", passwordAlert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " / " + c.password);
    auto step = passwordStep();
    // The answer must be queued before the click, because the alert is shown and answered within
    // it: the count is checked right after signIn() without draining the loop.
    answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
    // The presentations of earlier cases stay in the list, so each case looks for growth by one
    // and reads the last entry.
    const size_t before = answers_.presentations().size();
    signIn(*step, c.address, c.password);
    ASSERT_EQ(answers_.presentations().size(), before + 1);
    EXPECT_EQ(answers_.presentations().back().messageText, "Error");
    EXPECT_EQ(answers_.presentations().back().informativeText, c.alert);
    EXPECT_TRUE(step->addAccountWithPasswordView()->signinButton()->isEnabled());
    EXPECT_TRUE(step->addAccountWithPasswordView()->cancelButton()->isEnabled());
  }

  // The core sends in order: the one request the server sees is this one.
  auto step = passwordStep();
  // A valid sign-in after the refused ones serves as a marker: had any of those sent a request, it
  // would have reached the server first and the count below would be above one.
  signIn(*step, icloudSample().address, icloudSample().password);
  ASSERT_TRUE(drain_until([&] { return !delegate_->added.empty(); }));
  EXPECT_EQ(server_->received("ACCOUNT_CREATE").size(), 1u);
}

TEST_F(AddAccountTest, PasswordStepAddsTheAccountAndLogsTheAccountsThereWereBefore) {
  auto step = passwordStep();
  signIn(*step, icloudSample().address, icloudSample().password);
  // Both buttons wait for the core's answer.
  EXPECT_FALSE(step->addAccountWithPasswordView()->signinButton()->isEnabled());
  EXPECT_FALSE(step->addAccountWithPasswordView()->cancelButton()->isEnabled());
  ASSERT_TRUE(drain_until([&] { return !delegate_->added.empty(); }));
  EXPECT_EQ(delegate_->added, std::vector<std::string>{icloudSample().account_id});

  const std::vector<jsonette::Json> linked = eventData("user_linked_email");
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0]["type"], jsonette::Json("icloud"));
  // The count leaves out the account just added, so a first account logs 0. The OAuth test that
  // adds a second one expects 1.
  EXPECT_EQ(linked[0]["num_existing"], jsonette::Json(0));
}

// Shown as the welcome window shows it, Return in either field presses "Sign into iCloud"; the
// fields keep what was typed.
TEST_F(AddAccountTest, ReturnInAFieldOfThePasswordStepSignsIn) {
  auto step = passwordStep();
  kestrun::AddAccountWithPasswordView& view = *step->addAccountWithPasswordView();
  auto window = std::make_shared<kui::Window>(kui::Size{320, 460});
  window->setContentView(step->view());
  window->makeKeyAndOrderFront();
  // Called only once the view is in a window, since the first responder belongs to the window.
  view.setupFirstResponder();
  ASSERT_EQ(window->firstResponder(), view.emailAddressField().get());
  view.emailAddressField()->setStringValue(icloudSample().address);
  view.passwordField()->setStringValue(icloudSample().password);
  // Moves the focus from the address field to the password field, where a user would be after
  // typing both, so that Return is sent from there.
  ASSERT_TRUE(window->makeFirstResponder(view.passwordField().get()));
  window->sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  // The button is disabled within the key event, which shows at once that a sign-in began; the
  // account itself arrives only while the loop is drained.
  EXPECT_FALSE(view.signinButton()->isEnabled()) << "Return pressed nothing";
  ASSERT_TRUE(drain_until([&] { return !delegate_->added.empty(); }));
  EXPECT_EQ(delegate_->added, std::vector<std::string>{icloudSample().account_id});
  EXPECT_EQ(view.emailAddressField()->stringValue(), icloudSample().address);
  window->close();
}

TEST_F(AddAccountTest, PasswordStepFailureShowsTheCoreTextsThenIsReadyAgain) {
  auto step = passwordStep();
  std::optional<bool> outcome;
  // A block without a re-authorisation address: it is the address that makes an attempt a
  // re-authorisation, so this block must stay unused and outcome empty.
  step->setReauthResultBlock([&](bool reauthorized) { outcome = reauthorized; });
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  signIn(*step, icloudSample().address, "not-the-password");
  ASSERT_TRUE(drain_until([&] { return !answers_.presentations().empty(); }));

  // The expected texts are asked of the Api for this error number, so the test settles which error
  // is shown and leaves the wording to the core.
  const auto refused = static_cast<kestrun::KSAccountActionErrorType>(5);
  EXPECT_EQ(answers_.presentations()[0].messageText, Api::getAlertTitleForAccountAddError(refused));
  EXPECT_EQ(answers_.presentations()[0].informativeText, Api::getAlertMessageForAccountAddError(refused));
  const kestrun::AddAccountWithPasswordView& view = *step->addAccountWithPasswordView();
  EXPECT_TRUE(view.signinButton()->isEnabled());
  EXPECT_TRUE(view.cancelButton()->isEnabled());
  // Only the password is cleared after a refusal. The address stays, so the user has just the
  // password to type again.
  EXPECT_EQ(view.passwordField()->stringValue(), "");
  EXPECT_EQ(view.emailAddressField()->stringValue(), icloudSample().address);
  EXPECT_TRUE(delegate_->added.empty());
  // Not a re-authorisation: the block is not told.
  EXPECT_EQ(outcome, std::nullopt);
}

TEST_F(AddAccountTest, PasswordReauthorisationSendsTheAccountsOwnAddressAndTellsItsBlock) {
  {
    // Makes the account that the second step renews. Its id stays in the shared delegate's list,
    // which is why the list holds the id more than once at the end.
    auto first = passwordStep();
    signIn(*first, icloudSample().address, icloudSample().password);
    ASSERT_TRUE(drain_until([&] { return delegate_->added.size() == 1; }));
  }
  auto step = passwordStep();
  std::vector<bool> outcomes;
  // Setting the address turns the step into a re-authorisation: it fills the address field and
  // locks it, and the outcome is told to the block.
  step->setReauthEmailAddress(icloudSample().address);
  step->setReauthResultBlock([&](bool reauthorized) { outcomes.push_back(reauthorized); });
  kestrun::AddAccountWithPasswordView& view = *step->addAccountWithPasswordView();
  EXPECT_EQ(view.emailAddressField()->stringValue(), icloudSample().address);
  EXPECT_FALSE(view.emailAddressField()->isEditable());

  // A wrong password: the core's alert, then the block hears false.
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  view.passwordField()->setStringValue("not-the-password");
  view.signinButton()->performClick();
  ASSERT_TRUE(drain_until([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes, std::vector<bool>{false});
  EXPECT_EQ(answers_.presentations().size(), 1u);

  // Whatever the field was made to hold, the account's own address goes.
  view.emailAddressField()->setStringValue("someone.else@example.org");
  view.passwordField()->setStringValue(icloudSample().password);
  view.signinButton()->performClick();
  ASSERT_TRUE(drain_until([&] { return outcomes.size() == 2; }));
  // The same step and block serve both attempts. The refusal does not use the block up, so it
  // hears false and then true.
  EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
  // A renewal is told to the delegate as well as to the block, with the id of the account that was
  // already there.
  EXPECT_EQ(delegate_->added,
            (std::vector<std::string>{icloudSample().account_id, icloudSample().account_id}));

  // Taking the address away undoes both effects: the field can be edited again and is emptied, so
  // nothing of the re-authorisation is left for an ordinary sign-in.
  step->setReauthEmailAddress(std::nullopt);
  EXPECT_TRUE(view.emailAddressField()->isEditable());
  EXPECT_EQ(view.emailAddressField()->stringValue(), "");
}

// --- The OAuth step's request. ---

TEST_F(AddAccountTest, AuthorisationURLKeepsOneQuestionMarkAndAlwaysTheGivenRedirect) {
  struct Case {
    std::string base;
    AddAccountWithOAuthViewController::Parameters params;
    std::string expected;
  };
  const std::string r = "https://app.example/cb";
  // Written out by hand and not made with encodedURLParameterString, so that a change in the
  // escaping shows up here instead of altering both sides alike.
  const std::string rEscaped = "https%3A%2F%2Fapp.example%2Fcb";
  // The base gets a "?" only when it does not end with one, and the pairs follow in the given
  // order, joined by "&". The redirect goes last unless the parameters name it; then its first
  // place is kept and any later one is dropped, so redirect_uri, b, redirect_uri comes out as
  // redirect_uri, b.
  const Case cases[] = {
      {"https://p.example/auth", {{"a", "1"}}, "https://p.example/auth?a=1&redirect_uri=" + rEscaped},
      {"https://p.example/auth?", {{"a", "1"}}, "https://p.example/auth?a=1&redirect_uri=" + rEscaped},
      {"https://p.example/auth", {}, "https://p.example/auth?redirect_uri=" + rEscaped},
      // A redirect given among the parameters is replaced where it stands.
      {"https://p.example/auth",
       {{"redirect_uri", "https://evil.example/"}, {"b", "2"}},
       "https://p.example/auth?redirect_uri=" + rEscaped + "&b=2"},
      // Given twice: still one goes out.
      {"https://p.example/auth",
       {{"redirect_uri", "https://evil.example/"}, {"b", "2"}, {"redirect_uri", "https://other.example/"}},
       "https://p.example/auth?redirect_uri=" + rEscaped + "&b=2"},
      // Names and values are escaped, the reserved characters and spaces included.
      {"https://p.example/auth",
       {{"scope", "a b:c/d"}, {"x&y", "1=2,!$'\"()*+;[]@#?~-._"}},
       "https://p.example/"
       "auth?scope=a%20b%3Ac%2Fd&x%26y=1%3D2%2C%21%24%27%22%28%29%2A%2B%3B%5B%5D%40%23%3F~-._"
       "&redirect_uri=" +
           rEscaped},
      // A percent sign is escaped itself; other text goes as the escapes of its UTF-8 bytes.
      {"https://p.example/auth",
       {{"s", "100%"}, {"n", "Jos\u00e9 \u00fc\u20ac"}},
       "https://p.example/auth?s=100%25&n=Jos%C3%A9%20%C3%BC%E2%82%AC&redirect_uri=" + rEscaped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    AddAccountWithOAuthViewController step(kICloud);  // no request of its own
    step.setBaseURL(c.base, c.params, r);
    EXPECT_EQ(step.oauthURL(), c.expected);
    EXPECT_EQ(step.redirectURL(), r);
  }

  AddAccountWithOAuthViewController step(kICloud);
  // An empty redirect or an empty base makes the call do nothing. The second call shows that it is
  // all or nothing: its redirect is a good one, but it is not kept without a base.
  step.setBaseURL("https://p.example/auth", {{"a", "1"}}, "");
  step.setBaseURL("", {{"a", "1"}}, r);
  EXPECT_EQ(step.oauthURL(), "");
  EXPECT_EQ(step.redirectURL(), "");
}

TEST_F(AddAccountTest, OAuthStepAsksTheProviderForItsRequestInAWebViewOfItsOwn) {
  auto step = oauthStep();
  const std::string port = std::to_string(server_->resource_port());
  // The whole string is compared, so the order of the parameters counts too. The three scopes form
  // one parameter, parted by escaped spaces (%20), and redirect_uri is the escaped form of
  // redirectBase().
  EXPECT_EQ(step->oauthURL(),
            "https://localhost:" + port +
                "/provider/authorize?response_type=code&client_id=kestrun-local.apps.localhost"
                "&redirect_uri=https%3A%2F%2F127.0.0.1%3A" +
                port +
                "%2Foauth2callback&access_type=offline&approval_prompt=force"
                "&scope=https%3A%2F%2Flocalhost%2Fauth%2Fmail%20https%3A%2F%2Flocalhost%2Fauth%2Fcontacts"
                "%20https%3A%2F%2Flocalhost%2Fauth%2Fuserinfo.email");
  EXPECT_EQ(step->redirectURL(), redirectBase());

  const kestrun::KTWelcomeStepView& view = *step->view();
  EXPECT_EQ(view.windowTitle(), std::optional<std::string>(Api::getTitleForAccountType(kGmail)));
  EXPECT_EQ(view.windowBackgroundColor(), std::optional<kui::Color>(kui::Color::white()));
  kui::RecordingWebView& web = webView(*step);
  // With an ephemeral configuration no sign-in at the provider is carried over to a later attempt,
  // so another account can be chosen there.
  EXPECT_TRUE(web.configuration().ephemeral);
  EXPECT_TRUE(web.configuration().javaScriptEnabled);
  // The provider's pages may fetch what they need over HTTPS, but a page cannot pull in files of
  // this machine.
  EXPECT_TRUE(web.wouldLoadSubresource("https://localhost/provider/style.css"));
  EXPECT_FALSE(web.wouldLoadSubresource("file:///etc/passwd"));
  EXPECT_EQ(web.superview(), &view);
  // The request is loaded once, by the time the view exists. Other tests build on this count: if
  // it is still 1 after a redirect, the redirect's target was never loaded.
  ASSERT_EQ(web.loads().size(), 1u);
  EXPECT_EQ(web.loads()[0].url, step->oauthURL());

  // Each attempt has a session of its own.
  auto second = oauthStep();
  EXPECT_NE(second->webView(), step->webView());
  EXPECT_TRUE(second->webView()->configuration().ephemeral);

  auto* cancel = dynamic_cast<kestrun::KTLinkButton*>(view.windowLeftBarButton().get());
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->plainTitle(), std::optional<std::string>("Cancel"));
  ASSERT_TRUE(cancel->attributedTitle().has_value());
  const kui::TextAttributes& shown = cancel->attributedTitle()->runs().at(0).attributes;
  EXPECT_EQ(shown.font, std::optional<kui::Font>(kestrun::PellavineFont::titleFont()));
  EXPECT_EQ(shown.foregroundColor, std::optional<kui::Color>(kestrun::PellavineColor::kestrunBlueColor()));
  cancel->performClick();
  EXPECT_EQ(delegate_->cancels, 1);
}

TEST_F(AddAccountTest, EveryFinishedLoadFitsThePageInTheApplicationsWorld) {
  auto step = oauthStep();
  kui::RecordingWebView& web = webView(*step);
  web.finishLoad();
  // Moves on to a second page between two finished loads. A new page is a new document without the
  // added style, so the script has to run again, and two loads must give two evaluations.
  EXPECT_EQ(web.navigate(redirectTo("https://localhost/provider/signin?request=1")),
            NavigationPolicy::kAllow);
  web.finishLoad();
  ASSERT_EQ(web.evaluations().size(), 2u);
  for (const kui::RecordingWebView::Evaluation& evaluation : web.evaluations()) {
    // A world of its own keeps the script's variables apart from those of the page's scripts,
    // while the style it adds still applies, as the document is shared.
    EXPECT_EQ(evaluation.world, "kestrun");
    // Compared character by character, runs of spaces included. The 320 pixels match the width of
    // the welcome window's content, so the page fits without scrolling sideways.
    EXPECT_EQ(evaluation.script,
              "var style=document.createElement('style');     style.type='text/css';     "
              "style.innerHTML='body {min-width: 320px; max-width:320px}';     "
              "document.head.appendChild(style);");
  }
}

// --- The redirect. ---

TEST_F(AddAccountTest, CodeIsTheDecodedValueOfTheFirstCodeParameter) {
  using Step = AddAccountWithOAuthViewController;
  struct Case {
    std::string url;
    std::optional<std::string> code;
  };
  // The query is split at "&" and each piece at "=", and decoding comes last. Decoding first would
  // turn the first row's "%3D" into a separator and cut the piece into three, which is not taken
  // as a code. Decoded afterwards, "4%2Fab%2Bc%3D" gives "4/ab+c=". An escape that cannot be
  // decoded, such as "%zz", gives no code.
  const Case cases[] = {
      {"https://127.0.0.1/oauth2callback?code=4%2Fab%2Bc%3D&scope=x", "4/ab+c="},
      {"https://127.0.0.1/oauth2callback?state=s&code=plain", "plain"},
      {"https://127.0.0.1/oauth2callback?code=first&code=second", "first"},
      {"https://127.0.0.1/oauth2callback?code=a=b&code=second", "second"},  // three pieces: not a code
      {"https://127.0.0.1/oauth2callback?code=x#code=y", "x"},
      {"https://127.0.0.1/oauth2callback?error=access_denied", std::nullopt},
      {"https://127.0.0.1/oauth2callback?codes=x&xcode=y", std::nullopt},
      {"https://127.0.0.1/oauth2callback", std::nullopt},
      {"https://127.0.0.1/oauth2callback?code=%zz", std::nullopt},
      // A "?" in the fragment starts no query.
      {"https://127.0.0.1/oauth2callback#x?code=y", std::nullopt},
      {"https://127.0.0.1/oauth2callback?state=s#x?code=y", std::nullopt},
      // An empty code is none.
      {"https://127.0.0.1/oauth2callback?code=", std::nullopt},
      {"https://127.0.0.1/oauth2callback?code=&scope=x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Step::parseCodeFromUrl(c.url), c.code) << c.url;
}

TEST_F(AddAccountTest, OnlyTheRedirectHostsMainFrameNavigationIsTakenAndItNeverLoads) {
  auto step = oauthStep();
  kui::RecordingWebView& web = webView(*step);
  const std::string port = std::to_string(server_->resource_port());

  // The provider's pages, a code in their query or not, load as they are.
  EXPECT_EQ(web.navigate(redirectTo("https://localhost:" + port + "/oauth2callback?code=x")),
            NavigationPolicy::kAllow);
  // This host merely begins like the redirect host, so hosts have to be compared whole and not by
  // prefix.
  EXPECT_EQ(web.navigate(redirectTo("https://127.0.0.1.example/oauth2callback?code=x")),
            NavigationPolicy::kAllow);
  // A frame on the redirect host never loads either, but carries no answer.
  kui::NavigationAction frame = redirectTo(redirectBase() + "?error=access_denied");
  frame.isMainFrame = false;
  EXPECT_EQ(web.navigate(frame), NavigationPolicy::kIgnore);
  // A cancel reaches the delegate through the loop, so the loop is drained before the count is
  // read; without that, a count of 0 would prove nothing.
  loop_->drain();
  EXPECT_EQ(delegate_->cancels, 0);

  // Denied: back a step, without an alert (an unanswered alert fails the test).
  EXPECT_EQ(web.navigate(redirectTo(redirectBase() + "?error=access_denied")), NavigationPolicy::kIgnore);
  ASSERT_TRUE(drain_until([&] { return delegate_->cancels == 1; }));
  EXPECT_TRUE(answers_.presentations().empty());
  EXPECT_TRUE(delegate_->added.empty());
}

TEST_F(AddAccountTest, RedirectURLWithoutAHostTakesNoPageWithoutOne) {
  auto step = oauthStep();
  // Replaces the step's own request with a redirect that has no host. The pages below have no host
  // either, and two missing hosts must not count as a match, or "about:blank" would be taken for
  // the provider's answer. Even the redirect URL itself, with a code, is let through.
  step->setBaseURL("https://localhost/provider/authorize", {}, "urn:ietf:wg:oauth:2.0:oob");
  kui::RecordingWebView& web = webView(*step);
  for (const char* url : {"about:blank", "data:text/html,hello", "urn:ietf:wg:oauth:2.0:oob?code=x"}) {
    EXPECT_EQ(web.navigate(redirectTo(url)), NavigationPolicy::kAllow) << url;
  }
  loop_->drain();
  EXPECT_EQ(delegate_->cancels, 0);
  EXPECT_TRUE(delegate_->added.empty());
}

TEST_F(AddAccountTest, ARepeatedRedirectIsTakenOncePerAttempt) {
  {  // Allowed: one account made, one success told.
    auto step = oauthStep();
    const std::string redirect = providerRedirect(*step, "allow");
    // The redirect comes twice before the core has answered and once more after the account is in.
    // Each time the navigation is ignored, but only the first one hands the code over.
    EXPECT_EQ(webView(*step).navigate(redirectTo(redirect)), NavigationPolicy::kIgnore);
    EXPECT_EQ(webView(*step).navigate(redirectTo(redirect)), NavigationPolicy::kIgnore);
    ASSERT_TRUE(drain_until([&] { return delegate_->added.size() == 1; }));
    EXPECT_EQ(webView(*step).navigate(redirectTo(redirect)), NavigationPolicy::kIgnore);
    loop_->drain();
    // The core answers in order: once the password step's account is in, a second hand-over of
    // the code would have been answered too.
    auto other = passwordStep();
    signIn(*other, icloudSample().address, icloudSample().password);
    ASSERT_TRUE(drain_until([&] { return delegate_->added.size() >= 2; }));
    EXPECT_EQ(delegate_->added, (std::vector<std::string>{sample().account_id, icloudSample().account_id}));
    // One request for each account; a code handed over twice would make it three.
    EXPECT_EQ(server_->received("ACCOUNT_CREATE").size(), 2u);
  }
  {  // Denied: one step back.
    auto step = oauthStep();
    const std::string denied = redirectBase() + "?error=access_denied";
    // As with the code, the repeats come both before the cancel has been delivered and after it. A
    // second cancel would take the user back one step too many.
    webView(*step).navigate(redirectTo(denied));
    webView(*step).navigate(redirectTo(denied));
    ASSERT_TRUE(drain_until([&] { return delegate_->cancels == 1; }));
    webView(*step).navigate(redirectTo(denied));
    loop_->drain();
    EXPECT_EQ(delegate_->cancels, 1);
  }
}

TEST_F(AddAccountTest, AllowedSignInAtTheProviderAddsTheAccountThroughTheCore) {
  // One account there already: the event counts it.
  auto first = passwordStep();
  signIn(*first, icloudSample().address, icloudSample().password);
  ASSERT_TRUE(drain_until([&] { return delegate_->added.size() == 1; }));

  auto step = oauthStep();
  const std::string redirect = providerRedirect(*step, "allow");
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the address and leaves the code itself open. The test stops here if it differs, as the rest
  // needs a redirect that carries a code.
  ASSERT_EQ(redirect.rfind(redirectBase() + "?code=", 0), 0u) << redirect;
  EXPECT_EQ(webView(*step).navigate(redirectTo(redirect)), NavigationPolicy::kIgnore);
  ASSERT_TRUE(drain_until([&] { return delegate_->added.size() == 2; }));
  // Index 0 is the password step's account from above, so the OAuth account is the second entry.
  EXPECT_EQ(delegate_->added[1], sample().account_id);
  EXPECT_EQ(webView(*step).loads().size(), 1u) << "the redirect target is never loaded";

  const std::vector<jsonette::Json> linked = eventData("user_linked_email");
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[1]["type"], jsonette::Json("gmail"));
  EXPECT_EQ(linked[1]["num_existing"], jsonette::Json(1));
}

TEST_F(AddAccountTest, DeniedSignInAtTheProviderGoesBackWithoutAnAlert) {
  auto step = oauthStep();
  // Here the provider itself writes the denial, so the test also shows that its real redirect has
  // the form the step understands, not just one written by hand.
  const std::string redirect = providerRedirect(*step, "deny");
  EXPECT_EQ(webView(*step).navigate(redirectTo(redirect)), NavigationPolicy::kIgnore);
  ASSERT_TRUE(drain_until([&] { return delegate_->cancels == 1; }));
  EXPECT_TRUE(delegate_->added.empty());
}

TEST_F(AddAccountTest, OAuthReauthorisationRenewsTheAccountAndTellsItsBlockTrue) {
  {
    auto first = oauthStep();
    // Makes the account that the second step renews, and with it the single ACCOUNT_CREATE counted
    // below.
    webView(*first).navigate(redirectTo(providerRedirect(*first, "allow")));
    ASSERT_TRUE(drain_until([&] { return delegate_->added.size() == 1; }));
  }
  auto step = oauthStep();
  std::vector<bool> outcomes;
  // Set after the view has loaded its request and before the redirect arrives, which is early
  // enough: the address matters when the code is handed over.
  step->setReauthEmailAddress(sample().address);
  step->setReauthResultBlock([&](bool reauthorized) { outcomes.push_back(reauthorized); });
  // The server renews credentials with the mailbox's standing code (it redeems provider codes
  // only when an account is made).
  webView(*step).navigate(redirectTo(redirectBase() + "?code=" + sample().access_code + "&scope=x"));
  ASSERT_TRUE(drain_until([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  // The core renews the account of the address sent: the re-authorisation address's own.
  EXPECT_EQ(server_->received("ACCOUNT_CREATE").size(), 1u);
  // A renewal goes out as an update, not as a second creation. It names the account by its id,
  // although the step was given only the address.
  const std::vector<std::string> sent = server_->received("ACCOUNT_UPDATE");
  ASSERT_EQ(sent.size(), 1u);
  std::string error;
  const jsonette::Json renewal = jsonette::Json::parse(sent[0], error);
  // The parser reports trouble through this string, so it has to be empty before any field of the
  // parsed message is read.
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(renewal["account_id"], jsonette::Json(sample().account_id)) << sent[0];
  EXPECT_EQ(renewal["credentials"]["access_code"], jsonette::Json(sample().access_code)) << sent[0];
  EXPECT_EQ(delegate_->added, (std::vector<std::string>{sample().account_id, sample().account_id}));
}

TEST_F(AddAccountTest, OAuthHandOverFailureShowsTheCoreTextsAndLeavesThePage) {
  auto step = oauthStep();
  answers_.queue(kui::ScriptedAnswer::pressButtonTitled("OK"));
  // A code the provider never issued.
  webView(*step).navigate(redirectTo(redirectBase() + "?code=4%2Fnot-issued"));
  ASSERT_TRUE(drain_until([&] { return !answers_.presentations().empty(); }));
  // The same error number as for a refused password, so both steps show the same texts for it.
  const auto refused = static_cast<kestrun::KSAccountActionErrorType>(5);
  EXPECT_EQ(answers_.presentations()[0].messageText, Api::getAlertTitleForAccountAddError(refused));
  EXPECT_EQ(answers_.presentations()[0].informativeText, Api::getAlertMessageForAccountAddError(refused));
  // Still just the first load, and no cancel: after the alert the provider's page stays as it was,
  // and the user can go on from there.
  EXPECT_EQ(webView(*step).loads().size(), 1u);
  EXPECT_EQ(delegate_->cancels, 0);
  EXPECT_TRUE(delegate_->added.empty());

  // The refused code does not end the attempt: the next redirect's code is taken.
  webView(*step).navigate(redirectTo(providerRedirect(*step, "allow")));
  ASSERT_TRUE(drain_until([&] { return delegate_->added.size() == 1; }));
  EXPECT_EQ(delegate_->added[0], sample().account_id);
  // Still the one alert of the refused code; the code taken after it raised none.
  EXPECT_EQ(answers_.presentations().size(), 1u);
}

}  // namespace
}  // namespace shell_test
