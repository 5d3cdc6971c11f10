/*
 * Applies server documents to an account list, keeps it under the parent list of the same name,
 * and hands its row to the context for storage. Single keys arrive through setFromServerKey, and
 * shouldApplyServerDocument turns a deletion into a detach and a delete. finishServerDocument
 * settles the parent first, then files the items, then marks the list as loaded. Column writes
 * reach the change listener on row_, and save picks insert, update or delete from the object's
 * state.
 */
#include "core/model/ks_account_list.h"

#include <utility>

#include "core/foundation/utility.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"

namespace {

// The length comes from Jansson, so a text with an embedded null character stays whole. The value
// must be a JSON string; callers test that first.
std::string accountListText(json_t* value) {
  return std::string(json_string_value(value), json_string_length(value));
}

void setText(json_t* object, const char* key, const std::string& text) {
  json_object_set_new(object, key, json_stringn(text.data(), text.size()));
}

}  // namespace

KSAccountList::KSAccountList(KestrunContext* context) : DBKestrunObject(context, false) {
  // Defaults go in before the listener is attached, so filling a new row reports nothing.
  setDefaults();
  registerChangeListener();
}

KSAccountList::KSAccountList(KestrunContext* context, CppSQLite3Query& query)
    : DBKestrunObject(context, true), row_(query) {
  registerChangeListener();
}

void KSAccountList::registerChangeListener() {
  // Through the row, so that the columns stored without a setter of their own report too.
  row_.row.change_callback = [this] {
    // Columns set before the id is known are not reported here; setListID reports the object once
    // the id arrives. The callback holds a bare this, so it must not run after this object is
    // gone.
    if (!id().empty()) reportFirstChange(changedColumnCount());
  };
}

void KSAccountList::setDefaults() {
  row_.set_CREATEDAT(unsetTime);
  clearChangedFields();
}

void KSAccountList::setFromServerKey(const std::string& key, json_t* value) {
  if (value == nullptr) return;
  if (key == "_id" && json_is_string(value)) {
    setListID(accountListText(value));
  } else if (key == "created_at" && json_is_integer(value)) {
    setCreatedAt(json_integer_value(value));
  } else if (key == "acct_id" && json_is_string(value)) {
    setAccountID(accountListText(value));
  } else if (key == "loadedOnce" && json_is_boolean(value)) {
    setLoadedOnce(json_is_true(value));
  } else if (key == "name" && json_is_string(value)) {
    setName(accountListText(value));
  } else if (key == "saved_at" && json_is_integer(value)) {
    setSavedAt(json_integer_value(value));
  }
}

void KSAccountList::save() {
  if (isInserted()) {
    context()->insertAccountList(row_);
  } else if (isUpdated()) {
    context()->updateAccountList(row_);
  } else if (isDeleted()) {
    context()->removeAccountList(row_.get_LISTID());
  }
}

void KSAccountList::setListID(std::string id) {
  if (row_.get_LISTID() == id) return;
  row_.set_LISTID(std::move(id));
  // lock gives null while no shared_ptr owns the object, where shared_from_this would throw. The
  // id is stored either way.
  std::shared_ptr<KestrunObject> self = weak_from_this().lock();
  if (self) context()->objectChanged(self);
}

std::shared_ptr<KSList> KSAccountList::parentList() {
  const auto reading = lockForRead();
  std::shared_ptr<KSList> cached = parentList_.lock();
  const std::string& id = row_.get_MPARENTLISTID();
  if (!cached && !id.empty()) {
    cached = context()->fetchList(id);
    parentList_ = cached;
  }
  return cached;
}

void KSAccountList::setParentList(const std::shared_ptr<KSList>& list) {
  // The stored parent counts even when it was never read: clearing a parent that only the column
  // names must still empty the column.
  std::shared_ptr<KSList> current = parentList();
  if (!list && !current) return;
  if (list && current && list->listID() != current->listID()) return;
  parentList_ = list;
  // An empty column means no parent: parentList does not fetch for it.
  row_.set_MPARENTLISTID(list ? list->listID() : std::string());
}

KSObjects<KSItem> KSAccountList::items() {
  const auto reading = lockForRead();
  if (!items_ && !listID().empty()) items_ = context()->itemsForAccountList(listID());
  return items_;
}

std::shared_ptr<KSAccountList> KSAccountList::fetchWithID(const std::string& listID,
                                                          KestrunContext* context) {
  if (listID.empty() || !context->accountListExists(listID)) return nullptr;
  return context->fetchAccountList(listID);
}

KSObjects<KSAccountList> KSAccountList::accountListsForAccount(const std::string& accountID,
                                                               KestrunContext* context) {
  return context->accountListsForAccount(accountID);
}

json_t* KSAccountList::newListDocument(const std::string& name, const std::string& accountID) {
  json_t* document = json_object();
  setText(document, "_id", generateID());
  setText(document, "name", name);
  json_object_set_new(document, "created_at", json_integer(libkestrun::Utility::now_ms()));
  setText(document, "acct_id", accountID);
  json_object_set_new(document, "loadedOnce", json_integer(1));
  return document;
}

bool KSAccountList::shouldApplyServerDocument(json_t* document) {
  // A missing "_deleted", or one that is not the JSON value true, such as the number 1, lets the
  // document through.
  if (!json_is_true(json_object_get(document, "_deleted"))) return true;
  // A strong reference, so this object outlives its removal from the context below.
  auto self = std::static_pointer_cast<KSAccountList>(shared_from_this());
  if (auto parent = parentList()) KSList::deleteList(self, parent, context());
  context()->deleteObject(self);
  return false;
}

void KSAccountList::updateParentList() {
  std::shared_ptr<KSList> parent = parentList();
  if (parent && parent->name() == name()) return;
  auto self = std::static_pointer_cast<KSAccountList>(shared_from_this());
  // setParentList ignores a different list while one is set, so the old parent has to go first.
  // Renamed from "Work" to "Home", the account list leaves "Work" and then joins the "Home" list.
  if (parent) KSList::deleteList(self, parent, context());
  if (auto list = KSList::findOrCreate(name(), context())) list->addAccountList(self);
}

void KSAccountList::attachItems() {
  std::shared_ptr<KSList> parent = parentList();
  if (!parent) return;
  KSObjects<KSItem> items;
  if (!loadedOnce()) {
    items = KSItem::itemsWithListIDOnly(listID(), context());
  } else if (row_.is_changed_MPARENTLISTID()) {
    items = this->items();
  }
  // Still null when the account list was loaded before and its parent column is unchanged, so a
  // repeated document files nothing again.
  if (!items) return;
  auto self = std::static_pointer_cast<KSAccountList>(shared_from_this());
  for (const auto& item : *items) parent->addItem(item, self);
}

void KSAccountList::finishServerDocument(json_t* document) {
  if (isDeleted() || context()->kind() != KestrunContext::kPersistentKind) return;
  updateParentList();
  attachItems();
  readSyncData(document);
  // Comes after attachItems, which reads this flag to recognise the first document; set earlier,
  // it would send attachItems to its later-document branch.
  if (!loadedOnce()) setLoadedOnce(true);
}

json_t* KSAccountList::toJson() {
  json_t* document = envelope();
  json_object_set_new(document, "created_at", json_integer(createdAt()));
  setText(document, "name", name());
  return document;
}

// The set holds property names, not document keys: "createdAt" becomes "created_at". Other names
// are passed over, so a change of the account alone yields just the envelope.
json_t* KSAccountList::changesToJson(const std::unordered_set<std::string>& properties) {
  json_t* document = envelope();
  for (const std::string& property : properties) {
    if (property == "createdAt") {
      json_object_set_new(document, "created_at", json_integer(createdAt()));
    } else if (property == "name") {
      setText(document, "name", name());
    }
  }
  return document;
}
