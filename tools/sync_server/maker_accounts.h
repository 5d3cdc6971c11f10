// The maker's user accounts (the Harnvik accounts people sign in with) and the access tokens
// issued to them, kept in the sync store beside the mailboxes:
//
//   records "maker_account"  key: the uid as decimal text, listed under the lower-case address;
//                            doc {"uid", "email", "display_name", "role", "twofactor",
//                            "phone_hint", "salt", "password_digest"}
//   records "maker_token"    key: the access token, listed under the uid; doc {"secret"}
//
// Passwords are kept only as salted PBKDF2-HMAC-SHA256 digests. A fresh state holds the sample
// accounts below; the service adds the accounts people create. Every function runs inside the
// caller's use of the store (under the store mutex).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/sync_server/sync_store.h"

namespace sync_server {

struct MakerAccount {
  int64_t uid = 0;
  std::string email;
  std::string display_name;
  std::string role;        // "personal" or "work"
  std::string twofactor;   // "" (none), "sms" or "offline": how a security code reaches the user
  std::string phone_hint;  // the last digits of the phone a text message goes to
};

struct SampleMakerAccount {
  MakerAccount account;
  std::string password;
};

// The sample accounts: a personal one, one that signs in with a code by text message, one with a
// code from an authenticator app, and a work-only one.
const std::vector<SampleMakerAccount>& sample_maker_accounts();

// Writes the sample accounts once per state (marked in the store's meta), inside the caller's
// transaction.
void seed_maker_accounts(SyncStore& store);

std::optional<MakerAccount> maker_account_by_email(SyncStore& store, const std::string& email);
std::optional<MakerAccount> maker_account_by_uid(SyncStore& store, int64_t uid);
// The account whose address and password these are; none for an unknown address or a wrong
// password, which are not told apart.
std::optional<MakerAccount> check_maker_password(SyncStore& store, const std::string& email,
                                                 const std::string& password);
// Stores a new personal account with the next free uid; its uid. Throws std::runtime_error, and
// stores nothing, when the address or the name is not UTF-8.
int64_t add_maker_account(SyncStore& store, const std::string& email, const std::string& password,
                          const std::string& display_name);

struct AccessToken {
  std::string token;
  std::string secret;
  int64_t uid = 0;
};
// A new access token and secret for the account, stored.
AccessToken issue_access_token(SyncStore& store, int64_t uid);
// The stored token; none when the service never issued it.
std::optional<AccessToken> find_access_token(SyncStore& store, const std::string& token);

}  // namespace sync_server
