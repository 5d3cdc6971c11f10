// The mail provider's OAuth 2 sign-in, standing in for the provider whose accounts are added with
// an authorisation code: a sample mailbox's owner signs in with its address and password,
// consents, and the client's redirect URL receives a code that ACCOUNT_CREATE then takes as an
// access code. See docs/sync-protocol.md, "The mail provider".
//
//   GET  /provider/authorize   "response_type", "client_id", "redirect_uri", "access_type",
//                              "approval_prompt", "scope", optional "state". An unknown client or a
//                              redirect URL not registered for it: an error page (400) and no
//                              redirect. Otherwise a pending request R, and 302 to the sign-in page,
//                              or to the consent page when the session cookie is good; a bad
//                              response type, scope or option redirects with "error" instead.
//   GET  /provider/signin?request=R   the sign-in form (address, password)
//   POST /provider/signin      a sample mailbox's address and password: a session cookie and 302
//                              to the consent page; wrong ones show the form again
//   GET  /provider/consent?request=R  needs the session cookie (without: 302 to the sign-in page)
//   POST /provider/consent     "Allow": 302 to the redirect URL with "code" and "scope"; "Deny":
//                              with "error=access_denied". Either ends the pending request.
//   GET  /oauth2callback       a page saying the sign-in is done, for a browser that follows the
//                              redirect (the application stops at it)
//
// A code is single use, bound to the mailbox, valid ten minutes, and holds "/" and "+", so that it
// travels percent-encoded. Sessions last an hour, pending requests ten minutes or until a
// thousand newer ones came (short_lived.h); a state or scope list over 2 KiB is an invalid
// request. Pages carry no script and fit 320 points; every form carries a key of its session or
// request, so that another site cannot post it.
//
// Not thread-safe: the owner (web_services.h) calls it under the store mutex, inside a store
// transaction. Codes live in the store (records "provider_code"), so that ACCOUNT_CREATE takes
// one inside its own transaction; sessions and pending requests in memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/sync_server/http_request.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_options.h"

namespace sync_server {

// The scopes the provider grants, in the order a client asks for them.
const std::vector<std::string>& provider_scopes();

class MailProvider {
 public:
  // `options` must outlive the provider; its clock and redirect URL are set.
  MailProvider(SyncStore& store, const WebOptions& options);

  // True for the paths above.
  static bool serves(const std::string& path);
  std::string respond(const HttpRequest& request);

  // The mailbox (account id) a code was issued for, taking the code so that it cannot be used
  // again; empty for an unknown, used or expired code. The code may come as issued or
  // percent-encoded, as it stood in the redirect.
  std::string redeem(const std::string& code);

 private:
  struct Pending {
    std::string redirect_uri;
    std::string scope;
    std::string state;
    int64_t created_at = 0;
  };
  struct Session {
    std::string account_id;
    std::string address;
    std::string form_key;
    int64_t created_at = 0;
  };

  int64_t now() const { return options_.clock(); }
  void forget_expired();
  std::string authorize(const HttpRequest& request);
  std::string sign_in(const HttpRequest& request);
  std::string consent(const HttpRequest& request);
  std::string sign_in_form(const std::string& request_id, const std::string& address, const std::string& error);
  // The session the request's cookie names; null when it has none or it expired.
  const Session* session_of(const HttpRequest& request) const;
  // The redirect URL with `query` added.
  static std::string redirect(const std::string& redirect_uri, const std::string& query, const std::string& state);
  std::string issue_code(const std::string& account_id);

  SyncStore& store_;
  const WebOptions& options_;
  std::map<std::string, Pending> pending_;   // by request id
  std::map<std::string, Session> sessions_;  // by cookie value
};

}  // namespace sync_server
