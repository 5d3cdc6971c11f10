// The OAuth step in a real window against the local sync server's mail provider: the provider's
// pages load in the step's web view (the server's own certificate allowed for its host), the
// sample mailbox's address and password are typed through XTEST, "Deny" goes back a step without
// an alert, a second attempt starts at the sign-in page again (no cookie of the first survives),
// and "Allow" ends in the redirect, which never loads: its code adds the account through the core.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/shell/welcome/add_account_with_oauth_view_controller.h"
#include "app/shell/welcome/kt_welcome_step_view.h"
#include "app/shell/welcome/oauth_settings.h"
#include "support/event_log.h"
#include "support/local_server_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/tools/sync_server/sample_device.h"
#include "tests/tools/sync_server/sync_client.h"
#include "tools/sync_server/sync_server.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/web_certificate_allowances.h"

namespace kestrun {
namespace {

using kui::testing::waitFor;

class RecordingStepDelegate : public AddAccountViewControllerDelegate {
 public:
  void userDidSuccessfullyAddEmailAccount(const std::string& accountID) override {
    added.push_back(accountID);
  }
  void onCancel() override { ++cancels; }

  std::vector<std::string> added;
  int cancels = 0;
};

class AddAccountOAuthWindowTest : public ::testing::Test {
 protected:
  AddAccountOAuthWindowTest()
      : caches_("XDG_CACHE_HOME", dir_.file("caches")), config_("XDG_CONFIG_HOME", dir_.file("config")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.shell-gui-test", "2.10", "2100", KESTRUN_BUNDLE_RESOURCES}));
    kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));

    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
    const sync_server::ClientSettings settings = server_->web().client_settings();
    kui::allowWebCertificateForHost(settings.certificate_pem, "localhost");
    OAuthSettings::setCurrent(
        std::make_shared<const OAuthSettings>(OAuthSettings::localProvider(server_->resource_port())));

    CoreEnvironment environment;
    environment.server = kestrun_test::local_server_env(server_->port(), server_->resource_port(),
                                                        sync_server_test::test_key());
    ASSERT_EQ(LibKestrun::setup(environment), std::nullopt);
    // The core's own state: waited for without turning the main loop, which nothing of it wakes.
    Api::registerAnonymousDevice();
    ASSERT_TRUE(kestrun_test::wait_until([] { return Api::deviceIsRegistered(); }));
    Api::connect();
    ASSERT_TRUE(kestrun_test::wait_until([] { return Api::isConnected(); }));
  }
  void TearDown() override {
    if (window_) window_->close();
    step_.reset();
    Api::shutDown();
    OAuthSettings::setCurrent(nullptr);
    kui::clearWebCertificateAllowances();
    server_.reset();
    kui::Defaults::setStandard(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  // A new attempt: a new step, shown as the welcome window shows it (320 by 460).
  void startAttempt() {
    if (window_) window_->close();
    step_ = std::make_shared<AddAccountWithOAuthViewController>(1);
    step_->setDelegate(delegate_);
    window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 320, 460), kui::kWindowStyleTitled);
    window_->setContentView(step_->view());
    ASSERT_TRUE(kui::testing::showAndWait(window_));
    // The page gets the keyboard, as the user's first click into it gives it.
    window_->makeFirstResponder(step_->webView().get());
  }

  // Evaluates in the application's world and waits for the answer; null after an error.
  jsonette::Json evaluate(const std::string& script) {
    std::optional<kui::WebResult> result;
    step_->webView()->evaluate(script, "kestrun", [&](const kui::WebResult& answer) { result = answer; });
    if (!waitFor([&] { return result.has_value(); }) || !result->ok()) return nullptr;
    return result->value;
  }
  // Waits until the page at a path starting with `path` has loaded.
  bool pageLoaded(const std::string& path) {
    const std::string prefix = "https://localhost:" + std::to_string(server_->resource_port()) + path;
    return waitFor([&] {
      jsonette::Json at = evaluate("[location.href, document.readyState]");
      return at.is_array() && at[0].string_value().starts_with(prefix) && at[1].string_value() == "complete";
    });
  }
  // Clicks the element the selector finds, in the middle.
  bool click(const std::string& selector) {
    jsonette::Json box =
        evaluate("var r = document.querySelector(\"" + selector +
                 "\").getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
    if (!box.is_array()) return false;
    kui::testing::RealInput input(*window_);
    return input.click(
        step_->webView()->convertPointToView({box[0].number_value(), box[1].number_value()}, nullptr));
  }
  // Types `text` into the page's input named `name`, clicking into it first; each step is awaited,
  // as the page hears the X server's events later than xdotool returns.
  bool typeInto(const std::string& name, const std::string& text) {
    const std::string field = "document.querySelector('input[name=" + name + "]')";
    if (!click("input[name=" + name + "]")) return false;
    if (!waitFor([&] { return evaluate("document.activeElement === " + field).bool_value(); })) return false;
    if (!kui::testing::xdotool({"type", "--delay", "30", text})) return false;
    const double length = static_cast<double>(text.size());
    return waitFor([&] { return evaluate(field + ".value.length").number_value() == length; });
  }

  // Signs in at the provider's sign-in page as the Gmail sample mailbox; the consent page follows.
  void signIn() {
    const sync_server::SampleAccount& sample = sync_server_test::sample_account("acct-example-com");
    ASSERT_TRUE(typeInto("email", sample.address));
    ASSERT_TRUE(typeInto("password", sample.password));
    ASSERT_TRUE(kui::testing::RealInput(*window_).key("Return"));
    ASSERT_TRUE(pageLoaded("/provider/consent"));
  }

  kestrun_test::TempDir dir_;
  kestrun_test::ScopedEnv caches_;
  kestrun_test::ScopedEnv config_;
  kestrun_test::ScopedEventLog events_{dir_.file("ledger")};
  std::unique_ptr<sync_server::SyncServer> server_;
  std::shared_ptr<RecordingStepDelegate> delegate_ = std::make_shared<RecordingStepDelegate>();
  std::shared_ptr<AddAccountWithOAuthViewController> step_;
  std::shared_ptr<kui::Window> window_;
};

TEST_F(AddAccountOAuthWindowTest, DenyGoesBackThenAllowAddsTheAccountFromAFreshSignIn) {
  ASSERT_NO_FATAL_FAILURE(startAttempt());
  ASSERT_TRUE(pageLoaded("/provider/signin"));
  kui::testing::savePicture(*kui::testing::capture(*window_), "add-account-provider-signin");
  // Fitted to the window by the step's style script.
  EXPECT_EQ(evaluate("getComputedStyle(document.body).maxWidth").string_value(), "320px");
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_TRUE(click("button[value=deny]"));
  ASSERT_TRUE(waitFor([&] { return delegate_->cancels == 1; }));
  EXPECT_TRUE(delegate_->added.empty());

  // A second attempt does not find the first one's session: it starts at the sign-in page.
  ASSERT_NO_FATAL_FAILURE(startAttempt());
  ASSERT_TRUE(pageLoaded("/provider/signin"));
  ASSERT_NO_FATAL_FAILURE(signIn());
  kui::testing::savePicture(*kui::testing::capture(*window_), "add-account-provider-consent");
  ASSERT_TRUE(click("button[value=allow]"));
  ASSERT_TRUE(waitFor([&] { return !delegate_->added.empty(); }));
  EXPECT_EQ(delegate_->added, std::vector<std::string>{"acct-example-com"});
  EXPECT_EQ(delegate_->cancels, 1);
  // The redirect never loaded: the page is still the provider's.
  EXPECT_TRUE(evaluate("location.href").string_value().starts_with("https://localhost:"));

  std::vector<jsonette::Json> linked;
  for (const jsonette::Json& event : events_.events()) {
    if (event["event_type"].string_value() == "user_linked_email") linked.push_back(event["extra_data"]);
  }
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0]["type"], jsonette::Json("gmail"));
  EXPECT_EQ(linked[0]["num_existing"], jsonette::Json(0));
}

}  // namespace
}  // namespace kestrun
