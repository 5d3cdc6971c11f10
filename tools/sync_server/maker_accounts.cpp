/*
 * Keeps maker accounts and their access tokens as JSON documents in the sync store and checks
 * passwords against salted digests. Writes of accounts go through put_account, which draws the
 * salt and computes the digest; reads turn a record's document back into an account through
 * account_of, which leaves salt and digest behind. An account is found by uid through its record
 * key, or by address through the lower-case text it is listed under. Two meta values carry state
 * between calls: one marks the samples as written, the other holds the next uid.
 */
#include "tools/sync_server/maker_accounts.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <stdexcept>

#include "tools/sync_server/ascii.h"
#include "tools/sync_server/ids.h"
#include "tools/sync_server/json.h"

namespace sync_server {

namespace {

constexpr char kAccounts[] = "maker_account";
constexpr char kTokens[] = "maker_token";
// Lies above the sample uids, 1001 to 1004, so a created account cannot take over a sample's
// record key.
constexpr int64_t kFirstCreatedUid = 2001;  // accounts made through the service count from here
// The count is not stored beside the digests, so changing it makes the passwords already stored
// stop matching.
constexpr int kDigestRounds = 10000;

// Derives 32 bytes, returned as hex text. The salt goes in as the characters of its stored text,
// not decoded, so a check must pass that text unchanged.
std::string password_digest(const std::string& password, const std::string& salt) {
  unsigned char digest[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        kDigestRounds, EVP_sha256(), sizeof(digest), digest) != 1)
    throw std::runtime_error("cannot digest a password");
  return hex_text(std::string(reinterpret_cast<const char*>(digest), sizeof(digest)));
}

void put_account(SyncStore& store, const MakerAccount& account, const std::string& password) {
  const std::string salt = random_hex(16);
  // The "I" format reads a json_int_t from the variable arguments, where nothing converts the
  // type, hence the cast.
  JsonPtr doc(json_pack("{s:I, s:s, s:s, s:s, s:s, s:s, s:s, s:s}", "uid", static_cast<json_int_t>(account.uid),
                        "email", account.email.c_str(), "display_name", account.display_name.c_str(), "role",
                        account.role.c_str(), "twofactor", account.twofactor.c_str(), "phone_hint",
                        account.phone_hint.c_str(), "salt", salt.c_str(), "password_digest",
                        password_digest(password, salt).c_str()));
  // json_pack refuses text that is not UTF-8; an account stored as "null" could never sign in.
  if (!doc) throw std::runtime_error("an account's text is not UTF-8");
  // Only the listing key is lower-cased; the document keeps the address as it was typed.
  store.put_record(kAccounts, std::to_string(account.uid), ascii_lower(account.email), json_text(doc.get()));
}

// A document without a role reads as a personal account.
MakerAccount account_of(const json_t* doc) {
  MakerAccount account;
  account.uid = member_int(doc, "uid");
  account.email = member_string(doc, "email");
  account.display_name = member_string(doc, "display_name");
  account.role = member_string(doc, "role", "personal");
  account.twofactor = member_string(doc, "twofactor");
  account.phone_hint = member_string(doc, "phone_hint");
  return account;
}

}  // namespace

const std::vector<SampleMakerAccount>& sample_maker_accounts() {
  static const std::vector<SampleMakerAccount> accounts = {
      {{1001, "maya.lind@example.com", "Maya Lind", "personal", "", ""}, "harnvik-maya"},
      {{1002, "jon.ferris@example.net", "Jon Ferris", "personal", "sms", "47"}, "harnvik-jon"},
      {{1003, "aiko.tan@example.org", "Aiko Tan", "personal", "offline", ""}, "harnvik-aiko"},
      {{1004, "sam.work@example.biz", "Sam Okafor", "work", "", ""}, "harnvik-sam"},
  };
  return accounts;
}

void seed_maker_accounts(SyncStore& store) {
  // Once marked, the samples are not written again, so later changes to them in the store survive
  // a restart.
  if (store.meta("maker_accounts")) return;
  for (const SampleMakerAccount& sample : sample_maker_accounts()) put_account(store, sample.account, sample.password);
  store.set_meta("maker_accounts", "1");
}

std::optional<MakerAccount> maker_account_by_email(SyncStore& store, const std::string& email) {
  std::vector<StoredRecord> found = store.records_of(kAccounts, ascii_lower(email));
  if (email.empty() || found.empty()) return std::nullopt;
  JsonPtr doc = json_parse(found.front().doc);
  return account_of(doc.get());
}

std::optional<MakerAccount> maker_account_by_uid(SyncStore& store, int64_t uid) {
  std::optional<StoredRecord> record = store.record(kAccounts, std::to_string(uid));
  if (!record) return std::nullopt;
  JsonPtr doc = json_parse(record->doc);
  return account_of(doc.get());
}

std::optional<MakerAccount> check_maker_password(SyncStore& store, const std::string& email,
                                                 const std::string& password) {
  std::vector<StoredRecord> found = store.records_of(kAccounts, ascii_lower(email));
  if (email.empty() || found.empty()) {
    // The same work as for a known address, so that the time taken tells nothing.
    password_digest(password, "no-such-account");
    return std::nullopt;
  }
  JsonPtr doc = json_parse(found.front().doc);
  const std::string expected = member_string(doc.get(), "password_digest");
  // The digest can only be compared when it is made with the salt stored for this account.
  const std::string given = password_digest(password, member_string(doc.get(), "salt"));
  if (!same_secret(expected, given)) return std::nullopt;
  return account_of(doc.get());
}

int64_t add_maker_account(SyncStore& store, const std::string& email, const std::string& password,
                          const std::string& display_name) {
  const std::optional<std::string> next = store.meta("maker_next_uid");
  MakerAccount account;
  // The first account gets 2001 and leaves "2002" in the meta value for the next one.
  account.uid = next ? std::stoll(*next) : kFirstCreatedUid;
  account.email = email;
  account.display_name = display_name;
  account.role = "personal";
  put_account(store, account, password);
  // Advanced only after put_account returns, so a refused account uses up no uid.
  store.set_meta("maker_next_uid", std::to_string(account.uid + 1));
  return account.uid;
}

AccessToken issue_access_token(SyncStore& store, int64_t uid) {
  AccessToken token{random_hex(16), random_hex(16), uid};
  store.put_record(kTokens, token.token, std::to_string(uid),
                   json_text(JsonPtr(json_pack("{s:s}", "secret", token.secret.c_str())).get()));
  return token;
}

std::optional<AccessToken> find_access_token(SyncStore& store, const std::string& token) {
  // An OAuth call that names no token carries an empty one.
  if (token.empty()) return std::nullopt;
  std::optional<StoredRecord> record = store.record(kTokens, token);
  if (!record) return std::nullopt;
  JsonPtr doc = json_parse(record->doc);
  // The uid comes from the text the record is listed under, where issue_access_token put it; the
  // document holds the secret alone.
  return AccessToken{token, member_string(doc.get(), "secret"), std::strtoll(record->parent.c_str(), nullptr, 10)};
}

}  // namespace sync_server
