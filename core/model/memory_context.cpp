/*
 * Keeps model objects in one map for the whole process and announces new ones to the live queries
 * without a database write. createObject and insertItem put an object into the pending set and the
 * map through keep; insertEmail does this itself, so that its duplicate test and its insertion
 * share one lock. The fetches cast by table name, so a table must hold objects of one class.
 * commit passes the pending objects on and has to come before reset or clearStore, which drop them
 * unannounced.
 */
#include "core/model/memory_context.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/model/ks_account_list.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/model/object_key.h"
#include "core/model/query_updater.h"

namespace {

using Store =
    std::unordered_map<libkestrun::ObjectKey, std::shared_ptr<KestrunObject>, libkestrun::ObjectKeyHash>;

// std::mutex is not recursive: code that holds it must not call storedObject, storedObjects,
// stored or keep, which lock it again.
std::mutex store_mutex;
// The map is built on the first call. The reference comes back unguarded, so a caller locks
// store_mutex first and holds it for as long as it uses the map or an iterator into it.
Store& object_store() {
  static Store store;
  return store;
}

}  // namespace

MemoryContext::MemoryContext() : MemoryContext(kMemoryKind) {}

// The kind goes to the base class and does not select a store: contexts of different kinds see the
// same objects.
MemoryContext::MemoryContext(int kind) : KestrunContext(kind) {}

std::shared_ptr<KestrunObject> MemoryContext::storedObject(const std::string& table, const std::string& id) {
  if (id.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(store_mutex);
  auto found = object_store().find(libkestrun::ObjectKey{table, id});
  // The pointer is copied before the lock is released, so the object survives a clearStore that
  // runs right afterwards.
  return found == object_store().end() ? nullptr : found->second;
}

// Returns copies of the pointers, so callers sort them or run a predicate with the mutex free; a
// predicate may therefore query the store itself. A table without objects gives an empty vector.
std::vector<std::shared_ptr<KestrunObject>> MemoryContext::storedObjects(const std::string& table) {
  std::vector<std::shared_ptr<KestrunObject>> objects;
  std::lock_guard<std::mutex> lock(store_mutex);
  // There is no index by table, so this walks the objects of all tables: with 10 items and 500
  // e-mails, asking for the items tests 510 keys.
  for (const auto& [key, object] : object_store()) {
    if (key.table == table) objects.push_back(object);
  }
  return objects;
}

bool MemoryContext::stored(const std::string& table, const std::string& id) {
  std::lock_guard<std::mutex> lock(store_mutex);
  return object_store().count(libkestrun::ObjectKey{table, id}) != 0;
}

// The key uses the object's own tableName(), while the fetches use literals such as "KSITEM"; the
// two must agree, or the object is stored where its fetch does not look. The pending set is filled
// before locking because the mutex guards the map alone.
void MemoryContext::keep(const std::shared_ptr<KestrunObject>& object, const std::string& id) {
  pending().add(object);
  std::lock_guard<std::mutex> lock(store_mutex);
  object_store()[libkestrun::ObjectKey{object->tableName(), id}] = object;
}

void MemoryContext::clearStore() {
  // Declared outside the inner block so that it outlives the lock. Objects whose last reference
  // was in the map are destroyed when the function returns, after reset().
  Store released;
  {
    std::lock_guard<std::mutex> lock(store_mutex);
    // The swap takes constant time however many objects there are, so other threads wait only
    // briefly, and it leaves the shared map empty and usable.
    released.swap(object_store());
  }
  // The objects are released outside the mutex.
  reset();
}

KSQueryRows MemoryContext::allItems() {
  auto items = std::make_shared<std::vector<std::shared_ptr<KestrunObject>>>(storedObjects("KSITEM"));
  // The comparison must stay strict, as std::sort requires: stamps 100, 300, 200 become 300, 200,
  // 100, but with >= two equal stamps would each claim to come first, which is undefined
  // behaviour. The cast relies on the "KSITEM" table holding KSItem objects.
  std::sort(items->begin(), items->end(), [](const auto& a, const auto& b) {
    return static_cast<const KSItem&>(*a).threadTimestamp() >
           static_cast<const KSItem&>(*b).threadTimestamp();
  });
  return items;
}

void MemoryContext::commit(libkestrun::ChangeSet& changes) {
  if (pending().empty()) return;
  // The changes are added to the caller's set, so entries already in it go to the queries together
  // with the new ones.
  for (const auto& object : pending().take()) recordChange(changes, object);
  libkestrun::query_updater_update_queries(changes, false);
}

// After createObject("KSITEM", "a") and reset(), fetchItem("a") still finds the item, but the next
// commit does not report it.
void MemoryContext::reset() { pending().clear(); }

// Each branch builds the concrete class because the id setter differs. The id is set before keep
// stores the object, so a thread that finds it in the map sees it with its id.
std::shared_ptr<KestrunObject> MemoryContext::createObject(const std::string& table, const std::string& id) {
  std::shared_ptr<KestrunObject> object;
  if (table == "KSITEM") {
    auto item = std::make_shared<KSItem>(this);
    item->setItemID(id);
    object = item;
  } else if (table == "KSEMAIL") {
    auto email = std::make_shared<KSEmail>(this);
    email->set_EMAILID(id);
    object = email;
  } else if (table == "KSCONTACT") {
    auto contact = std::make_shared<KSContact>(this);
    contact->setContactID(id);
    object = contact;
  } else if (table == "KSLIST") {
    auto list = std::make_shared<KSList>(this);
    list->setListID(id);
    object = list;
  } else if (table == "KSACCOUNTLIST") {
    auto accountList = std::make_shared<KSAccountList>(this);
    accountList->setListID(id);
    object = accountList;
  } else {
    // Nothing has been stored or made pending at this point. "KSAUTOSWIPE" ends here too.
    return nullptr;
  }
  keep(object, id);
  return object;
}

// These tests look for the key alone, so an object marked as deleted still exists until
// clearStore.
bool MemoryContext::accountListExists(const std::string& id) { return stored("KSACCOUNTLIST", id); }
bool MemoryContext::contactExists(const std::string& id) { return stored("KSCONTACT", id); }
bool MemoryContext::emailExists(const std::string& id) { return stored("KSEMAIL", id); }
bool MemoryContext::itemExists(const std::string& id) { return stored("KSITEM", id); }
bool MemoryContext::listExists(const std::string& id) { return stored("KSLIST", id); }
bool MemoryContext::autoSwipeExists(const std::string& id) { return stored("KSAUTOSWIPE", id); }

// The cast in fetchObject is unchecked, so each table name here must be paired with the class that
// createObject makes for it. A missing object passes through as null.
std::shared_ptr<KSAccountList> MemoryContext::fetchAccountList(const std::string& id) {
  return fetchObject<KSAccountList>("KSACCOUNTLIST", id);
}
std::shared_ptr<KSContact> MemoryContext::fetchContact(const std::string& id) {
  return fetchObject<KSContact>("KSCONTACT", id);
}
std::shared_ptr<KSEmail> MemoryContext::fetchEmail(const std::string& id) {
  return fetchObject<KSEmail>("KSEMAIL", id);
}
std::shared_ptr<KSItem> MemoryContext::fetchItem(const std::string& id) {
  return fetchObject<KSItem>("KSITEM", id);
}
std::shared_ptr<KSList> MemoryContext::fetchList(const std::string& id) { return fetchObject<KSList>("KSLIST", id); }
// Search results carry no auto-swipe rules: none is made here, so the fetch finds nothing.
std::shared_ptr<KSAutoSwipe> MemoryContext::fetchAutoSwipe(const std::string&) { return nullptr; }

void MemoryContext::insertEmail(const libkestrun::internal::Email& row) {
  std::shared_ptr<KSEmail> email;
  {
    libkestrun::ObjectKey key{"KSEMAIL", row.get_EMAILID()};
    // The test and the insertion share this lock; otherwise two inserts of the same id could both
    // find it absent.
    std::lock_guard<std::mutex> lock(store_mutex);
    // An e-mail row never replaces a stored e-mail.
    if (object_store().count(key) != 0) return;
    // Built after the test, so a duplicate row costs no object and adds nothing to the pending
    // set. The constructor runs under the mutex and must not read the store.
    email = std::make_shared<KSEmail>(this, row);
    object_store().emplace(std::move(key), email);
  }
  pending().add(email);
}

// Holders of a pointer fetched earlier keep the old object and do not see the new row; they have
// to fetch again.
void MemoryContext::insertItem(const libkestrun::internal::Item& row) {
  // An item row always replaces the stored item with a new object.
  keep(std::make_shared<KSItem>(this, row), row.get_ITEMID());
}

// Scans the stored e-mails and keeps those whose parent is the item, in no defined order. The
// lambda may capture itemID by reference because fetchObjects is done with it before returning.
KSObjects<KSEmail> MemoryContext::emailsForItem(const std::string& itemID) {
  return fetchObjects<KSEmail>("KSEMAIL",
                               [&](const KSEmail& email) { return email.get_PARENTITEMID() == itemID; });
}

// The three recipient lookups return an empty vector instead of null, so a caller can loop over
// the result without a test.
KSObjects<KSContact> MemoryContext::toContactsForEmail(const std::string&) {
  return std::make_shared<std::vector<std::shared_ptr<KSContact>>>();
}
KSObjects<KSContact> MemoryContext::ccContactsForEmail(const std::string&) {
  return std::make_shared<std::vector<std::shared_ptr<KSContact>>>();
}
KSObjects<KSContact> MemoryContext::bccContactsForEmail(const std::string&) {
  return std::make_shared<std::vector<std::shared_ptr<KSContact>>>();
}

// From here on, writes are dropped without an error and add nothing for commit to report. Lookups
// that return a pointer give null, not an empty list, so a caller must test it before use.
void MemoryContext::insertAccountList(const libkestrun::internal::List&) {}
void MemoryContext::updateAccountList(const libkestrun::internal::List&) {}
void MemoryContext::removeAccountList(const std::string&) {}
KSObjects<KSAccountList> MemoryContext::accountListsForAccount(const std::string&) { return nullptr; }
void MemoryContext::insertContact(const libkestrun::internal::LocalContact&) {}
void MemoryContext::updateContact(const libkestrun::internal::LocalContact&) {}
void MemoryContext::removeContact(const std::string&) {}
KSObjects<KSEmail> MemoryContext::emailsWithBccContact(const std::string&) { return nullptr; }
KSObjects<KSEmail> MemoryContext::emailsWithCcContact(const std::string&) { return nullptr; }
KSObjects<KSEmail> MemoryContext::emailsWithToContact(const std::string&) { return nullptr; }
KSObjects<KSEmail> MemoryContext::emailsFromContact(const std::string&) { return nullptr; }
KSObjects<KSEmail> MemoryContext::emailsWithReplyToContact(const std::string&) { return nullptr; }
KSObjects<KSContact> MemoryContext::contactForEmailAddress(const std::string&) { return nullptr; }
KSObjects<KSContact> MemoryContext::contactsForEmailAddress(const std::string&) { return nullptr; }
std::shared_ptr<std::vector<KSConvoItem>> MemoryContext::convoItemsForItem(const std::string&) {
  return nullptr;
}
std::shared_ptr<std::vector<libkestrun::internal::Draft>> MemoryContext::draftsForItem(const std::string&) {
  return nullptr;
}
std::shared_ptr<std::vector<KSConvoItem>> MemoryContext::convoItemsForDraft(const std::string&) {
  return nullptr;
}
// The stored e-mail stays as it was. To change it, use the object that fetchEmail returns, which
// is the stored one itself.
void MemoryContext::updateEmail(const libkestrun::internal::Email&) {}
void MemoryContext::removeEmail(const std::string&) {}
void MemoryContext::addToRecipient(const std::string&, const std::string&) {}
void MemoryContext::removeToRecipients(const std::string&) {}
void MemoryContext::addCcRecipient(const std::string&, const std::string&) {}
void MemoryContext::removeCcRecipients(const std::string&) {}
void MemoryContext::addBccRecipient(const std::string&, const std::string&) {}
void MemoryContext::removeBccRecipients(const std::string&) {}
// Gives null even when the item has stored e-mails; emailsForItem is the lookup that scans for
// them.
KSObjects<KSEmail> MemoryContext::emailsWithParentItem(const std::string&) { return nullptr; }
KSObjects<KSEmail> MemoryContext::emailsForAccount(const std::string&) { return nullptr; }
// New row data for an item takes effect through insertItem, which replaces the object.
void MemoryContext::updateItem(const libkestrun::internal::Item&) {}
void MemoryContext::removeItem(const std::string&) {}
KSObjects<KSItem> MemoryContext::itemsInState(libkestrun::ItemState) { return nullptr; }
KSObjects<KSItem> MemoryContext::inboxItemsForAccount(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::itemsForAccount(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::listItemsForList(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::itemsForAccountList(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::itemsWithListIDOnly(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::itemsToPurge() { return nullptr; }
KSObjects<KSItem> MemoryContext::oldestInboxItemForAccount(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::newestItem() { return nullptr; }
KSObjects<KSItem> MemoryContext::newestDraftOnlyItem() { return nullptr; }
// The counts do not look at the store: with three stored items this is still 0, while allItems
// returns all three.
int MemoryContext::countItems() { return 0; }
int MemoryContext::countItemsInState(libkestrun::ItemState) { return 0; }
int MemoryContext::countInboxItemsForAccount(const std::string&) { return 0; }
int MemoryContext::countUnreadInboxItems() { return 0; }
int MemoryContext::countListItems(const std::string&) { return 0; }
int MemoryContext::countSentItems() { return 0; }
int MemoryContext::countAutoSwipedItems() { return 0; }
int MemoryContext::countItemsWithDrafts() { return 0; }
// A list enters the store through createObject("KSLIST", id), not through a row.
void MemoryContext::insertList(const libkestrun::internal::UserList&) {}
void MemoryContext::updateList(const libkestrun::internal::UserList&) {}
void MemoryContext::removeList(const std::string&) {}
KSObjects<KSAccountList> MemoryContext::accountListsForList(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::itemsForList(const std::string&) { return nullptr; }
KSObjects<KSList> MemoryContext::listsMatchingName(const std::string&) { return nullptr; }
void MemoryContext::insertAutoSwipe(const libkestrun::internal::AutoSwipe&) {}
void MemoryContext::updateAutoSwipe(const libkestrun::internal::AutoSwipe&) {}
void MemoryContext::removeAutoSwipe(const std::string&) {}
KSObjects<KSItem> MemoryContext::itemsForAutoSwipe(const std::string&) { return nullptr; }
KSQueryRows MemoryContext::activeAutoSwipesForUser(const std::string&) { return nullptr; }
KSObjects<KSAutoSwipe> MemoryContext::orphanAutoSwipes() { return nullptr; }
KSQueryRows MemoryContext::itemsForAutoSwipeByDate(const std::string&) { return nullptr; }
KSQueryRows MemoryContext::searchActiveAutoSwipes(const std::string&, const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::deviceDeferredItems(libkestrun::SnoozeType, const std::string&) {
  return nullptr;
}
// Objects of a removed account stay in the store and can still be fetched until clearStore empties
// it.
void MemoryContext::removeItemsForAccount(const std::string&) {}
void MemoryContext::removeEmailsForAccount(const std::string&) {}
void MemoryContext::removeAccountListsForAccount(const std::string&) {}
KSObjects<KSContact> MemoryContext::priorityContacts() { return nullptr; }
KSObjects<KSContact> MemoryContext::nonPriorityContactsMatching(const std::string&) { return nullptr; }
KSObjects<KSContact> MemoryContext::contactsMatching(const std::string&) { return nullptr; }
KSQueryRows MemoryContext::contactsMatchingQuery(const std::string&) { return nullptr; }
KSObjects<KSContact> MemoryContext::contactsByScore() { return nullptr; }
KSQueryRows MemoryContext::contactsByScoreQuery() { return nullptr; }
KSQueryRows MemoryContext::emailsForItemByDateQuery(const std::string&) { return nullptr; }
KSQueryRows MemoryContext::itemQuery(const std::string&) { return nullptr; }
KSQueryRows MemoryContext::emailQuery(const std::string&) { return nullptr; }
KSObjects<KSItem> MemoryContext::inboxItemsModifiedSince(int64_t) { return nullptr; }
KSObjects<KSItem> MemoryContext::unreadInboxItemsModifiedAfter(int64_t) { return nullptr; }
KSQueryRows MemoryContext::listsQuery() { return nullptr; }
KSObjects<KSList> MemoryContext::lists() { return nullptr; }
KSQueryRows MemoryContext::nonEmptyListsQuery() { return nullptr; }
KSQueryRows MemoryContext::listsMatchingNameQuery(const std::string&) { return nullptr; }
KSQueryRows MemoryContext::laterItemsQuery() { return nullptr; }
KSQueryRows MemoryContext::archiveItemsSinceQuery(int64_t) { return nullptr; }
KSQueryRows MemoryContext::inboxItemsSinceQuery(int64_t) { return nullptr; }
KSObjects<KSItem> MemoryContext::inboxItems(int) { return nullptr; }
KSQueryRows MemoryContext::listItemsSinceQuery(int64_t, const std::string&) { return nullptr; }
KSQueryRows MemoryContext::inboxItemsSinceForAccountQuery(int64_t, const std::string&) { return nullptr; }
KSQueryRows MemoryContext::sentItemsSinceQuery(int64_t) { return nullptr; }
KSQueryRows MemoryContext::autoSwipedItemsSinceQuery(int64_t) { return nullptr; }
KSQueryRows MemoryContext::itemsWithDraftsSinceQuery(int64_t) { return nullptr; }
KSQueryRows MemoryContext::trashItemsQuery() { return nullptr; }
KSQueryRows MemoryContext::spamItemsQuery() { return nullptr; }
// Null here does not mean that nothing matched; stored items are read through allItems.
KSQueryRows MemoryContext::quickSearchItems(const std::string&, const std::string&) { return nullptr; }
KSQueryRows MemoryContext::fullSearchItems(const std::string&, const std::string&) { return nullptr; }
