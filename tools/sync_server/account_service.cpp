/*
 * Answers the web calls for signing in, creating accounts and granting an application access
 * through OAuth. Apart from the browser's authorisation page, a request passes one chain of checks
 * in `respond` (route, method, consumer key, token, signature, nonce) before its handler runs.
 * Password sign-in ends in an access token, or in a checkpoint that is exchanged for one with a
 * security code. The OAuth path runs from a request token through the user's consent on the page
 * to a verifier, which buys the access token. Checkpoints and request tokens live in this object's
 * maps and expire, while accounts and access tokens go through the store.
 */
#include "tools/sync_server/account_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tools/sync_server/ids.h"
#include "tools/sync_server/json.h"
#include "tools/sync_server/short_lived.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_page.h"

namespace sync_server {

namespace {

// In the unit of now(), which is milliseconds, and counted from the moment the code was last
// issued.
constexpr int64_t kCheckpointLife = 10 * kMinute;
constexpr int64_t kRequestTokenLife = 10 * kMinute;
// The wrong code that uses up the last attempt also closes the checkpoint, so the fifth mistake
// ends the sign-in.
constexpr int kCodeAttempts = 5;
// In seconds, unlike the lifetimes above, because the nonce check is given now() / 1000.
constexpr int64_t kClockSkewSeconds = 10 * 60;
constexpr size_t kMinPasswordLength = 8;

std::string json_reply(int status, const json_t* body) {
  return http_response(status, "application/json", json_text(body));
}

// `reason` is a fixed word for programs and `message` explains it; "user_error" is text meant for
// the person signing in and is left out when null, so that the application can use its own words.
std::string error_reply(int status, const char* reason, const char* message, const char* user_error = nullptr) {
  JsonPtr body(json_pack("{s:s, s:s}", "error_reason", reason, "error", message));
  if (user_error) json_put(body.get(), "user_error", json_string(user_error));
  return json_reply(status, body.get());
}

std::string page_reply(int status, const std::string& title, const std::string& body) {
  return http_response(status, "text/html; charset=utf-8", html_page(title, body));
}

// Takes the remainder by a million and pads with zeros, so the text has six digits whatever the
// number: 1234567 gives "234567" and 42 gives "000042". With the terminator that is 7 of the 8
// bytes.
std::string six_digits() {
  const unsigned long value = std::strtoul(random_hex(4).c_str(), nullptr, 16) % 1000000;
  char text[8];
  std::snprintf(text, sizeof(text), "%06lu", value);
  return text;
}

// UTF-8 without control characters: text the store keeps as JSON and pages show as it is.
bool plain_text(const std::string& text) {
  // json_stringn returns null for invalid UTF-8, which makes it the encoding check. Empty text
  // passes this and the test below.
  if (!JsonPtr(json_stringn(text.data(), text.size()))) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A rough test of shape: one "@" with something on both sides, and none of the characters that
// would turn it into a display form such as "Ann <a@b>". "a@b" passes; "@b", "a@" and "a@b@c" do
// not.
bool looks_like_address(const std::string& email) {
  const size_t at = email.find('@');
  return plain_text(email) && at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string::npos && email.find_first_of(" <>\"") == std::string::npos;
}

// "oob", or an absolute URL whose scheme is letters, digits, "+", "-" and "." and which holds no
// space or control character, so that it can stand in a Location header.
bool usable_callback(const std::string& callback) {
  if (callback == "oob") return true;
  const size_t colon = callback.find(':');
  // Looks at the first character separately because a scheme must start with a letter: "app:done"
  // goes on to the loop, while ":x" and "1a:x" are refused here. The casts matter, since the
  // character tests are undefined for negative values.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(callback[0])))
    return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = callback[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  // Covers the whole text, scheme included. Carriage return and line feed are among the refused
  // characters; either could end the Location header early and start another.
  for (char c : callback) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

AccountService::AccountService(SyncStore& store, const WebOptions& options)
    : store_(store), options_(options), nonces_(kClockSkewSeconds) {}

// Called before any lookup that comes from outside, so handlers can treat an entry they find as
// still alive. An entry exactly ten minutes old is already dropped.
void AccountService::forget_expired() {
  const int64_t at = now();
  std::erase_if(checkpoints_, [&](const auto& entry) { return at - entry.second.sent_at >= kCheckpointLife; });
  std::erase_if(request_tokens_, [&](const auto& entry) { return at - entry.second.issued_at >= kRequestTokenLife; });
}

// The checks run in a fixed order, and a handler may rely on them: its call is signed with the
// known consumer key, and `uid` is the access token's user, or 0 where no access token was given.
std::string AccountService::respond(const HttpRequest& request, const std::string& path) {
  struct Route {
    const char* path;
    bool post_only;
    Signer signer;
  };
  // The flag marks calls that take POST alone; the others take GET as well. The signer says which
  // token the signature must involve: none, an optional or required access token, or a request
  // token.
  static const Route kRoutes[] = {
      {"/login", true, Signer::kConsumer},
      {"/twofactor_verify", true, Signer::kConsumer},
      {"/twofactor_resend", true, Signer::kConsumer},
      {"/account", true, Signer::kOptionalAccess},
      {"/password_reset", false, Signer::kOptionalAccess},
      {"/account/info", false, Signer::kAccess},
      {"/oauth/request_token", false, Signer::kOptionalAccess},
      {"/oauth/access_token", false, Signer::kRequestToken},
  };
  forget_expired();
  // A browser opens this page and cannot sign requests, so it branches off before the OAuth checks
  // and relies on the request token and the form key instead.
  if (path == "/oauth/authorize") return authorize_page(request);
  const Route* route = nullptr;
  for (const Route& candidate : kRoutes) {
    if (path == candidate.path) route = &candidate;
  }
  if (!route) return error_reply(404, "not_found", "no such call");
  if (request.method != "POST" && (route->post_only || request.method != "GET"))
    return error_reply(405, "method_not_allowed", "this call takes another method");

  OAuthCall call;
  std::string why;
  if (!read_oauth_call(request, &call, &why)) return error_reply(400, "bad_oauth_request", why.c_str());
  if (!same_secret(call.consumer_key, options_.consumer_key))
    return error_reply(401, "unknown_consumer", "unknown application");

  const Signer signer = route->signer;
  std::string token_secret;
  int64_t uid = 0;
  // Picks the secret the signature is checked with. An optional token may be left out, but one
  // that is given must be known: a bad token is refused rather than treated as absent.
  if (signer == Signer::kConsumer) {
    if (!call.token.empty()) return error_reply(401, "unexpected_token", "this call is signed without a token");
  } else if (signer == Signer::kRequestToken) {
    auto found = request_tokens_.find(call.token);
    if (found == request_tokens_.end()) return error_reply(401, "invalid_token", "unknown or expired request token");
    token_secret = found->second.secret;
  } else if (!call.token.empty()) {
    std::optional<AccessToken> access = find_access_token(store_, call.token);
    if (!access) return error_reply(401, "invalid_token", "unknown access token");
    token_secret = access->secret;
    uid = access->uid;
  } else if (signer == Signer::kAccess) {
    return error_reply(401, "token_required", "this call needs an access token");
  }
  if (!signature_matches(call, options_.consumer_secret, token_secret))
    return error_reply(401, "invalid_signature", "the signature does not match");
  // Comes after the signature, so a request with a bad signature does not use up a nonce that a
  // genuine one may still bring.
  if (!nonces_.accept(call, now() / 1000))
    return error_reply(401, "stale_request", "the time stamp is off or the nonce was used before");

  // The last return stands for "/oauth/access_token", so a route added to the table needs its own
  // line here or it ends up there.
  if (path == "/login") return login(call);
  if (path == "/twofactor_verify") return twofactor_verify(call);
  if (path == "/twofactor_resend") return twofactor_resend(call);
  if (path == "/account") return create_account(call);
  if (path == "/password_reset") return password_reset(call);
  if (path == "/account/info") return account_info(call, uid);
  if (path == "/oauth/request_token") return request_token(call, uid);
  return access_token(call);
}

// Issues a new access token on each call. Login, the security code and account creation share this
// reply, so the application reads one format; "requires_twofactor" is what tells it from a
// checkpoint.
std::string AccountService::credentials_reply(int64_t uid) {
  const AccessToken token = issue_access_token(store_, uid);
  JsonPtr body(json_pack("{s:b, s:s, s:s, s:I}", "requires_twofactor", 0, "token", token.token.c_str(), "secret",
                         token.secret.c_str(), "uid", static_cast<json_int_t>(uid)));
  return json_reply(200, body.get());
}

// Opens a checkpoint under a fresh random token and returns the token alone. The code stays in
// `checkpoints_`, where twofactor_verify compares it and twofactor_code can read it.
std::string AccountService::challenge(const MakerAccount& account) {
  const std::string token = random_hex(16);
  checkpoints_[token] = Checkpoint{account.uid, six_digits(), now(), kCodeAttempts};
  return token;
}

// Checks the role's spelling, then the password, then whether the account has that role. The order
// means that someone without the password does not learn which role an account has.
std::string AccountService::login(const OAuthCall& call) {
  const std::string role = call.param("require_role");
  if (!role.empty() && role != "personal" && role != "work")
    return error_reply(400, "invalid_role", "require_role is \"personal\" or \"work\"");
  std::optional<MakerAccount> account = check_maker_password(store_, call.param("email"), call.param("password"));
  // No "user_error": the application shows its own words for wrong credentials.
  if (!account) return error_reply(401, "invalid_credentials", "wrong e-mail address or password");
  if (!role.empty() && role != account->role) {
    return error_reply(403, "role_mismatch", "the account does not have the role asked for",
                       role == "personal" ? "This Harnvik account can only be used for work."
                                          : "This Harnvik account is not a work account.");
  }
  // An empty mode means the password is enough. Of the other values, "offline" selects the
  // authenticator wording and anything else counts as a text message.
  if (account->twofactor.empty()) return credentials_reply(account->uid);
  const bool offline = account->twofactor == "offline";
  const std::string description =
      offline ? "Enter the 6-digit code from your authenticator app."
              : "We sent a 6-digit code to your phone ending in " + account->phone_hint + ".";
  // The checkpoint is created while this body is being built, so it exists once the token is in
  // the reply.
  JsonPtr body(json_pack("{s:b, s:s, s:s, s:s}", "requires_twofactor", 1, "checkpoint_token",
                         challenge(*account).c_str(), "twofactor_desc", description.c_str(),
                         "twofactor_delivery_mode", offline ? "offline" : "sms"));
  return json_reply(200, body.get());
}

std::string AccountService::twofactor_verify(const OAuthCall& call) {
  auto found = checkpoints_.find(call.param("checkpoint_token"));
  if (found == checkpoints_.end()) {
    return error_reply(401, "invalid_checkpoint", "unknown, used or expired checkpoint",
                       "This sign-in has expired. Please sign in again.");
  }
  Checkpoint& checkpoint = found->second;
  if (!same_secret(call.param("twofactor_code"), checkpoint.code)) {
    // Counts down before comparing: from 5, four wrong codes leave 1, and the fifth reaches 0 and
    // erases the entry. After that even the right code meets "invalid_checkpoint".
    if (--checkpoint.attempts_left <= 0) {
      checkpoints_.erase(found);
      return error_reply(401, "invalid_code", "wrong security code; the checkpoint is closed",
                         "Too many wrong codes. Please sign in again.");
    }
    return error_reply(401, "invalid_code", "wrong security code",
                       "The security code is not correct. Please try again.");
  }
  // The uid is copied first because `checkpoint` refers into the entry being erased. Erasing it
  // makes a correct code good for one sign-in.
  const int64_t uid = checkpoint.uid;
  checkpoints_.erase(found);
  return credentials_reply(uid);
}

std::string AccountService::twofactor_resend(const OAuthCall& call) {
  auto found = checkpoints_.find(call.param("checkpoint_token"));
  if (found == checkpoints_.end()) {
    return error_reply(401, "invalid_checkpoint", "unknown, used or expired checkpoint",
                       "This sign-in has expired. Please sign in again.");
  }
  // The earlier code stops working at once and the ten minutes start again. The attempts left are
  // not restored, so asking for a new code does not buy more guesses.
  found->second.code = six_digits();
  found->second.sent_at = now();
  return json_reply(200, JsonPtr(json_object()).get());
}

// Every check comes before the account is added, so a refusal leaves nothing behind. A new account
// is signed in straight away and gets its first access token in the reply.
std::string AccountService::create_account(const OAuthCall& call) {
  const std::string email = call.param("email");
  const std::string password = call.param("password");
  if (!looks_like_address(email))
    return error_reply(400, "invalid_email", "not an e-mail address", "Please enter a valid email address.");
  if (password.size() < kMinPasswordLength) {
    return error_reply(400, "weak_password", "the password is too short",
                       "Your password must have at least 8 characters.");
  }
  if (maker_account_by_email(store_, email)) {
    return error_reply(400, "email_taken", "the address has an account",
                       "An account with this email address already exists.");
  }
  std::string name = call.param("first_name");
  const std::string last = call.param("last_name");
  if (!plain_text(name) || !plain_text(last))
    return error_reply(400, "invalid_name", "a name is not plain UTF-8 text", "Please check your name.");
  // Joins the parts with a space just when both are given: "Ada" and "Lovelace" become "Ada
  // Lovelace", and "Ada" alone stays as it is. With neither, the address serves as the display
  // name.
  if (!name.empty() && !last.empty()) name += " ";
  name += last;
  return credentials_reply(add_maker_account(store_, email, password, name.empty() ? email : name));
}

std::string AccountService::password_reset(const OAuthCall& call) {
  // The same answer whether or not the address has an account, so nobody can probe for accounts.
  if (password_resets_.size() >= kMaxShortLived) password_resets_.erase(password_resets_.begin());
  // The list is bounded both ways: the oldest entry has made room if it was full, and the text is
  // cut to a maximum length, so repeated or huge requests cannot make it grow without end.
  password_resets_.push_back(call.param("email").substr(0, kMaxKeptText));
  return json_reply(200, JsonPtr(json_object()).get());
}

// The uid comes from the access token that signed the call. The token may outlast its account,
// which is why the lookup can still fail.
std::string AccountService::account_info(const OAuthCall&, int64_t uid) {
  std::optional<MakerAccount> account = maker_account_by_uid(store_, uid);
  if (!account) return error_reply(401, "invalid_token", "the token's account is gone");
  JsonPtr body(json_pack("{s:I, s:s, s:s}", "uid", static_cast<json_int_t>(account->uid), "display_name",
                         account->display_name.c_str(), "email", account->email.c_str()));
  return json_reply(200, body.get());
}

std::string AccountService::request_token(const OAuthCall& call, int64_t uid) {
  std::string callback = call.param("oauth_callback");
  if (callback.empty()) callback = "oob";
  if (callback.size() > kMaxKeptText || !usable_callback(callback))
    return error_reply(400, "invalid_callback", "the callback is not a usable URL");
  RequestToken token;
  token.secret = random_hex(16);
  token.callback = callback;
  token.form_key = random_hex(16);
  // With an access token on the call, the page later asks that user for consent alone; 0 means the
  // user has to sign in there.
  token.bound_uid = uid;
  token.issued_at = now();
  const std::string name = random_hex(16);
  // Has to be put together before `token` is moved into the map below, since it reads the secret.
  const std::string text = "oauth_token=" + name + "&oauth_token_secret=" + token.secret +
                           "&oauth_callback_confirmed=true";
  make_room(request_tokens_, kMaxShortLived, [](const RequestToken& kept) { return kept.issued_at; });
  request_tokens_[name] = std::move(token);
  return http_response(200, "application/x-www-form-urlencoded", text);
}

// `respond` has already found this token and used its secret for the signature; the entry is
// looked up again for its state. The exchange needs both the user's consent and the verifier that
// consent produced.
std::string AccountService::access_token(const OAuthCall& call) {
  auto found = request_tokens_.find(call.token);
  if (found == request_tokens_.end()) return error_reply(401, "invalid_token", "unknown or expired request token");
  const RequestToken& request = found->second;
  if (request.authorized_uid == 0) return error_reply(401, "token_not_authorized", "the request token is not authorised");
  if (!same_secret(call.param("oauth_verifier"), request.verifier))
    return error_reply(401, "invalid_verifier", "the verifier does not match");
  // Copied before the erase, because `request` refers into the entry. With the token gone, a
  // second exchange is answered with "invalid_token".
  const int64_t uid = request.authorized_uid;
  request_tokens_.erase(found);
  const AccessToken token = issue_access_token(store_, uid);
  return http_response(200, "application/x-www-form-urlencoded",
                       "oauth_token=" + token.token + "&oauth_token_secret=" + token.secret +
                           "&uid=" + std::to_string(uid));
}

// Used for the first view and again after a failed sign-in, when `error` says why. Names,
// addresses and the error are escaped, since they end up inside HTML.
std::string AccountService::authorize_form(const std::string& token, const RequestToken& request,
                                           const std::string& error) {
  std::string body;
  if (!error.empty()) body += "<p class=\"error\">" + html_escape(error) + "</p>\n";
  std::optional<MakerAccount> bound =
      request.bound_uid ? maker_account_by_uid(store_, request.bound_uid) : std::nullopt;
  if (bound) {
    body += "<p>Allow Kestrun to use the Harnvik account of " + html_escape(bound->display_name) + " (" +
            html_escape(bound->email) + ")?</p>\n";
  } else {
    body += "<p>Sign in to allow Kestrun to use your Harnvik account.</p>\n";
  }
  // The form carries the request token and its form key back, and authorize_page compares the key
  // with the one it kept.
  body += "<form method=\"post\" action=\"/1/oauth/authorize\">" + hidden_field("oauth_token", token) +
          hidden_field("form_key", request.form_key);
  if (!bound) {
    body += "<label>Email<input type=\"email\" name=\"email\" autocomplete=\"username\"></label>"
            "<label>Password<input type=\"password\" name=\"password\" autocomplete=\"current-password\"></label>";
  }
  body += "<button type=\"submit\" name=\"decision\" value=\"allow\">Allow</button>"
          "<button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button></form>";
  return page_reply(200, "Harnvik", body);
}

// GET shows the form and changes nothing; POST carries the decision. Consent records the user and
// a verifier on the request token, which access_token then looks for.
std::string AccountService::authorize_page(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "POST")
    return page_reply(405, "Harnvik", "<p>This page takes GET and POST.</p>");
  const FieldList fields = request_fields(request);
  auto field = [&](const char* name) { return field_value(fields, name); };
  const std::string token = field("oauth_token");
  auto found = request_tokens_.find(token);
  // A token that already has consent is turned away as well, so reloading or resubmitting the page
  // cannot replace its verifier or its user.
  if (found == request_tokens_.end() || found->second.authorized_uid != 0) {
    return page_reply(400, "Harnvik",
                      "<p class=\"error\">This authorisation request is not valid any more. Please start again "
                      "from the application.</p>");
  }
  RequestToken& pending = found->second;
  if (request.method == "GET") return authorize_form(token, pending, "");
  if (!same_secret(field("form_key"), pending.form_key))
    return page_reply(400, "Harnvik", "<p class=\"error\">The form was not sent from this page.</p>");

  // Anything but "allow" counts as a refusal, a missing field included. Erasing the token makes
  // the application's later exchange fail with "invalid_token".
  if (field("decision") != "allow") {
    request_tokens_.erase(found);
    return page_reply(200, "Harnvik", "<p>Kestrun was not allowed to use your Harnvik account.</p>");
  }
  int64_t uid = pending.bound_uid;
  if (uid == 0) {
    std::optional<MakerAccount> account = check_maker_password(store_, field("email"), field("password"));
    if (!account) return authorize_form(token, pending, "Wrong email address or password.");
    // A password alone must not pass a sign-in that needs a security code.
    if (!account->twofactor.empty()) {
      return authorize_form(token, pending,
                            "This account signs in with a security code: sign in from the application instead.");
    }
    uid = account->uid;
  }
  // From here the token can be exchanged, though its lifetime still runs from when it was issued,
  // not from the consent.
  pending.authorized_uid = uid;
  pending.verifier = random_hex(12);
  // Without a callback address the user carries the verifier over by hand; otherwise the redirect
  // below delivers it together with the token.
  if (pending.callback == "oob") {
    return page_reply(200, "Harnvik",
                      "<p>Enter this code in the application:</p><p><b>" + html_escape(pending.verifier) + "</b></p>");
  }
  const std::string location = with_query(
      pending.callback, "oauth_token=" + url_encode(token) + "&oauth_verifier=" + url_encode(pending.verifier));
  return http_response(302, "text/plain", "", {{"Location", location}});
}

// A checkpoint token, when given, decides alone and the address is ignored. Otherwise the code of
// the account's most recently sent checkpoint is returned, and nothing if there is none.
std::optional<std::string> AccountService::twofactor_code(const std::string& checkpoint_token,
                                                          const std::string& email) {
  // This call does not come through `respond`, so it has to drop expired checkpoints itself.
  forget_expired();
  if (!checkpoint_token.empty()) {
    auto found = checkpoints_.find(checkpoint_token);
    if (found == checkpoints_.end()) return std::nullopt;
    return found->second.code;
  }
  std::optional<MakerAccount> account = maker_account_by_email(store_, email);
  const Checkpoint* newest = nullptr;
  for (const auto& [token, checkpoint] : checkpoints_) {
    // A resend renews `sent_at`, so an older checkpoint with a fresh code wins over one opened
    // after it. On equal times the one later in the map is taken.
    if (account && checkpoint.uid == account->uid && (!newest || checkpoint.sent_at >= newest->sent_at))
      newest = &checkpoint;
  }
  if (!newest) return std::nullopt;
  return newest->code;
}

}  // namespace sync_server
