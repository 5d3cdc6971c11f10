// The item's server document: which documents are acknowledged, how each key is read, what is
// done once all keys are in, and the documents the item writes for the server.
#include <jansson.h>

#include "core/foundation/utility.h"
#include "core/model/kestrun_context.h"
#include "core/model/ks_account_list.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/services/counts_manager.h"
#include "core/services/offline_manager.h"

using libkestrun::DeferralType;
using libkestrun::ItemState;
using libkestrun::ItemType;
using libkestrun::SnoozeType;

namespace {

// The length is passed explicitly, so a text with an embedded NUL is copied whole. Callers check
// the type first, because jansson returns a null pointer for a value that is not a string.
std::string stringOf(json_t* value) {
  return std::string(json_string_value(value), json_string_length(value));
}

// json_object_set_new takes over the new string, so nothing is released here. json_stringn returns
// null for bytes that are not valid UTF-8, and the key is then left out of the object.
void setString(json_t* object, const char* key, const std::string& value) {
  json_object_set_new(object, key, json_stringn(value.data(), value.size()));
}

template <class Enum>
void setEnum(json_t* object, const char* key, Enum value) {
  // Enums travel as their underlying number, the same form that kDocumentKeys casts back when a
  // document is read.
  json_object_set_new(object, key, json_integer(static_cast<json_int_t>(value)));
}

// One key of the item document: the JSON type its value must have and what reading it does.
struct DocumentKey {
  const char* key;
  int type;  // a json_type; JSON_TRUE stands for either boolean
  // Called only after hasType has accepted the value, so the readers below convert without
  // checking again.
  void (*read)(KSItem& item, json_t* value);
};

// Keys that need more than their own value are not listed: deferral_data and auto_swipe depend on
// other fields or objects, so finishServerDocument reads them once this table has been applied. A
// new plain key needs only a row here.
const DocumentKey kDocumentKeys[] = {
    {"_id", JSON_STRING, [](KSItem& item, json_t* v) { item.setItemID(stringOf(v)); }},
    {"created_at", JSON_INTEGER, [](KSItem& item, json_t* v) { item.setCreatedAt(json_integer_value(v)); }},
    {"acct_id", JSON_STRING, [](KSItem& item, json_t* v) { item.setAccountID(stringOf(v)); }},
    {"deferral_type", JSON_INTEGER,
     [](KSItem& item, json_t* v) { item.setDeferralType(static_cast<DeferralType>(json_integer_value(v))); }},
    {"loadedOnce", JSON_TRUE, [](KSItem& item, json_t* v) { item.setLoadedOnce(json_is_true(v)); }},
    {"list_id", JSON_STRING, [](KSItem& item, json_t* v) { item.setListID(stringOf(v)); }},
    {"saved_at", JSON_INTEGER, [](KSItem& item, json_t* v) { item.setSavedAt(json_integer_value(v)); }},
    {"master_rev", JSON_INTEGER, [](KSItem& item, json_t* v) { item.setMasterRev(json_integer_value(v)); }},
    {"modified_at", JSON_INTEGER, [](KSItem& item, json_t* v) { item.setModifiedAt(json_integer_value(v)); }},
    {"state", JSON_INTEGER,
     [](KSItem& item, json_t* v) { item.setState(static_cast<ItemState>(json_integer_value(v))); }},
    {"subject", JSON_STRING, [](KSItem& item, json_t* v) { item.setSubject(stringOf(v)); }},
    {"type", JSON_INTEGER,
     [](KSItem& item, json_t* v) { item.setType(static_cast<ItemType>(json_integer_value(v))); }},
    {"defer_read", JSON_TRUE, [](KSItem& item, json_t* v) { item.setDeferRead(json_is_true(v)); }},
};

// jansson gives true and false two different types, so comparing with JSON_TRUE alone would reject
// every false. The value must not be null, since json_typeof reads through the pointer;
// setFromServerKey has ruled that out.
bool hasType(json_t* value, int type) {
  return type == JSON_TRUE ? json_is_boolean(value) : json_typeof(value) == static_cast<json_type>(type);
}

// An item without a context counts as not persistent, so callers need no null check of their own.
bool isPersistent(const KestrunContext* context) {
  return context != nullptr && context->kind() == KestrunContext::kPersistentKind;
}

}  // namespace

// An unknown key, a JSON null or a value of the wrong type leaves the item as it was. For example,
// "state": "5" is a string where an integer is expected, so the current state stays. It follows
// that the server cannot clear a field by sending null.
void KSItem::setFromServerKey(const std::string& key, json_t* value) {
  if (value == nullptr || json_is_null(value)) return;
  for (const DocumentKey& entry : kDocumentKeys) {
    if (key != entry.key) continue;
    if (hasType(value, entry.type)) entry.read(*this, value);
    return;
  }
}

// Decides whether the document proves that the server holds the local change, and if so drops the
// queued request. It compares the document with the item's own modifiedAt and masterRev, so it has
// to run before setFromServerKey stores the document's values: afterwards both sides would be
// equal and a hidden item could never be confirmed.
void KSItem::acknowledgeServerSave(json_t* document) {
  // Without saved_at the document does not describe a saved version and confirms nothing.
  // json_object_get also returns null when the document itself is null or not an object, so those
  // stop here too.
  if (!isPersistent(context()) || json_object_get(document, "saved_at") == nullptr) return;
  json_t* state = json_object_get(document, "state");
  if (state == nullptr) return;
  // A version saved before the local change leaves that change unconfirmed: its queued update
  // stays and goes out again, or another device's older change would silently win.
  json_t* modified = json_object_get(document, "modified_at");
  // With a local modifiedAt of 2000, a document at 1500 stops here, while one at 2000 or later
  // goes on. A document without an integer modified_at is not held back by this test.
  if (json_is_integer(modified) && json_integer_value(modified) < modifiedAt()) return;
  if (json_is_integer(state) &&
      static_cast<ItemState>(json_integer_value(state)) == ItemState::ServerHidden) {
    // A hidden item is confirmed only by a new revision.
    json_t* rev = json_object_get(document, "master_rev");
    // If the item holds revision 7, a document with 7, with 0 or with no revision keeps the
    // request queued; one with 8 confirms it.
    if (!json_is_integer(rev) || json_integer_value(rev) == 0 || json_integer_value(rev) == masterRev())
      return;
  }
  json_t* id = json_object_get(document, "_id");
  // Confirmed by this document, the change is answered with its save time (held_fields.h).
  if (json_is_string(id)) libkestrun::offline_manager_remove_request(stringOf(id), libkestrun::savedAtOf(document));
}

// Relies on the state key having been read already, as deferral data counts only for an item in
// Later. The bucket is recomputed when the reminder time changed or a snooze type was sent, and is
// left alone otherwise.
void KSItem::readDeferralData(json_t* document) {
  json_t* data = json_object_get(document, "deferral_data");
  if (state() != ItemState::Later || !json_is_object(data)) return;
  json_t* remind = json_object_get(data, "remind_at");
  // A missing remind_at means no reminder, not "unchanged": an empty deferral_data object on an
  // item with a reminder resets it to unsetTime and still updates the bucket.
  const int64_t remindAtMs = json_is_integer(remind) ? json_integer_value(remind) : unsetTime;
  const bool remindChanged = remindAtMs != remindAt();
  if (remindChanged) setRemindAt(remindAtMs);
  json_t* snooze = json_object_get(data, "snooze_type");
  if (json_is_integer(snooze)) {
    setSnoozeType(static_cast<SnoozeType>(json_integer_value(snooze)));
  } else if (!remindChanged) {
    return;
  }
  updateDeferralBucket(0);
}

// The nested object is applied as a document of its own, and the item is then moved to the
// resulting rule. A document without an auto_swipe object leaves the present rule in place.
void KSItem::readAutoSwipe(json_t* document) {
  json_t* data = json_object_get(document, "auto_swipe");
  if (!json_is_object(data)) return;
  auto rule = std::static_pointer_cast<KSAutoSwipe>(
      KestrunContext::applyServerDocument(data, "auto_swipe", "_id", context()));
  std::shared_ptr<KSItem> self = std::static_pointer_cast<KSItem>(weak_from_this().lock());
  // The rule keeps its members by shared pointer, so an item that no shared_ptr owns cannot be
  // linked to it.
  if (!self) return;
  // The old rule lets go before the new one takes the item, also when both are the same rule. If
  // no rule came back, the item ends up without one.
  if (auto previous = autoSwipe()) previous->removeItem(self);
  if (rule) rule->addItem(self);
}

// Brings the item's place in a list into line with the state and list_id just read, so both keys
// must be in before it runs. The item must be owned by a shared_ptr, since shared_from_this throws
// otherwise.
void KSItem::updateListFromDocument() {
  auto self = std::static_pointer_cast<KSItem>(shared_from_this());
  if (state() != ItemState::List) {
    // setState has unfiled an item that left state 5; LISTID, which it keeps, goes here.
    if (auto filedIn = list()) filedIn->removeItem(self);
    setListID("");
    return;
  }
  std::shared_ptr<KSAccountList> current = accountList();
  // Already filed under the named account list, so the item is not taken out and put back for
  // nothing.
  if (current && current->listID() == listID()) return;
  if (listID().empty()) {
    if (auto filedIn = list()) filedIn->removeItem(self);
    return;
  }
  // An account list that has not arrived yet files the item itself on its first document.
  std::shared_ptr<KSAccountList> named = KSAccountList::fetchWithID(listID(), context());
  if (!named) return;
  // Reached only once the new account list is known. Until then the item stays where it was
  // instead of dropping out of both lists.
  if (current) {
    if (auto previous = current->parentList()) previous->removeItem(self);
  }
  if (auto parent = named->parentList()) parent->addItem(self, named);
}

// A new item is counted even if its state is not marked as changed. For other items the row's
// change mark decides, so this has to run while that mark is still set.
void KSItem::updateCountsForStateChange(bool isNew) {
  if (isNew || row_.is_changed_STATE()) {
    libkestrun::counts_manager_update_counts_for_state_change(previousState(), state(), accountID());
  }
}

// The locked pointer keeps the item alive while purge removes it from the context. Passing false
// lets its drafts go on as separate messages.
void KSItem::purgeIfDeletedForGood() {
  std::shared_ptr<KestrunObject> self = weak_from_this().lock();
  if (self) purge(std::static_pointer_cast<KSItem>(self), context(), false);
}

// Runs after every key has gone through setFromServerKey, because the steps below read the final
// state, list and times. Counts are updated before the purge, so a change to Deleted is still
// counted while the item exists. Outside a persistent context nothing here applies.
void KSItem::finishServerDocument(json_t* document) {
  if (!isPersistent(context())) return;
  const bool isNew = isInserted();
  foldInEmailsOnce();
  readDeferralData(document);
  readAutoSwipe(document);
  updateListFromDocument();
  updateCountsForStateChange(isNew);
  readSyncData(document);
  if (state() == ItemState::Deleted) {
    // Nothing more is written to a purged item: a change now would turn its deletion back into
    // an update (or bring a forgotten new item back as an insert).
    purgeIfDeletedForGood();
    return;
  }
  foldInDraftsOnce();
  // The test keeps later documents from setting the field again, which would be one more change to
  // the item.
  if (!loadedOnce()) setLoadedOnce(true);
}

// Returns a new reference, which both callers hand on to json_object_set_new. Unset values are
// left out, which matches readDeferralData: a missing remind_at is read as unsetTime. With neither
// value set the result is an empty object.
json_t* KSItem::deferralDataJson() const {
  json_t* data = json_object();
  if (remindAt() != unsetTime) json_object_set_new(data, "remind_at", json_integer(remindAt()));
  if (snoozeType() != SnoozeType::None) setEnum(data, "snooze_type", snoozeType());
  return data;
}

// Writes the whole item, and the caller owns the result. An empty list id and a revision of 0 mean
// "none" and are omitted. deferral_data appears only in state Later, the one state in which
// readDeferralData accepts it.
json_t* KSItem::toJson() {
  json_t* document = envelope();
  if (auto rule = autoSwipe()) json_object_set_new(document, "auto_swipe", rule->toJson());
  json_object_set_new(document, "created_at", json_integer(createdAt()));
  setEnum(document, "deferral_type", deferralType());
  if (state() == ItemState::Later) json_object_set_new(document, "deferral_data", deferralDataJson());
  if (!listID().empty()) setString(document, "list_id", listID());
  if (masterRev() != 0) json_object_set_new(document, "master_rev", json_integer(masterRev()));
  json_object_set_new(document, "modified_at", json_integer(modifiedAt()));
  setEnum(document, "prev_state", previousState());
  setEnum(document, "state", state());
  setString(document, "subject", subject());
  setEnum(document, "type", type());
  return document;
}

// The set holds property names, not document keys: "autoSwipeData" becomes auto_swipe and "listID"
// becomes list_id. Names without a branch are skipped, so a new property that should reach the
// server needs one here. The caller owns the result.
json_t* KSItem::changesToJson(const std::unordered_set<std::string>& properties) {
  json_t* document = envelope();
  for (const std::string& name : properties) {
    if (name == "autoSwipeData") {
      if (auto rule = autoSwipe()) json_object_set_new(document, "auto_swipe", rule->toJson());
    } else if (name == "createdAt") {
      json_object_set_new(document, "created_at", json_integer(createdAt()));
    } else if (name == "deferralType") {
      setEnum(document, "deferral_type", deferralType());
    } else if (name == "deferRead") {
      json_object_set_new(document, "defer_read", json_boolean(deferRead()));
    } else if (name == "deferralData") {
      json_object_set_new(document, "deferral_data", deferralDataJson());
    } else if (name == "listID") {
      if (!listID().empty()) setString(document, "list_id", listID());
    } else if (name == "masterRev") {
      if (masterRev() != 0) json_object_set_new(document, "master_rev", json_integer(masterRev()));
    } else if (name == "modifiedAt") {
      json_object_set_new(document, "modified_at", json_integer(modifiedAt()));
    } else if (name == "state") {
      setEnum(document, "state", state());
    } else if (name == "type") {
      setEnum(document, "type", type());
    }
  }
  // The known revision, previous state and subject go with every update, whether or not they were
  // named as changed. Writing master_rev a second time just replaces the same key.
  if (masterRev() != 0) json_object_set_new(document, "master_rev", json_integer(masterRev()));
  setEnum(document, "prev_state", previousState());
  setString(document, "subject", subject());
  return document;
}

// Every key written here has a row in kDocumentKeys, so the document can be read back through
// setFromServerKey. Without an account the result is null, which callers must check; otherwise
// they own it.
json_t* KSItem::makeDocument(const std::string& id, const std::string& subject,
                             const std::string& accountID) {
  if (accountID.empty()) return nullptr;
  // One clock reading serves both times, so a new item's created_at and modified_at are equal.
  const int64_t now = libkestrun::Utility::now_ms();
  json_t* document = json_object();
  setString(document, "_id", id);
  json_object_set_new(document, "created_at", json_integer(now));
  setString(document, "subject", subject);
  setString(document, "acct_id", accountID);
  setEnum(document, "state", ItemState::Archive);
  setEnum(document, "type", ItemType::Default);
  json_object_set_new(document, "modified_at", json_integer(now));
  json_object_set_new(document, "loadedOnce", json_true());
  return document;
}
