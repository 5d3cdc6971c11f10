// Users and devices: registration, device authentication, linking, unlinking, auto-authorisation,
// preferences, push registration and the user state document.
#include "tools/sync_server/ids.h"
#include "tools/sync_server/sync_service.h"

namespace sync_server {

namespace {

// The match is exact and case-sensitive; a type outside these four, including an empty one, counts
// as a desktop in state_document.
bool is_mobile(const std::string& type) {
  return type == "ios" || type == "iphone" || type == "ipad" || type == "android";
}

// The maker account's uid in sign-in credentials: text, or the number the account service
// answers sign-ins with, as its decimal text.
std::string credentials_uid(const json_t* credentials) {
  // An integer uid 42 becomes "42". An integer -5 becomes "-5", which new_device and link refuse
  // for its leading "-".
  const json_t* uid = json_object_get(credentials, "uid");
  return json_is_integer(uid) ? std::to_string(json_integer_value(uid)) : member_string(credentials, "uid");
}

}  // namespace

// Success shows only in the session and failure only in a push; out.result is left unset either
// way. The later methods work on the user_id and device_id stored here.
void SyncService::auth_device(SessionState& session, const json_t* params, Outcome& out) {
  const std::string user_id = member_string(params, "user_id");
  const std::string device_id = member_string(params, "device_id");
  const std::string secret = member_string(params, "device_secret");
  std::optional<StoredRecord> device = store_.record("device", device_id);
  JsonPtr doc = device ? json_parse(device->doc) : nullptr;
  // The device must exist, be listed under the named user and hold the same secret. An empty
  // secret is refused whatever the stored document holds.
  if (!device || device->parent != user_id || secret.empty() ||
      member_string(doc.get(), "secret") != secret) {
    // A failed attempt also ends an authentication the session had before, though its user_id and
    // device_id keep their old values.
    session.authenticated = false;
    out.pushes.push_back(
        {"", notification("USER_UNAUTHORIZED", JsonPtr(json_pack("{s:s}", "reason", "credentials")))});
    return;
  }
  session.authenticated = true;
  session.user_id = user_id;
  session.device_id = device_id;
}

// Settles the user id, merges the preferences into the user record, stores a new device under that
// user and answers with its state. The session is not touched, so the client still has to go
// through auth_device with the returned secret.
void SyncService::new_device(SessionState&, const json_t* params, Outcome& out) {
  if (!json_is_object(params)) return fail(out, "P1", "params must be an object");
  std::string user_id;
  const json_t* credentials = json_object_get(params, "harnvik_credentials");
  if (credentials) {
    user_id = credentials_uid(credentials);
    // The leading "-" is reserved for generated ids, so an account's uid can't fall among the
    // anonymous users.
    if (user_id.empty() || user_id[0] == '-') return fail(out, "D3", "credentials carry no usable uid");
  } else {
    user_id = "-" + random_hex(12);  // anonymous users are told apart by the leading "-"
  }
  // A known uid keeps its stored document, so a second device joins the same user with the
  // preferences already there. A document that isn't an object is replaced by an empty one.
  std::optional<StoredRecord> user = store_.record("user", user_id);
  JsonPtr user_doc = user ? json_parse(user->doc) : JsonPtr(json_object());
  if (!json_is_object(user_doc.get())) user_doc = JsonPtr(json_object());
  if (const json_t* preferences = json_object_get(params, "preferences"); json_is_object(preferences)) {
    if (!json_is_object(json_object_get(user_doc.get(), "preferences")))
      json_put(user_doc.get(), "preferences", json_object());
    // The merge is shallow: stored {"a":1,"b":2} updated with {"b":3} gives {"a":1,"b":3}, while a
    // nested object is replaced whole. The cast only satisfies the signature, as the update leaves
    // its second argument unchanged.
    json_object_update(json_object_get(user_doc.get(), "preferences"), const_cast<json_t*>(preferences));
  }
  // Written even when no preferences came, because this is also what creates the record of a new
  // user.
  store_.put_record("user", user_id, "", json_text(user_doc.get()));

  const std::string device_id = random_uuid();
  // A UUID text, the form the client checks a stored secret against (64 hex digits would read as
  // a corrupted user document there).
  JsonPtr device(json_pack("{s:s, s:s, s:s, s:s}", "secret", random_uuid().c_str(), "name",
                           member_string(params, "name").c_str(), "type",
                           member_string(params, "type").c_str(), "vendor_id",
                           member_string(params, "vendor_id").c_str()));
  // The user id as parent is what lets records_of find the device, and what auth_device and unlink
  // compare. The record must be stored before state_document runs, which reads the secret back
  // from it.
  store_.put_record("device", device_id, user_id, json_text(device.get()));
  // A further device of a user gets the accounts the user lets associate by themselves.
  for (const StoredRecord& link : store_.records_of("user_account", user_id)) {
    JsonPtr account = json_parse(link.doc);
    // Associating before the state is built makes these accounts appear as associated in the
    // reply, with their documents included.
    if (member_bool(account.get(), "auto_authorize"))
      associate_device(device_id, member_string(account.get(), "account_id"));
  }
  out.result = state_document(user_id, device_id, true);
}

// Rests on the device's own secret instead of the session, so a session can unlink a device other
// than the one it signed in with. The user record and its accounts stay, even when the last device
// goes.
void SyncService::unlink(SessionState& session, const json_t* params, Outcome& out) {
  const std::string user_id = member_string(params, "user_id");
  const std::string device_id = member_string(params, "device_id");
  const std::string secret = member_string(params, "device_secret");
  std::optional<StoredRecord> device = store_.record("device", device_id);
  JsonPtr doc = device ? json_parse(device->doc) : nullptr;
  if (!device || device->parent != user_id || secret.empty() || member_string(doc.get(), "secret") != secret)
    return fail(out, "D1", "unknown device or wrong secret");
  store_.remove_record("device", device_id);
  // These links have the device as parent, not the user, so they are removed separately from the
  // device record.
  for (const StoredRecord& link : store_.records_of("device_account", device_id))
    store_.remove_record("device_account", link.key);
  // Only a session signed in as this very device loses its authentication.
  if (session.device_id == device_id) session.authenticated = false;
  out.result = JsonPtr(json_pack("{s:s, s:s}", "user_id", user_id.c_str(), "device_id", device_id.c_str()));
}

// An anonymous user who signs in takes the account's uid as user id; everything the user owns
// moves with it.
void SyncService::link(SessionState& session, const json_t* params, Outcome& out) {
  const std::string uid = credentials_uid(json_object_get(params, "harnvik_credentials"));
  if (uid.empty() || uid[0] == '-') return fail(out, "D3", "credentials carry no usable uid");
  const std::string old_id = session.user_id;
  // Linking again with the uid the user already has moves nothing and simply answers with the
  // current state.
  if (uid != old_id) {
    // Checked before the first write, so a refusal leaves the old user as it was; two existing
    // users are never merged.
    if (store_.record("user", uid)) return fail(out, "A2", "the account is linked to another user");
    std::optional<StoredRecord> user = store_.record("user", old_id);
    store_.put_record("user", uid, "", user ? user->doc : "{}");
    store_.remove_record("user", old_id);
    // Runs before reparent_records, after which nothing would be listed under old_id. An
    // account_user key holds the user id, as in "acc1/-ab12", so changing the parent alone would
    // leave the old id in it; put_user_account writes the link anew for the uid. The loop walks a
    // returned vector, so removing records inside it doesn't disturb it.
    for (const StoredRecord& link : store_.records_of("user_account", old_id)) {
      JsonPtr account = json_parse(link.doc);
      const std::string account_id = member_string(account.get(), "account_id");
      store_.remove_record("user_account", link.key);
      store_.remove_record("account_user", account_id + "/" + old_id);
      put_user_account(uid, account_id, account.get());
    }
    // Takes along the records still listed under the old id, such as the devices, whose keys don't
    // contain the user id.
    store_.reparent_records(old_id, uid);
    store_.reown_objects(old_id, uid);
    store_.reown_replies(old_id, uid);
    // Later calls in this session look up the user by this field, and old_id no longer has a user
    // record.
    session.user_id = uid;
  }
  out.result = state_document(uid, session.device_id, false);
  push_user_state(out, uid);
}

// The flag is read when new_device registers a further device; switching it on associates none of
// the existing ones.
void SyncService::set_auto_auth(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  const json_t* enabled = json_object_get(params, "auto_authorize");
  JsonPtr account = user_account(session.user_id, account_id);
  // The account is checked before the flag, so an unknown account answers A4 even if the flag is
  // malformed too.
  if (!account) return fail(out, "A4", "not an account of this user");
  if (!json_is_boolean(enabled)) return fail(out, "P1", "auto_authorize must be a boolean");
  json_put(account.get(), "auto_authorize", json_boolean(json_is_true(enabled)));
  put_user_account(session.user_id, account_id, account.get());
  out.result = JsonPtr(
      json_pack("{s:s, s:b}", "account_id", account_id.c_str(), "auto_authorize", json_is_true(enabled)));
  push_user_state(out, session.user_id);
}

void SyncService::preference_update(SessionState& session, const json_t* params, Outcome& out) {
  const json_t* preferences = json_object_get(params, "preferences");
  if (!json_is_object(preferences)) return fail(out, "P1", "preferences must be an object");
  std::optional<StoredRecord> user = store_.record("user", session.user_id);
  JsonPtr doc = user ? json_parse(user->doc) : nullptr;
  if (!json_is_object(doc.get())) doc = JsonPtr(json_object());
  if (!json_is_object(json_object_get(doc.get(), "preferences")))
    json_put(doc.get(), "preferences", json_object());
  // A borrowed pointer into doc, fetched after the step above may have put a new object there.
  json_t* stored = json_object_get(doc.get(), "preferences");
  json_object_update(stored, const_cast<json_t*>(preferences));
  store_.put_record("user", session.user_id, "", json_text(doc.get()));
  // The "O" format takes its own reference, so the preferences outlive doc. The reply carries the
  // whole merged set, not just the members sent.
  out.result = JsonPtr(json_pack("{s:O}", "preferences", stored));
  push_user_state(out, session.user_id);
}

void SyncService::push_register(SessionState& session, const json_t* params, Outcome& out) {
  std::optional<StoredRecord> device = store_.record("device", session.device_id);
  if (!device) return fail(out, "D1", "unknown device");
  JsonPtr doc = json_parse(device->doc);
  if (!json_is_object(doc.get())) doc = JsonPtr(json_object());
  // Replaces an earlier registration whole, while the document's other members, such as the
  // secret, are written back unchanged.
  json_put(doc.get(), "push",
           json_pack("{s:s, s:s, s:s}", "push_token", member_string(params, "push_token").c_str(),
                     "push_type", member_string(params, "push_type").c_str(), "app_id",
                     member_string(params, "app_id").c_str()));
  // The parent is passed on as read; another value would take the device off its user's list.
  store_.put_record("device", session.device_id, device->parent, json_text(doc.get()));
  out.result = JsonPtr(json_object());
}

void SyncService::associate_device(const std::string& device_id, const std::string& account_id) {
  // The key joins both ids, as in "dev1/acc1", so state_document can test one pair directly; the
  // parent is the device, which lets unlink list its links.
  store_.put_record("device_account", device_id + "/" + account_id, device_id,
                    json_text(JsonPtr(json_pack("{s:s}", "account_id", account_id.c_str())).get()));
}

// Built afresh from the store on each call, so callers must write their changes first. The device
// matters as well as the user: association and account documents differ between devices of one
// user.
JsonPtr SyncService::state_document(const std::string& user_id, const std::string& device_id,
                                    bool with_secret) {
  JsonPtr state(json_object());
  json_put(state.get(), "user_id", json_string(user_id.c_str()));
  json_put(state.get(), "device_id", json_string(device_id.c_str()));
  // Both flags cover all the user's devices, including the one the document is for.
  bool desktop = false, mobile = false;
  for (const StoredRecord& device : store_.records_of("device", user_id)) {
    JsonPtr doc = json_parse(device.doc);
    (is_mobile(member_string(doc.get(), "type")) ? mobile : desktop) = true;
    // The secret goes only into the reply to new_device, and only that of the device asked about.
    if (with_secret && device.key == device_id)
      json_put(state.get(), "device_secret", json_string(member_string(doc.get(), "secret").c_str()));
  }
  json_put(state.get(), "has_desktop", json_boolean(desktop));
  json_put(state.get(), "has_mobile", json_boolean(mobile));

  JsonPtr accounts(json_array());
  JsonPtr account_docs(json_array());
  for (const StoredRecord& link : store_.records_of("user_account", user_id)) {
    JsonPtr account = json_parse(link.doc);
    const std::string account_id = member_string(account.get(), "account_id");
    const bool associated = store_.record("device_account", device_id + "/" + account_id).has_value();
    // A missing mailbox record is replaced by an empty one, so the account is still listed.
    JsonPtr mailbox = json_parse(store_.record("mailbox", account_id).value_or(StoredRecord{}).doc);
    // The "I" format reads a json_int_t from the variable arguments, hence the cast. "authorized"
    // is the stored "revoked" turned round.
    json_array_append_new(
        accounts.get(), json_pack("{s:s, s:s, s:I, s:b, s:b, s:b}", "account_id", account_id.c_str(), "name",
                                  member_string(mailbox.get(), "data").c_str(), "type",
                                  static_cast<json_int_t>(member_int(mailbox.get(), "type")), "associated",
                                  associated, "auto_authorize", member_bool(account.get(), "auto_authorize"),
                                  "authorized", !member_bool(account.get(), "revoked")));
    // An account that isn't associated is still listed above, but its document is left out.
    if (associated)
      json_array_append_new(account_docs.get(), account_document(user_id, account_id).release());
  }
  json_put(state.get(), "accounts", accounts.release());
  json_put(state.get(), "account_docs", account_docs.release());
  std::optional<StoredRecord> user = store_.record("user", user_id);
  JsonPtr user_doc = user ? json_parse(user->doc) : nullptr;
  // Without stored preferences the member is absent, not empty. The deep copy keeps the returned
  // document independent of user_doc.
  if (const json_t* preferences = json_object_get(user_doc.get(), "preferences"); json_is_object(preferences))
    json_put(state.get(), "preferences", json_deep_copy(preferences));
  return state;
}

void SyncService::push_user_state(Outcome& out, const std::string& user_id) {
  // Each device needs a document of its own because of its associations. The pushes are only
  // collected in out here, and the device that made the call is among the receivers.
  for (const StoredRecord& device : store_.records_of("device", user_id))
    out.pushes.push_back(
        {device.key, notification("USER_STATE", state_document(user_id, device.key, false))});
}

}  // namespace sync_server
