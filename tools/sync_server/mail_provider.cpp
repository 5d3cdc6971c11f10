/*
 * Walks a browser through an OAuth 2 code sign-in and later trades the code for a mailbox.
 * authorize checks the client's query and files a pending request under a random id, which the
 * sign-in and consent pages pass along to find it again. A cookie names the session that sign_in
 * makes and consent needs. An allowed consent ends the pending request and has issue_code write a
 * code record to the store, which redeem takes out again.
 */
#include "tools/sync_server/mail_provider.h"

#include <strings.h>

#include <algorithm>

#include "tools/sync_server/base64.h"
#include "tools/sync_server/ids.h"
#include "tools/sync_server/json.h"
#include "tools/sync_server/short_lived.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_page.h"

namespace sync_server {

namespace {

// A code's record holds the time it ends, while pending requests and sessions hold the time they
// began and are measured against their lives in forget_expired.
constexpr int64_t kCodeLife = 10 * kMinute;
constexpr int64_t kPendingLife = 10 * kMinute;
constexpr int64_t kSessionLife = 60 * kMinute;
constexpr char kCookie[] = "provider_session";
constexpr char kCodes[] = "provider_code";
constexpr char kTitle[] = "Sign in to your mail";

// What the consent page says each scope lets the application do.
const std::vector<std::pair<std::string, std::string>>& scope_table() {
  // One table feeds both the check in authorize, through provider_scopes, and the list on the
  // consent page, so a scope added here is accepted and described at once.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"https://localhost/auth/mail", "Read, send, delete and manage your mail"},
      {"https://localhost/auth/contacts", "See and edit your contacts"},
      {"https://localhost/auth/userinfo.email", "See your email address"},
  };
  return table;
}

std::string page_reply(int status, const std::string& body, const HeaderList& headers = {}) {
  return http_response(status, "text/html; charset=utf-8", html_page(kTitle, body), headers);
}

std::string see_other(const std::string& location, const HeaderList& more = {}) {
  HeaderList headers = {{"Location", location}};
  headers.insert(headers.end(), more.begin(), more.end());
  return http_response(302, "text/plain", "", headers);
}

const std::string kInvalidRequest =
    "<p class=\"error\">This sign-in request is not valid any more. Please start again from the "
    "application.</p>";

}  // namespace

const std::vector<std::string>& provider_scopes() {
  static const std::vector<std::string> scopes = [] {
    std::vector<std::string> names;
    for (const auto& [name, text] : scope_table()) names.push_back(name);
    return names;
  }();
  return scopes;
}

MailProvider::MailProvider(SyncStore& store, const WebOptions& options) : store_(store), options_(options) {}

bool MailProvider::serves(const std::string& path) {
  return path == "/provider/authorize" || path == "/provider/signin" || path == "/provider/consent" ||
         path == "/oauth2callback";
}

void MailProvider::forget_expired() {
  const int64_t at = now();
  // An entry goes as soon as its age reaches the full life, not only once it is past it.
  std::erase_if(pending_, [&](const auto& entry) { return at - entry.second.created_at >= kPendingLife; });
  std::erase_if(sessions_, [&](const auto& entry) { return at - entry.second.created_at >= kSessionLife; });
}

std::string MailProvider::respond(const HttpRequest& request) {
  // Runs before any lookup, so the handlers need only ask whether a request or session is present,
  // never how old it is.
  forget_expired();
  if (request.method != "GET" && request.method != "POST")
    return page_reply(405, "<p class=\"error\">This page takes GET and POST.</p>");
  if (request.path == "/provider/authorize") return authorize(request);
  if (request.path == "/provider/signin") return sign_in(request);
  if (request.path == "/provider/consent") return consent(request);
  return page_reply(200, "<p>You are signed in. You can go back to the application.</p>");
}

std::string MailProvider::redirect(const std::string& redirect_uri, const std::string& query,
                                   const std::string& state) {
  // `query` must come already encoded; only the state is encoded here. With the state "xy",
  // "error=access_denied" becomes "error=access_denied&state=xy".
  return with_query(redirect_uri, query + (state.empty() ? "" : "&state=" + url_encode(state)));
}

std::string MailProvider::authorize(const HttpRequest& request) {
  const FieldList fields = request_fields(request);
  const std::string redirect_uri = field_value(fields, "redirect_uri");
  // Nothing goes to a redirect URL that is not the registered client's: that is how the
  // provider keeps codes from strangers.
  if (field_value(fields, "client_id") != options_.client_id || redirect_uri != options_.redirect_url) {
    return page_reply(400,
                      "<p class=\"error\">Error: invalid_client</p><p>The application asked to sign in with "
                      "a client or a redirect address that is not registered.</p>");
  }
  const std::string state = field_value(fields, "state");
  // Kept until the sign-in ends: a state or scope list of any length would let a stranger fill
  // the memory; it is not echoed back either.
  if (state.size() > kMaxKeptText || field_value(fields, "scope").size() > kMaxKeptText)
    return see_other(redirect(redirect_uri, "error=invalid_request", ""));
  // The redirect URL is known to be the client's from here on, so errors go back to the client
  // with its state rather than to a page.
  if (field_value(fields, "response_type") != "code")
    return see_other(redirect(redirect_uri, "error=unsupported_response_type", state));
  const std::string access_type = field_value(fields, "access_type");
  const std::string prompt = field_value(fields, "approval_prompt");
  if ((!access_type.empty() && access_type != "offline" && access_type != "online") ||
      (!prompt.empty() && prompt != "force" && prompt != "auto"))
    return see_other(redirect(redirect_uri, "error=invalid_request", state));
  const std::string scope = field_value(fields, "scope");
  bool scopes_known = !scope.empty();
  // Every space-separated name must be known. For "A B" the loop reads "A" at 0 and "B" at 2, then
  // `at` is 4 and it ends. The `<=` makes a trailing space yield an empty name, which is unknown
  // and fails the list.
  for (size_t at = 0; scopes_known && at <= scope.size();) {
    size_t end = scope.find(' ', at);
    if (end == std::string::npos) end = scope.size();
    const std::string name = scope.substr(at, end - at);
    scopes_known = std::find(provider_scopes().begin(), provider_scopes().end(), name) != provider_scopes().end();
    at = end + 1;
  }
  if (!scopes_known) return see_other(redirect(redirect_uri, "error=invalid_scope", state));

  const std::string id = random_hex(16);
  // Called before the insert, so the new request is not among those that can be dropped.
  make_room(pending_, kMaxShortLived, [](const Pending& pending) { return pending.created_at; });
  pending_[id] = Pending{redirect_uri, scope, state, now()};
  // A browser with a live session skips the password form.
  const char* page = session_of(request) ? "/provider/consent?request=" : "/provider/signin?request=";
  return see_other(page + id);
}

std::string MailProvider::sign_in_form(const std::string& request_id, const std::string& address,
                                       const std::string& error) {
  std::string body;
  if (!error.empty()) body += "<p class=\"error\">" + html_escape(error) + "</p>\n";
  body += "<form method=\"post\" action=\"/provider/signin\">" + hidden_field("request", request_id) +
          "<label>Email<input type=\"email\" name=\"email\" autocomplete=\"username\" value=\"" +
          html_escape(address) +
          "\"></label>"
          "<label>Password<input type=\"password\" name=\"password\" autocomplete=\"current-password\"></label>"
          "<button type=\"submit\">Next</button></form>";
  return page_reply(200, body);
}

std::string MailProvider::sign_in(const HttpRequest& request) {
  const FieldList fields = request_fields(request);
  const std::string id = field_value(fields, "request");
  if (!pending_.count(id)) return page_reply(400, kInvalidRequest);
  if (request.method == "GET") return sign_in_form(id, "", "");

  // The sign-in form carries no key of its own: a forged post could at worst sign a browser in to
  // a mailbox whose password the forger knows, and consent still needs the session's own key.
  const std::string address = field_value(fields, "email");
  const std::string password = field_value(fields, "password");
  std::string account_id;
  // The address is compared without regard to case, the password exactly. An empty address is
  // ruled out first, because a mailbox without "data" reads as an empty string and would match it.
  for (const StoredRecord& record : store_.records_of("mailbox", "")) {
    JsonPtr mailbox = json_parse(record.doc);
    if (!address.empty() && strcasecmp(member_string(mailbox.get(), "data").c_str(), address.c_str()) == 0 &&
        same_secret(member_string(mailbox.get(), "password"), password))
      account_id = record.key;
  }
  if (account_id.empty()) return sign_in_form(id, address, "Wrong email address or password.");
  const std::string cookie = random_hex(24);
  // The session has two secrets: the cookie value finds it, and the form key is written into the
  // consent form to show that a post came from that page.
  sessions_[cookie] = Session{account_id, address, random_hex(16), now()};
  // The path covers authorize, sign-in and consent alike. SameSite=Lax still sends the cookie when
  // another site's link opens authorize, but not with a post from another site.
  return see_other("/provider/consent?request=" + id,
                   {{"Set-Cookie", std::string(kCookie) + "=" + cookie + "; Path=/provider; Secure; HttpOnly; SameSite=Lax"}});
}

// The pointer leads into `sessions_` and holds only until that entry is erased, so it must not be
// kept beyond the request.
const MailProvider::Session* MailProvider::session_of(const HttpRequest& request) const {
  auto found = sessions_.find(request_cookie(request, kCookie));
  return found == sessions_.end() ? nullptr : &found->second;
}

std::string MailProvider::consent(const HttpRequest& request) {
  const FieldList fields = request_fields(request);
  const std::string id = field_value(fields, "request");
  auto pending = pending_.find(id);
  if (pending == pending_.end()) return page_reply(400, kInvalidRequest);
  const Session* session = session_of(request);
  // The pending request stays, so signing in leads back to this same consent.
  if (!session) return see_other("/provider/signin?request=" + id);

  if (request.method == "GET") {
    std::string body = "<p>Signed in as " + html_escape(session->address) + ".</p><p>Kestrun wants to:</p><ul>";
    for (const auto& [name, text] : scope_table()) {
      // A plain text search is enough because authorize let only known names through and no name
      // in the table is part of another. A new scope must keep that so.
      if (pending->second.scope.find(name) != std::string::npos) body += "<li>" + html_escape(text) + "</li>";
    }
    body += "</ul><form method=\"post\" action=\"/provider/consent\">" + hidden_field("request", id) +
            hidden_field("form_key", session->form_key) +
            "<button type=\"submit\" name=\"decision\" value=\"allow\">Allow</button>"
            "<button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button></form>";
    return page_reply(200, body);
  }
  // Checked before the erase, so a refused form leaves the request open for the real page.
  if (!same_secret(field_value(fields, "form_key"), session->form_key))
    return page_reply(400, "<p class=\"error\">The form was not sent from this page.</p>");
  // Copied because the erase destroys the entry, and erased before the decision is read so that
  // either answer uses the request up.
  const Pending granted = pending->second;
  pending_.erase(pending);
  // Anything but "allow" is a denial, a missing decision included.
  if (field_value(fields, "decision") != "allow")
    return see_other(redirect(granted.redirect_uri, "error=access_denied", granted.state));
  const std::string code = issue_code(session->account_id);
  return see_other(redirect(granted.redirect_uri, "code=" + url_encode(code) + "&scope=" + url_encode(granted.scope),
                            granted.state));
}

std::string MailProvider::issue_code(const std::string& account_id) {
  const int64_t at = now();
  // Standard base64 of random bytes, with a "/" and a "+" of its own, so that every code needs
  // percent-encoding in a URL and a client that forgets it is caught.
  const std::string code = "4/" + base64(random_bytes(24)) + "+" + base64(random_bytes(6));
  // json_pack takes its values as variadic arguments, so the cast must give exactly the json_int_t
  // that "I" reads.
  JsonPtr doc(json_pack("{s:s, s:I}", "account_id", account_id.c_str(), "expires_at",
                        static_cast<json_int_t>(at + kCodeLife)));
  // Expired codes that were never redeemed are cleared here, each time a new one is issued.
  for (const StoredRecord& record : store_.records_of(kCodes, "")) {
    JsonPtr stored = json_parse(record.doc);
    if (member_int(stored.get(), "expires_at") <= at) store_.remove_record(kCodes, record.key);
  }
  store_.put_record(kCodes, code, "", json_text(doc.get()));
  return code;
}

std::string MailProvider::redeem(const std::string& code) {
  // The code is tried as it came, then decoded: "4%2Fab" is not found as it stands, but "4/ab" may
  // be.
  for (const std::string& candidate : {code, url_decode(code, false)}) {
    std::optional<StoredRecord> record = store_.record(kCodes, candidate);
    if (!record) continue;
    // Removed before the expiry check, so a code is gone after its first use even when it came too
    // late. A code is already expired at the exact moment of "expires_at", as in issue_code.
    store_.remove_record(kCodes, candidate);
    JsonPtr doc = json_parse(record->doc);
    if (member_int(doc.get(), "expires_at") <= now()) return "";
    return member_string(doc.get(), "account_id");
  }
  return "";
}

}  // namespace sync_server
