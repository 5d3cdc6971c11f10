/*
 * Turns a client's text message into the run of one handler inside one store transaction, then
 * sends what the handler left in its Outcome. A message passes from handle through handle_message
 * to serve, which finds the handler in the method table, applies any arranged drop, failure or
 * loss, and fixes the order of reply and pushes. Handlers send nothing themselves: they fill the
 * Outcome, and it goes out after the commit, so clients do not hear of a change that was rolled
 * back. The control calls use the same store and outbox. No lock is taken here; SyncServer calls
 * handle and the control methods under its own mutex.
 */
#include "tools/sync_server/sync_service.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "tools/sync_server/sample_mailbox.h"

namespace sync_server {

SyncService::SyncService(SyncStore& store, Outbox& outbox, size_t max_reply_bytes)
    : store_(store), outbox_(outbox), max_reply_bytes_(max_reply_bytes) {
  // The mark is set in the transaction that writes the sample data, so a first start that fails
  // half way leaves neither behind and the next start seeds again.
  if (store_.meta("seeded")) return;
  SyncStore::Transaction transaction(store_);
  seed_sample_mailbox(store_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  store_.set_meta("seeded", "1");
  transaction.commit();
}

// Built on the first call and shared from then on. The first three entries have both flags off, so
// they run before the device has authenticated and run again when their id repeats. A string at
// the end names the param that an error reply repeats. Both snapshot methods share one handler;
// their replies still differ, since the type is the method name as requested.
const std::map<std::string, SyncService::Method>& SyncService::methods() {
  static const std::map<std::string, Method> table = {
      {"USER_AUTH_DEVICE", {&SyncService::auth_device, false, false}},
      {"USER_NEW_DEVICE", {&SyncService::new_device, false, false}},
      {"USER_UNLINK", {&SyncService::unlink, false, false}},
      {"USER_LINK", {&SyncService::link, true, true}},
      {"USER_SET_AUTO_AUTH", {&SyncService::set_auto_auth, true, true}},
      {"ACCOUNT_CREATE", {&SyncService::account_create, true, true}},
      {"ACCOUNT_ASSOCIATE", {&SyncService::account_associate, true, true}},
      {"ACCOUNT_UPDATE", {&SyncService::account_update, true, true}},
      {"ACCOUNT_REMOVE", {&SyncService::account_remove, true, true}},
      {"ACCOUNT_SNAPSHOT", {&SyncService::account_snapshot, true, false, "account_id"}},
      {"BACKGROUND_ACCOUNT_SNAPSHOT", {&SyncService::account_snapshot, true, false, "account_id"}},
      {"USER_SNAPSHOT", {&SyncService::user_snapshot, true, false}},
      {"USER_ITEM_SAVE", {&SyncService::user_item_save, true, true}},
      {"USER_ITEM_REMOVE", {&SyncService::user_item_remove, true, true}},
      {"ITEM_SAVE", {&SyncService::item_save, true, true}},
      {"ITEM_UPDATE", {&SyncService::item_update, true, true}},
      {"ARCHIVE_ALL", {&SyncService::archive_all, true, true}},
      {"PURGE_ALL_TRASH", {&SyncService::purge_all_trash, true, true}},
      {"EMAIL_SAVE", {&SyncService::email_save, true, true}},
      {"EMAIL_UPDATE", {&SyncService::email_update, true, true}},
      {"EMAIL_FLAG", {&SyncService::email_flag, true, true}},
      {"LIST_SAVE", {&SyncService::list_save, true, true}},
      {"LIST_UPDATE", {&SyncService::list_update, true, true}},
      {"LIST_DELETE", {&SyncService::list_delete, true, true}},
      {"PREFERENCE_UPDATE", {&SyncService::preference_update, true, true}},
      {"AUTO_SWIPE_DECISION", {&SyncService::auto_swipe_decision, true, true}},
      {"AUTO_SWIPE_RULES_GET", {&SyncService::auto_swipe_rules_get, true, false}},
      {"PUSH_REGISTER", {&SyncService::push_register, true, true}},
      {"SEARCH_PRIME", {&SyncService::search_prime, true, false}},
      {"SEARCH_QUERY", {&SyncService::search_query, true, false, "search_id"}},
      {"SEARCH_FETCH", {&SyncService::search_fetch, true, false, "search_id"}},
  };
  return table;
}

// Returns false when the message cannot be accepted at all, upon which SyncServer closes the
// connection; a request that fails still returns true and gets an error reply. The first message
// has to be the greeting, an object with string members version and device, and it is not
// answered.
bool SyncService::handle(SessionState& session, const std::string& text) {
  JsonPtr message = json_parse(text);
  if (!message) return false;
  if (!session.greeted) {
    const json_t* hello = message.get();
    if (!json_is_object(hello) || !json_is_string(json_object_get(hello, "version")) ||
        !json_is_string(json_object_get(hello, "device")))
      return false;
    session.greeted = true;
    return true;
  }
  // The client's outgoing queue sends several requests as one array.
  if (json_is_array(message.get())) {
    size_t index;
    json_t* element;
    // Elements are served in order, each in its own transaction. If the third of four is
    // malformed, the first two stay applied and answered, and the fourth is not looked at.
    json_array_foreach(message.get(), index, element) {
      if (!handle_message(session, element)) return false;
    }
    return true;
  }
  return handle_message(session, message.get());
}

bool SyncService::handle_message(SessionState& session, const json_t* message) {
  const std::string method = member_string(message, "method");
  if (method.empty()) return false;
  if (method == "ping") return true;  // keep-alive; never answered
  const json_t* params = json_object_get(message, "params");
  // Recorded before serving, so unknown, dropped and failing requests are in the record too. A
  // request without params is kept as the text null.
  if (record_requests_) received_.emplace_back(method, params ? json_text(params) : "null");
  serve(session, method, member_string(message, "id"), params);
  return true;
}

// The order of the checks matters: unknown method, drop, authentication, arranged failure,
// arranged loss, stored reply, then the handler. With one drop and one failure arranged for a
// method, an authenticated client's first request is swallowed without touching the failure count,
// and its second gets the error.
void SyncService::serve(SessionState& session, const std::string& method, const std::string& id,
                        const json_t* params) {
  Outcome out;
  auto found = methods().find(method);
  const char* subject = found == methods().end() ? nullptr : found->second.error_subject;
  // Reads out at the moment of the call, so it has to be called after the outcome is settled. By
  // default the envelope carries both result and error, the unused one as null; with
  // error_only_on_failure the unused one is left out.
  auto reply = [&] {
    // Lets the client match the error to the account or search it asked about. A value the handler
    // has put there itself is kept.
    if (out.error && subject && !json_object_get(out.error.get(), subject))
      json_put(out.error.get(), subject, json_string(member_string(params, subject).c_str()));
    JsonPtr envelope(json_object());
    json_put(envelope.get(), "type", json_string(method.c_str()));
    json_put(envelope.get(), "id", json_string(id.c_str()));
    // json_put takes over the reference it is given, hence the extra one: out keeps its own, and
    // reply can be called twice, once for the stored copy and once for sending.
    if (out.result || !out.error_only_on_failure)
      json_put(envelope.get(), "result", out.result ? json_incref(out.result.get()) : json_null());
    if (out.error || !out.error_only_on_failure)
      json_put(envelope.get(), "error", out.error ? json_incref(out.error.get()) : json_null());
    return json_text(envelope.get());
  };
  // A request without an id is still carried out and its pushes still go out, but it gets no
  // reply.
  auto answer = [&](const std::string& text) {
    if (!id.empty()) outbox_.to_session(session.id, text);
  };

  if (found == methods().end()) {
    fail(out, "M1", "unknown method");
    return answer(reply());
  }
  const Method& entry = found->second;
  // A dropped request goes unanswered whoever sent it, as if the connection had swallowed it.
  if (auto dropping = dropping_.find(method); dropping != dropping_.end() && dropping->second > 0) {
    --dropping->second;
    return;
  }
  // The device may have been unlinked, or its user renamed by linking, on another connection.
  if (session.authenticated) {
    std::optional<StoredRecord> device = store_.record("device", session.device_id);
    session.authenticated = device.has_value();
    if (device) session.user_id = device->parent;
  }
  if (entry.needs_auth && !session.authenticated) {
    fail(out, "U1", "the device has not authenticated");
    return answer(reply());
  }
  if (auto failing = failing_.find(method); failing != failing_.end() && failing->second.first > 0) {
    --failing->second.first;
    fail(out, failing->second.second.c_str(), "failed on request");
    return answer(reply());
  }
  // A lost request is applied in full, but its reply and whatever is meant for the requesting
  // device are withheld, as if the connection broke just after the change. Other devices still
  // hear of it.
  bool lost = false;
  if (auto losing = losing_.find(method); losing != losing_.end() && losing->second > 0) {
    --losing->second;
    lost = true;
  }
  // For these methods a repeated id gets the stored reply, and the handler does not run again, so
  // a client that resends after losing a reply does not apply its change twice. Without an id
  // there is nothing to recognise a repeat by, and the handler runs each time.
  const bool once = entry.once && !id.empty();
  if (once) {
    if (std::optional<std::string> stored = store_.applied_reply(session.user_id, id)) return answer(*stored);
  }

  // Kept because a handler may change the session's user, and a rollback undoes the store but not
  // the session.
  const std::string user_before = session.user_id;
  try {
    SyncStore::Transaction transaction(store_);
    (this->*entry.handler)(session, params, out);
    // Stored in the same transaction as the change, so the two last or vanish together. Error
    // replies are not stored, which lets a resend try again. Only an exception rolls back: when
    // the handler merely sets an error, the commit still follows.
    if (once && !out.error) store_.record_reply(session.user_id, id, reply());
    transaction.commit();
  } catch (const std::exception& error) {
    // The transaction rolled back: nothing was applied, so nothing is announced.
    out = Outcome();
    session.user_id = user_before;
    fail(out, "S1", error.what());
  }
  // The requesting connection hears of the documents a change stored before the reply, so that a
  // client holding the reply also holds them. Its other notifications, and what is pushed to that
  // connection alone (the status after a snapshot), follow the reply.
  auto own_device = [&](const std::string& device) {
    return session.authenticated && !device.empty() && device == session.device_id;
  };
  // Example: session 7 on device D1 makes a change that pushes a stored document to D1 and D2, and
  // a status with no device. Session 7 gets the document, then the reply; after that the document
  // goes to D1's other connections and to D2, and the status to session 7.
  auto ahead = [&](const Outcome::Push& push) { return push.stored_document && own_device(push.device); };
  if (!lost) {
    for (const std::string& text : out.leading) outbox_.to_session(session.id, text);
    for (const Outcome::Push& push : out.pushes)
      if (ahead(push)) outbox_.to_session(session.id, push.text);
    // A spooled result goes out as a file, so a large snapshot is not built as one string in
    // memory.
    if (out.spooled_result) {
      if (!id.empty())
        outbox_.to_session(session.id, spooled_reply(method, id, std::move(out.spooled_result)));
    } else {
      answer(reply());
    }
  }
  for (const Outcome::Push& push : out.pushes) {
    if (lost && (push.device.empty() || own_device(push.device))) continue;
    // An empty device means the requesting connection alone. A document already sent ahead must
    // skip that connection here or it would arrive twice; 0 excludes nobody, as SyncServer numbers
    // sessions from 1.
    if (push.device.empty())
      outbox_.to_session(session.id, push.text);
    else
      outbox_.to_device(push.device, push.text, ahead(push) ? session.id : 0);
  }
}

// The reply around a result spooled to a file: the envelope's other members, then the result.
SpooledText SyncService::spooled_reply(const std::string& method, const std::string& id,
                                       std::shared_ptr<std::FILE> result) {
  // Packs {"type":…,"id":…,"error":null}, then reopens it: the last brace becomes a comma, the
  // result key follows, the file supplies the value and the tail closes the object.
  JsonPtr envelope(json_pack("{s:s, s:s, s:n}", "type", method.c_str(), "id", id.c_str(), "error"));
  std::string head = json_text(envelope.get());
  head.back() = ',';  // the closing brace
  head += "\"result\":";
  // The size is the file's current position, so the handler has to leave the file positioned at
  // the end of what it wrote.
  const auto size = static_cast<uint64_t>(std::ftell(result.get()));
  return SpooledText{std::move(head), std::move(result), size, std::string(1, '}')};
}

// Clears the result so that a reply does not carry both. Pushes already in the outcome stay and
// are still sent.
void SyncService::fail(Outcome& out, const char* code, const std::string& message) {
  out.result.reset();
  out.error = JsonPtr(json_pack("{s:s, s:s%}", "code", code, "message", message.data(), message.size()));
}

// Takes ownership of params; null becomes an empty object.
std::string SyncService::notification(const std::string& method, JsonPtr params) {
  JsonPtr message(json_object());
  json_put(message.get(), "type", json_string("NOTIFICATION"));
  json_put(message.get(), "method", json_string(method.c_str()));
  json_put(message.get(), "params", params ? params.release() : json_object());
  return json_text(message.get());
}

std::string SyncService::document_notification(const std::string& doc, const std::string& doc_type) {
  JsonPtr params(json_object());
  // The stored document is text, so it is parsed to be embedded as JSON and not as a quoted
  // string.
  json_put(params.get(), "doc", json_parse(doc).release());
  json_put(params.get(), "doc_type", json_string(doc_type.c_str()));
  return notification("DOCUMENT", std::move(params));
}

// Only adds to the outcome, one push per device; the caller sends them once its transaction is
// committed.
void SyncService::push_to_user(Outcome& out, const std::string& user_id, const std::string& text,
                               bool stored_document) {
  for (const StoredRecord& device : store_.records_of("device", user_id))
    out.pushes.push_back({device.key, text, stored_document});
}

std::vector<std::string> SyncService::users_of_account(const std::string& account_id) {
  std::vector<std::string> users;
  for (const StoredRecord& link : store_.records_of("account_user", account_id)) {
    JsonPtr doc = json_parse(link.doc);
    users.push_back(member_string(doc.get(), "user_id"));
  }
  return users;
}

// Having the account is not enough for a user's device to count: it needs its own association
// record, keyed by device and account. Device d1 and account a1 are looked up as "d1/a1".
std::vector<std::pair<std::string, std::string>> SyncService::associated_devices(
    const std::string& account_id) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& user : users_of_account(account_id)) {
    for (const StoredRecord& device : store_.records_of("device", user))
      if (store_.record("device_account", device.key + "/" + account_id))
        found.emplace_back(user, device.key);
  }
  return found;
}

// Account documents go to every device the account is associated with, drafts and rules to every
// device of their user.
void SyncService::push_document(Outcome& out, const std::string& owner, const json_t* doc,
                                const std::string& doc_type) {
  const std::string text = document_notification(json_text(doc), doc_type);
  // The owner's kind is told by the store: an id with a mailbox record is an account, any other is
  // taken for a user.
  if (store_.record("mailbox", owner)) {
    for (const auto& [user, device] : associated_devices(owner)) out.pushes.push_back({device, text, true});
  } else {
    push_to_user(out, owner, text, true);
  }
}

// False means the user does not exist; a user without devices gives true although nothing is sent.
bool SyncService::notify_user(const std::string& user_id, const std::string& method, const json_t* params) {
  if (!store_.record("user", user_id)) return false;
  Outcome out;
  // The copy is needed because notification takes ownership while params stays the caller's.
  // Anything but an object is sent as empty params.
  push_to_user(out, user_id, notification(method, json_copy(json_is_object(params) ? params : nullptr)));
  for (const Outcome::Push& push : out.pushes) outbox_.to_device(push.device, push.text);
  return true;
}

// Returns the new item's id, or an empty string when the account has no mailbox. Without announce
// the mail is stored and its pushes are discarded.
std::string SyncService::deliver_mail(const NewMail& mail) {
  if (!store_.record("mailbox", mail.account_id)) return "";
  Outcome out;
  std::string item_id;
  {
    SyncStore::Transaction transaction(store_);
    item_id = store_new_mail(out, mail);
    transaction.commit();
  }
  if (mail.announce)
    for (const Outcome::Push& push : out.pushes) outbox_.to_device(push.device, push.text);
  return item_id;
}

// As with the drop and loss counts below, a new call replaces what was left of the earlier count
// instead of adding to it, and a count of 0 cancels it.
void SyncService::fail_next(const std::string& method, int count, const std::string& code) {
  failing_[method] = {count, code};
}

void SyncService::drop_next(const std::string& method, int count) { dropping_[method] = count; }

void SyncService::lose_next(const std::string& method, int count) { losing_[method] = count; }

std::vector<std::string> SyncService::devices_of(const std::string& user_id) {
  std::vector<std::string> devices;
  for (const StoredRecord& device : store_.records_of("device", user_id)) devices.push_back(device.key);
  return devices;
}

// Revoked links are listed too, marked by the last member, and so is an account whose mailbox
// record is missing.
std::vector<SyncService::LinkedAccount> SyncService::accounts_of(const std::string& user_id) {
  std::vector<LinkedAccount> accounts;
  for (const StoredRecord& link : store_.records_of("user_account", user_id)) {
    // A link's key is "<user>/<account>"; another is not a link this server made.
    const size_t slash = link.key.find('/');
    if (slash == std::string::npos) continue;
    // Splits at the first slash: "u1/a1" gives "a1".
    const std::string account_id = link.key.substr(slash + 1);
    std::optional<StoredRecord> mailbox = store_.record("mailbox", account_id);
    JsonPtr doc = mailbox ? json_parse(mailbox->doc) : nullptr;
    JsonPtr link_doc = json_parse(link.doc);
    accounts.push_back(
        {account_id, member_string(doc.get(), "data"), !member_bool(link_doc.get(), "revoked")});
  }
  std::sort(accounts.begin(), accounts.end(),
            [](const LinkedAccount& a, const LinkedAccount& b) { return a.account_id < b.account_id; });
  return accounts;
}

// Counts conversations by state: states 0, 0 and 2 give {0: 2, 2: 1}. A state without
// conversations has no entry.
std::map<int64_t, int64_t> SyncService::item_states_of(const std::string& account_id) {
  std::map<int64_t, int64_t> states;
  store_.each_object_since(account_id, "item", 0, [&](const StoredObject& item) {
    JsonPtr doc = json_parse(item.doc);
    const json_t* state = json_object_get(doc.get(), "state");
    // A conversation without a readable state stands in none, rather than passing for state 0.
    if (json_is_integer(state)) ++states[json_integer_value(state)];
  });
  return states;
}

std::string SyncService::device_doc(const std::string& device_id) {
  std::optional<StoredRecord> device = store_.record("device", device_id);
  return device ? device->doc : std::string();
}

// Gives the params in the order the requests arrived; empty when nothing was recorded for the
// method.
std::vector<std::string> SyncService::received(const std::string& method) const {
  std::vector<std::string> params;
  for (const auto& [name, text] : received_) {
    if (name == method) params.push_back(text);
  }
  return params;
}

std::vector<SyncService::ItemSummary> SyncService::items_in_state(const std::string& account_id,
                                                                  int64_t state) {
  std::vector<std::pair<int64_t, ItemSummary>> found;
  store_.each_object_since(account_id, "item", 0, [&](const StoredObject& item) {
    JsonPtr doc = json_parse(item.doc);
    const json_t* stands = json_object_get(doc.get(), "state");
    if (!json_is_integer(stands) || json_integer_value(stands) != state) return;
    found.push_back({member_int(doc.get(), "modified_at"), {item.id, member_string(doc.get(), "subject")}});
  });
  // Latest modified first, with equal times ordered by id so the result is stable: (5, b), (9, c),
  // (5, a) comes out as c, a, b. The time is paired with each summary just for this sort and
  // dropped afterwards.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.id < b.second.id;
  });
  std::vector<ItemSummary> items;
  for (auto& [modified, item] : found) items.push_back(std::move(item));
  return items;
}

}  // namespace sync_server
