/*
 * Keeps the row of a person in step with server documents and the database, and derives the names
 * shown for that person. The people of an e-mail come in through findOrCreate, which normalises
 * the address and name, builds the id from them and returns the known contact or applies a small
 * document to make one. Setters drop equal values and mark the column of a differing one, and save
 * chooses insert, update or delete by the object's state. The lists of e-mails by role are weak
 * caches in front of the context's queries.
 */
#include "core/model/ks_contact.h"

#include <utility>

#include "core/foundation/ks_string.h"
#include "core/model/account_manager.h"
#include "core/model/kestrun_context.h"
#include "core/model/ks_email.h"
#include "localization/localization.h"

namespace {

using libkestrun::KSString;

// `present` tells a missing or non-string member from an empty string, as both return "". The
// length is passed along, so a NUL inside the text does not cut it short.
std::string string_member(json_t* object, const char* key, bool* present = nullptr) {
  json_t* value = json_object_get(object, key);
  if (present != nullptr) *present = json_is_string(value);
  if (!json_is_string(value)) return "";
  return std::string(json_string_value(value), json_string_length(value));
}

// `key` is a literal of this file, so jansson need not check that it is UTF-8; the text is checked.
void set_contact_text(json_t* object, const char* key, const std::string& text) {
  // jansson gives null for text that is not valid UTF-8, and the key is then left out.
  json_t* value = json_stringn(text.data(), text.size());
  if (value != nullptr) json_object_set_new_nocheck(object, key, value);
}

}  // namespace

KSContact::KSContact(KestrunContext* context) : KestrunObject(context, false) { setDefaults(); }

KSContact::KSContact(KestrunContext* context, CppSQLite3Query& query)
    : KestrunObject(context, true), row_(query) {}

void KSContact::setDefaults() {
  row_.set_ISPRIORITYACCESS(false);
  row_.set_SCORE(0);
  // Comes last, so that a contact holding just its defaults counts no changed column.
  clearChangedFields();
}

// Uses the names of the server document, which differ from the property names of changesToJson:
// "address" here is "emailAddress" there.
void KSContact::setFromServerKey(const std::string& key, json_t* value) {
  if (!json_is_string(value)) return;
  std::string text(json_string_value(value), json_string_length(value));
  if (key == "contactID")
    setContactID(std::move(text));
  else if (key == "address")
    setEmailAddress(std::move(text));
  else if (key == "name")
    setName(std::move(text));
}

void KSContact::save() {
  if (isInserted()) {
    context()->insertContact(row_);
  } else if (isUpdated()) {
    context()->updateContact(row_);
  } else if (isDeleted()) {
    context()->removeContact(row_.get_CONTACTID());
  }
}

// Runs both updates whether or not the name changed; the setters they end in ignore an equal
// value.
void KSContact::finishServerDocument(json_t*) {
  updateShortDisplayName();
  updateFullDisplayName();
}

json_t* KSContact::toJson() {
  json_t* document = json_object();
  set_contact_text(document, "address", emailAddress());
  set_contact_text(document, "name", name());
  return document;
}

// Translates property names into document keys. A property without a key here, such as "score",
// adds nothing, so the result can be an empty object.
json_t* KSContact::changesToJson(const std::unordered_set<std::string>& properties) {
  json_t* document = json_object();
  if (properties.count("emailAddress") != 0) set_contact_text(document, "address", emailAddress());
  if (properties.count("name") != 0) set_contact_text(document, "name", name());
  return document;
}

void KSContact::setContactID(std::string id) {
  if (row_.get_CONTACTID() == id) return;
  row_.set_CONTACTID(std::move(id));
  fieldChanged("contactID");
  // No shared pointer owns the object while it is being constructed; the lock then gives null and
  // the report is skipped.
  std::shared_ptr<KestrunObject> self = weak_from_this().lock();
  if (self) context()->objectChanged(self);
}

// Leaves the id and display names alone. A display name that fell back to the address follows only
// when updateShortDisplayName and updateFullDisplayName run again.
void KSContact::setEmailAddress(std::string address) {
  if (row_.get_EMAILADDRESS() == address) return;
  row_.set_EMAILADDRESS(std::move(address));
  fieldChanged("emailAddress");
}

void KSContact::setName(std::string name) {
  if (row_.get_NAME() == name) return;
  row_.set_NAME(std::move(name));
  fieldChanged("name");
}

void KSContact::setShortDisplayName(std::string name) {
  if (row_.get_SHORTDISPLAYNAME() == name) return;
  row_.set_SHORTDISPLAYNAME(std::move(name));
  fieldChanged("shortDisplayName");
}

void KSContact::setFullDisplayName(std::string name) {
  if (row_.get_FULLDISPLAYNAME() == name) return;
  row_.set_FULLDISPLAYNAME(std::move(name));
  fieldChanged("fullDisplayName");
}

void KSContact::setIsPriorityAccess(bool value) {
  if (row_.get_ISPRIORITYACCESS() == value) return;
  row_.set_ISPRIORITYACCESS(value);
  fieldChanged("isPriorityAccess");
}

void KSContact::setScore(int32_t score) {
  // `this->` is needed because the parameter hides the method of the same name.
  if (this->score() == score) return;
  row_.set_SCORE(score);
  fieldChanged("score");
}

void KSContact::updateShortDisplayName() {
  const std::string shortName = KSString::short_name(name());
  setShortDisplayName(shortName.empty() || shortName == " " ? emailAddress() : shortName);
}

void KSContact::updateFullDisplayName() {
  std::string full = name();
  // The separator is a comma with a space. "Last, " has nothing after it, and "Last, First, Jr"
  // has a second one, so both stay as they are.
  const size_t comma = full.find(", ");
  // "Last, First" (exactly one separator, text after it) reads "First Last".
  if (comma != std::string::npos && comma + 2 < full.size() &&
      full.find(", ", comma + 2) == std::string::npos) {
    // For "Last, First" the comma is at 4: the part from 6 is "First", the part before 4 is
    // "Last", and the result is "First Last".
    full = full.substr(comma + 2) + " " + full.substr(0, comma);
  }
  setFullDisplayName(full.empty() || full == " " ? emailAddress() : full);
}

std::string KSContact::nameWithAddress() const { return fullDisplayName() + " <" + emailAddress() + ">"; }

std::string KSContact::nameWithAddressHtml() const {
  return fullDisplayName() + " <<a href=\"mailto:" + emailAddress() + "\" target=\"_blank\">" +
         emailAddress() + "</a>>";
}

// The user's own addresses decide which display names go in, whatever names the contact itself
// carries.
json_t* KSContact::shortenedEntry(int64_t sentAt, bool isOriginalParticipant) const {
  const bool currentUser = libkestrun::account_manager_has_email_address(emailAddress());
  json_t* entry = json_object();
  if (currentUser) {
    set_contact_text(
        entry, "short_display_name",
        LOCALIZED_STRING("Me", "SHORT, label indicating that a message was sent to or by the current user"));
    set_contact_text(
        entry, "full_display_name",
        LOCALIZED_STRING("Note to self",
                         "SHORT, title indicating that the message is a note from the user to him/herself"));
  } else {
    set_contact_text(entry, "short_display_name", shortDisplayName());
    set_contact_text(entry, "full_display_name", fullDisplayName());
  }
  // The stored name goes in for the user too, beside the "Me" and "Note to self" labels.
  set_contact_text(entry, "name", name());
  json_object_set_new_nocheck(entry, "is_original_participant", json_boolean(isOriginalParticipant));
  json_object_set_new_nocheck(entry, "is_current_user", json_boolean(currentUser));
  if (sentAt > 0) json_object_set_new_nocheck(entry, "sent_at", json_integer(sentAt));
  return entry;
}

json_t* KSContact::generateShortenedFromRepresentation(int64_t sentAt, bool isOriginalParticipant) const {
  json_t* result = json_object();
  // The key is passed with its length. If jansson refuses it as invalid UTF-8, it releases the
  // entry and the result stays an empty object.
  json_object_setn_new(result, emailAddress().data(), emailAddress().size(),
                       shortenedEntry(sentAt, isOriginalParticipant));
  return result;
}

void KSContact::addShortenedRepresentation(json_t* participants, int64_t sentAt, bool isOriginalParticipant) const {
  // Replaces an entry already there: of two contacts with one address, the one added last remains.
  json_object_set_new(participants, emailAddress().c_str(), shortenedEntry(sentAt, isOriginalParticipant));
}

// Answers from the weak cache when each e-mail in it is still alive, and otherwise runs the query
// passed in and refills the cache.
KSContact::Emails KSContact::emails(EmailList& cache, Emails (KestrunContext::*fetch)(const std::string&)) {
  const auto reading = lockForRead();
  if (contactID().empty()) return nullptr;
  if (cache.read) {
    auto list = std::make_shared<std::vector<std::shared_ptr<KSEmail>>>();
    list->reserve(cache.emails.size());
    for (const auto& weak : cache.emails) {
      auto email = weak.lock();
      // One lost e-mail is enough to read again. With three cached and the second gone, the list
      // stops at one, differs from three and is dropped.
      if (!email) break;
      list->push_back(std::move(email));
    }
    if (list->size() == cache.emails.size()) return list;
  }
  Emails fetched = (context()->*fetch)(contactID());
  // A null answer leaves the cache unread, so the next call asks again; an empty list counts as
  // read and is returned without a query.
  cache.read = fetched != nullptr;
  cache.emails.clear();
  if (fetched) cache.emails.assign(fetched->begin(), fetched->end());
  return fetched;
}

KSContact::Emails KSContact::bccEmails() { return emails(bccEmails_, &KestrunContext::emailsWithBccContact); }
KSContact::Emails KSContact::ccEmails() { return emails(ccEmails_, &KestrunContext::emailsWithCcContact); }
KSContact::Emails KSContact::toEmails() { return emails(toEmails_, &KestrunContext::emailsWithToContact); }
KSContact::Emails KSContact::fromEmails() { return emails(fromEmails_, &KestrunContext::emailsFromContact); }
KSContact::Emails KSContact::replyToEmails() {
  return emails(replyToEmails_, &KestrunContext::emailsWithReplyToContact);
}

std::shared_ptr<KSContact> KSContact::fetch(const std::string& contactID, KestrunContext* context) {
  if (!context->contactExists(contactID)) return nullptr;
  return context->fetchContact(contactID);
}

// Contacts of one address can differ by name; the first one listed stands for the address.
std::shared_ptr<KSContact> KSContact::fetchForEmailAddress(const std::string& address,
                                                           KestrunContext* context) {
  auto contacts = context->contactForEmailAddress(address);
  if (!contacts || contacts->empty()) return nullptr;
  return contacts->front();
}

std::shared_ptr<std::vector<std::shared_ptr<KSContact>>> KSContact::contactsForEmailAddress(
    const std::string& address, KestrunContext* context) {
  return context->contactsForEmailAddress(address);
}

// Lowers the address but takes the name exactly as given, so it must be the cleaned name that
// findOrCreate put into the id.
std::shared_ptr<KSContact> KSContact::fetchForAddressAndName(const std::string& address,
                                                             const std::string& name,
                                                             KestrunContext* context) {
  return fetch(KSString::to_lower_utf8(address) + "/" + name, context);
}

// An address received in mixed case without a name gives the id: lower-case address, slash,
// address as received.
std::shared_ptr<KSContact> KSContact::findOrCreate(json_t* person, KestrunContext* context) {
  bool hasAddress = false;
  bool hasName = false;
  const std::string address = string_member(person, "address", &hasAddress);
  std::string name = string_member(person, "name", &hasName);
  const std::string lowered = KSString::to_lower_utf8(address);
  if (!hasAddress || !KSString::is_valid_email(lowered)) return nullptr;
  // Without a usable name the address, in its received case, stands for it.
  std::string keyName = address;
  // Cleaned before the test for emptiness, so a name with nothing left after stripping falls back
  // to the address.
  KSString::strip_quotes_and_breaks(name);
  if (hasName && !name.empty()) keyName = name;

  // The id looked up must be built just like the "contactID" written below, or the same person
  // would not be found the next time.
  if (auto found = fetch(lowered + "/" + keyName, context)) return found;

  json_t* document = json_object();
  set_contact_text(document, "address", lowered);
  set_contact_text(document, "name", keyName);
  set_contact_text(document, "contactID", lowered + "/" + keyName);
  auto object = KestrunContext::applyServerDocument(document, "contact", "contactID", context);
  // applyServerDocument gets the document on loan; this method made it and releases it.
  json_decref(document);
  return std::static_pointer_cast<KSContact>(object);
}

// Scores 10 and 3 put the 10 first; two scores of 10 are left to the order on ids.
bool KSContact::score_desc(const std::shared_ptr<KestrunObject>& a, const std::shared_ptr<KestrunObject>& b) {
  const int32_t x = static_cast<const KSContact&>(*a).score();
  const int32_t y = static_cast<const KSContact&>(*b).score();
  if (x != y) return x > y;
  return KestrunObject::OrderOnId()(a, b);
}
