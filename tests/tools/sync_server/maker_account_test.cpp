// The maker-account service over HTTPS: sign-in with and without two-factor, role checks, the
// OAuth 1 checks, the request-token / authorise / access-token steps, account creation, password
// reset, forced failures, and the uid as the sync user's id.
#include <ctime>
#include <map>

#include "tools/sync_server/account_service.h"
#include "tools/sync_server/short_lived.h"
#include "web_fixture.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

// Drives the service with signed calls from `WebTest`: `consumer()` signs for the application
// alone and `as_user()` for an account with its token and secret. `maker(n)` gives a sample
// account with its password.
class MakerAccountTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    start_web();
  }

  // Parses URL-query text such as a token reply.
  static std::map<std::string, std::string> query_fields(const std::string& text) {
    // `query_value` expects an address, hence the "?" put in front of the bare text. A field that
    // is missing or empty is left out of the map, so reading it with `[]` gives an empty string
    // and the callers' checks for empty fields catch both.
    std::map<std::string, std::string> fields;
    for (const char* name : {"oauth_token", "oauth_token_secret", "oauth_callback_confirmed", "uid"}) {
      const std::string value = query_value("?" + text, name);
      if (!value.empty()) fields[name] = percent_decode(value);
    }
    return fields;
  }

  // Plays the user's phone or authenticator: the control side tells the code that a checkpoint is
  // waiting for. The token is put into the JSON unescaped, so it must not hold quotes or
  // backslashes.
  std::string code_of(const std::string& checkpoint) {
    return control(R"({"op":"twofactor_code","checkpoint_token":")" + checkpoint + R"("})")["code"].string_value();
  }
};

TEST_F(MakerAccountTest, PersonalSignInGivesCredentialsAndRecordsTheAppHeaders) {
  WebReply reply = login(maker(0).account.email, maker(0).password, "personal");
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json credentials = json(reply);
  EXPECT_EQ(credentials["requires_twofactor"], Json(false));
  EXPECT_FALSE(credentials["token"].string_value().empty());
  EXPECT_FALSE(credentials["secret"].string_value().empty());
  // The uid must be a JSON number here; the form-encoded token reply further down gives it as
  // text.
  ASSERT_TRUE(credentials["uid"].is_number()) << reply.body;
  EXPECT_EQ(credentials["uid"].int64_value(), maker(0).account.uid);

  // The service records what each request said about the application, and the sign-in just made is
  // the latest entry. Its path includes the /1 prefix that `call` leaves out of its argument.
  std::vector<sync_server::AppRequest> requests = server_->web().app_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/1/login");
  EXPECT_EQ(requests.back().app_name, "KestrunMail");
  EXPECT_EQ(requests.back().app_version, "2.4");
  EXPECT_EQ(requests.back().user_agent, "KestrunTests/1");

  // The token signs the account information call, the address matched in any case.
  Json info = json(call("GET", "/account/info", {{"register_for_brindlet", "true"}}, as_user(credentials)));
  // A successful answer proves that the token and secret from the sign-in really sign requests for
  // this account.
  EXPECT_EQ(info["uid"], credentials["uid"]);
  EXPECT_EQ(info["display_name"], Json(maker(0).account.display_name));
  EXPECT_EQ(info["email"], Json(maker(0).account.email));
  // No role is asked here and the address is written in another case, yet it finds the same
  // account.
  EXPECT_EQ(login("MAYA.LIND@example.COM", maker(0).password).status, 200);
}

TEST_F(MakerAccountTest, RefusedSignInsSayWhyAndOnlyWhereTheUserShouldRead) {
  const auto& personal = maker(0);
  const auto& work = maker(3);
  // The cases below rely on this sample being a work account, so a change in the samples stops the
  // test here.
  ASSERT_EQ(work.account.role, "work");
  // `reason` is meant for the program and is present in each refusal. `user_error` says whether
  // there is also text for the user, which only the two role mismatches have here.
  const struct {
    const char* name;
    std::string email, password, role;
    long status;
    const char* reason;
    bool user_error;
  } cases[] = {
      {"wrong password", personal.account.email, "not-the-password", "personal", 401, "invalid_credentials", false},
      {"unknown address", "nobody@example.com", personal.password, "", 401, "invalid_credentials", false},
      {"empty fields", "", "", "personal", 401, "invalid_credentials", false},
      {"work account, personal asked", work.account.email, work.password, "personal", 403, "role_mismatch", true},
      {"personal account, work asked", personal.account.email, personal.password, "work", 403, "role_mismatch", true},
      {"unknown role", personal.account.email, personal.password, "admin", 400, "invalid_role", false},
      // The role is not told to someone without the password.
      {"work account, wrong password", work.account.email, "nope", "personal", 401, "invalid_credentials", false},
  };
  for (const auto& c : cases) {
    WebReply reply = login(c.email, c.password, c.role);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    Json body = json(reply);
    EXPECT_EQ(body["error_reason"], Json(c.reason)) << c.name;
    // Checks both ways: the text must be there for a role mismatch and must be absent for the
    // others.
    EXPECT_EQ(body["user_error"].is_string(), c.user_error) << c.name;
    EXPECT_TRUE(body["token"].is_null()) << c.name;
  }
  // Without a role asked, the work account signs in.
  EXPECT_EQ(login(work.account.email, work.password).status, 200);
}

TEST_F(MakerAccountTest, TwoFactorSignInTakesTheCodeThePhoneShowsOnceAndAResendReplacesIt) {
  const auto& jon = maker(1);
  // The steps below need an account whose code is sent as a message and can be sent again.
  ASSERT_EQ(jon.account.twofactor, "sms");
  Json challenge = json(login(jon.account.email, jon.password, "personal"));
  ASSERT_EQ(challenge["requires_twofactor"], Json(true)) << challenge.dump();
  EXPECT_EQ(challenge["twofactor_delivery_mode"], Json("sms"));
  // The text for the user includes the hint that tells which phone the code went to.
  EXPECT_NE(challenge["twofactor_desc"].string_value().find(jon.account.phone_hint), std::string::npos);
  // Until the code is given there is a checkpoint token only; no usable credentials may leak into
  // this reply.
  EXPECT_TRUE(challenge["token"].is_null());
  const std::string checkpoint = challenge["checkpoint_token"].string_value();
  const std::string first_code = code_of(checkpoint);
  ASSERT_EQ(first_code.size(), 6u);

  // Signed for the application alone, since the user has no token yet; the checkpoint token says
  // whose sign-in is being finished.
  auto verify = [&](const std::string& code) {
    return call("POST", "/twofactor_verify", {{"checkpoint_token", checkpoint}, {"twofactor_code", code}, {"locale", "en"}},
                consumer());
  };
  // Chooses a code that is sure to be wrong: "000000" normally, or "111111" should the real one
  // happen to be "000000".
  WebReply wrong = verify(first_code == "000000" ? "111111" : "000000");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(json(wrong)["error_reason"], Json("invalid_code"));
  EXPECT_FALSE(json(wrong)["user_error"].string_value().empty());

  // A resend makes a new code; the first one stops working.
  ASSERT_EQ(call("POST", "/twofactor_resend", {{"checkpoint_token", checkpoint}, {"locale", "en"}}, consumer()).status,
            200);
  // Looked up by address this time, which gives the code of the newest checkpoint for it. The
  // comparison below shows that the resend kept the checkpoint and changed only its code.
  const std::string second_code =
      control(R"({"op":"twofactor_code","email":")" + jon.account.email + R"("})")["code"].string_value();
  ASSERT_EQ(second_code, code_of(checkpoint)) << "the newest checkpoint of the address is this one";
  // Two codes drawn at random may be equal, and then the old one would be right and would use up
  // the checkpoint. When they differ this is the second wrong try, still below the five that close
  // it.
  if (second_code != first_code) {
    EXPECT_EQ(verify(first_code).status, 401);
  }

  WebReply good = verify(second_code);
  ASSERT_EQ(good.status, 200) << good.body;
  Json credentials = json(good);
  EXPECT_EQ(credentials["uid"].int64_value(), jon.account.uid);
  EXPECT_FALSE(credentials["token"].string_value().empty());
  EXPECT_FALSE(credentials["secret"].string_value().empty());

  // The code is single use: the checkpoint is gone, and so is its code on the control side.
  WebReply again = verify(second_code);
  EXPECT_EQ(again.status, 401);
  EXPECT_FALSE(json(again)["user_error"].string_value().empty());
  // Asking for the code of a finished checkpoint is an error on the control side, not an empty
  // code.
  EXPECT_EQ(control(R"({"op":"twofactor_code","checkpoint_token":")" + checkpoint + R"("})")["ok"], Json(false));
}

TEST_F(MakerAccountTest, AuthenticatorCodesAreOfflineAndFiveWrongCodesCloseTheCheckpoint) {
  const auto& aiko = maker(2);
  Json challenge = json(login(aiko.account.email, aiko.password, "personal"));
  // Nothing is sent for this account, as its codes come from an authenticator; the control side
  // can tell the code all the same.
  EXPECT_EQ(challenge["twofactor_delivery_mode"], Json("offline"));
  const std::string checkpoint = challenge["checkpoint_token"].string_value();
  const std::string code = code_of(checkpoint);
  // Swaps in another code should the real one be "123456", so that the tries below are sure to be
  // wrong.
  const std::string wrong = code == "123456" ? "654321" : "123456";
  // Each of the five tries, the last included, is answered as an ordinary failure; it is the one
  // after them that finds the checkpoint closed.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(call("POST", "/twofactor_verify", {{"checkpoint_token", checkpoint}, {"twofactor_code", wrong}},
                   consumer())
                  .status,
              401);
  }
  WebReply late = call("POST", "/twofactor_verify", {{"checkpoint_token", checkpoint}, {"twofactor_code", code}},
                       consumer());
  EXPECT_EQ(late.status, 401);
  // The right code comes sixth and is refused with "invalid_checkpoint" instead of "invalid_code":
  // the checkpoint is gone, so the code is no longer looked at.
  EXPECT_EQ(json(late)["error_reason"], Json("invalid_checkpoint"));
}

TEST_F(MakerAccountTest, RequestsSignedWrongOrWithTokensNeverIssuedAre401) {
  Json credentials = personal_credentials();
  // Good sign-in fields, so that a refusal below can come only from how the request is signed.
  const Fields fields = {{"email", maker(0).account.email}, {"password", maker(0).password}, {"locale", "en"}};
  // Each signer is a copy of a working one with a single part spoiled, which ties each reason to
  // one check.
  OAuthSigner wrong_secret = consumer();
  wrong_secret.consumer_secret += "x";
  OAuthSigner unknown_consumer = consumer();
  unknown_consumer.consumer_key = "someoneelse0001";
  // Keeps the good secret and replaces the token, so the lookup of the token fails; the next
  // signer does the reverse, and there the signature fails.
  OAuthSigner never_issued = as_user(credentials);
  never_issued.token = "0123456789abcdef0123456789abcdef";
  OAuthSigner wrong_token_secret = as_user(credentials);
  wrong_token_secret.token_secret = "guess";
  OAuthSigner stale = consumer();
  // OAuth 1 time stamps are in seconds, so this one is an hour behind.
  stale.timestamp = std::to_string(std::time(nullptr) - 3600);
  const struct {
    const char* name;
    const char* path;
    const char* method;
    OAuthSigner signer;
    const char* reason;
  } cases[] = {
      {"wrong consumer secret", "/login", "POST", wrong_secret, "invalid_signature"},
      {"unknown consumer", "/login", "POST", unknown_consumer, "unknown_consumer"},
      {"token never issued", "/account/info", "GET", never_issued, "invalid_token"},
      {"wrong token secret", "/account/info", "GET", wrong_token_secret, "invalid_signature"},
      {"no token where one is needed", "/account/info", "GET", consumer(), "token_required"},
      {"a token before sign-in", "/login", "POST", as_user(credentials), "unexpected_token"},
      {"an hour-old time stamp", "/login", "POST", stale, "stale_request"},
  };
  for (const auto& c : cases) {
    // Only the sign-in takes fields; the account information call is signed and sent without any.
    WebReply reply = call(c.method, c.path, std::string(c.path) == "/login" ? fields : Fields{}, c.signer);
    EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body;
    EXPECT_EQ(json(reply)["error_reason"], Json(c.reason)) << c.name;
  }

  // Fields other than the signed ones: the signature no longer matches.
  const std::string url = api_url("/login");
  // The signature is made over the good `fields`, but the body sent has another password and no
  // locale. OAuth 1 signs form fields too, so the server's own calculation comes out different.
  WebReply tampered = web_.post(url, form_body({{"email", maker(0).account.email}, {"password", "other"}}),
                                {"Authorization: " + consumer().authorization("POST", url, fields)});
  EXPECT_EQ(tampered.status, 401);

  // A request seen before is not served again.
  OAuthSigner fixed = consumer();
  // With the nonce held fixed the second call repeats the first. The first is answered 200, so the
  // refusal that follows is due to the repetition.
  fixed.nonce = "only-once";
  EXPECT_EQ(call("POST", "/login", fields, fixed).status, 200);
  EXPECT_EQ(json(call("POST", "/login", fields, fixed))["error_reason"], Json("stale_request"));

  // Unsigned: no OAuth parameters at all.
  EXPECT_EQ(web_.post(url, form_body(fields)).status, 400);
}

TEST_F(MakerAccountTest, AccessTokenStepNeedsTheAuthorisePageToApproveTheRequestToken) {
  Json credentials = personal_credentials();
  const std::string callback = "https://127.0.0.1:" + std::to_string(server_->resource_port()) + "/harnvik-done";
  // Signed as the user, which ties the request token to this account; that is why the page further
  // down can name the account without asking for a password.
  WebReply issued = call("POST", "/oauth/request_token", {{"use_oauth1a", "true"}, {"oauth_callback", callback}},
                         as_user(credentials));
  ASSERT_EQ(issued.status, 200) << issued.body;
  std::map<std::string, std::string> request = query_fields(issued.body);
  ASSERT_FALSE(request["oauth_token"].empty());
  ASSERT_FALSE(request["oauth_token_secret"].empty());
  EXPECT_EQ(request["oauth_callback_confirmed"], "true");
  // From here on calls are signed with the request token and its own secret, in place of the
  // account's credentials.
  const OAuthSigner with_request{settings_.consumer_key, settings_.consumer_secret, request["oauth_token"],
                                 request["oauth_token_secret"]};

  // Not yet authorised.
  EXPECT_EQ(call("POST", "/oauth/access_token", {}, with_request, {{"oauth_verifier", "guess"}}).status, 401);

  // The page of the account that asked: approve only.
  const std::string page_url =
      web_url("/1/oauth/authorize?oauth_token=" + oauth_encode(request["oauth_token"]) + "&locale=en");
  WebReply page = web_.get(page_url);
  ASSERT_EQ(page.status, 200);
  // The page shows whose account is about to be shared, and needs neither script nor a password
  // field.
  EXPECT_NE(page.body.find(maker(0).account.display_name), std::string::npos);
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
  EXPECT_EQ(page.body.find("type=\"password\""), std::string::npos);
  // The form key is read from the page just fetched; a post without the right one is refused.
  WebReply approved = web_.post(web_url("/1/oauth/authorize"),
                                form_body({{"oauth_token", request["oauth_token"]},
                                           {"form_key", form_value(page.body, "form_key")},
                                           {"decision", "allow"}}));
  ASSERT_EQ(approved.status, 302) << approved.body;
  const std::string location = approved.header("location");
  // The callback has no query of its own, so the added fields start with "?".
  ASSERT_EQ(location.rfind(callback + "?oauth_token=", 0), 0u) << location;
  EXPECT_EQ(percent_decode(query_value(location, "oauth_token")), request["oauth_token"]);
  // The verifier reaches the application only through this redirect, so holding it shows that the
  // page was approved.
  const std::string verifier = percent_decode(query_value(location, "oauth_verifier"));
  ASSERT_FALSE(verifier.empty());

  // A verifier that is nearly right fails, yet the request token survives the attempt, as the next
  // exchange shows.
  EXPECT_EQ(call("POST", "/oauth/access_token", {}, with_request, {{"oauth_verifier", verifier + "x"}}).status, 401);
  WebReply exchanged = call("POST", "/oauth/access_token", {}, with_request, {{"oauth_verifier", verifier}});
  ASSERT_EQ(exchanged.status, 200) << exchanged.body;
  std::map<std::string, std::string> access = query_fields(exchanged.body);
  EXPECT_FALSE(access["oauth_token"].empty());
  EXPECT_FALSE(access["oauth_token_secret"].empty());
  // This reply is form-encoded text, so the uid is compared as a string.
  EXPECT_EQ(access["uid"], std::to_string(maker(0).account.uid));
  const OAuthSigner with_access{settings_.consumer_key, settings_.consumer_secret, access["oauth_token"],
                                access["oauth_token_secret"]};
  // The exchanged token works like one from a password sign-in and belongs to the account that
  // approved.
  EXPECT_EQ(json(call("GET", "/account/info", {}, with_access))["email"], Json(maker(0).account.email));

  // The request token was exchanged once and is gone.
  EXPECT_EQ(call("POST", "/oauth/access_token", {}, with_request, {{"oauth_verifier", verifier}}).status, 401);
}

TEST_F(MakerAccountTest, AuthorisePageWithoutASignedInAccountAsksForThePassword) {
  // Signed for the application alone, so the request token belongs to no account yet and the page
  // has to ask who is approving. The callback uses an application's own scheme, which is accepted
  // like an https address.
  auto new_request_token = [&](const std::string& callback = "kestrun-test://done") {
    WebReply issued = call("GET", "/oauth/request_token", {{"oauth_callback", callback}}, consumer());
    return query_fields(issued.body)["oauth_token"];
  };
  // Loads the page anew for each post, because the form key comes from it, then adds the test's
  // fields to the token and key.
  auto send = [&](const std::string& token, const Fields& fields) {
    WebReply page = web_.get(web_url("/1/oauth/authorize?oauth_token=" + oauth_encode(token)));
    Fields form = {{"oauth_token", token}, {"form_key", form_value(page.body, "form_key")}};
    form.insert(form.end(), fields.begin(), fields.end());
    return web_.post(web_url("/1/oauth/authorize"), form_body(form));
  };

  const std::string token = new_request_token();
  WebReply page = web_.get(web_url("/1/oauth/authorize?oauth_token=" + oauth_encode(token)));
  EXPECT_NE(page.body.find("type=\"password\""), std::string::npos);
  // A failed sign-in shows the page again and leaves the request token pending; the same token
  // serves two more attempts below.
  WebReply wrong = send(token, {{"email", maker(0).account.email}, {"password", "nope"}, {"decision", "allow"}});
  EXPECT_EQ(wrong.status, 200);
  EXPECT_NE(wrong.body.find("Wrong email address or password"), std::string::npos);
  // A password alone does not pass an account that signs in with a code.
  WebReply coded = send(token, {{"email", maker(1).account.email}, {"password", maker(1).password}, {"decision", "allow"}});
  EXPECT_EQ(coded.status, 200);
  // The password is right, but this account also needs a code, so there is no redirect and hence
  // no verifier.
  EXPECT_TRUE(coded.header("location").empty());
  WebReply good = send(token, {{"email", maker(0).account.email}, {"password", maker(0).password}, {"decision", "allow"}});
  ASSERT_EQ(good.status, 302);
  EXPECT_EQ(good.header("location").rfind("kestrun-test://done?oauth_token=", 0), 0u);

  // A callback's own query keeps its place and its fragment stays last.
  const std::string with_fragment = new_request_token("kestrun-test://done?from=app#step2");
  const std::string located =
      send(with_fragment, {{"email", maker(0).account.email}, {"password", maker(0).password}, {"decision", "allow"}})
          .header("location");
  EXPECT_EQ(located.rfind("kestrun-test://done?from=app&oauth_token=" + with_fragment + "&oauth_verifier=", 0), 0u)
      << located;
  // "#step2" is six characters long, so the first '#' has to stand six from the end, with nothing
  // added after the fragment.
  EXPECT_EQ(located.find('#'), located.size() - 6) << located;

  // Deny ends the request token, and a form without the page's key is refused.
  const std::string denied = new_request_token();
  // Denying answers with a page instead of a redirect, and needs no sign-in.
  EXPECT_EQ(send(denied, {{"decision", "deny"}}).status, 200);
  EXPECT_EQ(web_.get(web_url("/1/oauth/authorize?oauth_token=" + oauth_encode(denied))).status, 400);
  const std::string forged = new_request_token();
  // The token is live and the page was never loaded, so only the guessed key is at fault.
  EXPECT_EQ(web_.post(web_url("/1/oauth/authorize"),
                      form_body({{"oauth_token", forged}, {"form_key", "guess"}, {"decision", "allow"}}))
                .status,
            400);
}

TEST_F(MakerAccountTest, CreatedAccountsSignInAndPasswordResetsNeverTellWhetherAnAccountExists) {
  const Fields fields = {{"email", "new.person@example.com"}, {"password", "long-enough-1"},
                         {"first_name", "New"}, {"last_name", "Person"}};
  WebReply created = call("POST", "/account", fields, consumer());
  ASSERT_EQ(created.status, 200) << created.body;
  Json credentials = json(created);
  EXPECT_GT(credentials["uid"].int64_value(), 2000);
  // The credentials in the creation reply work at once, without a separate sign-in; the display
  // name is the two names joined by a space.
  EXPECT_EQ(json(call("GET", "/account/info", {}, as_user(credentials)))["display_name"], Json("New Person"));
  EXPECT_EQ(json(login("new.person@example.com", "long-enough-1"))["uid"], credentials["uid"]);

  // Each entry breaks one rule. The first repeats the account just made, and the rest use
  // addresses that are still free, so "email_taken" cannot hide the reason being tested.
  const struct {
    Fields fields;
    const char* reason;
  } refused[] = {
      {fields, "email_taken"},
      {{{"email", "other@example.com"}, {"password", "short"}}, "weak_password"},
      {{{"email", "not an address"}, {"password", "long-enough-1"}}, "invalid_email"},
      // Text the store cannot keep is refused, not stored as an account nobody can sign in to.
      {{{"email", "bad\xff@example.com"}, {"password", "long-enough-1"}}, "invalid_email"},
      {{{"email", "nul\x01@example.com"}, {"password", "long-enough-1"}}, "invalid_email"},
      {{{"email", "named@example.com"}, {"password", "long-enough-1"}, {"first_name", "\xc3"}}, "invalid_name"},
      {{{"email", "named@example.com"}, {"password", "long-enough-1"}, {"last_name", "a\nb"}}, "invalid_name"},
  };
  for (const auto& c : refused) {
    WebReply reply = call("POST", "/account", c.fields, consumer());
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_EQ(json(reply)["error_reason"], Json(c.reason)) << reply.body;
    // In contrast to most refused sign-ins, each of these also carries text for the user, who can
    // correct what was typed.
    EXPECT_FALSE(json(reply)["user_error"].string_value().empty());
  }
  // The same address was refused twice above for its names. Creating it now shows that a refusal
  // stores nothing, and that both names may be left out.
  EXPECT_EQ(call("POST", "/account", {{"email", "named@example.com"}, {"password", "long-enough-1"}}, consumer()).status,
            200)
      << "a refused address stays free";

  // One address has no account and the other has one; status and body must be the same for both.
  for (const char* email : {"nobody@example.com", "maya.lind@example.com"}) {
    WebReply reset = call("GET", "/password_reset", {{"email", email}}, consumer());
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(reset.body, "{}");
  }
  // The service's own record keeps both addresses in the order they were asked, though the replies
  // gave nothing away.
  EXPECT_EQ(server_->web().password_resets(),
            (std::vector<std::string>{"nobody@example.com", "maya.lind@example.com"}));
}

TEST_F(MakerAccountTest, TheSignInUidIsTheSyncUserIdOfTheDevice) {
  Json credentials = personal_credentials();
  // The sync side uses text as its user id, so the number from the sign-in is written out in
  // decimal.
  const std::string uid = std::to_string(credentials["uid"].int64_value());
  Json state;
  auto device = signed_in(&state, Params{{"uid", uid},
                                         {"type", "oauth1_desktop_prod"},
                                         {"token", credentials["token"]},
                                         {"token_secret", credentials["secret"]}});
  EXPECT_EQ(state["user_id"], Json(uid));
  EXPECT_EQ(server_->devices_of(uid).size(), 1u);

  // The number itself, as the service answers it, names the same user.
  Json second;
  // Only the uid is given, as a JSON number and without type or tokens. It must lead to the same
  // user as the text form, not to a second one.
  auto other = signed_in(&second, Params{{"uid", credentials["uid"]}});
  EXPECT_EQ(second["user_id"], Json(uid));
  // Two sign-ins by one user count as two devices.
  EXPECT_EQ(server_->devices_of(uid).size(), 2u);
}

TEST_F(MakerAccountTest, FailRestAnswersTheNextRequestsOfAPathAsToldAndServesNone) {
  // The `body` member is itself JSON held in a string, hence the escaped quotes; it is returned to
  // the client as it is.
  ASSERT_EQ(control(R"({"op":"fail_rest","path":"/1/login","count":2,"status":503,)"
                    R"("body":"{\"error_reason\":\"maintenance\"}"})")["ok"],
            Json(true));
  // The count covers exactly these two requests, and the good credentials in them are not looked
  // at; the third sign-in below is served again.
  for (int i = 0; i < 2; ++i) {
    WebReply failed = login(maker(0).account.email, maker(0).password);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(json(failed)["error_reason"], Json("maintenance"));
    EXPECT_EQ(failed.header("content-type"), "application/json");
  }
  EXPECT_EQ(login(maker(0).account.email, maker(0).password).status, 200);
  // 42 is not an HTTP status, so the order is refused instead of being kept for the next request.
  EXPECT_EQ(control(R"({"op":"fail_rest","path":"/1/login","count":1,"status":42})")["ok"], Json(false));
  // A path the sign-in services do not serve would never fail: refused rather than ignored.
  EXPECT_EQ(control(R"({"op":"fail_rest","path":"/upload","count":1,"status":500})")["ok"], Json(false));
  // The provider's pages can be made to fail as well; their paths have no /1 in front.
  EXPECT_EQ(control(R"({"op":"fail_rest","path":"/provider/authorize","count":1,"status":500})")["ok"],
            Json(true));
  EXPECT_EQ(web_.get(settings_.provider_endpoint).status, 500);
}

TEST_F(MakerAccountTest, BrokenRequestsGetAnErrorStatusAndTheServiceGoesOn) {
  const std::string url = api_url("/login");
  const std::string body = form_body({{"email", "x"}});
  // Each entry replaces the headers for one sign-in post. All are broken in form, so they get 400,
  // where a well-formed request with a bad signature or token gets 401.
  const struct {
    const char* name;
    std::vector<std::string> headers;
    long status;
  } cases[] = {
      {"not OAuth", {"Authorization: Basic Zm9vOmJhcg=="}, 400},
      {"unterminated value", {"Authorization: OAuth oauth_consumer_key=\"abc"}, 400},
      {"value without quotes", {"Authorization: OAuth oauth_consumer_key=abc"}, 400},
      {"name without value", {"Authorization: OAuth oauth_consumer_key"}, 400},
      {"only the scheme", {"Authorization: OAuth "}, 400},
      {"bad escapes", {"Authorization: OAuth oauth_consumer_key=\"%zz%\", oauth_signature=\"%\""}, 400},
      {"repeated parameter",
       {"Authorization: OAuth oauth_consumer_key=\"a\", oauth_consumer_key=\"b\", oauth_nonce=\"n\", "
        "oauth_timestamp=\"1\", oauth_signature=\"s\", oauth_signature_method=\"HMAC-SHA1\""},
       400},
      {"other signature method",
       {"Authorization: OAuth oauth_consumer_key=\"a\", oauth_nonce=\"n\", oauth_timestamp=\"1\", "
        "oauth_signature=\"s\", oauth_signature_method=\"PLAINTEXT\""},
       400},
      {"time stamp not a number",
       {"Authorization: OAuth oauth_consumer_key=\"a\", oauth_nonce=\"n\", oauth_timestamp=\"-1e9\", "
        "oauth_signature=\"s\", oauth_signature_method=\"HMAC-SHA1\""},
       400},
      {"no host", {"Host:", "Authorization: " + consumer().authorization("POST", url, {{"email", "x"}})}, 400},
  };
  // In the last entry "Host:" with nothing after it makes libcurl leave the header out. Its
  // signature is sound, so the missing host is the cause of the 400.
  for (const auto& c : cases) EXPECT_EQ(web_.post(url, body, c.headers).status, c.status) << c.name;
  // A head too long to be a request: refused (the connection may close before curl reads the 400).
  EXPECT_NE(web_.post(url, body, {"X-Filler: " + std::string(100 * 1024, 'a')}).status, 200);

  WebClient other;
  // A path that names no call gives 404, while a known call with the wrong method gives 405.
  EXPECT_EQ(other.get(api_url("/no/such/call")).status, 404);
  EXPECT_EQ(other.get(url).status, 405) << "sign-in takes POST only";
  // The token decodes to a zero byte and 0xFF, which is not UTF-8; it has to be refused like any
  // unknown token.
  EXPECT_EQ(web_.get(web_url("/1/oauth/authorize?oauth_token=%00%ff")).status, 400);
  // An ordinary sign-in after all the broken requests shows that the service still runs.
  EXPECT_EQ(login(maker(0).account.email, maker(0).password).status, 200);
}

// The service on its own, for floods that would take long over HTTPS.
TEST(AccountServiceLimitsTest, RequestTokensAndRecordedResetsAreBounded) {
  kestrun_test::TempDir dir;
  sync_server::SyncStore store(dir.file("sync.sqlite"));
  sync_server::WebOptions options;
  int64_t tick = 0;
  // The signer stamps requests with the real time, so the clock has to stay near it. `tick` adds
  // one millisecond at each reading, which keeps times within the same second distinct and the
  // oldest entry clear.
  options.clock = [&tick] { return static_cast<int64_t>(std::time(nullptr)) * 1000 + ++tick; };
  sync_server::AccountService service(store, options);
  const OAuthSigner signer{options.consumer_key, options.consumer_secret, "", ""};
  // The signature covers the address, so the signed URL must agree with the host header and the
  // path set here; nothing listens on that port. `respond` takes the path twice, with /1 in the
  // request and without it as the argument.
  auto call = [&](const std::string& path, const Fields& fields) {
    sync_server::HttpRequest request;
    request.method = "GET";
    request.path = "/1" + path;
    request.query = form_body(fields);
    request.headers["host"] = "localhost:1";
    request.headers["authorization"] = signer.authorization("GET", "https://localhost:1/1" + path, fields);
    return service.respond(request, path);
  };
  auto request_token = [&] {
    const std::string reply = call("/oauth/request_token", {{"oauth_callback", "oob"}});
    // The token reply is the body after the blank line, so the text is cut four characters past
    // the start of "\r\n\r\n".
    return percent_decode(query_value("?" + reply.substr(reply.find("\r\n\r\n") + 4), "oauth_token"));
  };
  // Opens the approval page as a browser would, with no Authorization header; 200 means that the
  // request token is still pending.
  auto page_status = [&](const std::string& token) {
    sync_server::HttpRequest page;
    page.method = "GET";
    page.path = "/1/oauth/authorize";
    page.query = "oauth_token=" + token;
    return service.respond(page, "/oauth/authorize").substr(0, 12);
  };

  const std::string first = request_token();
  const std::string second = request_token();
  // Makes sure that the first token was good to begin with, so its loss below is the work of the
  // limit.
  ASSERT_EQ(page_status(first), "HTTP/1.1 200");
  // Together with the two above this asks for one token more than the limit, so only the oldest is
  // pushed out and the second remains.
  for (size_t i = 2; i < sync_server::kMaxShortLived + 1; ++i) request_token();
  EXPECT_EQ(page_status(first), "HTTP/1.1 400") << "the oldest went";
  EXPECT_EQ(page_status(second), "HTTP/1.1 200");
  EXPECT_EQ(call("/oauth/request_token", {{"oauth_callback", "https://x/" + std::string(sync_server::kMaxKeptText, 'c')}})
                .substr(0, 12),
            "HTTP/1.1 400");

  call("/password_reset", {{"email", std::string(sync_server::kMaxKeptText + 1, 'e')}});
  // An overlong reset address is cut to the limit, unlike an overlong callback: one character too
  // many goes in and exactly the limit is kept.
  EXPECT_EQ(service.password_resets().back().size(), sync_server::kMaxKeptText);
  // As many resets as the list holds push out the long one, so the oldest left is the first of
  // this loop, "0".
  for (size_t i = 0; i < sync_server::kMaxShortLived; ++i) call("/password_reset", {{"email", std::to_string(i)}});
  EXPECT_EQ(service.password_resets().size(), sync_server::kMaxShortLived);
  EXPECT_EQ(service.password_resets().front(), "0");
}

}  // namespace
}  // namespace sync_server_test
