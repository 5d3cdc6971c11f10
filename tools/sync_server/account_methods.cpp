// Mail accounts of a user: adding a sample mailbox with its password or access code,
// associating it with further devices, renaming, re-authorising, aliases and removal.
#include <strings.h>

#include <algorithm>

#include "tools/sync_server/ids.h"
#include "tools/sync_server/sync_service.h"

namespace sync_server {

// A null result covers both a missing link between user and account and a stored document that is
// not a JSON object, so callers need a single check.
JsonPtr SyncService::user_account(const std::string& user_id, const std::string& account_id) {
  std::optional<StoredRecord> link = store_.record("user_account", user_id + "/" + account_id);
  if (!link) return nullptr;
  JsonPtr doc = json_parse(link->doc);
  return json_is_object(doc.get()) ? std::move(doc) : nullptr;
}

// Two records must agree: the device's own association and the user's link. The document handed
// back is the user's, so devices of one user share its name, aliases and "revoked" state.
JsonPtr SyncService::device_account(const SessionState& session, const std::string& account_id) {
  if (!store_.record("device_account", session.device_id + "/" + account_id)) return nullptr;
  return user_account(session.user_id, account_id);
}

// Stores the link twice with the key parts swapped, user/account with the document and
// account/user with just the user id, so it can be looked up from either side. Whoever deletes one
// record must delete the other too, as account_remove does. Callers that need the pair written as
// a unit open a transaction around this call, as add_alias does.
void SyncService::put_user_account(const std::string& user_id, const std::string& account_id,
                                   const json_t* doc) {
  store_.put_record("user_account", user_id + "/" + account_id, user_id, json_text(doc));
  store_.put_record("account_user", account_id + "/" + user_id, account_id,
                    json_text(JsonPtr(json_pack("{s:s}", "user_id", user_id.c_str())).get()));
}

// Merges two sources: "data" and "type" come from the mailbox, which its users share, while
// description and aliases come from this user's link. The name is the user's own if the link has
// one, otherwise the mailbox's.
JsonPtr SyncService::account_document(const std::string& user_id, const std::string& account_id) {
  JsonPtr account = user_account(user_id, account_id);
  JsonPtr mailbox = json_parse(store_.record("mailbox", account_id).value_or(StoredRecord{}).doc);
  const json_t* aliases = json_object_get(account.get(), "aliases");
  // The "o" format takes over the reference it is given, hence the deep copy: the alias array
  // still belongs to `account`, which frees it on return. The "s" values are copied, so the
  // temporary strings need to last just until the call ends.
  return JsonPtr(json_pack("{s:s, s:s, s:s, s:s, s:I, s:o}", "account_id", account_id.c_str(), "data",
                           member_string(mailbox.get(), "data").c_str(), "name",
                           member_string(account.get(), "name", member_string(mailbox.get(), "name")).c_str(),
                           "description", member_string(account.get(), "description").c_str(), "type",
                           static_cast<json_int_t>(member_int(mailbox.get(), "type")), "aliases",
                           json_is_array(aliases) ? json_deep_copy(aliases) : json_array()));
}

namespace {

// The "AUTH" notification of an account as the user now has it.
JsonPtr auth_params(JsonPtr account_doc, const json_t* user_account) {
  // The value comes from the user's link because account_document leaves "client_reset" out.
  json_put(account_doc.get(), "client_reset",
           json_string(member_string(user_account, "client_reset").c_str()));
  return account_doc;
}

}  // namespace

// Finds the mailbox the credentials open, links it to the user if it is not linked yet, then
// associates the calling device. The caller gets the account as its result, and the user's devices
// get an "AUTH" notification followed by the new state.
void SyncService::account_create(SessionState& session, const json_t* params, Outcome& out) {
  const json_t* credentials = json_object_get(params, "credentials");
  const std::string password = member_string(credentials, "password");
  const std::string access_code = member_string(credentials, "access_code");
  const std::string address = member_string(params, "data");
  // The two tests are equal when both values are missing or both are given, so exactly one kind of
  // credentials gets past this line.
  if (password.empty() == access_code.empty())
    return fail(out, "P1", "give either a password or an access code");

  std::string account_id;
  bool known_address = false;
  // The scan goes through every mailbox and does not stop at a match, so if several match, the
  // last one wins. With a password the address must match too, ignoring case; with an access code
  // the address plays no part.
  for (const StoredRecord& record : store_.records_of("mailbox", "")) {
    JsonPtr mailbox = json_parse(record.doc);
    if (!password.empty()) {
      if (strcasecmp(member_string(mailbox.get(), "data").c_str(), address.c_str()) != 0) continue;
      // Remembered apart from the match so that a wrong password for an existing address can be
      // told from an address no mailbox has.
      known_address = true;
      if (member_string(mailbox.get(), "password") == password) account_id = record.key;
    } else if (member_string(mailbox.get(), "access_code") == access_code) {
      account_id = record.key;
    }
  }
  // The redeemer is asked after the stored codes have failed, and it may be unset. An empty id
  // from it leads to the refusal below.
  if (account_id.empty() && !access_code.empty() && redeem_access_code_)
    account_id = redeem_access_code_(access_code);
  // A2 stands for a wrong password at a known address or a code that opens nothing; A3 for a
  // password sent with an unknown address.
  if (account_id.empty())
    return fail(out, known_address || password.empty() ? "A2" : "A3", "these credentials open no mailbox");

  JsonPtr account = user_account(session.user_id, account_id);
  // Signing in again to a linked account keeps its "client_reset", name and aliases, and does not
  // hand out the samples a second time.
  const bool new_account = !account;
  if (new_account) {
    account =
        JsonPtr(json_pack("{s:s, s:s, s:b, s:b, s:[]}", "account_id", account_id.c_str(), "client_reset",
                          random_hex(8).c_str(), "auto_authorize", 0, "initial_sync_pending", 1, "aliases"));
    put_user_account(session.user_id, account_id, account.get());
    // The user's rules and drafts that belong with the sample account.
    give_sample_rules(session.user_id, account_id);
    // Each sample is filed under the account's id; the copy goes to the user under the same object
    // id, with "user_id" rewritten to the new owner.
    for (const StoredObject& sample : store_.objects_since(account_id, "sample_user_item", 0)) {
      JsonPtr doc = json_parse(sample.doc);
      json_put(doc.get(), "user_id", json_string(session.user_id.c_str()));
      store_.save(session.user_id, "user_item", sample.id, doc.get());
    }
  }
  // Runs for old and new links alike, since this is what clears a revocation and ties the calling
  // device to the account.
  authorise_again(session, account_id, account.get());
  out.result = account_document(session.user_id, account_id);
  json_put(out.result.get(), "new_account", json_boolean(new_account));
  json_put(out.result.get(), "client_reset",
           json_string(member_string(account.get(), "client_reset").c_str()));
  // The document is built afresh because `out.result` now carries "new_account", which concerns
  // the caller alone and has no place in the notification.
  push_to_user(
      out, session.user_id,
      notification("AUTH", auth_params(account_document(session.user_id, account_id), account.get())));
  push_user_state(out, session.user_id);
}

// Lets a further device use an account the user already has, without credentials. The link itself
// does not change, so no "AUTH" notification goes out, just the state.
void SyncService::account_associate(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  JsonPtr account = user_account(session.user_id, account_id);
  if (!account) return fail(out, "A1", "not an account of this user");
  // Only good credentials undo a revocation (ACCOUNT_CREATE or ACCOUNT_UPDATE), never a device's say.
  if (member_bool(account.get(), "revoked")) return fail(out, "U0", "access to the account was revoked");
  associate_device(session.device_id, account_id);
  out.result = account_document(session.user_id, account_id);
  json_put(out.result.get(), "client_reset",
           json_string(member_string(account.get(), "client_reset").c_str()));
  push_user_state(out, session.user_id);
}

// Credentials are optional and are checked before anything is changed, so a refused request leaves
// the account as it was. The edits that follow are gathered in `account` and stored together
// further down.
void SyncService::account_update(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  JsonPtr account = user_account(session.user_id, account_id);
  if (!account) return fail(out, "A4", "not an account of this user");
  if (const json_t* credentials = json_object_get(params, "credentials")) {
    JsonPtr mailbox = json_parse(store_.record("mailbox", account_id).value_or(StoredRecord{}).doc);
    const std::string password = member_string(credentials, "password");
    const std::string access_code = member_string(credentials, "access_code");
    // A code of the mail provider's opens the mailbox it was given for, once.
    const bool good =
        (!password.empty() && password == member_string(mailbox.get(), "password")) ||
        (!access_code.empty() && access_code == member_string(mailbox.get(), "access_code")) ||
        (!access_code.empty() && redeem_access_code_ && redeem_access_code_(access_code) == account_id);
    if (!good) return fail(out, "A2", "these credentials do not open the mailbox");
    // Works on the same document as the edits below, so the cleared "revoked" is still there when
    // the account is stored again at the end.
    authorise_again(session, account_id, account.get());
  }
  // A member that is absent or not a string keeps its stored value, while an empty string replaces
  // it. The value is copied because `params` keeps ownership of the original.
  for (const char* key : {"name", "description"}) {
    if (const json_t* value = json_object_get(params, key); json_is_string(value))
      json_put(account.get(), key, json_deep_copy(value));
  }
  // The list replaces the old one as a whole, so an empty array clears the aliases. Entries are
  // reduced to their address: [{"address": "a@x", "name": "A"}, {"name": "B"}] is stored as
  // [{"address": "a@x"}].
  if (const json_t* aliases = json_object_get(params, "aliases"); json_is_array(aliases)) {
    JsonPtr kept(json_array());
    size_t index;
    json_t* alias;
    json_array_foreach(aliases, index, alias) {
      if (json_is_string(json_object_get(alias, "address")))
        json_array_append_new(kept.get(),
                              json_pack("{s:s}", "address", member_string(alias, "address").c_str()));
    }
    json_put(account.get(), "aliases", kept.release());
  }
  put_user_account(session.user_id, account_id, account.get());
  out.result = account_document(session.user_id, account_id);
  push_to_user(
      out, session.user_id,
      notification("AUTH", auth_params(account_document(session.user_id, account_id), account.get())));
  // Without credentials neither the revocation nor the device associations can have changed, so
  // the "AUTH" notification is enough.
  if (json_object_get(params, "credentials")) push_user_state(out, session.user_id);
}

// With "global_remove" set to 1 the user's link goes and so does every device's association.
// Otherwise this device alone loses the account, and the remaining link lets account_associate
// bring it back without credentials unless access was revoked.
void SyncService::account_remove(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  if (!user_account(session.user_id, account_id)) return fail(out, "A4", "not an account of this user");
  if (member_int(params, "global_remove") == 1) {
    store_.remove_record("user_account", session.user_id + "/" + account_id);
    store_.remove_record("account_user", account_id + "/" + session.user_id);
    // An association left behind would give that device the account again as soon as the user
    // added it anew, because device_account asks for nothing but the two records.
    for (const StoredRecord& device : store_.records_of("device", session.user_id))
      store_.remove_record("device_account", device.key + "/" + account_id);
    push_to_user(out, session.user_id,
                 notification("AUTH", JsonPtr(json_pack("{s:s, s:b}", "account_id", account_id.c_str(),
                                                        "_deleted", 1))));
  } else {
    store_.remove_record("device_account", session.device_id + "/" + account_id);
  }
  out.result = JsonPtr(json_pack("{s:s}", "account_id", account_id.c_str()));
  push_user_state(out, session.user_id);
}

// Callers must have checked credentials first. The change is made in the caller's own document,
// which is then stored, so the caller can go on editing it.
void SyncService::authorise_again(const SessionState& session, const std::string& account_id,
                                  json_t* account) {
  json_put(account, "revoked", json_false());
  associate_device(session.device_id, account_id);
  put_user_account(session.user_id, account_id, account);
}

// Takes the account from every associated device and marks it revoked for each linked user, whose
// link stays so that good credentials can restore it. The ids of the affected devices are appended
// to `devices`; false means there is no such mailbox.
bool SyncService::revoke_account(const std::string& account_id, std::vector<std::string>& devices) {
  if (!store_.record("mailbox", account_id)) return false;
  Outcome out;
  {
    SyncStore::Transaction transaction(store_);
    for (const auto& [user, device] : associated_devices(account_id)) {
      store_.remove_record("device_account", device + "/" + account_id);
      devices.push_back(device);
    }
    for (const std::string& user : users_of_account(account_id)) {
      JsonPtr account = user_account(user, account_id);
      if (!account) continue;
      json_put(account.get(), "revoked", json_true());
      put_user_account(user, account_id, account.get());
      // The devices that held the account hear this before the server closes their connections.
      push_user_state(out, user);
    }
    transaction.commit();
  }
  // Sent after the commit, so that no device hears of a change the store does not hold yet.
  for (const Outcome::Push& push : out.pushes) outbox_.to_device(push.device, push.text);
  return true;
}

// Adding an address that is already there succeeds without a write or a notification; the
// comparison is exact, so another letter case counts as a new alias. False means no such link, an
// empty address or one that JSON cannot hold.
bool SyncService::add_alias(const std::string& user_id, const std::string& account_id, const std::string& address) {
  JsonPtr account = user_account(user_id, account_id);
  if (!account || address.empty()) return false;
  json_t* aliases = json_object_get(account.get(), "aliases");
  if (!json_is_array(aliases)) {
    // The account owns the new array from here on; `aliases` remains a plain pointer into it for
    // the loop and the append below.
    aliases = json_array();
    json_put(account.get(), "aliases", aliases);
  }
  size_t index;
  json_t* alias;
  json_array_foreach(aliases, index, alias) {
    const char* known = json_string_value(json_object_get(alias, "address"));
    if (known != nullptr && address == known) return true;
  }
  // json_pack gives null for an address that is not valid UTF-8, and appending null fails, so such
  // an address is refused before anything is stored.
  if (json_array_append_new(aliases, json_pack("{s:s}", "address", address.c_str())) != 0) return false;
  Outcome out;
  {
    SyncStore::Transaction transaction(store_);
    put_user_account(user_id, account_id, account.get());
    transaction.commit();
  }
  push_to_user(out, user_id,
               notification("AUTH", auth_params(account_document(user_id, account_id), account.get())));
  for (const Outcome::Push& push : out.pushes) outbox_.to_device(push.device, push.text);
  return true;
}

std::vector<std::string> SyncService::devices_of_account(const std::string& account_id) {
  std::vector<std::string> devices;
  for (const auto& [user, device] : associated_devices(account_id)) devices.push_back(device);
  // Sorting makes the result independent of the order in which the store lists associations.
  std::sort(devices.begin(), devices.end());
  return devices;
}

}  // namespace sync_server
