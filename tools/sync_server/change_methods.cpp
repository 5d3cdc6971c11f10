// Changes the client makes to items, e-mails and lists, and new mail arriving in a mailbox. Every
// stored change is pushed as a DOCUMENT to every connected device of every user of the account,
// the sender included: its "saved_at" tells the sender the change is in.
#include <strings.h>

#include <stdexcept>

#include "tools/sync_server/base64.h"
#include "tools/sync_server/html_text.h"
#include "tools/sync_server/ids.h"
#include "tools/sync_server/sync_service.h"
#include "tools/sync_server/web_page.h"

namespace sync_server {

// Merges params' "doc" into the stored object of `kind` (making it when `create`), then `forced`.
void SyncService::save_document(SessionState& session, const json_t* params, Outcome& out, const char* kind,
                                bool create, const json_t* forced) {
  const json_t* doc = json_object_get(params, "doc");
  const std::string id = member_string(doc, "_id");
  const std::string account_id = member_string(doc, "acct_id");
  if (id.empty() || account_id.empty()) return fail(out, "P1", "the document needs an _id and an acct_id");
  // The account id comes from the client's document, so it must be one of this device's before the
  // store is read or written.
  if (!device_account(session, account_id)) return fail(out, "O1", "not an account of this device");
  std::optional<StoredObject> existing = store_.object(account_id, kind, id);
  if (!existing && !create) return fail(out, "O2", "no such object");
  // The stored object is the base, so members the client leaves out survive: {"a":1,"b":2} with a
  // doc of {"b":3} becomes {"a":1,"b":3}. The merge is one level deep, and a nested object or
  // array is replaced whole.
  JsonPtr merged = existing ? json_parse(existing->doc) : JsonPtr(json_object());
  json_object_update(merged.get(), const_cast<json_t*>(doc));
  // Applied last, so that a forced member wins over the same one in the client's document.
  if (forced) json_object_update(merged.get(), const_cast<json_t*>(forced));
  const int64_t saved_at = store_.save(account_id, kind, id, merged.get());
  out.result =
      JsonPtr(json_pack("{s:s, s:I}", "_id", id.c_str(), "saved_at", static_cast<json_int_t>(saved_at)));
  push_document(out, account_id, merged.get(), kind);
}

void SyncService::item_save(SessionState& session, const json_t* params, Outcome& out) {
  save_document(session, params, out, "item", true, nullptr);
}

void SyncService::item_update(SessionState& session, const json_t* params, Outcome& out) {
  save_document(session, params, out, "item", false, nullptr);
}

void SyncService::email_update(SessionState& session, const json_t* params, Outcome& out) {
  save_document(session, params, out, "email", false, nullptr);
}

void SyncService::list_save(SessionState& session, const json_t* params, Outcome& out) {
  save_document(session, params, out, "list", true, nullptr);
}

void SyncService::list_update(SessionState& session, const json_t* params, Outcome& out) {
  save_document(session, params, out, "list", false, nullptr);
}

void SyncService::list_delete(SessionState& session, const json_t* params, Outcome& out) {
  // The list is not removed from the store: it is saved with this mark, so that the push can tell
  // the devices of the deletion.
  JsonPtr deleted(json_pack("{s:b}", "_deleted", 1));
  save_document(session, params, out, "list", false, deleted.get());
}

// Stored as sent in the sender's account, and as new mail in the inbox of every sample mailbox
// it is addressed to.
void SyncService::email_save(SessionState& session, const json_t* params, Outcome& out) {
  // Forced, so the stored mail counts as sent whatever the client's document says about it.
  JsonPtr sent(json_pack("{s:b, s:i}", "sent", 1, "send_state", 2));
  save_document(session, params, out, "email", true, sent.get());
  // A refused save must deliver nothing. After a good one its result stays the answer to the
  // client, as store_new_mail sets none.
  if (out.error) return;
  const json_t* doc = json_object_get(params, "doc");
  const std::string sender_account = member_string(doc, "acct_id");
  const json_t* from = json_object_get(doc, "from");
  for (const char* field : {"to", "cc", "bcc"}) {
    size_t index;
    json_t* name;
    json_array_foreach(json_object_get(doc, field), index, name) {
      const std::string address = member_string(name, "address");
      // Each address is looked up anew among the mailboxes, so one named in both "to" and "cc"
      // gets a mail for each.
      for (const StoredRecord& record : store_.records_of("mailbox", "")) {
        if (record.key == sender_account) continue;
        JsonPtr mailbox = json_parse(record.doc);
        // The empty check is needed because an empty address would otherwise match a mailbox whose
        // own address is empty. Letter case does not count.
        if (address.empty() || strcasecmp(member_string(mailbox.get(), "data").c_str(), address.c_str()) != 0)
          continue;
        store_new_mail(out, {record.key, member_string(from, "name"), member_string(from, "address"),
                             member_string(doc, "subject"), member_string(doc, "conversation")});
      }
    }
  }
}

void SyncService::email_flag(SessionState& session, const json_t* params, Outcome& out) {
  const std::string email_id = member_string(params, "email_id");
  const std::string account_id = member_string(params, "account_id");
  JsonPtr forced(json_pack("{s:s}", "flagged", member_string(params, "reason", "flagged").c_str()));
  // The flat parameters are put into the shape save_document expects, with "doc" around the two
  // ids, so that its account check and its O2 for an unknown e-mail hold here too.
  JsonPtr change(json_pack("{s:{s:s, s:s}}", "doc", "_id", email_id.c_str(), "acct_id", account_id.c_str()));
  save_document(session, change.get(), out, "email", false, forced.get());
}

// Moves every item of the account that stands in from_state and was created by from_date to
// to_state, with a store write and a push for each. Callers check the account first, as nothing
// here does.
void SyncService::change_items(Outcome& out, const std::string& account_id, int64_t from_date, int from_state,
                               int to_state) {
  int64_t changed = 0;
  for (const StoredObject& object : store_.objects_since(account_id, "item", 0)) {
    JsonPtr item = json_parse(object.doc);
    // The bound is inclusive: with from_date 1000 an item created at 1000 is moved and one created
    // at 1001 stays.
    if (member_int(item.get(), "state") != from_state || member_int(item.get(), "created_at") > from_date)
      continue;
    json_put(item.get(), "state", json_integer(to_state));
    json_put(item.get(), "prev_state", json_integer(from_state));
    json_put(item.get(), "modified_at", json_integer(now_ms()));
    store_.save(account_id, "item", object.id, item.get());
    push_document(out, account_id, item.get(), "item");
    ++changed;
  }
  out.result = JsonPtr(
      json_pack("{s:s, s:I}", "account_id", account_id.c_str(), "count", static_cast<json_int_t>(changed)));
}

// Everything in the inbox from before "from_date" is archived; the type is not told apart.
void SyncService::archive_all(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  if (!device_account(session, account_id)) return fail(out, "O1", "not an account of this device");
  change_items(out, account_id, member_int(params, "from_date"), 2, 3);
}

void SyncService::purge_all_trash(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  if (!device_account(session, account_id)) return fail(out, "O1", "not an account of this device");
  // The items stay in the store under state 6, which deliverable_state does not list as a place
  // for mail.
  change_items(out, account_id, member_int(params, "from_date"), 4, 6);
}

// Puts one mail into an existing item or a new one, then saves and pushes the item and the e-mail.
// An attachment is stored as its own object, which the e-mail names by id in its HTML. The
// returned id lets a caller add more mail to the same item.
std::string SyncService::store_new_mail(Outcome& out, const NewMail& mail) {
  JsonPtr mailbox = json_parse(store_.record("mailbox", mail.account_id).value_or(StoredRecord{}).doc);
  const int64_t now = now_ms();
  std::optional<StoredObject> existing;
  if (!mail.item_id.empty()) existing = store_.object(mail.account_id, "item", mail.item_id);
  // An id the account does not have is not adopted: the mail gets a new item with a fresh id.
  const std::string item_id = existing ? mail.item_id : random_uuid();
  const std::string email_id = random_uuid();
  JsonPtr item;
  if (existing) {
    // The conversation comes back to the inbox (or goes where the mail is delivered) with it.
    item = json_parse(existing->doc);
    // The item keeps its own subject and creation time; the mail's subject goes only into the
    // e-mail.
    json_put(item.get(), "state", json_integer(mail.state));
    json_put(item.get(), "modified_at", json_integer(now));
  } else {
    item = JsonPtr(json_pack("{s:s, s:s, s:s, s:i, s:I, s:I, s:I}", "_id", item_id.c_str(), "acct_id",
                             mail.account_id.c_str(), "subject", mail.subject.c_str(), "type", 1, "state",
                             static_cast<json_int_t>(mail.state),
                             "created_at", static_cast<json_int_t>(now), "modified_at",
                             static_cast<json_int_t>(now)));
  }
  std::string html = mail.html;
  if (!mail.attachment_name.empty()) {
    const std::string attachment_id = random_uuid();
    // The size told is that of the raw bytes, not of the longer base64 text. Name and type are
    // escaped because they stand inside quoted attributes.
    html += "<kestrun-attach data-id=\"" + attachment_id + "\" data-name=\"" + html_escape(mail.attachment_name) +
            "\" data-type=\"" + html_escape(mail.attachment_type) + "\" data-size=\"" +
            std::to_string(mail.attachment_content.size()) + "\"></kestrun-attach>";
    // Kept as base64, as uploads are, so that any bytes come back whole.
    JsonPtr attachment(json_pack("{s:s, s:s, s:s, s:s, s:s, s:s}", "_id", attachment_id.c_str(), "acct_id",
                                 mail.account_id.c_str(), "email_id", email_id.c_str(), "name",
                                 mail.attachment_name.c_str(), "mime_type", mail.attachment_type.c_str(),
                                 "content_base64", base64(mail.attachment_content).c_str()));
    // json_pack gives null for text that is not UTF-8. The exception comes before this mail has
    // stored anything.
    if (!attachment) throw std::runtime_error("the attachment's name or type is not UTF-8");
    store_.save(mail.account_id, "attachment", attachment_id, attachment.get());
  }
  // The preview is taken from the mail's own HTML, without the attachment tag added above.
  JsonPtr email(json_pack(
      "{s:s, s:s, s:s, s:s, s:I, s:s, s:s, s:b, s:s, s:b, s:b, s:b, s:{s:s, s:s}, s:[{s:s, s:s}]}", "_id",
      email_id.c_str(), "acct_id", mail.account_id.c_str(), "p_id", item_id.c_str(), "subject",
      mail.subject.c_str(), "created_at", static_cast<json_int_t>(now), "conversation", html.c_str(),
      "full_conversation", html.c_str(), "is_html", 1, "preview", html_text(mail.html, 120).c_str(),
      "read", 0, "sent", 0, "starred", 0, "from", "name", mail.from_name.c_str(), "address",
      mail.from_address.c_str(), "to", "name", member_string(mailbox.get(), "name").c_str(), "address",
      member_string(mailbox.get(), "data").c_str()));
  store_.save(mail.account_id, "item", item_id, item.get());
  store_.save(mail.account_id, "email", email_id, email.get());
  // The item goes out before the e-mail that points to it through "p_id", so a device need not
  // handle an e-mail of an unknown item.
  push_document(out, mail.account_id, item.get(), "item");
  push_document(out, mail.account_id, email.get(), "email");
  return item_id;
}

}  // namespace sync_server
