/*
 * Turns server documents into e-mails with their people, body and parent item, and turns e-mails
 * back into documents and database writes. Fields arrive one key at a time through
 * setFromServerKey; finishServerDocument then handles what needs several fields or other objects,
 * so it must run after them. Contacts and the parent item are looked up through the context on
 * first use and cached beside the id columns, and the setters keep both in step. A callback on the
 * row reports column changes, while changes to recipient lists are reported by hand.
 * makeSendDocument builds the document of an outgoing message in the same format.
 */
#include "core/model/ks_email.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#include "core/foundation/utility.h"
#include "core/model/kestrun_context.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_item.h"
#include "core/model/row_difference.h"
#include "core/model/utf8_cut.h"
#include "core/services/sync_status_manager.h"
#include "localization/localization.h"

namespace {

using libkestrun::EmailSendState;

const char kNoContent[] = "This message has no content.";
const char kNoContentComment[] = "Short message saying that an email has no content";
// A limit in bytes, not characters: text outside ASCII gets fewer characters into a preview.
constexpr size_t kPreviewBytes = 100;

// The no-content text in the current locale, kept for the program's life. The locale may change
// while the program runs, so each wording is kept, once: a reference handed out in one locale stays
// valid in the next. The locales are few, and so are the wordings. Locked: the core reads e-mails
// on its thread while the application reads those it keeps on the main thread.
const std::string& no_content_wording() {
  // References to the elements are handed out, which works because inserting into a std::set does
  // not move the elements already there.
  struct Wordings {
    std::mutex mutex;
    std::set<std::string> texts;
  };
  // Allocated and not deleted, so that a reference stays usable even while static objects are
  // being destroyed at exit.
  static Wordings* const wordings = new Wordings();
  // Looked up before locking, so the mutex covers just the set.
  std::string wording = LOCALIZED_STRING(kNoContent, kNoContentComment);
  const std::lock_guard<std::mutex> lock(wordings->mutex);
  // For a wording already in the set, insert returns the existing element, and the caller gets the
  // same reference as before.
  return *wordings->texts.insert(std::move(wording)).first;
}

// The caller must have checked that the value is a string: json_string_value gives null for other
// types, and std::string can't be built from that.
std::string string_of(const json_t* value) {
  return std::string(json_string_value(value), json_string_length(value));
}

// Leaves the key out when the text is not valid UTF-8 (jansson gives no value for it).
void set_email_text(json_t* object, const char* key, const std::string& text) {
  json_t* value = json_stringn(text.data(), text.size());
  if (value != nullptr) json_object_set_new(object, key, value);
}

// Writes 1 or 0 rather than true or false; setFromServerKey reads such integers back as flags.
void set_flag(json_t* object, const char* key, bool flag) {
  json_object_set_new(object, key, json_integer(flag ? 1 : 0));
}

// Sets "is_html", "read", "sent" or "starred"; any other key is ignored. A document carries them
// as true/false or, when a device wrote it, as 1/0.
void set_document_flag(KSEmail& email, const std::string& key, bool flag) {
  if (key == "is_html")
    email.set_CONVERSATIONISHTML(flag);
  else if (key == "read")
    email.set_READ(flag);
  else if (key == "sent")
    email.set_SENT(flag);
  else if (key == "starred")
    email.set_STARRED(flag);
}

// A null list gives an empty array, which set_list then leaves out of the document.
json_t* contacts_json(const KSEmail::Contacts& contacts) {
  json_t* array = json_array();
  if (contacts) {
    for (const auto& contact : *contacts) json_array_append_new(array, contact->toJson());
  }
  return array;
}

// Adds the array under the key when it has elements; takes it over either way.
void set_list(json_t* object, const char* key, json_t* array) {
  if (json_is_array(array) && json_array_size(array) > 0) {
    json_object_set_new(object, key, array);
  } else if (array != nullptr) {
    json_decref(array);
  }
}

}  // namespace

KSEmail::KSEmail(KestrunContext* context) : DBKestrunObject(context, false) {
  setDefaults();
  // Registered after the defaults are set, so that a new e-mail does not report its own defaults
  // as a change.
  registerChangeListener();
}

KSEmail::KSEmail(KestrunContext* context, CppSQLite3Query& query)
    : DBKestrunObject(context, true), Email(query) {
  registerChangeListener();
}

KSEmail::KSEmail(KestrunContext* context, const libkestrun::internal::Email& record)
    : DBKestrunObject(context, false), Email(record) {
  clearChangedFields();
  // The copied record can bring along a callback bound to another e-mail; registering replaces it
  // with one bound to this object.
  registerChangeListener();
}

void KSEmail::registerChangeListener() {
  // The callback holds a bare `this`. A copy of the row carries it along, so a copy that outlives
  // the e-mail must clear it, as the snapshot of a conversation row does.
  row.change_callback = [this] { checkFirstChange(); };
}

// Runs from the row's callback and also directly from the methods that change people, as a
// recipient list is not a column and does not trigger the callback.
void KSEmail::checkFirstChange() { reportFirstChange(changedColumnCount()); }

void KSEmail::setDefaults() {
  set_BADCONVO(false);
  set_CONVERSATIONISHTML(true);
  set_CREATEDAT(unsetTime);
  set_FULLBODYISHTML(true);
  set_HASATTACHMENTS(false);
  set_HASFULLBODY(false);
  // Stores the English wording itself; a translation is looked up where the text is shown or sent.
  set_PREVIEW(kNoContent);
  set_READ(false);
  set_SENDSTATE(EmailSendState::None);
  set_SENT(false);
  set_STARRED(false);
  // Comes last, so that the defaults do not count as changed columns.
  clearChangedFields();
}

// The JSON type selects the branch before the key is compared, so a key with an unexpected type is
// ignored: "read" as the string "1" changes nothing. People, stylings and "full_body" need the
// whole document and wait for finishServerDocument.
void KSEmail::setFromServerKey(const std::string& key, json_t* value) {
  if (value == nullptr || json_is_null(value)) return;
  if (json_is_string(value)) {
    const std::string text = string_of(value);
    if (key == "_id")
      set_EMAILID(text);
    else if (key == "acct_id")
      set_ACCOUNTID(text);
    else if (key == "full_conversation")
      set_FULLCONVERSATION(text);
    else if (key == "conversation")
      set_CONVERSATION(text);
    else if (key == "p_id")
      set_PARENTITEMID(text);
    else if (key == "preview")
      set_PREVIEW(text);
    else if (key == "subject")
      set_SUBJECT(text);
  } else if (json_is_integer(value)) {
    const json_int_t number = json_integer_value(value);
    // Keys with real numbers are matched first. What remains can only be a flag, and just 0 and 1
    // pass: "starred" with 2 is ignored.
    if (key == "created_at")
      set_CREATEDAT(number);
    else if (key == "saved_at")
      set_SAVEDAT(number);
    else if (key == "send_state")
      set_SENDSTATE(static_cast<EmailSendState>(number));
    else if (number == 0 || number == 1)
      set_document_flag(*this, key, number == 1);  // 1 or 0, as toJson writes the flags
  } else if (json_is_boolean(value)) {
    const bool flag = json_is_true(value);
    if (key == "loadedOnce")
      setLoadedOnce(flag);
    else
      set_document_flag(*this, key, flag);
  }
}

// The order matters. People are read before the e-mail joins its item, and the body before that
// too, so the item is given a complete e-mail. People are read on the first load alone; later
// documents leave the recipients as they are.
void KSEmail::finishServerDocument(json_t* document) {
  readSendState(document);
  if (!get_LOADEDONCE()) readPeople(document);
  readBody(document);
  joinParentItem();
  readSyncData(document);
  // Set last, because both readPeople and joinParentItem depend on whether this is the first load.
  if (!get_LOADEDONCE()) setLoadedOnce(true);
}

// An e-mail in state Sending becomes Sent once the document has "saved_at"; in any other state
// that key changes nothing here. This relies on "send_state" having been applied already.
void KSEmail::readSendState(json_t* document) {
  if (json_object_get(document, "saved_at") != nullptr && get_SENDSTATE() == EmailSendState::Sending) {
    set_SENDSTATE(EmailSendState::Sent);
  }
  // Checked second, so a failure overrides the Sent that may just have been set. The member must
  // be an integer equal to the SendFailed enumerator; a plain true is not enough.
  json_t* failed = json_object_get(document, "send_failed");
  if (json_is_integer(failed) &&
      json_integer_value(failed) == static_cast<json_int_t>(EmailSendState::SendFailed)) {
    set_SENDSTATE(EmailSendState::SendFailed);
  }
}

// A person whose address is missing or unusable gives no contact, and the sender or reply-to set
// earlier then stays.
void KSEmail::readPeople(json_t* document) {
  json_t* replyTo = json_object_get(document, "reply_to");
  if (json_is_object(replyTo)) {
    if (auto contact = KSContact::findOrCreate(replyTo, context())) setReplyTo(contact);
  }
  json_t* sender = json_object_get(document, "from");
  if (json_is_object(sender)) {
    if (auto contact = KSContact::findOrCreate(sender, context())) setFrom(contact);
  }
  readRecipients(document, "to", &KSEmail::addTo);
  readRecipients(document, "cc", &KSEmail::addCc);
  readRecipients(document, "bcc", &KSEmail::addBcc);
}

// Serves the three roles, with `add` naming the method that files the contact. It reads SENT for
// the score, so the flags must be set by then. As readPeople runs on the first load alone, later
// updates of the same e-mail do not raise the scores again.
void KSEmail::readRecipients(json_t* document, const char* key,
                             void (KSEmail::*add)(const std::shared_ptr<KSContact>&)) {
  json_t* array = json_object_get(document, key);
  if (!json_is_array(array)) return;
  size_t index;
  json_t* element;
  json_array_foreach(array, index, element) {
    // A bad element is skipped by itself; the people after it are still read.
    if (!json_is_object(element)) continue;
    auto contact = KSContact::findOrCreate(element, context());
    if (!contact) continue;
    (this->*add)(contact);
    // The people the user writes to are the likeliest completions.
    contact->addToScore(get_SENT() ? 10 : 1);
  }
}

void KSEmail::readBody(json_t* document) {
  json_t* stylings = json_object_get(document, "stylings");
  if (json_is_array(stylings) && json_array_size(stylings) > 0) {
    // json_dumps returns memory from malloc, or null on failure; the text is copied into the
    // column and then freed here.
    if (char* text = json_dumps(stylings, 0)) {
      set_SERVERSTYLINGS(text);
      std::free(text);
    }
  }
  // Skipped only for an e-mail that already has its full body and no attachments; one with
  // attachments takes the body again. The member must be the JSON value true, so the text that
  // toJson writes under the same key does not count.
  if (!(get_HASFULLBODY() && !get_HASATTACHMENTS()) && json_is_true(json_object_get(document, "full_body"))) {
    set_HASFULLBODY(true);
    // The full body is the conversation's text itself, shared rather than copied.
    set<libkestrun::internal::EmailAttr::FULLBODY>(get<libkestrun::internal::EmailAttr::CONVERSATION>());
    // Goes with the shared text: the body is in the same format as the conversation it was taken
    // from.
    set_FULLBODYISHTML(get_CONVERSATIONISHTML());
  }
  // This step can only turn the flag on. Once it is on, the search through the text is skipped.
  if (!get_HASATTACHMENTS()) {
    const std::string& text = get_CONVERSATION();
    if (text.find("<kestrun-attach") != std::string::npos || text.find("<kestrun-img") != std::string::npos ||
        text.find("class=\"ks-hv-attachment-link\"") != std::string::npos) {
      set_HASATTACHMENTS(true);
    }
  }
}

// Needs an e-mail already owned by a shared pointer, since shared_from_this throws otherwise.
void KSEmail::joinParentItem() {
  auto self = std::static_pointer_cast<KSEmail>(shared_from_this());
  auto item = parentItem();
  // The ids are compared because a document can change the parent id column while the cached item
  // is still the former parent.
  if (item && item->itemID() == get_PARENTITEMID()) {
    // On the first load the item does not have this e-mail yet and gets it added; afterwards it
    // only has to refresh its thread.
    if (get_LOADEDONCE()) {
      item->updateThreadFromEmail(*this);
    } else {
      item->addEmail(self);
    }
    return;
  }
  // When the context has no such item, the e-mail keeps the parent id and joins nothing for now.
  if (auto found = KSItem::fetch(get_PARENTITEMID(), context())) {
    setParentItem(found);
    found->addEmail(self);
  }
}

// The recipient links are written together with the insert and removed together with the row; an
// update writes the row alone.
void KSEmail::save() {
  const std::string& emailID = get_EMAILID();
  if (isInserted()) {
    // The links are keyed by the e-mail's id; without one there is nothing to write.
    if (emailID.empty()) return;
    context()->insertEmail(*this);
    if (auto list = to()) {
      for (const auto& contact : *list) context()->addToRecipient(contact->contactID(), emailID);
    }
    if (auto list = cc()) {
      for (const auto& contact : *list) context()->addCcRecipient(contact->contactID(), emailID);
    }
    if (auto list = bcc()) {
      for (const auto& contact : *list) context()->addBccRecipient(contact->contactID(), emailID);
    }
  } else if (isUpdated()) {
    context()->updateEmail(*this);
  } else if (isDeleted()) {
    context()->removeEmail(emailID);
    context()->removeToRecipients(emailID);
    context()->removeCcRecipients(emailID);
    context()->removeBccRecipients(emailID);
  }
}

// Writes each flag as 1 or 0 and leaves out empty recipient lists. The people come through the
// getters, so the call may load them from the context first.
json_t* KSEmail::toJson() {
  json_t* document = envelope();
  json_object_set_new(document, "created_at", json_integer(get_CREATEDAT()));
  set_email_text(document, "conversation", get_CONVERSATION());
  set_email_text(document, "full_conversation", get_FULLCONVERSATION());
  set_flag(document, "is_html", get_CONVERSATIONISHTML());
  set_email_text(document, "full_body", get_FULLBODY());
  set_email_text(document, "p_id", get_PARENTITEMID());
  set_email_text(document, "preview", get_PREVIEW());
  set_flag(document, "read", get_READ());
  set_flag(document, "sent", get_SENT());
  set_flag(document, "starred", get_STARRED());
  set_email_text(document, "subject", get_SUBJECT());
  if (auto contact = replyTo()) json_object_set_new(document, "reply_to", contact->toJson());
  if (auto contact = from()) json_object_set_new(document, "from", contact->toJson());
  set_list(document, "to", contacts_json(to()));
  set_list(document, "cc", contacts_json(cc()));
  set_list(document, "bcc", contacts_json(bcc()));
  return document;
}

// The parent id goes into the document whether or not it changed. The set holds property names,
// which differ from the document keys: "conversationIsHTML" is written as "is_html". A name
// without a branch is dropped.
json_t* KSEmail::changesToJson(const std::unordered_set<std::string>& properties) {
  json_t* document = envelope();
  set_email_text(document, "p_id", get_PARENTITEMID());
  for (const std::string& name : properties) {
    if (name == "createdAt")
      json_object_set_new(document, "created_at", json_integer(get_CREATEDAT()));
    else if (name == "conversation")
      set_email_text(document, "conversation", get_CONVERSATION());
    else if (name == "fullConversation")
      set_email_text(document, "full_conversation", get_FULLCONVERSATION());
    else if (name == "conversationIsHTML")
      set_flag(document, "is_html", get_CONVERSATIONISHTML());
    else if (name == "fullBody")
      set_email_text(document, "full_body", get_FULLBODY());
    else if (name == "parentItemID")
      set_email_text(document, "p_id", get_PARENTITEMID());
    else if (name == "preview")
      set_email_text(document, "preview", get_PREVIEW());
    else if (name == "read")
      set_flag(document, "read", get_READ());
    else if (name == "sent")
      set_flag(document, "sent", get_SENT());
    else if (name == "starred")
      set_flag(document, "starred", get_STARRED());
    else if (name == "subject")
      set_email_text(document, "subject", get_SUBJECT());
  }
  return document;
}

// Returns the cached list itself, not a copy, so what addRecipient appends is seen by the next
// caller. An e-mail without an id returns whatever is cached, which may be null.
KSEmail::Contacts KSEmail::recipients(Contacts& cache,
                                      Contacts (KestrunContext::*fetch)(const std::string&)) {
  const auto reading = lockForRead();
  if (cache || get_EMAILID().empty()) return cache;
  // An e-mail new to the database has no stored links yet: asking for them would cost three
  // queries per e-mail of a snapshot and find nothing.
  if (isInserted() && context()->kind() == KestrunContext::kPersistentKind) {
    // An empty list rather than null, so that addRecipient has something to append to.
    cache = std::make_shared<std::vector<std::shared_ptr<KSContact>>>();
  } else {
    // A null answer is not remembered: the next call finds the cache empty and asks again.
    cache = (context()->*fetch)(get_EMAILID());
  }
  return cache;
}

KSEmail::Contacts KSEmail::to() { return recipients(to_, &KestrunContext::toContactsForEmail); }
KSEmail::Contacts KSEmail::cc() { return recipients(cc_, &KestrunContext::ccContactsForEmail); }
KSEmail::Contacts KSEmail::bcc() { return recipients(bcc_, &KestrunContext::bccContactsForEmail); }

// Looks the contact up by the id column on first use. Once cached it is not compared with the
// column again, so a new sender has to go through setFrom, which sets both.
std::shared_ptr<KSContact> KSEmail::from() {
  const auto reading = lockForRead();
  if (!from_ && !get_MFROMID().empty()) from_ = context()->fetchContact(get_MFROMID());
  return from_;
}

std::shared_ptr<KSContact> KSEmail::replyTo() {
  const auto reading = lockForRead();
  if (!replyTo_ && !get_MREPLYTOID().empty()) replyTo_ = context()->fetchContact(get_MREPLYTOID());
  return replyTo_;
}

// The item is held weakly, so the e-mail does not keep its parent alive. When the item has gone
// away, it is fetched again by the id column.
std::shared_ptr<KSItem> KSEmail::parentItem() {
  const auto reading = lockForRead();
  std::shared_ptr<KSItem> item = parentItem_.lock();
  if (!item && !get_PARENTITEMID().empty()) {
    item = context()->fetchItem(get_PARENTITEMID());
    parentItem_ = item;
  }
  return item;
}

// `list` shares its vector with the cached one, so appending here changes the e-mail's own
// recipients. A contact with an id already in the list is ignored, which keeps each person once
// per role.
void KSEmail::addRecipient(Contacts list, const std::shared_ptr<KSContact>& contact) {
  // A context that keeps no links answers null; the e-mail then holds its recipients itself.
  if (!list) return;
  for (const auto& present : *list) {
    if (present->contactID() == contact->contactID()) return;
  }
  list->push_back(contact);
  // No column changes when a list grows, so the row's callback stays silent and the change has to
  // be reported here.
  checkFirstChange();
}

void KSEmail::addTo(const std::shared_ptr<KSContact>& contact) { addRecipient(to(), contact); }
void KSEmail::addCc(const std::shared_ptr<KSContact>& contact) { addRecipient(cc(), contact); }
void KSEmail::addBcc(const std::shared_ptr<KSContact>& contact) { addRecipient(bcc(), contact); }

// Sets the cached contact and its id column together; null clears both.
void KSEmail::setFrom(const std::shared_ptr<KSContact>& contact) {
  from_ = contact;
  set_MFROMID(contact ? contact->id() : std::string());
  checkFirstChange();
}

void KSEmail::setReplyTo(const std::shared_ptr<KSContact>& contact) {
  replyTo_ = contact;
  set_MREPLYTOID(contact ? contact->id() : std::string());
  checkFirstChange();
}

// Must get the item whose id the e-mail is to carry, since the column is overwritten from it; null
// clears the parent.
void KSEmail::setParentItem(const std::shared_ptr<KSItem>& item) {
  parentItem_ = item;
  set_PARENTITEMID(item ? item->itemID() : std::string());
  checkFirstChange();
}

// Gives a text that can be shown in each case: the conversation if there is one, the no-content
// wording when the full body is known to be empty, and "..." otherwise, as when the body has not
// arrived yet.
const std::string& KSEmail::emailConversation() const {
  if (!get_CONVERSATION().empty()) return get_CONVERSATION();
  if (get_HASFULLBODY() && get_FULLBODY().empty()) return no_content_wording();
  // Allocated once and not deleted, because the method returns a reference that must outlive the
  // call.
  static const std::string* const ellipsis = new std::string("...");
  return *ellipsis;
}

bool KSEmail::isNewIncomingInboxEmail() {
  auto item = parentItem();
  // Only a known item outside the inbox rules the e-mail out; without a parent item the remaining
  // tests decide.
  if (item && item->state() != libkestrun::ItemState::Inbox) return false;
  // The inserted state is part of the test, so ask before the e-mail loses that state.
  return isInserted() && !get_SENT() &&
         libkestrun::sync_status_manager_is_new_email_timestamp(get_CREATEDAT());
}

// The cached item is used only if it still matches the parent id column. Otherwise
// itemForSearchEmail gets the e-mail and the search id.
void KSEmail::updateParentItem(const std::string& searchID, KestrunContext* context) {
  auto item = parentItem();
  if (item && item->itemID() == get_PARENTITEMID()) {
    item->setSearchID(searchID);
    item->updateThreadFromEmail(*this);
    return;
  }
  KSItem::itemForSearchEmail(std::static_pointer_cast<KSEmail>(shared_from_this()), searchID, context);
}

std::shared_ptr<KSEmail> KSEmail::fetch(const std::string& emailID, KestrunContext* context) {
  if (!context->emailExists(emailID)) return nullptr;
  return context->fetchEmail(emailID);
}

std::shared_ptr<std::vector<std::shared_ptr<KSEmail>>> KSEmail::emailsForItem(const std::string& itemID,
                                                                              KestrunContext* context) {
  return context->emailsWithParentItem(itemID);
}

std::shared_ptr<std::vector<std::shared_ptr<KSEmail>>> KSEmail::emailsForAccount(const std::string& accountID,
                                                                                 KestrunContext* context) {
  return context->emailsForAccount(accountID);
}

// Takes over `to`, `cc` and `bcc`, which are released when empty, but only borrows `sender`. The
// caller owns the returned document.
json_t* KSEmail::makeSendDocument(const std::string& emailID, const std::string& subject,
                                  const std::string& conversation, const std::string& fullBody,
                                  json_t* sender, json_t* to, json_t* cc, json_t* bcc,
                                  const std::string& accountID, const std::string& signature,
                                  const std::string& parentItemID, libkestrun::EmailSendType sendType) {
  // An empty conversation means that the full body is the message. With conversation "Hi" and
  // signature "-Me", the short text is "Hi" and the long one "Hi-Me"; with no conversation both
  // are the full body and the signature is not added.
  const bool isFullBody = conversation.empty();
  const std::string text = isFullBody ? fullBody : conversation;
  const std::string longText = isFullBody ? fullBody : conversation + signature;

  std::string preview = libkestrun::utf8_prefix(libkestrun::Utility::html_to_text(text), kPreviewBytes);
  if (preview.empty()) {
    using libkestrun::EmailSendType;
    // Text that leaves no words after conversion from HTML, such as a lone image, is previewed as
    // "...". The other wordings are for a message with no text at all, chosen by how it was
    // started.
    if (!text.empty())
      preview = "...";
    else if (sendType == EmailSendType::Reply || sendType == EmailSendType::ReplyAll)
      preview = "reply body contents";
    else if (sendType == EmailSendType::Forward)
      preview = "forwarded message";
    else
      preview = LOCALIZED_STRING(kNoContent, kNoContentComment);
  }

  json_t* document = json_object();
  set_email_text(document, "_id", emailID);
  json_object_set_new(document, "created_at", json_integer(libkestrun::Utility::now_ms()));
  set_email_text(document, "acct_id", accountID);
  set_email_text(document, "conversation", text);
  set_email_text(document, "full_conversation", longText);
  set_email_text(document, "preview", preview);
  json_object_set_new(document, "read", json_true());
  set_email_text(document, "p_id", parentItemID);
  // The starting state, which readSendState turns into Sent or SendFailed when a later document
  // reports the outcome.
  json_object_set_new(document, "send_state", json_integer(static_cast<json_int_t>(EmailSendState::Sending)));
  json_object_set_new(document, "sent", json_true());
  set_email_text(document, "subject", subject);
  if (sender != nullptr) {
    // json_object_set adds a reference of its own for each key, unlike the _new form, so the
    // caller's reference to `sender` is untouched.
    json_object_set(document, "reply_to", sender);
    json_object_set(document, "from", sender);
  }
  // Written as a real boolean, because readBody accepts only true; the 1 or 0 of set_flag would
  // not be recognised.
  json_object_set_new(document, "full_body", json_boolean(isFullBody));
  json_object_set_new(document, "is_html", json_true());
  set_list(document, "to", to);
  set_list(document, "cc", cc);
  set_list(document, "bcc", bcc);
  return document;
}

// Compares the time alone, so two e-mails created at the same moment count as equal and their
// relative order is not fixed here.
bool KSEmail::CreatedAtAsc::operator()(const std::shared_ptr<KestrunObject>& a,
                                       const std::shared_ptr<KestrunObject>& b) const {
  return static_cast<const KSEmail&>(*a).get_CREATEDAT() < static_cast<const KSEmail&>(*b).get_CREATEDAT();
}

// Compares the two rows column by column and disregards three of them, so that an update touching
// nothing but LOADEDONCE, SAVEDAT or SYNCDATA does not count as visible. A new column counts as
// visible unless it is added to this list.
bool KSEmail::ChangeIsUserVisible::operator()(const std::shared_ptr<KestrunObject>& old_email,
                                              const std::shared_ptr<KestrunObject>& new_email) const {
  using libkestrun::internal::EmailAttr;
  return libkestrun::differs_outside(
      static_cast<const KSEmail&>(*old_email).row.values, static_cast<const KSEmail&>(*new_email).row.values,
      {static_cast<size_t>(EmailAttr::LOADEDONCE), static_cast<size_t>(EmailAttr::SAVEDAT),
       static_cast<size_t>(EmailAttr::SYNCDATA)});
}
