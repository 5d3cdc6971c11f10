// The account calls against the local sync server's account service over HTTPS: sign-in with and
// without roles and two-factor, replies the client must refuse, the OAuth 1 token steps and the
// headers the service records.
#include "app/shell/harnvik/hv_rest_client.h"

#include <csignal>
#include <functional>
#include <regex>

#include "app/shell/harnvik/hv_environment.h"
#include "app/shell/harnvik/hv_log.h"
#include "harnvik_fixture.h"
#include "tests/tools/sync_server/sync_client.h"
#include "tools/sync_server/control_socket.h"
#include "tools/sync_server/maker_accounts.h"
#include "tools/sync_server/sync_server.h"

namespace harnvik_test {
namespace {

using harnvik::HVRestClient;

// What the delegate heard, in order, with the details of the last challenge and failure.
struct RecordingClientDelegate : harnvik::HVRestClientDelegate {
  // The call is recorded before the hook runs, because the hook may destroy the client. Nothing
  // here touches the client afterwards.
  void restClientDidLogin(HVRestClient&) override {
    heard.push_back("login");
    if (onLogin) onLogin();
  }
  void loginFailedWithError(HVRestClient&, const kui::Error& e) override { failed("login failed", e); }
  // Keeps the checkpoint token, which the test needs to send a code or ask for another.
  void restClientDidReceiveTwoFactorAuthChallenge(HVRestClient&, const std::string& token,
                                                  const std::string& message, int mode) override {
    heard.push_back("challenge");
    checkpoint = token;
    description = message;
    deliveryMode = mode;
  }
  void twoFactorAuthVerifyFailedWithError(HVRestClient&, const kui::Error& e) override {
    failed("verify failed", e);
  }
  void restClientDidResendTwoFactorAuthCode(HVRestClient&) override { heard.push_back("resent"); }
  void restClientCreatedAccount(HVRestClient&) override { heard.push_back("created"); }
  void createAccountFailedWithError(HVRestClient&, const kui::Error& e) override {
    failed("create failed", e);
  }
  void restClientResetPassword(HVRestClient&) override { heard.push_back("reset"); }
  void resetPasswordFailedWithError(HVRestClient&, const kui::Error& e) override {
    failed("reset failed", e);
  }
  // Copies the account, so that a test can read it after the callback has returned.
  void loadedAccountInfo(HVRestClient&, const harnvik::HVAccountInfo& info) override {
    heard.push_back("account info");
    account = info;
  }
  void loadAccountInfoFailedWithError(HVRestClient&, const kui::Error& e) override {
    failed("info failed", e);
  }
  void didLoadRequestToken(HVRestClient&, const std::string& token, const std::string& forAccount) override {
    heard.push_back("request token");
    requestToken = token;
    requestAccount = forAccount;
  }
  void loadRequestTokenFailedWithError(HVRestClient&, const kui::Error& e) override {
    failed("request token failed", e);
  }
  // The token is not kept here; tests read it from the session, where later calls find it.
  void didLoadAccessToken(HVRestClient&, const std::string&) override { heard.push_back("access token"); }
  void loadAccessTokenFailedWithError(HVRestClient&, const kui::Error& e) override {
    failed("access token failed", e);
  }

  // The shared end of the failure callbacks. It keeps the latest error, which stays in place
  // through later successes until a test resets it.
  void failed(const char* what, const kui::Error& e) {
    heard.push_back(what);
    error = e;
  }

  std::function<void()> onLogin;
  std::vector<std::string> heard;
  std::string checkpoint, description, requestToken, requestAccount;
  // Starts at -1 so that it differs from the two modes the tests expect, 0 for a text message and
  // 1 for an authenticator app.
  int deliveryMode = -1;
  harnvik::HVAccountInfo account;
  std::optional<kui::Error> error;
};

// Runs the sync server inside the test process and points a client at it. Replies arrive through
// the main loop, so a test starts a call, waits with answered() and then looks at what the
// delegate heard. Script() puts a prepared reply in place of the service's own.
class HVRestClientTest : public CachesTest {
 protected:
  HVRestClientTest() {
    // Writing to a connection the other side has closed raises SIGPIPE, which would end the whole
    // test process. Ignored, it becomes an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    server_ = std::make_unique<sync_server::SyncServer>(options);
    // The server's certificates come from its own authority. The client's HTTPS calls need that
    // authority to be trusted before the first one goes out.
    sync_server_test::trust_authority(server_->authority_pem());
    control_ = std::make_unique<sync_server::ControlSocket>(*server_, dir_.file("control.sock"));
    const sync_server::ClientSettings settings = server_->web().client_settings();
    // Host names, version and consumer keys are read from the running server, so the client's
    // signatures match what the service expects. The environment is shared by the process, and the
    // destructor clears it.
    harnvik::HVEnvironment::setCurrent(std::make_shared<const harnvik::HVEnvironment>(
        harnvik::HVEnvironment{settings.api_host, settings.web_host, settings.api_version,
                               settings.consumer_key, settings.consumer_secret, "Kestrun Mail"}));
    session_ = std::make_shared<harnvik::HVSession>(settings.consumer_key, settings.consumer_secret,
                                                    harnvik::kHVRootHarnvik);
    client_ = std::make_unique<HVRestClient>(session_);
    client_->setDelegate(delegate_);
  }
  // The client goes first, so its calls end while the server is still there to answer. The control
  // socket refers to the server and must go before it. The log level is put back because one test
  // lowers it.
  ~HVRestClientTest() override {
    client_.reset();
    control_.reset();
    server_.reset();
    harnvik::HVEnvironment::setCurrent(nullptr);
    harnvik::HVLogSetMinimumLevel(harnvik::HVLogLevelWarning);
  }

  // Waits for the calls in flight to be answered; false when they were not in time.
  bool answered() {
    // The client drops a call from its list once it is answered, so an empty list means that the
    // delegate's callbacks have come. The list changes as the main queue is drained, not in the
    // background.
    return drain_until([&] { return client_->requests().empty(); });
  }

  // The samples are used by index: 0 signs in directly, 1 and 2 are asked for a second factor, and
  // 3 has the work role. An index past the end throws.
  static const sync_server::SampleMakerAccount& maker(size_t index) {
    return sync_server::sample_maker_accounts().at(index);
  }
  // The next `count` replies of the service's `path` are `status` with `body`.
  void script(const std::string& path, int status, const std::string& body) {
    // One scripted reply is set per call, and the path gets the version in front, so "/login"
    // means "/1/login". A failed assertion leaves this helper but not the test that called it.
    ASSERT_TRUE(server_->web().fail_rest("/1" + path, 1, status, body));
  }
  // Asks the server over its control interface for the code it would have sent to the user. The
  // token is pasted into the JSON without escaping, so it must not contain quotes.
  std::string code_of(const std::string& checkpoint) {
    const std::string reply =
        control_->run(R"({"op":"twofactor_code","checkpoint_token":")" + checkpoint + R"("})");
    const size_t at = reply.find("\"code\":\"");
    // The text searched for is 8 characters long and the code 6, so the digits start at the match
    // plus 8. A reply without a code gives an empty string.
    return at == std::string::npos ? "" : reply.substr(at + 8, 6);
  }
  // The reply text of one plain request, as a browser would make it.
  std::string fetch(harnvik::HVURLRequest request) {
    std::string reply;
    bool done = false;
    // The handler writes to the two locals above, so the function has to wait here for the reply
    // and not return at once. The request is held meanwhile.
    std::shared_ptr<harnvik::HVRequest> call =
        harnvik::HVRequest::start(std::move(request), [&](harnvik::HVRequest& r) {
          reply = r.resultString();
          done = true;
        });
    EXPECT_TRUE(drain_until([&] { return done; }));
    return reply;
  }
  // Gives the first capture group of the first match, or an empty string, so each pattern passed
  // in needs one group.
  static std::string match(const std::string& page, const std::string& pattern) {
    std::smatch found;
    return std::regex_search(page, found, std::regex(pattern)) ? found[1].str() : "";
  }
  std::vector<std::string> infoLines() const { return log_.messages(kui::LogLevel::kInfo); }
  std::vector<std::string> errorLines() const { return log_.messages(kui::LogLevel::kError); }

  std::unique_ptr<sync_server::SyncServer> server_;
  std::unique_ptr<sync_server::ControlSocket> control_;
  std::shared_ptr<harnvik::HVSession> session_;
  std::unique_ptr<HVRestClient> client_;
  // Made before the constructor body runs, which hands it to the client. It belongs to the test,
  // so what was heard can still be read after the client is gone.
  std::shared_ptr<RecordingClientDelegate> delegate_ = std::make_shared<RecordingClientDelegate>();
};

TEST_F(HVRestClientTest, PersonalAccountSignsInAndTheTokenSignsLaterCalls) {
  client_->loginWithEmailPasswordRequireRole(maker(0).account.email, maker(0).password, 1);
  // The call is still listed because replies are handled when the main loop is drained, and
  // nothing has drained it yet.
  EXPECT_EQ(client_->requests().size(), 1u);
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"login"}) << *delegate_->error;
  const std::string uid = std::to_string(maker(0).account.uid);
  EXPECT_EQ(session_->userIds(), std::vector<std::string>{uid});
  EXPECT_EQ(client_->userId(), uid);
  ASSERT_TRUE(session_->credentialStoreForUserId(uid)->accessToken());
  EXPECT_FALSE(session_->credentialStoreForUserId(uid)->accessToken()->empty());

  const std::vector<sync_server::AppRequest> requests = server_->web().app_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/1/login");
  // The environment says "Kestrun Mail"; the service sees the name without its space. The version
  // below comes from the fixture's bundle.
  EXPECT_EQ(requests.back().app_name, "KestrunMail");
  EXPECT_EQ(requests.back().app_version, "2.4");
  EXPECT_EQ(requests.back().user_agent, HVRestClient::userAgent());

  // This call succeeds because it is signed with the token that the login above has just stored.
  client_->loadAccountInfo();
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "account info") << *delegate_->error;
  EXPECT_EQ(delegate_->account.displayName, maker(0).account.display_name);
  EXPECT_EQ(delegate_->account.userId, uid);
}

TEST_F(HVRestClientTest, SignInCallsGoOutWithoutTheUsersToken) {
  client_->loginWithEmail(maker(0).account.email, maker(0).password);
  ASSERT_TRUE(answered());
  const std::optional<std::string> token = client_->credentialStore()->accessToken();
  ASSERT_TRUE(token);

  // The service refuses "/login" signed with a token: the challenge shows it went out without one,
  // and the signed-in user's token is back in the store afterwards.
  client_->loginWithEmail(maker(1).account.email, maker(1).password);
  // Checked before the main loop runs, while the call is still in flight. Setting the token aside
  // must therefore end within the login call itself, or a call made in the meantime would go out
  // unsigned by the user.
  EXPECT_EQ(client_->credentialStore()->accessToken(), token);
  ASSERT_TRUE(answered());
  // The second account uses two factors, so a challenge is its normal answer. A call signed with
  // the first user's token would have brought a failure instead.
  ASSERT_EQ(delegate_->heard, (std::vector<std::string>{"login", "challenge"})) << *delegate_->error;
  EXPECT_EQ(client_->credentialStore()->accessToken(), token);
  EXPECT_EQ(client_->requests().size(), 0u);
}

TEST_F(HVRestClientTest, SignInCallsGoOutWithoutARequestToken) {
  // A request token half-way through the token steps must not sign "/login" either; it is still
  // there for the access-token step afterwards.
  client_->loadRequestTokenForAccount(maker(0).account.email, "oob");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"request token"}) << *delegate_->error;
  // Token and secret are remembered separately, since putting back one without the other would
  // break the signature of the next step.
  const std::optional<std::string> requestToken = client_->credentialStore()->requestToken();
  const std::optional<std::string> requestSecret = client_->credentialStore()->requestTokenSecret();

  client_->loginWithEmail(maker(1).account.email, maker(1).password);
  EXPECT_EQ(client_->credentialStore()->requestToken(), requestToken);
  EXPECT_EQ(client_->credentialStore()->requestTokenSecret(), requestSecret);
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, (std::vector<std::string>{"request token", "challenge"})) << *delegate_->error;
}

TEST_F(HVRestClientTest, RolesAskedForAndNotAskedFor) {
  const auto& personal = maker(0);
  const auto& work = maker(3);
  // The table below depends on the sample at index 3 being a work account, so the test stops here
  // if the samples change.
  ASSERT_EQ(work.account.role, "work");
  // Role 1 asks for a personal account and role 2 for a work account. A mismatch must be reported
  // as a failure the caller can recognise, with a text to show the user.
  const struct {
    const sync_server::SampleMakerAccount& account;
    int role;
    bool signsIn;
  } cases[] = {
      {work, 1, false},
      {personal, 2, false},
      {work, 2, true},
      {personal, 1, true},
      // Roles other than 1 and 2 send no "require_role": either account signs in.
      {work, 0, true},
      {personal, 0, true},
      {work, 3, true},
      {personal, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account.account.email + " role " + std::to_string(c.role));
    // One delegate serves all the rows, so its record and its last error are emptied first.
    // Otherwise an error from an earlier row could pass for this one's.
    delegate_->heard.clear();
    delegate_->error.reset();
    client_->loginWithEmailPasswordRequireRole(c.account.account.email, c.account.password, c.role);
    ASSERT_TRUE(answered());
    ASSERT_EQ(delegate_->heard.size(), 1u);
    EXPECT_EQ(delegate_->heard[0], c.signsIn ? "login" : "login failed");
    if (!c.signsIn) {
      ASSERT_TRUE(delegate_->error);
      EXPECT_TRUE(HVRestClient::isRoleMismatchError(*delegate_->error)) << *delegate_->error;
      EXPECT_FALSE(delegate_->error->info.at("user_error").empty());
    }
  }
}

TEST(HVRestClientErrorTest, RoleMismatchIsRecognisedOnlyExactly) {
  const kui::Error mismatch{harnvik::HVErrorDomain, 403, {{"error_reason", "role_mismatch"}}};
  EXPECT_TRUE(HVRestClient::isRoleMismatchError(mismatch));
  // Four copies, each with one thing changed: the domain, the code, the reason, or no reason at
  // all. One difference is enough for the error not to count as a role mismatch.
  kui::Error otherDomain = mismatch, otherCode = mismatch, otherReason = mismatch, noReason = mismatch;
  otherDomain.domain = harnvik::NSURLErrorDomain;
  otherCode.code = 401;
  otherReason.info["error_reason"] = "invalid_credentials";
  noReason.info.clear();
  for (const kui::Error& error : {otherDomain, otherCode, otherReason, noReason})
    EXPECT_FALSE(HVRestClient::isRoleMismatchError(error)) << error;
}

TEST_F(HVRestClientTest, TwoFactorChallengesAndTheirDeliveryModes) {
  const std::string voice =
      R"({"requires_twofactor":true,"checkpoint_token":"c1","twofactor_desc":"Call me","twofactor_delivery_mode":"voice"})";
  const std::string offline =
      R"({"requires_twofactor":true,"checkpoint_token":"c2","twofactor_desc":"App","twofactor_delivery_mode":"offline"})";
  const struct {
    const char* name;
    size_t account;
    // An empty text leaves the answer to the service itself. Otherwise the reply is scripted just
    // before the login that uses it up.
    std::string scripted;  // the "/login" reply, when not the service's own
    int mode;
  } cases[] = {
      {"text message", 1, "", 0},
      {"authenticator app", 2, "", 1},
      {"scripted offline", 0, offline, 1},
      {"scripted unknown mode", 0, voice, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->heard.clear();
    if (!c.scripted.empty()) script("/login", 200, c.scripted);
    client_->loginWithEmail(maker(c.account).account.email, maker(c.account).password);
    ASSERT_TRUE(answered());
    ASSERT_EQ(delegate_->heard, std::vector<std::string>{"challenge"});
    // "offline" gives mode 1. The word "voice" is unknown to the client and falls back to mode 0,
    // the same as a text message.
    EXPECT_EQ(delegate_->deliveryMode, c.mode);
    EXPECT_FALSE(delegate_->checkpoint.empty());
    EXPECT_FALSE(delegate_->description.empty());
  }
  // A challenge is not a sign-in: after four of them the session still holds no user.
  EXPECT_FALSE(session_->isLinked());
  // The unknown mode's INFO line is below the default minimum level.
  EXPECT_TRUE(infoLines().empty());

  harnvik::HVLogSetMinimumLevel(harnvik::HVLogLevelInfo);
  // With the level lowered, the same reply now leaves its line in the log. The address and
  // password do not matter, as the answer is scripted.
  script("/login", 200, voice);
  client_->loginWithEmail("a@example.com", "pw");
  ASSERT_TRUE(answered());
  EXPECT_EQ(infoLines(),
            std::vector<std::string>{"[INFO] Unknown twofactor_delivery_mode voice, defaulting to SMS."});
}

TEST_F(HVRestClientTest, VerifyingTheCodeSignsIn) {
  const auto& jon = maker(1);
  client_->loginWithEmail(jon.account.email, jon.password);
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"challenge"});
  // A copy, because the token is needed for three more calls and the delegate's field would change
  // with another challenge.
  const std::string checkpoint = delegate_->checkpoint;

  // Picks a code that is certain to be wrong: "000000", unless that happens to be the right one,
  // and then "111111".
  client_->verifyTwoFactorWithCheckpointToken(checkpoint,
                                              "000000" == code_of(checkpoint) ? "111111" : "000000");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "verify failed");
  EXPECT_EQ(delegate_->error->domain, harnvik::HVErrorDomain);
  EXPECT_EQ(delegate_->error->code, 401);
  EXPECT_EQ(delegate_->error->info.at("error_reason"), "invalid_code");
  EXPECT_FALSE(delegate_->error->info.at("user_error").empty());

  client_->resendTwoFactorCodeWithCheckpointToken(checkpoint);
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "resent");

  // The code is asked for again after the resend, so the test does not depend on whether the
  // service kept the old one. The wrong attempt before must not have used up the checkpoint.
  client_->verifyTwoFactorWithCheckpointToken(checkpoint, code_of(checkpoint));
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "login") << *delegate_->error;
  EXPECT_EQ(client_->userId(), std::to_string(jon.account.uid));
  EXPECT_EQ(session_->userIds(), std::vector<std::string>{client_->userId()});
}

TEST_F(HVRestClientTest, LoginRepliesTheClientRefuses) {
  // A reply with status 200 that cannot be used gets one of the client's own codes, while an HTTP
  // failure keeps its status, as 500 does here. Replies that are not a JSON object count as
  // invalid, and those lacking a usable token, secret or uid count as incomplete.
  const struct {
    const char* name;
    int status;
    const char* body;
    int64_t code;
  } cases[] = {
      {"text with 200", 200, "Service busy", harnvik::kHVErrorInvalidResponse},
      {"an array with 200", 200, "[1,2]", harnvik::kHVErrorInvalidResponse},
      {"server error", 500, "oops", 500},
      // Signed in without the credentials to work with: nothing could be stored for the user.
      {"no uid", 200, R"({"requires_twofactor":false,"token":"t","secret":"s"})",
       harnvik::kHVErrorIncompleteTokenReply},
      {"empty secret", 200, R"({"token":"t","secret":"","uid":5})", harnvik::kHVErrorIncompleteTokenReply},
      {"uid not a number or text", 200, R"({"token":"t","secret":"s","uid":[5]})",
       harnvik::kHVErrorIncompleteTokenReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->heard.clear();
    script("/login", c.status, c.body);
    client_->loginWithEmail(maker(0).account.email, maker(0).password);
    ASSERT_TRUE(answered());
    ASSERT_EQ(delegate_->heard, std::vector<std::string>{"login failed"});
    EXPECT_EQ(delegate_->error->domain, harnvik::HVErrorDomain);
    EXPECT_EQ(delegate_->error->code, c.code);
    // A refused reply must leave nothing behind, even when it carried a token.
    EXPECT_FALSE(session_->isLinked());
  }
}

TEST_F(HVRestClientTest, VerifyAndCreateRepliesWithoutCredentialsFail) {
  // The uid is present but empty, which has to count as missing: an account stored under an empty
  // id could not be told from no user.
  const std::string incomplete = R"({"token":"t","secret":"s","uid":""})";
  script("/twofactor_verify", 200, incomplete);
  client_->verifyTwoFactorWithCheckpointToken("c1", "123456");
  ASSERT_TRUE(answered());
  script("/account", 200, incomplete);
  client_->createAccount("new.user@example.com", "long enough", "Ada", "Byron");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, (std::vector<std::string>{"verify failed", "create failed"}));
  // This is the error of the second call; the delegate keeps the latest one. The order of the two
  // failures is checked above.
  EXPECT_EQ(delegate_->error->code, harnvik::kHVErrorIncompleteTokenReply);
  EXPECT_FALSE(session_->isLinked());
  EXPECT_EQ(client_->userId(), "");
}

TEST_F(HVRestClientTest, FailuresBelowHttpComeFromTheUrlDomain) {
  // Replaces the environment after the client was made, so the client must look it up when it
  // makes a call. Nothing is expected to listen on port 1 of the local machine, so the connection
  // is refused before any HTTP is exchanged.
  harnvik::HVEnvironment::setCurrent(std::make_shared<const harnvik::HVEnvironment>(
      harnvik::HVEnvironment{"127.0.0.1:1", "127.0.0.1:1", "1", "k", "s", "Kestrun Mail"}));
  client_->loginWithEmail("a@example.com", "pw");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"login failed"});
  EXPECT_EQ(delegate_->error->domain, harnvik::NSURLErrorDomain);
  // In Apple's URL error domain, -1004 means that the host could not be connected to.
  EXPECT_EQ(delegate_->error->code, -1004);
}

TEST_F(HVRestClientTest, AccountCreationSignsTheNewAccountIn) {
  // Two rows succeed and two are refused by the service. The last uses an address that a sample
  // account already has.
  const struct {
    const char* name;
    std::string email;
    std::string password;
    bool devMode;
    bool created;
  } cases[] = {
      {"new account", "new.user@example.com", "long enough", false, true},
      {"developer account", "dev.user@example.com", "long enough", true, true},
      {"short password", "short@example.com", "short", false, false},
      {"address taken", maker(0).account.email, "long enough", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->heard.clear();
    client_->createAccount(c.email, c.password, "Ada", "Byron", c.devMode);
    ASSERT_EQ(client_->requests().size(), 1u);
    // Refers to an entry in the client's list, which goes away with the reply, so it must not be
    // used after answered().
    const harnvik::HVRequest& request = *client_->requests().front();
    harnvik::HVRequest::UserInfo parameters = {
        {"email", c.email}, {"password", c.password}, {"first_name", "Ada"}, {"last_name", "Byron"}};
    if (c.devMode) parameters["admin_only"] = "true";
    // The whole map is compared, so "admin_only" must be absent, not just false, for an ordinary
    // account.
    EXPECT_EQ(request.userInfo(), parameters);
    EXPECT_EQ(request.request().method, "POST");
    ASSERT_TRUE(answered());
    EXPECT_EQ(server_->web().app_requests().back().path, "/1/account");
    if (c.created) {
      ASSERT_EQ(delegate_->heard, std::vector<std::string>{"created"}) << *delegate_->error;
      ASSERT_FALSE(client_->userId().empty());
      EXPECT_TRUE(session_->credentialStoreForUserId(client_->userId())->accessToken());
    } else {
      ASSERT_EQ(delegate_->heard, std::vector<std::string>{"create failed"});
      // Both refusals, the short password and the taken address, come back as status 400 with a
      // text for the user.
      EXPECT_EQ(delegate_->error->code, 400);
      EXPECT_FALSE(delegate_->error->info.at("user_error").empty());
    }
  }
  // The two created accounts are both kept: a second sign-in adds a user to the session and does
  // not push out the first.
  EXPECT_EQ(session_->userIds().size(), 2u);
}

TEST_F(HVRestClientTest, PasswordResetAsksTheServiceForTheAddress) {
  client_->resetPassword("who+else@example.com");
  ASSERT_EQ(client_->requests().size(), 1u);
  const harnvik::HVRequest& request = *client_->requests().front();
  EXPECT_EQ(request.userInfo(), (harnvik::HVRequest::UserInfo{{"email", "who+else@example.com"}}));
  EXPECT_EQ(request.request().method, "GET");
  // The "+" has to go out as %2B, since a bare one in a query is read as a space and the reset
  // would go to another address. The "@" becomes %40.
  EXPECT_NE(request.request().url.find("/1/password_reset?email=who%2Belse%40example.com"),
            std::string::npos);
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"reset"}) << *delegate_->error;
  // The service's record shows the address as it was typed, so it came through encoding and
  // decoding unchanged.
  EXPECT_EQ(server_->web().password_resets(), std::vector<std::string>{"who+else@example.com"});

  script("/password_reset", 503, R"({"error_reason":"busy","user_error":"Try again later."})");
  client_->resetPassword("who@example.com");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "reset failed");
  EXPECT_EQ(delegate_->error->code, 503);
  // The fields of a JSON error reply end up in the error's info, where the caller finds the text
  // to show.
  EXPECT_EQ(delegate_->error->info.at("user_error"), "Try again later.");
}

TEST_F(HVRestClientTest, RequestTokenAndAuthorizationUrl) {
  // Without a request token there is no URL to give. The caller gets an empty result and the log
  // gets the reason.
  EXPECT_FALSE(client_->authorizationURL());
  EXPECT_EQ(errorLines(),
            std::vector<std::string>{
                "[ERROR] HVRestClient: You must get a request token before creating the authorize url"});
  client_->loadAccessToken("verifier");
  // The access token step stops before a call is made, so no failure reaches the delegate; the
  // error line is the sign of it.
  EXPECT_TRUE(client_->requests().empty());
  EXPECT_EQ(
      errorLines().back(),
      "[ERROR] HVRestClient: You must get a request token and authorize it before getting an access token");

  client_->loadRequestTokenForAccount("maya.lind@example.com", "oob");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"request token"}) << *delegate_->error;
  EXPECT_EQ(delegate_->requestAccount, "maya.lind@example.com");
  EXPECT_TRUE(client_->requestTokenLoaded());
  EXPECT_EQ(client_->credentialStore()->requestToken(), delegate_->requestToken);
  const sync_server::ClientSettings settings = server_->web().client_settings();
  // The page lies on the web host, not the host for the calls, and the language is passed along
  // for it.
  EXPECT_EQ(client_->authorizationURL(), "https://" + settings.web_host +
                                             "/1/oauth/authorize?oauth_token=" + delegate_->requestToken +
                                             "&locale=" + HVRestClient::bestLanguage());

  // A token with characters a query must escape goes out escaped.
  client_->credentialStore()->setRequestToken("a b&c");
  // In this query a space turns into "+" and "&" into %26, so "a b&c" becomes "a+b%26c". The
  // signing code writes a space as %20 instead.
  EXPECT_NE(client_->authorizationURL()->find("oauth_token=a+b%26c&locale="), std::string::npos);
  // Clearing removes the secret along with the token, as the last check shows.
  client_->clearRequestToken();
  EXPECT_FALSE(client_->requestTokenLoaded());
  EXPECT_FALSE(client_->credentialStore()->requestTokenSecret());
}

TEST_F(HVRestClientTest, TokenStepsThroughTheAuthorisationPageSignIn) {
  client_->loadRequestTokenForAccount(maker(0).account.email, "oob");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"request token"}) << *delegate_->error;

  // The user allows the application on the page the authorisation URL opens.
  harnvik::HVURLRequest page;
  page.url = *client_->authorizationURL();
  // Loads the page first because it carries a form key that has to be sent back with the decision.
  const std::string form = fetch(page);
  harnvik::HVURLRequest allow;
  allow.url = "https://" + server_->web().client_settings().web_host + "/1/oauth/authorize";
  allow.method = "POST";
  // The form key is cut out of the page. Its pattern contains a bracket followed by a quote, which
  // would end a plain raw string early, hence the named delimiter.
  allow.body = harnvik::HVFormEncode({{"oauth_token", delegate_->requestToken},
                                      {"form_key", match(form, R"re(name="form_key" value="([^"]*)")re")},
                                      {"decision", "allow"},
                                      {"email", maker(0).account.email},
                                      {"password", maker(0).password}});
  allow.setValue("application/x-www-form-urlencoded", "Content-Type");
  // The answer page shows the verifier in bold for the user to copy, and an empty match here means
  // that the service did not allow the application.
  const std::string verifier = match(fetch(allow), "<b>([^<]*)</b>");
  ASSERT_FALSE(verifier.empty());

  client_->loadAccessToken(verifier);
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "access token") << *delegate_->error;
  EXPECT_EQ(client_->userId(), std::to_string(maker(0).account.uid));
  // The request token is used up once it has been exchanged, so it must be gone from the store.
  EXPECT_FALSE(client_->requestTokenLoaded());

  // Answers through the same callback as loadAccountInfo, so the delegate records it under the
  // same name.
  client_->loadBrindletAccountInfo();
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard.back(), "account info") << *delegate_->error;
  EXPECT_EQ(delegate_->account.email, maker(0).account.email);
}

TEST_F(HVRestClientTest, AccessTokenRepliesTheClientRefuses) {
  // The statuses 401 and 403 mean that the request token is no good, and it is dropped. After a
  // server error or an incomplete reply it stays, so the step can be tried again. The row with %5F
  // spells the underscore encoded, and the secret must be hidden there too.
  const struct {
    const char* name;
    int status;
    std::string body;
    int64_t code;
    bool tokenCleared;
    std::string logged;  // the reply as the ERROR line shows it: the token secret hidden
  } cases[] = {
      {"empty uid", 200, "oauth_token=a&oauth_token_secret=s3cr3t&uid=",
       harnvik::kHVErrorIncompleteTokenReply, false, "oauth_token=a&oauth_token_secret=<hidden>&uid="},
      {"no uid", 200, "oauth_token=a&oauth%5Ftoken_secret=s3cr3t", harnvik::kHVErrorIncompleteTokenReply,
       false, "oauth_token=a&oauth%5Ftoken_secret=<hidden>"},
      {"no secret", 200, "oauth_token=a&uid=7", harnvik::kHVErrorIncompleteTokenReply, false,
       "oauth_token=a&uid=7"},
      {"refused 403", 403, "oauth_token=a&oauth_token_secret=s3cr3t&uid=", 403, true, ""},
      {"refused 401", 401, R"({"error_reason":"invalid_verifier"})", 401, true, ""},
      {"server error", 500, "", 500, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_->heard.clear();
    // Set again for each row, because the rows refused with 401 and 403 clear it, and without one
    // no call would be sent.
    client_->credentialStore()->setRequestToken("rt");
    client_->credentialStore()->setRequestTokenSecret("rs");
    script("/oauth/access_token", c.status, c.body);
    client_->loadAccessToken("verifier");
    ASSERT_TRUE(answered());
    ASSERT_EQ(delegate_->heard, std::vector<std::string>{"access token failed"});
    EXPECT_EQ(delegate_->error->domain, harnvik::HVErrorDomain);
    EXPECT_EQ(delegate_->error->code, c.code);
    if (c.code == harnvik::kHVErrorIncompleteTokenReply) {
      EXPECT_TRUE(delegate_->error->info.empty());
      EXPECT_EQ(errorLines().back(), "[ERROR] Invalid response for loadAccessToken: " + c.logged);
    }
    // Looks through the whole log and not just the last line. The 403 row matters here: its body
    // carries the secret, though no logged form of it is listed in the table.
    for (const kui::LogRecord& record : log_.records())
      EXPECT_EQ(record.message.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(client_->requestTokenLoaded(), !c.tokenCleared);
    EXPECT_FALSE(session_->isLinked());
  }
}

TEST_F(HVRestClientTest, RequestTokenReplyMissingASecretFails) {
  // The secret is there but empty, which counts as missing. Without it the next step could not be
  // signed, so the token must not be kept either.
  script("/oauth/request_token", 200, "oauth_token=a&oauth_token_secret=");
  client_->loadRequestTokenForAccount("maya.lind@example.com", "oob");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"request token failed"});
  EXPECT_EQ(delegate_->error->code, harnvik::kHVErrorIncompleteTokenReply);
  EXPECT_FALSE(client_->requestTokenLoaded());
  EXPECT_EQ(errorLines().back(),
            "[ERROR] Invalid response for loadRequestToken: oauth_token=a&oauth_token_secret=");
}

TEST_F(HVRestClientTest, ScriptedAccessTokenIsStoredForItsUser) {
  // The step needs a request token in the store, or it would just log an error. Its value does not
  // matter, as the reply is scripted.
  client_->credentialStore()->setRequestToken("rt");
  client_->credentialStore()->setRequestTokenSecret("rs");
  script("/oauth/access_token", 200, "oauth_token=at&oauth_token_secret=as&uid=1001");
  client_->loadAccessToken("verifier");
  ASSERT_TRUE(answered());
  ASSERT_EQ(delegate_->heard, std::vector<std::string>{"access token"}) << *delegate_->error;
  EXPECT_EQ(client_->userId(), "1001");
  EXPECT_FALSE(client_->requestTokenLoaded());
  // The token is filed under the uid from the reply, so it is looked up through the session by
  // that id.
  EXPECT_EQ(session_->credentialStoreForUserId("1001")->accessToken(), "at");
  EXPECT_EQ(session_->credentialStoreForUserId("1001")->accessTokenSecret(), "as");
}

TEST_F(HVRestClientTest, ADelegateMayDropTheClientWhileItIsTold) {
  // The owner of a sign-in view lets it go once the user is in; the client goes with it, from
  // inside its own callback.
  delegate_->onLogin = [&] { client_.reset(); };
  client_->loginWithEmail(maker(0).account.email, maker(0).password);
  // Waits on the delegate and not with answered(), which would reach through the client pointer
  // after the callback has emptied it.
  ASSERT_TRUE(drain_until([&] { return !delegate_->heard.empty(); }));
  EXPECT_EQ(delegate_->heard, std::vector<std::string>{"login"});
  EXPECT_FALSE(client_);
  // The test holds the session too, so it outlives the client and still has the user who signed
  // in.
  EXPECT_EQ(session_->userIds(), std::vector<std::string>{std::to_string(maker(0).account.uid)});
}

TEST_F(HVRestClientTest, DroppingTheClientCancelsItsCalls) {
  client_->loginWithEmail(maker(0).account.email, maker(0).password);
  client_.reset();  // waits for the exchange to end; nobody is told
  // Runs whatever was already queued, so that a late reply would show up in the delegate's record
  // before it is checked.
  loop_->drain();
  EXPECT_TRUE(delegate_->heard.empty());
}

}  // namespace
}  // namespace harnvik_test
