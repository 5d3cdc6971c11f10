/*
 * Keeps model objects in a cache by table and id, collects the changed ones in pending_, and turns
 * server documents into object changes. A document goes through applyServerDocument, which checks
 * it, fetches or creates its object, lets a persistent context refuse it, strips the members held
 * by local changes and then sets the rest key by key. recordChange files an object under one kind
 * of change and clears its flags. Cache entries draw on cachePool_, so they must be gone before
 * that pool is released.
 */
#include "core/model/kestrun_context.h"

#include <utility>

#include "brelt/log.h"
#include "core/model/document_rules.h"
#include "core/model/draft_object.h"
#include "core/model/ks_account_list.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/model/held_fields.h"

namespace {

// The explicit length keeps text that contains NUL characters whole. The value must be a JSON
// string: for anything else jansson returns a null pointer, so callers check first.
std::string context_text(const json_t* value) {
  return std::string(json_string_value(value), json_string_length(value));
}

template <class T>
std::shared_ptr<KestrunObject> make(KestrunContext* context) {
  return std::make_shared<T>(context);
}

// Taking the member function as a template argument gives each fetch method a plain function of
// one common signature, which a table row can store, and converts the typed pointer to the base
// type.
template <class T, std::shared_ptr<T> (KestrunContext::*Fetch)(const std::string&)>
std::shared_ptr<KestrunObject> fetch(KestrunContext* context, const std::string& id) {
  return (context->*Fetch)(id);
}

// One row per server document type: its table, and how an object of it is made and fetched. A type
// without a class would apply no document.
struct DocumentClass {
  const char* docType;
  const char* table;
  std::shared_ptr<KestrunObject> (*make)(KestrunContext* context);
  std::shared_ptr<KestrunObject> (*fetch)(KestrunContext* context, const std::string& id);
};

// The names cross over here: a "devicelist" document belongs to KSLIST, while a "list" document
// belongs to KSACCOUNTLIST. A table added here also needs a branch in objectExists.
const DocumentClass kDocumentClasses[] = {
    {"email", "KSEMAIL", make<KSEmail>, fetch<KSEmail, &KestrunContext::fetchEmail>},
    {"item", "KSITEM", make<KSItem>, fetch<KSItem, &KestrunContext::fetchItem>},
    {"contact", "KSCONTACT", make<KSContact>, fetch<KSContact, &KestrunContext::fetchContact>},
    {"devicelist", "KSLIST", make<KSList>, fetch<KSList, &KestrunContext::fetchList>},
    {"list", "KSACCOUNTLIST", make<KSAccountList>, fetch<KSAccountList, &KestrunContext::fetchAccountList>},
    {"auto_swipe", "KSAUTOSWIPE", make<KSAutoSwipe>, fetch<KSAutoSwipe, &KestrunContext::fetchAutoSwipe>},
};

const DocumentClass* classOfType(const std::string& docType) {
  for (const DocumentClass& row : kDocumentClasses) {
    if (docType == row.docType) return &row;
  }
  return nullptr;
}

const DocumentClass* classOfTable(const std::string& table) {
  for (const DocumentClass& row : kDocumentClasses) {
    if (table == row.table) return &row;
  }
  return nullptr;
}

}  // namespace

KestrunContext::KestrunContext(int kind) : kind_(kind) {}

KestrunContext::~KestrunContext() = default;

void KestrunContext::objectChanged(const std::shared_ptr<KestrunObject>& object) {
  object->setUpdated(true);
  pending_.add(object);
}

// An object that is still marked inserted is simply forgotten, so no deletion is queued for it.
// Any other is marked, queued and put in the cache, where a lookup finds the marked object.
void KestrunContext::deleteObject(const std::shared_ptr<KestrunObject>& object) {
  if (object->isInserted()) {
    pending_.remove(object.get());
    uncacheObject(object->tableName(), object->id(), *object);
    return;
  }
  object->setDeleted(true);
  cacheObject(object);
  pending_.add(object);
}

void KestrunContext::recordChange(libkestrun::ChangeSet& changes,
                                  const std::shared_ptr<KestrunObject>& object) {
  using libkestrun::ConsumerChangeType;
  libkestrun::TableChangeSet& table = changes[object->tableName()];
  auto& inserted = table[ConsumerChangeType::Insert];
  auto& deleted = table[ConsumerChangeType::Delete];
  auto& updated = table[ConsumerChangeType::Update];
  // Only one kind is recorded, and insertion wins: an object both inserted and updated is listed
  // as an insert alone.
  if (object->isInserted()) {
    inserted.insert(object->id());
  } else if (object->isDeleted()) {
    deleted.insert(object->id());
  } else if (object->isUpdated()) {
    updated.insert(object->id());
  }
  // With the flags and changed fields cleared, recording the same object again adds nothing until
  // it changes once more.
  object->setInserted(false);
  object->setUpdated(false);
  object->setDeleted(false);
  object->clearChangedFields();
}

void KestrunContext::releaseUnheldObjects() {
  if (!pending_.empty() || readMutex_ != nullptr) return;
  bool droppedAny = false;
  // Destroying one object can drop the last outside reference to another that this pass has
  // already gone by, so passes repeat until one removes nothing.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (auto it = cache_.begin(); it != cache_.end();) {
      // A count of 1 means that the cache is the sole owner. That test holds only while no other
      // thread can copy the pointer.
      if (it->second.use_count() == 1) {
        it = cache_.erase(it);
        dropped = true;
      } else {
        ++it;
      }
    }
    droppedAny = droppedAny || dropped;
  }
  if (droppedAny) compactCache();
}

void KestrunContext::compactCache() {
  // The pool keeps erased entries on its free lists until it is released: after an account
  // snapshot, a whole mailbox's worth for the life of the program. The survivors are the objects
  // someone still holds, usually few.
  std::vector<std::pair<std::string, std::shared_ptr<KestrunObject>>> kept;
  kept.reserve(cache_.size());
  // Keys are copied into ordinary strings because the originals live in the pool that clearCache
  // releases; the moved pointers keep the objects alive meanwhile.
  for (auto& [key, object] : cache_) kept.emplace_back(std::string(key), std::move(object));
  clearCache();
  for (auto& [key, object] : kept) cache_.try_emplace(CacheKey(key, &cachePool_), std::move(object));
}

std::shared_ptr<KestrunObject> KestrunContext::wrapDraft(const Draft& draft, bool fromServer) {
  auto wrapper = std::make_shared<DraftObject>(this, draft, fromServer);
  pending_.add(wrapper);
  // Replaces whatever the cache had under the same table and id, so later lookups return this
  // wrapper.
  cacheObject(wrapper);
  return wrapper;
}

std::shared_ptr<KestrunObject> KestrunContext::insertDraft(const Draft& draft) {
  return wrapDraft(draft, false);
}

std::shared_ptr<KestrunObject> KestrunContext::updateDraft(const Draft& draft) {
  return wrapDraft(draft, true);
}

// The wrapper is already queued and cached when the mark is set; this works because they share the
// one object.
void KestrunContext::deleteDraft(const Draft& draft) { insertDraft(draft)->setDeleted(true); }

std::string KestrunContext::tableForDocType(const std::string& docType) {
  const DocumentClass* found = classOfType(docType);
  return found == nullptr ? std::string() : found->table;
}

// An unknown table reads as absent. For applyServerDocument that means creating a new object, even
// if a row with that id is stored.
bool KestrunContext::objectExists(const std::string& id, const std::string& table, KestrunContext* context) {
  if (id.empty()) return false;
  if (table == "KSACCOUNTLIST") return context->accountListExists(id);
  if (table == "KSAUTOSWIPE") return context->autoSwipeExists(id);
  if (table == "KSCONTACT") return context->contactExists(id);
  if (table == "KSEMAIL") return context->emailExists(id);
  if (table == "KSITEM") return context->itemExists(id);
  if (table == "KSLIST") return context->listExists(id);
  return false;
}

std::shared_ptr<KestrunObject> KestrunContext::fetchObject(json_t* document, const std::string& docType,
                                                           const std::string& idKey,
                                                           KestrunContext* context) {
  json_t* value = json_object_get(document, idKey.c_str());
  if (!json_is_string(value)) return nullptr;
  const DocumentClass* found = classOfType(docType);
  if (found == nullptr || found->fetch == nullptr) return nullptr;
  return found->fetch(context, context_text(value));
}

std::shared_ptr<KestrunObject> KestrunContext::applyDocumentFields(
    const std::shared_ptr<KestrunObject>& object, json_t* document) {
  const char* key;
  json_t* value;
  json_object_foreach(document, key, value) { object->setFromServerKey(key, value); }
  // Runs after the loop because keys arrive in the document's own order; only here have all the
  // fields been set.
  object->finishServerDocument(document);
  return object;
}

// Returns null when the document is not applied: no document, a missing or empty id, an unknown
// type, a reported fault, or a refusal by the object. Each check comes before any field is set, so
// a rejected document leaves an existing object's fields alone.
std::shared_ptr<KestrunObject> KestrunContext::applyServerDocument(json_t* document,
                                                                   const std::string& docType,
                                                                   const std::string& idKey,
                                                                   KestrunContext* context,
                                                                   libkestrun::HeldFields* held) {
  if (document == nullptr) return nullptr;
  json_t* value = json_object_get(document, idKey.c_str());
  // An empty id would be stored under an empty key and collide with every later such document.
  if (!json_is_string(value) || json_string_length(value) == 0) return nullptr;
  const std::string id = context_text(value);
  const std::string table = tableForDocType(docType);
  if (table.empty()) return nullptr;
  const std::string fault = libkestrun::documentFault(document, docType);
  if (!fault.empty()) {
    brelt::log_error("KestrunContext", "refused " + docType + " document \"" + id + "\": " + fault);
    return nullptr;
  }

  std::shared_ptr<KestrunObject> object;
  // If the fetch yields nothing despite the existence check, the object is created as though it
  // were new.
  if (objectExists(id, table, context)) object = fetchObject(document, docType, idKey, context);
  bool created = false;
  if (!object) {
    object = context->createObject(table, id);
    if (!object) return nullptr;
    created = true;
  }
  if (context->kind() == kPersistentKind && !object->shouldApplyServerDocument(document)) {
    // createObject has already queued and cached the new object, so a refusal has to undo both; an
    // existing object stays where it is.
    if (created) {
      context->deleteObject(object);
      // The new object was cached under the document's id, which it does not carry yet.
      context->uncacheObject(table, id, *object);
    }
    return nullptr;
  }
  // Gets the document as it arrived, since the copy made next may lack members and carry a lowered
  // "saved_at".
  object->acknowledgeServerSave(document);
  patch::JanssonPtr kept = held != nullptr ? held->without(id, docType, document) : nullptr;
  return applyDocumentFields(object, kept ? kept.get() : document);
}

void KestrunContext::reset() {
  clearCache();
  pending_.clear();
}

void KestrunContext::clearCache() {
  // Swapped out rather than cleared: a cleared map keeps its buckets, which the pool holds.
  decltype(cache_)(&cachePool_).swap(cache_);
  cachePool_.release();
}

// The NUL between the parts keeps pairs apart that would otherwise join to the same text: "AB"
// with "C" and "A" with "BC". Stored keys use the cache's pool, while lookups build theirs in the
// default resource.
KestrunContext::CacheKey KestrunContext::cacheKey(const std::string& table, const std::string& id,
                                                  std::pmr::memory_resource* memory) {
  CacheKey key(memory);
  key.reserve(table.size() + 1 + id.size());
  key.append(table).push_back('\0');
  key.append(id);
  return key;
}

void KestrunContext::insertCached(const std::string& table, const std::string& id,
                                  std::shared_ptr<KestrunObject> object) {
  cache_.insert_or_assign(cacheKey(table, id, &cachePool_), std::move(object));
}

void KestrunContext::beginRowProbe() {
  probing_ = true;
  probeStatements_ = 0;
  probe_.reset();
}

// Ends the probe and yields a row only if exactly one statement was counted; with 0 or 2 the
// result is empty even if a row was offered.
std::optional<KestrunContext::RowProbe> KestrunContext::takeRowProbe() {
  probing_ = false;
  // The exchange empties probe_ in every case; moving from an optional alone would leave it
  // engaged with a moved-from value.
  std::optional<RowProbe> probe = std::exchange(probe_, std::nullopt);
  return probeStatements_ == 1 ? std::move(probe) : std::nullopt;
}

void KestrunContext::offerRowProbe(RowProbe probe) {
  // Offers outside a probe are ignored, and within one the last offer wins.
  if (probing_) probe_ = std::move(probe);
}

void KestrunContext::offerKeptRows(std::string table, KeptRows rows) {
  keptTable_ = std::move(table);
  kept_ = std::move(rows);
}

void KestrunContext::withdrawKeptRows() {
  keptTable_.clear();
  KeptRows().swap(kept_);  // clear() would keep the buckets of every row
}

std::shared_ptr<KestrunObject> KestrunContext::keptRow(const std::string& id) const {
  auto found = kept_.find(keptRowKey(id));
  // A matching key is not taken as proof, so the object's own id is compared as well. keptTable_
  // is not consulted here; the caller has to match the table.
  if (found == kept_.end() || (*found->second)->id() != id) return nullptr;
  return *found->second;
}

std::shared_ptr<KestrunObject> KestrunContext::newObject(const std::string& table) {
  const DocumentClass* found = classOfTable(table);
  if (found == nullptr || found->make == nullptr) return nullptr;
  return found->make(this);
}

std::shared_ptr<KestrunObject> KestrunContext::createObject(const std::string& table, const std::string& id) {
  std::shared_ptr<KestrunObject> object = newObject(table);
  if (!object) return nullptr;
  pending_.add(object);
  // Cached under the id passed in rather than through cacheObject, which would use the object's
  // own id, not yet set at this point.
  insertCached(table, id, object);
  return object;
}

// These versions keep no drafts: removing does nothing, both saves report false and a fetch finds
// nothing.
void KestrunContext::remove(const Draft&, bool) {}
bool KestrunContext::save(const Draft&) { return false; }
bool KestrunContext::save_from_server(const Draft&) { return false; }
std::optional<KestrunContext::Draft> KestrunContext::fetchDraft(const std::string&) { return std::nullopt; }

std::shared_ptr<KestrunObject> KestrunContext::cachedObject(const std::string& table,
                                                            const std::string& id) const {
  auto found = cache_.find(cacheKey(table, id, std::pmr::get_default_resource()));
  return found == cache_.end() ? nullptr : found->second;
}

void KestrunContext::cacheObject(const std::shared_ptr<KestrunObject>& object) {
  insertCached(object->tableName(), object->id(), object);
}

void KestrunContext::uncacheObject(const std::string& table, const std::string& id,
                                   const KestrunObject& object) {
  auto found = cache_.find(cacheKey(table, id, std::pmr::get_default_resource()));
  // The address is compared so that an object which has since been replaced under the same key, as
  // wrapDraft can do, does not evict its successor.
  if (found != cache_.end() && found->second.get() == &object) cache_.erase(found);
}
