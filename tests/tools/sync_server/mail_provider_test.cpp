// The mail provider's OAuth 2 sign-in driven as a browser would (cookies kept, each redirect
// seen): authorise, sign in, consent, and the code in the redirect adding the mailbox through
// ACCOUNT_CREATE once, for the maker account that signed in.
#include <atomic>
#include <chrono>

#include "tools/sync_server/mail_provider.h"
#include "tools/sync_server/short_lived.h"
#include "web_fixture.h"

namespace sync_server_test {
namespace {

using Params = Json::object;

// The web clock counts in milliseconds.
constexpr int64_t kMinute = 60 * 1000;

// Runs the web services on a clock that the tests move by hand, and walks the sign-in pages with a
// `WebClient` per browser. Each client holds its own cookies, so a new one stands for a browser
// without a session.
class MailProviderTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // The clock reads `now_` at each call, so adding to `now_` moves the service's time at once.
    // It has to be in the options before `start_web` runs.
    web_options_.clock = [this] { return now_.load(); };
    start_web();
  }

  // The authorisation request as the application makes it: every value percent-escaped.
  std::string authorize_url(const std::string& client_id, const std::string& redirect_uri,
                            const std::string& scope, const std::string& response_type = "code") const {
    return settings_.provider_endpoint + "?" +
           form_body({{"response_type", response_type},
                      {"client_id", client_id},
                      {"redirect_uri", redirect_uri},
                      {"access_type", "offline"},
                      {"approval_prompt", "force"},
                      {"scope", scope}});
  }
  // The request that should succeed, made of the values in `settings_`; the longer form lets a
  // test spoil one value at a time.
  std::string authorize_url() const {
    return authorize_url(settings_.client_id, settings_.redirect_url, settings_.scopes);
  }

  // Authorises and signs `client` in as the sample mailbox; the consent page's URL.
  std::string signed_in_consent(WebClient& client, const std::string& address = "maya.lind@example.com",
                                const std::string& password = "sample-com-password") {
    // The client does not follow redirects, so each step's status and Location can be checked
    // before the next request is made. The client must have no session yet: with one, the service
    // would skip the sign-in page and redirect to consent.
    WebReply start = client.get(authorize_url());
    EXPECT_EQ(start.status, 302) << start.body;
    const std::string request = percent_decode(query_value(start.header("location"), "request"));
    // Compares the decoded request id with the raw header, which also requires that the id needs
    // no percent-escaping.
    EXPECT_EQ(start.header("location"), "/provider/signin?request=" + request);
    WebReply form = client.get(web_url(start.header("location")));
    EXPECT_EQ(form.status, 200);
    // The id from the query goes back as a form field; it ties the password to the authorisation
    // that was started above.
    WebReply signed_in = client.post(web_url("/provider/signin"),
                                     form_body({{"request", request}, {"email", address}, {"password", password}}));
    EXPECT_EQ(signed_in.status, 302) << signed_in.body;
    return web_url(signed_in.header("location"));
  }

  // Answers the consent page at `consent_url` with `decision`; the reply (a redirect).
  static WebReply decide(WebClient& client, const std::string& consent_url, const std::string& decision) {
    // The page has to be fetched first, because its hidden fields carry the form key without which
    // the answer is refused.
    WebReply page = client.get(consent_url);
    EXPECT_EQ(page.status, 200) << page.body;
    // Posts to the page's address without its query, since the request id now travels in the form.
    return client.post(consent_url.substr(0, consent_url.find('?')),
                       form_body({{"request", form_value(page.body, "request")},
                                  {"form_key", form_value(page.body, "form_key")},
                                  {"decision", decision}}));
  }

  // A device of the personal maker account, signed in with the service's uid.
  std::unique_ptr<SyncClient> maker_device(Json* state) {
    Json credentials = personal_credentials();
    // The uid arrives from the sign-in as a number and is sent here as text; the token and secret
    // are passed on as they were received.
    return signed_in(state, Params{{"uid", std::to_string(credentials["uid"].int64_value())},
                                   {"type", "oauth1_desktop_prod"},
                                   {"token", credentials["token"]},
                                   {"token_secret", credentials["secret"]}});
  }

  // Sends `code` untouched, so the caller decides whether it goes in its percent-encoded or its
  // decoded form. The whole reply is returned, because several tests expect an error in it.
  static Json add_with_code(SyncClient& device, const std::string& code) {
    return device.request("ACCOUNT_CREATE", Params{{"credentials", Params{{"access_code", code}}},
                                                   {"data", ""},
                                                   {"locale", "en"},
                                                   {"type", 1}});
  }

  // Starts at the real time, which the tests' OAuth 1 signer stamps its requests with.
  std::atomic<int64_t> now_{std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count()};
};

TEST_F(MailProviderTest, AllowRedirectsWithASingleUseCodeThatAddsTheMailboxToTheSignedInUser) {
  WebClient browser;
  const std::string consent_url = signed_in_consent(browser);
  WebReply consent = browser.get(consent_url);
  // The page names the mailbox being shared, is laid out for a width of 320 and has to work
  // without script.
  EXPECT_NE(consent.body.find("maya.lind@example.com"), std::string::npos);
  EXPECT_NE(consent.body.find("width=320"), std::string::npos);
  EXPECT_EQ(consent.body.find("<script"), std::string::npos);

  WebReply allowed = decide(browser, consent_url, "allow");
  ASSERT_EQ(allowed.status, 302) << allowed.body;
  const std::string location = allowed.header("location");
  const std::string prefix =
      "https://127.0.0.1:" + std::to_string(server_->resource_port()) + "/oauth2callback?code=";
  // An ASSERT, because the steps below take the code out of this address.
  ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;
  EXPECT_EQ(percent_decode(query_value(location, "scope")), settings_.scopes);
  const std::string code = query_value(location, "code");  // as the application takes it: still encoded
  const std::string decoded = percent_decode(code);
  // The code must hold both '/' and '+', the characters that escaping changes to %2F and %2B.
  // Without them the encoded and decoded forms would be equal, and the checks of the two forms
  // below would prove nothing.
  EXPECT_NE(decoded.find('/'), std::string::npos) << decoded;
  EXPECT_NE(decoded.find('+'), std::string::npos) << decoded;
  EXPECT_EQ(code.find_first_of("/+"), std::string::npos) << "travels percent-encoded: " << code;

  Json state;
  auto device = maker_device(&state);
  const std::string uid = state["user_id"].string_value();
  // The code is sent as it stood in the redirect, so the server has to decode it before looking it
  // up.
  Json added = add_with_code(*device, code);
  ASSERT_TRUE(added["error"].is_null()) << added.dump();
  EXPECT_EQ(added["result"]["account_id"], Json("acct-example-com"));
  EXPECT_EQ(added["result"]["new_account"], Json(true));
  // Waits for a state that lists an account, since one with an empty list may arrive first and
  // would not show the new mailbox.
  Json user_state = device->wait_for_notification(
      "USER_STATE", [](const Json& p) { return !p["accounts"].array_items().empty(); });
  EXPECT_EQ(user_state["params"]["user_id"], Json(uid));
  EXPECT_EQ(user_state["params"]["accounts"][0]["account_id"], Json("acct-example-com"));

  // Used once; in either form.
  EXPECT_EQ(add_with_code(*device, code)["error"]["code"], Json("A2"));
  // The two forms are one code: having used the encoded one, the decoded one is refused as well.
  EXPECT_EQ(add_with_code(*device, decoded)["error"]["code"], Json("A2"));
  // A made-up code with the same kinds of characters gets the same error as a used one.
  EXPECT_EQ(add_with_code(*device, "4/never-issued+x")["error"]["code"], Json("A2"));
  // The sample mailboxes' fixed access codes keep working.
  EXPECT_TRUE(add_with_code(*device, "sample-net-code")["error"].is_null());

  // A code as issued (already decoded) is taken as well.
  WebClient second;
  // A second browser is needed, as the first holds a session for the other mailbox and would be
  // taken straight to consent for it.
  WebReply again = decide(second, signed_in_consent(second, "aiko.tan@example.org", "sample-org-password"), "allow");
  Json org = add_with_code(*device, percent_decode(query_value(again.header("location"), "code")));
  EXPECT_EQ(org["result"]["account_id"], Json("acct-example-org")) << org.dump();
}

TEST_F(MailProviderTest, ConsentWithoutTheSessionCookieLandsOnTheSignInPage) {
  WebClient browser;
  const std::string consent_url = signed_in_consent(browser);
  // Knows the consent address with its live request id but lacks the cookie, so the cookie alone
  // makes the difference.
  WebClient stranger;
  WebReply bounced = stranger.get(consent_url);
  ASSERT_EQ(bounced.status, 302);
  const std::string sign_in = bounced.header("location");
  EXPECT_EQ(sign_in.rfind("/provider/signin?request=", 0), 0u) << sign_in;
  WebReply page = stranger.get(web_url(sign_in));
  EXPECT_EQ(page.status, 200);
  // The bounce leads to a page that asks for the password, so the stranger can still sign in as
  // themselves.
  EXPECT_NE(page.body.find("type=\"password\""), std::string::npos);
  // Posting the decision directly gets no further than opening the page: the reply leads to
  // sign-in, not to the application with a code.
  EXPECT_EQ(stranger.post(consent_url.substr(0, consent_url.find('?')),
                          form_body({{"request", query_value(consent_url, "request")}, {"decision", "allow"}}))
                .header("location")
                .rfind("/provider/signin", 0),
            0u);

  // The cookie is the session's, set for the provider's pages only and never sent in clear.
  WebClient fresh;
  WebReply start = fresh.get(authorize_url());
  // The steps are made by hand here, because `signed_in_consent` returns just the next address and
  // the cookie is set on the reply to this post.
  WebReply set = fresh.post(web_url("/provider/signin"),
                            form_body({{"request", query_value(start.header("location"), "request")},
                                       {"email", "maya.lind@example.com"},
                                       {"password", "sample-com-password"}}));
  const std::string cookie = set.header("set-cookie");
  EXPECT_EQ(cookie.rfind("provider_session=", 0), 0u) << cookie;
  for (const char* attribute : {"Path=/provider", "Secure", "HttpOnly"})
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute;

  // With a session, a new authorisation goes straight to consent; a forged form is refused.
  WebReply straight = browser.get(authorize_url());
  // The session outlives the authorisation it was made for; the second request skips the password
  // form.
  EXPECT_EQ(straight.header("location").rfind("/provider/consent?request=", 0), 0u);
  // Session and request id are both good, so the 400 can come only from the wrong form key.
  EXPECT_EQ(browser.post(web_url("/provider/consent"),
                         form_body({{"request", query_value(straight.header("location"), "request")},
                                    {"form_key", "guess"},
                                    {"decision", "allow"}}))
                .status,
            400);
}

TEST_F(MailProviderTest, WrongPasswordShowsTheFormAgainWithoutASession) {
  WebClient browser;
  WebReply start = browser.get(authorize_url());
  // One request id serves all the attempts below, so a failed sign-in must leave the pending
  // authorisation in place.
  const std::string request = query_value(start.header("location"), "request");
  // A wrong password, an unknown address with a password that fits another account, and empty
  // fields all get the same message, so the page does not tell which addresses exist.
  for (const auto& [address, password] : std::vector<std::pair<std::string, std::string>>{
           {"maya.lind@example.com", "wrong"}, {"nobody@example.com", "sample-com-password"}, {"", ""}}) {
    WebReply again = browser.post(web_url("/provider/signin"),
                                  form_body({{"request", request}, {"email", address}, {"password", password}}));
    // The form comes back with 200; a 302 would mean that the sign-in was accepted.
    EXPECT_EQ(again.status, 200) << address;
    EXPECT_NE(again.body.find("Wrong email address or password"), std::string::npos);
    EXPECT_TRUE(again.header("set-cookie").empty());
  }
  // The address typed is shown back escaped.
  WebReply hostile = browser.post(web_url("/provider/signin"),
                                  form_body({{"request", request}, {"email", "\"><script>x</script>"}, {"password", "p"}}));
  // The typed address closes the attribute and opens a script element, so unescaped output would
  // show "<script" in the page.
  EXPECT_EQ(hostile.body.find("<script"), std::string::npos);
}

TEST_F(MailProviderTest, DenyAndBadRequestsRedirectWithAnErrorWhileUnknownClientsGoNowhere) {
  WebClient browser;
  WebReply denied = decide(browser, signed_in_consent(browser), "deny");
  ASSERT_EQ(denied.status, 302);
  // The comparison covers the whole address, so a denial carries the error and no code.
  EXPECT_EQ(denied.header("location"), settings_.redirect_url + "?error=access_denied");

  const std::string other_host =
      "https://localhost:" + std::to_string(server_->resource_port()) + "/oauth2callback";
  // Two kinds of mistake are kept apart. With a wrong client or redirect address there is nowhere
  // proper to send the browser, so it gets a 400 page; once both are right, other mistakes go back
  // to the application as an `error` in the redirect.
  const struct {
    const char* name;
    std::string url;
    long status;
    std::string location;  // empty: no redirect at all
  } cases[] = {
      {"wrong client id", authorize_url("someone-else", settings_.redirect_url, settings_.scopes), 400, ""},
      {"unregistered redirect host", authorize_url(settings_.client_id, other_host, settings_.scopes), 400, ""},
      {"foreign redirect", authorize_url(settings_.client_id, "https://evil.example/cb", settings_.scopes), 400, ""},
      {"nothing at all", settings_.provider_endpoint, 400, ""},
      {"unknown scope", authorize_url(settings_.client_id, settings_.redirect_url, "everything"), 302,
       settings_.redirect_url + "?error=invalid_scope"},
      {"token flow", authorize_url(settings_.client_id, settings_.redirect_url, settings_.scopes, "token"), 302,
       settings_.redirect_url + "?error=unsupported_response_type"},
  };
  for (const auto& c : cases) {
    WebReply reply = browser.get(c.url);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // A missing header reads as an empty string, so an empty `location` checks that the reply does
    // not redirect.
    EXPECT_EQ(reply.header("location"), c.location) << c.name;
    if (c.status == 400) {
      EXPECT_NE(reply.body.find("invalid_client"), std::string::npos) << c.name;
    }
  }
}

TEST_F(MailProviderTest, CodesAndPendingRequestsLastTenMinutes) {
  Json state;
  // The device signs in before the clock is moved, while the service's time still agrees with the
  // real time that the OAuth 1 signer stamps.
  auto device = maker_device(&state);
  WebClient browser;
  WebReply allowed = decide(browser, signed_in_consent(browser), "allow");
  const std::string code = query_value(allowed.header("location"), "code");
  // The clock stands still between the steps, so the code is exactly 600000 milliseconds old: at
  // ten minutes it has already run out.
  now_ += 10 * kMinute;
  EXPECT_EQ(add_with_code(*device, code)["error"]["code"], Json("A2"));

  WebClient later;
  // This request starts after the first jump and gets its own full ten minutes, which the second
  // jump then uses up.
  const std::string consent_url = signed_in_consent(later);
  now_ += 10 * kMinute;
  // A 400 means that the request itself is gone; a browser that merely lacked a session would be
  // redirected to sign in.
  EXPECT_EQ(later.get(consent_url).status, 400);
}

// A revoked mailbox is authorised again by a code of the provider's only when the code is live,
// was given for that mailbox, and has not been used.
TEST_F(MailProviderTest, OnlyAFreshUnusedCodeForTheMailboxAuthorisesItAgain) {
  Json state;
  auto device = maker_device(&state);
  // Adds the mailbox with one of the fixed codes, so that no code of the provider's is spent
  // before the cases run.
  ASSERT_TRUE(add_with_code(*device, "sample-com-code")["error"].is_null());
  // Each call uses a new browser; a session left over from one address would otherwise give a code
  // for the wrong mailbox.
  auto code_for = [this](const std::string& address, const std::string& password) {
    WebClient browser;
    return query_value(
        decide(browser, signed_in_consent(browser, address, password), "allow").header("location"), "code");
  };
  // Order matters: this code is issued before the jump and is ten minutes old after it, while the
  // two below are issued afterwards and stay live.
  const std::string expired = code_for("maya.lind@example.com", "sample-com-password");
  now_ += 10 * kMinute;
  const std::string other = code_for("aiko.tan@example.org", "sample-org-password");
  const std::string fresh = code_for("maya.lind@example.com", "sample-com-password");

  struct Case {
    const char* name;
    std::string code;
    bool authorises;
  };
  // The cases build on each other. The refused codes come first to show that they change nothing,
  // and the last one presents again the code that the third has just used.
  const std::vector<Case> cases = {
      {"a code for another mailbox", other, false},
      {"an expired code", expired, false},
      {"a fresh code for the mailbox", fresh, true},
      {"that code once more", fresh, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Revoked anew for each case: the third one restores access, and without this the last case
    // would find the mailbox still open.
    ASSERT_TRUE(server_->revoke_account("acct-example-com"));
    auto again = connect();
    // Signs a new connection in as the same device with the state kept from the first sign-in.
    again->authenticate(state);
    // Each case its own request id: the server answers a repeated one with the reply it stored.
    const Json reply = again->request(
        "ACCOUNT_UPDATE",
        Params{{"account_id", "acct-example-com"}, {"credentials", Params{{"access_code", c.code}}}}, c.name);
    // Asks for the mailbox itself, so the case checks whether access really came back and not just
    // what the update replied.
    const Json snapshot_error =
        again->request("ACCOUNT_SNAPSHOT",
                       Params{{"account_id", "acct-example-com"}, {"sync_state", Params{}}})["error"]["code"];
    if (c.authorises) {
      EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
      EXPECT_TRUE(snapshot_error.is_null()) << snapshot_error.dump();
    } else {
      EXPECT_EQ(reply["error"]["code"], Json("A2")) << reply.dump();
      // A refused code leaves the mailbox revoked, and the snapshot fails with the error for that.
      EXPECT_EQ(snapshot_error, Json("U0"));
    }
  }
}

// The provider on its own, for a flood that a browser would take long to send.
TEST(MailProviderLimitsTest, PendingSignInsAreBoundedOldestFirstAndLongStatesRefused) {
  kestrun_test::TempDir dir;
  sync_server::SyncStore store(dir.file("sync.sqlite"));
  sync_server::WebOptions options;
  // Nothing listens at this address; the provider only compares it and writes it into redirects.
  options.redirect_url = "https://127.0.0.1:1/oauth2callback";
  int64_t now = 1000000;
  // Each reading is one millisecond later than the last, so no two sign-ins share a time and it is
  // clear which is the oldest.
  options.clock = [&now] { return ++now; };
  sync_server::MailProvider provider(store, options);
  std::string scopes;
  // Joins the scopes with single spaces, the separator that OAuth 2 uses in a scope list.
  for (const std::string& scope : sync_server::provider_scopes()) scopes += (scopes.empty() ? "" : " ") + scope;
  // Calls the provider without a socket; the reply is the whole HTTP response as text, which the
  // helpers below take apart.
  auto get = [&](const std::string& path, const std::string& query) {
    sync_server::HttpRequest request;
    request.method = "GET";
    request.path = path;
    request.query = query;
    return provider.respond(request);
  };
  // The Location header of a redirect.
  auto location = [](const std::string& response) {
    // The searched text is 12 characters long, the line break included, so `at + 12` is where the
    // value starts; it runs to the next line break. Without a redirect the result is empty.
    const size_t at = response.find("\r\nLocation: ");
    if (at == std::string::npos) return std::string();
    return response.substr(at + 12, response.find("\r\n", at + 12) - at - 12);
  };
  auto authorize = [&](const std::string& state) {
    return location(get("/provider/authorize", form_body({{"response_type", "code"},
                                                          {"client_id", options.client_id},
                                                          {"redirect_uri", options.redirect_url},
                                                          {"scope", scopes},
                                                          {"state", state}})));
  };
  auto sign_in_status = [&](const std::string& to) {
    // Takes the query out of the redirect and requests the sign-in page with it. The first 12
    // characters of the reply are the status line up to the code, as in "HTTP/1.1 200".
    return get("/provider/signin", to.substr(to.find('?') + 1)).substr(0, 12);
  };

  const std::string first = authorize("s");
  const std::string second = authorize("s");
  ASSERT_EQ(first.rfind("/provider/signin?request=", 0), 0u) << first;
  // With the two above this makes one more than the limit: were it 100, i would run from 2 to 100,
  // adding 99 for a total of 101. Just one entry has to go, so `first` is lost and `second` stays.
  for (size_t i = 2; i < sync_server::kMaxShortLived + 1; ++i) authorize("s");
  EXPECT_EQ(sign_in_status(first), "HTTP/1.1 400") << "the oldest went";
  EXPECT_EQ(sign_in_status(second), "HTTP/1.1 200");

  const std::string refused = authorize(std::string(sync_server::kMaxKeptText + 1, 's'));
  // Comparing the whole address shows that the overlong state was not appended to it.
  EXPECT_EQ(refused, options.redirect_url + "?error=invalid_request") << "and the state is not echoed";
  // A state of exactly the limit is still accepted.
  EXPECT_EQ(authorize(std::string(sync_server::kMaxKeptText, 's')).rfind("/provider/signin?request=", 0), 0u);
}

}  // namespace
}  // namespace sync_server_test
