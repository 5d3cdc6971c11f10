// The maker-account REST service under the API version prefix "/1": sign-in with address and
// password (with an optional required role), two-factor verification and re-sending, account
// creation, password reset, account information, and the OAuth 1 request-token, authorisation
// page and access-token steps. See docs/sync-protocol.md, "Maker accounts".
//
// Every call but the authorisation page is an OAuth 1 HMAC-SHA1 request of the one known
// consumer: "/login" and "/twofactor_*" signed with the consumer secret alone, "/account/info"
// with an access token, "/oauth/access_token" with an authorised request token, the others with
// or without an access token. A bad signature, an unknown consumer or token, a stale time stamp
// or a nonce seen before is answered 401. Errors are JSON objects with "error_reason" and, where
// the user should read something, "user_error".
//
// A two-factor sign-in passes through a checkpoint:
//
//   /login (good password) --> checkpoint with a six-digit code, valid ten minutes
//        /twofactor_resend --> the same checkpoint with a new code (the old one stops working)
//        /twofactor_verify --> good code: access token, checkpoint gone
//                              wrong code: 401; the fifth wrong code ends the checkpoint
//
// A request token goes: issued --(authorisation page, Allow)--> authorised, with a verifier
// --(/oauth/access_token with that verifier)--> exchanged for an access token and gone; Deny or
// ten minutes end it, and so does the issue of a thousand newer ones (short_lived.h).
//
// Not thread-safe: the owner (web_services.h) calls it under the store mutex, inside a store
// transaction. Accounts and access tokens live in the store; checkpoints and request tokens,
// short-lived, in memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/sync_server/http_request.h"
#include "tools/sync_server/maker_accounts.h"
#include "tools/sync_server/oauth1.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_options.h"

namespace sync_server {

class AccountService {
 public:
  // `options` must outlive the service; its clock is set.
  AccountService(SyncStore& store, const WebOptions& options);

  // The whole response to a request whose path lies under "/1"; `path` is the rest ("/login").
  std::string respond(const HttpRequest& request, const std::string& path);

  // The code a phone would show for a pending checkpoint, named by its token or (the newest one)
  // by the account's address; none when there is no such checkpoint.
  std::optional<std::string> twofactor_code(const std::string& checkpoint_token, const std::string& email);
  // The addresses of the newest thousand password resets asked for, in order.
  const std::vector<std::string>& password_resets() const { return password_resets_; }

 private:
  // Which token a path's requests are signed with.
  enum class Signer { kConsumer, kOptionalAccess, kAccess, kRequestToken };
  struct Checkpoint {
    int64_t uid = 0;
    std::string code;
    int64_t sent_at = 0;
    int attempts_left = 0;
  };
  struct RequestToken {
    std::string secret;
    std::string callback;  // "oob" or an absolute URL
    std::string form_key;  // must come back with the authorisation form
    int64_t bound_uid = 0;  // the account whose access token asked for it; 0 for none
    int64_t authorized_uid = 0;
    std::string verifier;
    int64_t issued_at = 0;
  };

  int64_t now() const { return options_.clock(); }
  void forget_expired();

  std::string login(const OAuthCall& call);
  std::string twofactor_verify(const OAuthCall& call);
  std::string twofactor_resend(const OAuthCall& call);
  std::string create_account(const OAuthCall& call);
  std::string password_reset(const OAuthCall& call);
  std::string account_info(const OAuthCall& call, int64_t uid);
  std::string request_token(const OAuthCall& call, int64_t uid);
  std::string access_token(const OAuthCall& call);
  std::string authorize_page(const HttpRequest& request);
  std::string authorize_form(const std::string& token, const RequestToken& request, const std::string& error);
  // The sign-in credentials reply of an account.
  std::string credentials_reply(int64_t uid);
  // A new checkpoint for the account; its token.
  std::string challenge(const MakerAccount& account);

  SyncStore& store_;
  const WebOptions& options_;
  NonceWindow nonces_;
  std::map<std::string, Checkpoint> checkpoints_;        // by checkpoint token
  std::map<std::string, RequestToken> request_tokens_;   // by request token
  std::vector<std::string> password_resets_;
};

}  // namespace sync_server
