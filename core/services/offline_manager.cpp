/*
 * Keeps the user's changes until the server has answered them, and stores them so that they
 * outlive the process. Document changes sit in requests_, one per object, with requestIds_ leading
 * from a request id to its object; one already written to the connection moves to writtenQueue_
 * when a newer change of its object arrives. Preference, swipe and account-wide changes have plain
 * queues. addRequest() files a change, requestToWrite() and the send methods mark document
 * requests as written, and answers or confirming documents remove them. The state is guarded by
 * mutex_, and the outermost Lock finishes tasks and applies handed-back documents after unlocking.
 */
#include "core/services/offline_manager.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "brelt/uuid.h"
#include "core/foundation/json_conversion.h"
#include "core/foundation/process_instance.h"
#include "core/sync/server_client.h"

namespace libkestrun {

namespace {

// The preference, swipe, account and written requests are stored as arrays in queue order;
// kRequestsKey and kRequestIdsKey hold objects, keyed by object id and by request id.
const char* const kPreferencesKey = "offline.manager.queued.preferences";
const char* const kSwipesKey = "offline.manager.queued.swipes";
const char* const kRequestsKey = "offline.manager.queued.requests";
const char* const kRequestIdsKey = "offline.manager.queued.message.ids";
const char* const kAccountRequestsKey = "offline.manager.queued.account.requests";
const char* const kWrittenRequestsKey = "offline.manager.queued.written.requests";

const char* const kPreferenceUpdate = "PREFERENCE_UPDATE";
const char* const kAutoSwipeDecision = "AUTO_SWIPE_DECISION";
const char* const kEmailSave = "EMAIL_SAVE";

// The account-wide changes: no document, one queue entry per request id.
const std::unordered_set<std::string> kAccountMethods = {"ARCHIVE_ALL", "PURGE_ALL_TRASH", "EMAIL_FLAG"};

// An account method has to be listed both here and in kAccountMethods: handlesMethod() reads this
// set, while addRequest() chooses the queue by the other one.
const std::unordered_set<std::string> kHandledMethods = {
    "ITEM_SAVE",    "ITEM_UPDATE",     "LIST_SAVE",        "LIST_UPDATE", "LIST_DELETE",     "EMAIL_SAVE",
    "EMAIL_UPDATE", kPreferenceUpdate, kAutoSwipeDecision, "ARCHIVE_ALL", "PURGE_ALL_TRASH", "EMAIL_FLAG"};

std::string stringOf(const jsonette::Json& value) { return value.is_string() ? value.string_value() : ""; }

// A null pointer counts as "not a string", and jansson's lookups return null for a null object, so
// callers can chain lookups without checking each step. The explicit length keeps NUL characters
// inside the string.
std::string stringOf(const json_t* value) {
  return json_is_string(value) ? std::string(json_string_value(value), json_string_length(value)) : "";
}

// message.params.doc, or null.
json_t* docOf(json_t* message) { return json_object_get(json_object_get(message, "params"), "doc"); }

// True when `document` holds every member the queued request's doc set, with an equal value (an
// integer equals the same real: requests and documents pass through different encoders). The
// server owns "sync_data", so its value says nothing about which change the document carries.
bool carries(const json_t* document, json_t* request) {
  // Equal fields do not prove a deletion: the document has to be marked as deleted too.
  if (stringOf(json_object_get(request, "method")) == "LIST_DELETE" &&
      !json_is_true(json_object_get(document, "_deleted")))
    return false;
  const char* key;
  json_t* value;
  // Members that only the document has are ignored. A request setting {"read":true} is carried by
  // {"read":true,"title":"x"} but not by {"read":false}. A request without a doc sets nothing, so
  // the loop finds nothing to object to.
  json_object_foreach(docOf(request), key, value) {
    if (std::string_view(key) == "sync_data") continue;
    const json_t* carried = json_object_get(document, key);
    if (carried == nullptr || patch::json_from_jansson(carried) != patch::json_from_jansson(value))
      return false;
  }
  return true;
}

// The compact JSON text of `value` (a string is quoted and escaped).
std::string textOf(const json_t* value) {
  // JSON_ENCODE_ANY admits a bare string at the top level, which memberText() and putRequestId()
  // pass in. The buffer returned belongs to the caller, hence the copy and the free.
  char* text = json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY);
  if (text == nullptr) throw std::runtime_error("Unable to encode a queued request");
  std::string copy(text);
  std::free(text);
  return copy;
}

// "<key>":<value text>, one member of a stored object.
std::string memberText(const std::string& key, const std::string& valueText) {
  // Going through a JSON string value gets the key quoted and escaped, so it can be joined into an
  // object text as it is.
  json_t* name = json_stringn(key.data(), key.size());
  std::string text = textOf(name);
  json_decref(name);
  return text + ":" + valueText;
}

// Joins member texts that were encoded earlier, so saving costs copying and not another encoding
// of each queued request. The size counts two braces and one comma per member, one more than
// needed. The members come out in the map's arbitrary order, which a JSON object does not mind.
std::string objectText(const std::unordered_map<std::string, std::string>& members) {
  size_t size = 2;
  for (const auto& [key, text] : members) size += text.size() + 1;
  std::string text = "{";
  text.reserve(size);
  for (const auto& [key, member] : members) {
    // A length of 1 means only the opening brace is there, so the first member gets no comma.
    if (text.size() > 1) text += ',';
    text += member;
  }
  text += '}';
  return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An update of an object whose save is still queued must stay a save: the server has not created
// the object, and an e-mail save turned into an update would never be sent.
std::string mergedMethod(const std::string& queued, const std::string& newer) {
  // 5 and 7 are the lengths of "_SAVE" and "_UPDATE", so what is compared is the kind of object.
  // ITEM_SAVE followed by ITEM_UPDATE stays ITEM_SAVE; ITEM_SAVE followed by LIST_UPDATE, or
  // ITEM_UPDATE followed by ITEM_SAVE, takes the newer method.
  if (endsWith(queued, "_SAVE") && endsWith(newer, "_UPDATE") &&
      queued.substr(0, queued.size() - 5) == newer.substr(0, newer.size() - 7))
    return queued;
  return newer;
}

// True when `newer`, written after `older` for the same object, leaves nothing for `older` to do:
// both are updates with the same method and the same params beside "doc", and `newer`'s doc sets
// every member `older`'s did. Sent again, `older` goes first and `newer` overwrites all it set;
// dropped, `newer` alone brings the object to the same state. A save (it makes the object and
// sends an e-mail) and a delete are never covered.
bool covers(json_t* newer, json_t* older) {
  const std::string method = stringOf(json_object_get(older, "method"));
  if (!endsWith(method, "_UPDATE") || stringOf(json_object_get(newer, "method")) != method) return false;
  // Shallow copies, so that taking "doc" out leaves the queued requests themselves untouched. A
  // request without params gives a null copy and is treated as not covered.
  patch::JanssonPtr newerParams(json_copy(json_object_get(newer, "params")));
  patch::JanssonPtr olderParams(json_copy(json_object_get(older, "params")));
  if (!newerParams || !olderParams) return false;
  json_object_del(newerParams.get(), "doc");
  json_object_del(olderParams.get(), "doc");
  if (!json_equal(newerParams.get(), olderParams.get())) return false;
  const char* key;
  json_t* value;
  // Only the presence of a key matters, not its value, because the newer value overwrites the
  // older one. {"read":false} is covered by {"read":true,"title":"x"}, but not the other way
  // round, as "title" would be lost.
  json_object_foreach(docOf(older), key, value) {
    if (json_object_get(docOf(newer), key) == nullptr) return false;
  }
  return true;
}

}  // namespace

OfflineManager::OfflineManager(int32_t connectionType, std::shared_ptr<Defaults> defaults,
                               std::shared_ptr<TaskManager> tasks, SyncStatusManager* syncStatus)
    : defaults_(std::move(defaults)),
      taskManager_(std::move(tasks)),
      syncStatus_(syncStatus),
      connectionType_(connectionType),
      requests_(json_object()),
      requestIds_(json_object()) {
  JsonPtr stored(defaults_->get_json_t(kRequestsKey));
  // The index is rebuilt from the requests themselves rather than read: the two are written one
  // after the other, and a crash between the writes must not leave a request that no
  // acknowledgement finds.
  const char* objectID;
  json_t* message;
  json_object_foreach(stored.get(), objectID, message) {
    putRequest(objectID, message);
    const std::string requestID = stringOf(json_object_get(message, "id"));
    if (!requestID.empty()) putRequestId(requestID, objectID);
    // Whether the previous process had sent the request is not stored, so it counts as written: a
    // newer change of the object then sets it aside instead of merging with something the server
    // may already have.
    written_.insert(requestID);
  }
  JsonPtr storedWritten(defaults_->get_json_t(kWrittenRequestsKey));
  size_t index;
  json_array_foreach(storedWritten.get(), index, message) {
    if (!json_is_object(message)) continue;
    // The loop variable is a borrowed reference, while writtenQueue_ owns its elements; without
    // the increment they would be freed together with storedWritten.
    writtenQueue_.emplace_back(json_incref(message));
    written_.insert(stringOf(json_object_get(message, "id")));
  }
  preferenceQueue_ = loadQueue(kPreferencesKey);
  swipeQueue_ = loadQueue(kSwipesKey);
  accountQueue_ = loadQueue(kAccountRequestsKey);
  for (const auto* queue : {&preferenceQueue_, &swipeQueue_, &accountQueue_})
    for (const jsonette::Json& queued : *queue) startTask(stringOf(queued["id"]));
}

OfflineManager::~OfflineManager() = default;

std::vector<jsonette::Json> OfflineManager::loadQueue(const char* key) {
  jsonette::Json stored = defaults_->get_json(key);
  // A stored value that is missing or not an array gives an empty queue.
  return stored.is_array() ? stored.array_items() : std::vector<jsonette::Json>{};
}

int32_t OfflineManager::getConnectionType() { return connectionType_; }
void OfflineManager::setConnectionType(int32_t type) { connectionType_ = type; }
void OfflineManager::resetConnectionType() { connectionType_ = kConnectionNone; }
bool OfflineManager::isConnected() {
  // Copied once, so that both comparisons judge the same value.
  const int32_t type = connectionType_;
  return type == kConnectionCellular || type == kConnectionWifi;
}
bool OfflineManager::isConnectedViaCellular() { return connectionType_ == kConnectionCellular; }
bool OfflineManager::isConnectedViaWifi() { return connectionType_ == kConnectionWifi; }

bool OfflineManager::handlesMethod(const std::string& method) { return kHandledMethods.count(method) != 0; }

// Holds mutex_. The outermost one releases the tasks ended under it once the mutex is unlocked.
class OfflineManager::Lock {
 public:
  explicit Lock(OfflineManager& manager) : manager_(manager) {
    manager_.mutex_.lock();
    // The mutex is recursive and methods nest their locks, as addRequest() does when it calls
    // queueRequest(). The depth is guarded by the mutex itself, so it changes only while that is
    // held.
    ++manager_.lockDepth_;
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() {
    std::vector<TaskHandle> ended;
    std::vector<RequestHold::Held> handedBack;
    // Only the outermost Lock collects, and it swaps the lists into locals before unlocking
    // because both are guarded by mutex_. The handles in `ended` are destroyed when this
    // destructor returns, after the unlock and after the documents were applied, so whatever that
    // sets off does not run under this mutex.
    if (--manager_.lockDepth_ == 0) {
      ended.swap(manager_.ended_);
      handedBack.swap(manager_.handedBack_);
    }
    manager_.mutex_.unlock();
    // Applied as a pushed document is, outside the queue's lock (held_fields.h).
    for (const RequestHold::Held& held : handedBack)
      internal::server_client_apply_document(patch::json_from_jansson(held.document.get()), held.docType);
  }

 private:
  OfflineManager& manager_;
};

void OfflineManager::startTask(const std::string& requestID) {
  // Checked before start_task() is called, because emplace would evaluate its argument even for a
  // known id and start a second task for the same request.
  if (tasks_.count(requestID) == 0) tasks_.emplace(requestID, taskManager_->start_task());
}

void OfflineManager::endTask(const std::string& requestID) {
  // An id without a task is normal here: the document requests loaded by the constructor were
  // given none.
  auto found = tasks_.find(requestID);
  if (found == tasks_.end()) return;
  // The handle is parked, not destroyed, since mutex_ is held at this point; the outermost Lock
  // lets it go. Callers therefore need a Lock and not merely the mutex.
  ended_.push_back(std::move(found->second));
  tasks_.erase(found);
}

void OfflineManager::putRequest(const std::string& objectID, json_t* message) {
  // requests_ takes a reference of its own, so the caller keeps the one it has. The text below is
  // a snapshot: a request altered in place has to be put again, or saveRequests() would store its
  // former content.
  json_object_set(requests_.get(), objectID.c_str(), message);
  requestTexts_[objectID] = memberText(objectID, textOf(message));
}

void OfflineManager::deleteRequest(const std::string& objectID) {
  // This may free the request, so borrowed pointers to it must not be used after this call. The
  // index entry in requestIds_ and the stored copy are left to the caller.
  json_object_del(requests_.get(), objectID.c_str());
  requestTexts_.erase(objectID);
}

void OfflineManager::putRequestId(const std::string& requestID, const std::string& objectID) {
  json_t* value = json_stringn(objectID.data(), objectID.size());
  // The object takes over the reference to `value`, which stays valid for the next line because
  // requestIds_ now holds it.
  json_object_set_new(requestIds_.get(), requestID.c_str(), value);
  requestIdTexts_[requestID] = memberText(requestID, textOf(value));
}

// Ends the task and drops the index entry, but leaves the request in requests_ and stores nothing;
// callers follow up with saveRequests().
void OfflineManager::forgetRequestId(const std::string& requestID) {
  endTask(requestID);
  json_object_del(requestIds_.get(), requestID.c_str());
  requestIdTexts_.erase(requestID);
}

void OfflineManager::endSend(json_t* request) {
  // A null request has no method and falls through, so callers may pass the result of a lookup
  // directly. Only e-mail saves are reported to the sync status.
  if (syncStatus_ && stringOf(json_object_get(request, "method")) == kEmailSave)
    syncStatus_->finishedSendingMessage();
}

// Stores both maps from their cached texts, so a change to one request re-encodes that request
// alone. An empty map erases its key instead of storing an empty object.
void OfflineManager::saveRequests() {
  for (auto [key, members] :
       {std::pair{kRequestsKey, &requestTexts_}, std::pair{kRequestIdsKey, &requestIdTexts_}}) {
    if (!members->empty()) {
      defaults_->set_string(key, objectText(*members));
    } else {
      defaults_->erase(key);
    }
  }
}

void OfflineManager::saveQueue(const std::vector<jsonette::Json>& queue, const char* key) {
  defaults_->set_json(key, jsonette::Json(queue));
}

// Sorts the change by method. Preference and swipe changes are appended as they come, account
// changes once per request id, and document changes are filed under the document's _id. For those
// it matters what the object has queued: with nothing there the change is filed as it is, a
// request not yet written is merged into it, and one already written is set aside first, so that
// the server can still answer it under its own id.
void OfflineManager::addRequest(const jsonette::Json& message) {
  const std::string method = stringOf(message["method"]);
  const std::string requestID = stringOf(message["id"]);
  if (method == kPreferenceUpdate) {
    queuePreferenceRequest(requestID, message);
    return;
  }
  if (method == kAutoSwipeDecision) {
    queueSwipeRequest(requestID, message);
    return;
  }
  if (kAccountMethods.count(method)) {
    // The queue is searched by id, both for duplicates and for the acknowledgement, so an entry
    // without one could not be matched.
    if (requestID.empty()) return;
    // Taken before the search, so that the check for a duplicate and the append inside
    // queueRequest() form one step.
    Lock lock(*this);
    // The same request handed in again (a resend) stays one entry.
    for (const jsonette::Json& queued : accountQueue_)
      if (stringOf(queued["id"]) == requestID) return;
    queueRequest(accountQueue_, kAccountRequestsKey, requestID, message);
    return;
  }
  const std::string objectID = stringOf(message["params"]["doc"]["_id"]);
  // A change that cannot be filed under an object or found again by its id is ignored, without an
  // error.
  if (!handlesMethod(method) || requestID.empty() || objectID.empty()) return;
  JsonPtr converted(patch::jansson_from_json(message));
  if (!converted) return;

  Lock lock(*this);
  startTask(requestID);
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  const std::string queuedID = stringOf(json_object_get(queued, "id"));
  // With r1 queued for an object and r2 arriving: if r1 was written, it moves to writtenQueue_ and
  // r2 takes its place; if not, r2 absorbs r1 below. The same id handed in again is merged in
  // place, written or not.
  if (queued != nullptr && queuedID != requestID && written_.count(queuedID) != 0) setAsideWritten(objectID);
  // Looked up again, because setAsideWritten() may just have removed the entry that `queued`
  // points to.
  if (json_object_get(requests_.get(), objectID.c_str()) == nullptr) {
    putRequest(objectID, converted.get());
    putRequestId(requestID, objectID);
  } else {
    mergeObjectRequest(converted.get(), method, requestID, objectID);
  }
  saveRequests();
}

// Returns what should really go out for a message. When the queue holds a request under the same
// id, that is the queued form, which may contain merged fields the caller's copy lacks; otherwise
// the message comes back unchanged. Marking it as written happens under the same lock as the copy,
// so a change added afterwards is set aside and not merged into content that has already been
// handed out.
jsonette::Json OfflineManager::requestToWrite(const jsonette::Json& message) {
  const std::string objectID = stringOf(message["params"]["doc"]["_id"]);
  Lock lock(*this);
  json_t* queued = objectID.empty() ? nullptr : json_object_get(requests_.get(), objectID.c_str());
  if (queued == nullptr || stringOf(json_object_get(queued, "id")) != stringOf(message["id"])) return message;
  written_.insert(stringOf(message["id"]));
  return patch::json_from_jansson(queued);
}

// Moves the object's queued request to the end of writtenQueue_; the object must have one.
// Requests it makes redundant are dropped first.
void OfflineManager::setAsideWritten(const std::string& objectID) {
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  const std::string requestID = stringOf(json_object_get(queued, "id"));
  // Without this, an object changed again and again while its changes go unanswered would keep
  // every one of them, each sent again on every connection.
  dropWritten(
      objectID, [&](json_t* older) { return covers(queued, older); }, false);
  // Appending keeps the queue oldest first, the order in which appendForWriting() sends. The extra
  // reference has to be taken before deleteRequest() gives up the one in requests_.
  writtenQueue_.emplace_back(json_incref(queued));
  // The request keeps its task until it is answered.
  json_object_del(requestIds_.get(), requestID.c_str());
  requestIdTexts_.erase(requestID);
  deleteRequest(objectID);
  // Stored before addRequest() saves requests_, so a crash between the two writes leaves the
  // request stored twice and not lost.
  saveWritten();
}

// Removes the object's written requests that `drop` accepts and returns whether there were any.
// `answered` says how their holds end: true lets a hold hand back a document, judged by `savedAt`,
// and false just releases it.
bool OfflineManager::dropWritten(const std::string& objectID, const std::function<bool(json_t*)>& drop,
                                 bool answered, int64_t savedAt) {
  // The partition must be stable, because the order of the remaining requests is the order they
  // are sent in. `drop` is asked only about requests of this object.
  auto dropped =
      std::stable_partition(writtenQueue_.begin(), writtenQueue_.end(), [&](const JsonPtr& request) {
        return stringOf(json_object_get(docOf(request.get()), "_id")) != objectID || !drop(request.get());
      });
  if (dropped == writtenQueue_.end()) return false;
  for (auto it = dropped; it != writtenQueue_.end(); ++it) {
    // The clean-up reads the requests, so it runs before the erase below frees them.
    endSend(it->get());
    const std::string requestID = stringOf(json_object_get(it->get(), "id"));
    endTask(requestID);
    endHold(requestID, answered, savedAt);
    written_.erase(requestID);
  }
  writtenQueue_.erase(dropped, writtenQueue_.end());
  saveWritten();
  return true;
}

void OfflineManager::saveWritten() {
  JsonPtr array(json_array());
  // The array takes references of its own, so the queue keeps its elements when the array is
  // released.
  for (const JsonPtr& request : writtenQueue_) json_array_append(array.get(), request.get());
  defaults_->set_json_t(kWrittenRequestsKey, array.get());
}

// Adds all unanswered requests of one object to the batch, set-aside ones first and the queued one
// last, so that the newest values are applied last. A request sent again awaits an answer again,
// which is why its refusal mark is removed: holdOf() may then give it a hold once more.
void OfflineManager::appendForWriting(json_t* batch, const std::string& objectID) {
  for (const JsonPtr& request : writtenQueue_) {
    if (stringOf(json_object_get(docOf(request.get()), "_id")) != objectID) continue;
    json_array_append(batch, request.get());
    refusedHolds_.erase(stringOf(json_object_get(request.get(), "id")));
  }
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  if (queued == nullptr) return;
  json_array_append(batch, queued);
  const std::string requestID = stringOf(json_object_get(queued, "id"));
  // From here on a newer change of the object sets this request aside instead of merging with it.
  written_.insert(requestID);
  refusedHolds_.erase(requestID);
}

// Folds the object's queued request into `message`, which then replaces it under the newer id.
// Only "doc" and the method are merged; the other params are those of the newer message.
void OfflineManager::mergeObjectRequest(json_t* message, const std::string& method,
                                        const std::string& requestID, const std::string& objectID) {
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  const std::string queuedID = stringOf(json_object_get(queued, "id"));
  // A queued request without a document has nothing to merge: the newer one replaces it whole
  // rather than being dropped.
  json_t* queuedDoc = docOf(queued);
  json_t* doc = docOf(message);
  if (json_is_object(queuedDoc)) {
    const char* key;
    json_t* value;
    json_object_foreach(queuedDoc, key, value) {
      // The newer value wins and only missing members are copied. Queued
      // {"_id":"a","title":"x","read":false} and newer {"_id":"a","read":true} give
      // {"_id":"a","read":true,"title":"x"}.
      if (json_object_get(doc, key) == nullptr) json_object_set(doc, key, value);
    }
  }
  const std::string merged = mergedMethod(stringOf(json_object_get(queued, "method")), method);
  if (merged != method) json_object_set_new(message, "method", json_string(merged.c_str()));
  // The merged request holds what the queued one held, under a hold of its own.
  endHold(queuedID, false);
  // The same request added twice keeps its task.
  if (queuedID != requestID) forgetRequestId(queuedID);
  // Replaces the entry and may free the old request, so `queued` and `queuedDoc` are not to be
  // used past this line; queuedID is a copy.
  putRequest(objectID, message);
  putRequestId(requestID, objectID);
}

// Appends without looking for duplicates, starts the request's task and stores the whole queue
// again.
void OfflineManager::queueRequest(std::vector<jsonette::Json>& queue, const char* key,
                                  const std::string& requestID, const jsonette::Json& message) {
  Lock lock(*this);
  startTask(requestID);
  queue.push_back(message);
  saveQueue(queue, key);
}

void OfflineManager::queuePreferenceRequest(const std::string& requestID, const jsonette::Json& message) {
  queueRequest(preferenceQueue_, kPreferencesKey, requestID, message);
}

void OfflineManager::queueSwipeRequest(const std::string& requestID, const jsonette::Json& message) {
  queueRequest(swipeQueue_, kSwipesKey, requestID, message);
}

// Removes the request from wherever it waits: one of the three plain queues, writtenQueue_, or
// requests_ by way of the index. An id that is found nowhere, such as that of a request merged
// into a newer one, removes nothing.
void OfflineManager::acknowledgeRequest(const std::string& requestID, int64_t savedAt) {
  Lock lock(*this);
  // Comes before the check for an empty id, because preference and swipe requests without an id
  // share the task started under "".
  endTask(requestID);
  if (requestID.empty()) return;
  endHold(requestID, true, savedAt);
  for (auto [queue, key] :
       {std::pair{&preferenceQueue_, kPreferencesKey}, std::pair{&swipeQueue_, kSwipesKey},
        std::pair{&accountQueue_, kAccountRequestsKey}}) {
    auto found = std::find_if(queue->begin(), queue->end(), [&](const jsonette::Json& queued) {
      return stringOf(queued["id"]) == requestID;
    });
    if (found == queue->end()) continue;
    queue->erase(found);
    saveQueue(*queue, key);
  }
  refusedPreferences_.erase(requestID);
  written_.erase(requestID);
  auto found = std::find_if(writtenQueue_.begin(), writtenQueue_.end(), [&](const JsonPtr& request) {
    return stringOf(json_object_get(request.get(), "id")) == requestID;
  });
  if (found != writtenQueue_.end()) {
    endSend(found->get());
    writtenQueue_.erase(found);
    saveWritten();
    // A set-aside request has no index entry, and the newer request queued for the same object
    // still waits for its own answer, so requests_ stays as it is.
    return;
  }
  const std::string objectID = stringOf(json_object_get(requestIds_.get(), requestID.c_str()));
  if (objectID.empty()) return;
  // The request is borrowed from requests_, so it has to be read before deleteRequest() below.
  endSend(json_object_get(requests_.get(), objectID.c_str()));
  forgetRequestId(requestID);
  deleteRequest(objectID);
  saveRequests();
}

// A refused request stays queued and is sent again; what changes is whether its fields or keys
// still count as awaiting an answer.
void OfflineManager::refuseRequest(const std::string& requestID, const jsonette::Json& error) {
  Lock lock(*this);
  refuseObjectRequest(requestID);
  // Only a refusal of the update itself comes again on every resend; after a transient error (not
  // authenticated, the server's store failing) the resent update is still expected to apply.
  const jsonette::Json& code = error["code"];
  // An error without a textual code is treated like any other code: the preference keys stay
  // awaited.
  if (!code.is_string() || code.string_value() != "P1") return;
  // The id is recorded only when it belongs to a queued preference update, so refusals of other
  // requests leave no entry behind.
  for (const jsonette::Json& queued : preferenceQueue_)
    if (stringOf(queued["id"]) == requestID) refusedPreferences_.insert(requestID);
}

// Ends the hold of a refused document request. The request is looked for among the set-aside ones
// and then, through the index, among the queued ones; an unknown id does nothing.
void OfflineManager::refuseObjectRequest(const std::string& requestID) {
  json_t* request = nullptr;
  for (const JsonPtr& written : writtenQueue_)
    if (stringOf(json_object_get(written.get(), "id")) == requestID) request = written.get();
  const std::string objectID = stringOf(json_object_get(requestIds_.get(), requestID.c_str()));
  if (request == nullptr && !objectID.empty()) request = json_object_get(requests_.get(), objectID.c_str());
  if (request == nullptr) return;
  // A change with a modification time still holds only the documents older than it.
  std::shared_ptr<RequestHold> hold = holdOf(request);
  if (!hold || hold->hasModificationTime()) return;
  // What it held goes in once unlocked, as an answer's late document does.
  if (std::optional<RequestHold::Held> back = hold->refused()) handedBack_.push_back(std::move(*back));
  holds_.erase(requestID);
  // Without this mark holdOf() would build a new hold from the same request at the next call. It
  // lasts until the request is sent again or endHold() runs for it.
  refusedHolds_.insert(requestID);
}

// Creates the hold on first use and keeps it by request id, so that later calls share one object
// and with it whatever it has gathered. A request for which RequestHold::of() gives nothing is not
// remembered and is asked again next time.
std::shared_ptr<RequestHold> OfflineManager::holdOf(json_t* request) {
  const std::string requestID = stringOf(json_object_get(request, "id"));
  if (refusedHolds_.count(requestID) != 0) return nullptr;
  auto found = holds_.find(requestID);
  if (found != holds_.end()) return found->second;
  std::shared_ptr<RequestHold> hold = RequestHold::of(request);
  if (hold) holds_.emplace(requestID, hold);
  return hold;
}

void OfflineManager::endHold(const std::string& requestID, bool answered, int64_t savedAt) {
  // Cleared even when no hold is found, because a refused request has already lost its hold and
  // has only this mark left.
  refusedHolds_.erase(requestID);
  auto found = holds_.find(requestID);
  if (found == holds_.end()) return;
  if (answered) {
    // A document held against the change but saved after it goes in once unlocked (held_fields.h).
    if (std::optional<RequestHold::Held> late = found->second->answered(savedAt))
      handedBack_.push_back(std::move(*late));
  } else {
    found->second->release();
  }
  holds_.erase(found);
}

HeldFields OfflineManager::heldFieldsOf(const std::string& objectID) {
  // Needed although this looks like a read: holdOf() may add to holds_.
  Lock lock(*this);
  HeldFields fields;
  for (const JsonPtr& request : writtenQueue_)
    if (stringOf(json_object_get(docOf(request.get()), "_id")) == objectID)
      fields.add(objectID, holdOf(request.get()));
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  if (queued != nullptr) fields.add(objectID, holdOf(queued));
  return fields;
}

// Covers the same requests as heldFieldsOf(), but for all objects at once, set-aside requests
// before queued ones.
HeldFields OfflineManager::allHeldFields() {
  Lock lock(*this);
  HeldFields fields;
  for (const JsonPtr& request : writtenQueue_)
    fields.add(stringOf(json_object_get(docOf(request.get()), "_id")), holdOf(request.get()));
  const char* objectID;
  json_t* queued;
  json_object_foreach(requests_.get(), objectID, queued) fields.add(objectID, holdOf(queued));
  return fields;
}

std::set<std::string> OfflineManager::awaitingPreferenceKeys() {
  Lock lock(*this);
  std::set<std::string> keys;
  for (const jsonette::Json& queued : preferenceQueue_) {
    // A refused update no longer claims its keys, but another one may. With {"theme":1} refused
    // and {"theme":2,"font":3} waiting, the result is font and theme.
    if (refusedPreferences_.count(stringOf(queued["id"])) != 0) continue;
    for (const auto& [key, value] : queued["params"]["preferences"].object_items()) keys.insert(key);
  }
  return keys;
}

// Drops whatever is queued for the object, without comparing contents, and treats it all as
// answered at `savedAt`. removeRequestConfirmedBy() calls it when nothing newer has to stay.
void OfflineManager::removeRequest(const std::string& objectID, int64_t savedAt) {
  if (objectID.empty()) return;
  Lock lock(*this);
  dropWritten(
      objectID, [](json_t*) { return true; }, true, savedAt);
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  if (json_is_object(queued)) {
    // Status, hold and task are dealt with while the request still exists; deleteRequest() comes
    // last because it may free it.
    endSend(queued);
    json_t* requestID = json_object_get(queued, "id");
    if (json_is_string(requestID)) {
      endHold(stringOf(requestID), true, savedAt);
      forgetRequestId(stringOf(requestID));
      written_.erase(stringOf(requestID));
    }
    deleteRequest(objectID);
  }
  saveRequests();
}

void OfflineManager::removeRequestConfirmedBy(const std::string& objectID, const json_t* document) {
  Lock lock(*this);
  // The document answers the requests it confirms with its own save time (held_fields.h).
  const int64_t savedAt = savedAtOf(document);
  json_t* queued = json_object_get(requests_.get(), objectID.c_str());
  // The newest request decides. Suppose r1 set read to true and was set aside, and r2 sets title
  // to "x" and is queued: a document with read true and the old title removes r1 alone, and one
  // that carries r2 removes both. With nothing queued, the object's set-aside requests are all
  // removed without a comparison.
  if (json_is_object(queued) && !carries(document, queued)) {
    // The written requests the document carries are in, whatever the newer one waits for.
    dropWritten(
        objectID, [&](json_t* request) { return carries(document, request); }, true, savedAt);
    return;
  }
  removeRequest(objectID, savedAt);
}

void OfflineManager::sendRequestsForIds(const std::vector<std::string>& objectIDs) {
  Lock lock(*this);
  JsonPtr batch(json_array());
  for (const std::string& objectID : objectIDs) appendForWriting(batch.get(), objectID);
  // Sent under the lock, so that marking the requests as written and handing them over is one step
  // for other threads. release() passes the reference on with the batch. An empty batch is not
  // sent.
  if (json_array_size(batch.get()) > 0) internal::server_client_send_json(batch.release());
}

void OfflineManager::sendRequestsForAccount(const std::string& accountID) {
  Lock lock(*this);
  // The objects of the account with written requests, then those with only a queued one.
  std::vector<std::string> objectIDs;
  auto note = [&](json_t* request) {
    const std::string account = stringOf(json_object_get(docOf(request), "acct_id"));
    // A document without an account is skipped, even when accountID is empty as well.
    if (account.empty() || account != accountID) return;
    const std::string objectID = stringOf(json_object_get(docOf(request), "_id"));
    // Each object is noted once, because appendForWriting() adds all its requests together; an
    // object with two set-aside requests and a queued one would otherwise go out three times over.
    if (std::find(objectIDs.begin(), objectIDs.end(), objectID) == objectIDs.end())
      objectIDs.push_back(objectID);
    if (syncStatus_ && internal::server_client_is_connected()) syncStatus_->repostSendingStatus();
  };
  for (const JsonPtr& request : writtenQueue_) note(request.get());
  const char* objectID;
  json_t* queued;
  json_object_foreach(requests_.get(), objectID, queued) note(queued);
  JsonPtr batch(json_array());
  for (const std::string& id : objectIDs) appendForWriting(batch.get(), id);
  if (json_array_size(batch.get()) > 0) internal::server_client_send_json(batch.release());
}

size_t OfflineManager::waitingRequestCount() {
  // A plain guard is enough, as nothing is ended or handed back here. Set-aside requests are not
  // part of the count.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return json_object_size(requests_.get()) + preferenceQueue_.size() + swipeQueue_.size() +
         accountQueue_.size();
}

// Condenses the preference and swipe queues, stores the result and returns it for sending: swipe
// decisions first, then preferences, then account changes. Document requests are not included;
// they go out through the methods that send by object or account.
std::vector<jsonette::Json> OfflineManager::getQueuedRequests() {
  Lock lock(*this);

  // Preference updates fold into one, a later value of a key replacing an earlier one. Each goes
  // out again, unanswered again: it holds its keys until its next answer.
  refusedPreferences_.clear();
  std::vector<jsonette::Json> preferences = preferenceQueue_;
  // A single update keeps its id, so an answer to an earlier sending still finds it. Two or more
  // become one request with a new id, after which answers to the old ids match nothing in this
  // queue.
  if (preferenceQueue_.size() >= 2) {
    jsonette::Json::object merged;
    for (const jsonette::Json& queued : preferenceQueue_) {
      const jsonette::Json& changes = queued["params"]["preferences"];
      if (!changes.is_object()) continue;
      // Queued {"theme":"a","size":1} and then {"theme":"b"} fold into {"theme":"b","size":1}.
      for (const auto& [key, value] : changes.object_items()) merged[key] = value;
    }
    const std::string mergedID = brelt::generate_uuid_lower();
    // The folded update gets its task before those of the updates it replaces are ended, so the
    // change stays covered by a task.
    startTask(mergedID);
    for (const jsonette::Json& queued : preferenceQueue_) endTask(stringOf(queued["id"]));
    preferences = {jsonette::Json::object{{"method", kPreferenceUpdate},
                                          {"params", jsonette::Json::object{{"preferences", merged}}},
                                          {"id", mergedID}}};
  }

  // One decision per rule: the first, unless a later one ignores (10) or disables (11) the rule.
  std::map<std::string, jsonette::Json> byRule;
  for (const jsonette::Json& queued : swipeQueue_) {
    const std::string ruleID = stringOf(queued["params"]["auto_swipe"]["_id"]);
    const jsonette::Json& action = queued["params"]["action"];
    const bool final = action.is_number() && (action.number_value() == 10 || action.number_value() == 11);
    // Actions 1, 10, 2 for one rule leave the request with 10; 10 followed by 11 leaves the one
    // with 11. The task of the request that loses is ended either way.
    auto held = byRule.find(ruleID);
    if (held == byRule.end()) {
      byRule.emplace(ruleID, queued);
    } else if (final) {
      endTask(stringOf(held->second["id"]));
      held->second = queued;
    } else {
      endTask(stringOf(queued["id"]));
    }
  }
  std::vector<jsonette::Json> swipes;
  // The map orders the decisions by rule id, not by arrival.
  for (auto& [ruleID, queued] : byRule) swipes.push_back(std::move(queued));

  // The queues take over the condensed requests, so that acknowledgements find the ids actually
  // returned. The copy has to be made before `swipes` is extended with the other queues below.
  swipeQueue_ = swipes;
  preferenceQueue_ = preferences;
  saveQueue(swipeQueue_, kSwipesKey);
  saveQueue(preferenceQueue_, kPreferencesKey);
  swipes.insert(swipes.end(), preferences.begin(), preferences.end());
  swipes.insert(swipes.end(), accountQueue_.begin(), accountQueue_.end());
  return swipes;
}

// Drops all changes of one account unsent: queued document requests, set-aside ones and
// account-wide ones. Their holds are released as unanswered, so no document is handed back.
void OfflineManager::removeRequestsForAccount(const std::string& accountID) {
  Lock lock(*this);
  std::vector<std::string> objectIDs;
  std::vector<std::string> requestIDs;
  const char* objectID;
  json_t* queued;
  json_object_foreach(requests_.get(), objectID, queued) {
    const std::string account = stringOf(json_object_get(docOf(queued), "acct_id"));
    if (account.empty() || account != accountID) continue;
    // Only collected here, because deleting from requests_ while json_object_foreach walks it
    // would invalidate the iteration.
    objectIDs.push_back(objectID);
    const std::string requestID = stringOf(json_object_get(queued, "id"));
    if (!requestID.empty()) requestIDs.push_back(requestID);
    endSend(queued);
  }
  bool changed = !objectIDs.empty();
  for (const std::string& id : objectIDs) deleteRequest(id);
  for (const std::string& id : requestIDs) {
    written_.erase(id);
    endHold(id, false);
  }
  for (size_t i = 0; i < writtenQueue_.size();) {
    json_t* request = writtenQueue_[i].get();
    const std::string account = stringOf(json_object_get(docOf(request), "acct_id"));
    if (account.empty() || account != accountID) {
      ++i;
      continue;
    }
    // The index is not advanced after a drop: the entry at i is gone and the later ones have moved
    // up.
    dropWritten(
        stringOf(json_object_get(docOf(request), "_id")), [](json_t*) { return true; }, false);
  }
  for (const std::string& id : requestIDs) {
    if (json_object_get(requestIds_.get(), id.c_str()) == nullptr) continue;
    // Ends the tasks of the queued requests as well; dropWritten() has already done so for the
    // set-aside ones.
    forgetRequestId(id);
    changed = true;
  }
  if (changed) saveRequests();

  auto ofAccount = [&](const jsonette::Json& queued) {
    // Account-wide changes have no document and name their account in params.account_id, not in
    // acct_id.
    return stringOf(queued["params"]["account_id"]) == accountID;
  };
  // An empty accountID would match requests that name no account, so it is ruled out first.
  if (accountID.empty() || std::none_of(accountQueue_.begin(), accountQueue_.end(), ofAccount)) return;
  // The tasks are ended before remove_if, which leaves moved-from entries at the end of the queue.
  for (const jsonette::Json& queued : accountQueue_)
    if (ofAccount(queued)) endTask(stringOf(queued["id"]));
  accountQueue_.erase(std::remove_if(accountQueue_.begin(), accountQueue_.end(), ofAccount),
                      accountQueue_.end());
  saveQueue(accountQueue_, kAccountRequestsKey);
}

void OfflineManager::clear() {
  Lock lock(*this);
  json_object_clear(requests_.get());
  json_object_clear(requestIds_.get());
  requestTexts_.clear();
  requestIdTexts_.clear();
  preferenceQueue_.clear();
  refusedPreferences_.clear();
  refusedHolds_.clear();
  swipeQueue_.clear();
  accountQueue_.clear();
  writtenQueue_.clear();
  written_.clear();
  // Holds are shared pointers, so dropping them from the map need not end them; release() does
  // that explicitly.
  for (auto& [requestID, hold] : holds_) hold->release();
  holds_.clear();
  saveRequests();
  saveWritten();
  saveQueue(preferenceQueue_, kPreferencesKey);
  saveQueue(swipeQueue_, kSwipesKey);
  saveQueue(accountQueue_, kAccountRequestsKey);
  // Parked like any ended task, so that the handles are released after the unlock.
  for (auto& [requestID, task] : tasks_) ended_.push_back(std::move(task));
  tasks_.clear();
}

namespace {
// The free functions below reach the manager through this holder.
ProcessInstance<OfflineManager> offlineManagerInstance;
}  // namespace

void offline_manager_set_instance(std::shared_ptr<OfflineManager> manager, const void* setter) {
  offlineManagerInstance.set(std::move(manager), setter);
}

int32_t offline_manager_get_connection_type() {
  return offlineManagerInstance.call(&OfflineManager::getConnectionType);
}
bool offline_manager_is_connected() { return offlineManagerInstance.call(&OfflineManager::isConnected); }
bool offline_manager_is_connected_via_cellular() {
  return offlineManagerInstance.call(&OfflineManager::isConnectedViaCellular);
}
bool offline_manager_is_connected_via_wifi() {
  return offlineManagerInstance.call(&OfflineManager::isConnectedViaWifi);
}
void offline_manager_reset_connection_type() {
  offlineManagerInstance.call(&OfflineManager::resetConnectionType);
}
void offline_manager_add_request(const jsonette::Json& message) {
  offlineManagerInstance.call(&OfflineManager::addRequest, message);
}
jsonette::Json offline_manager_request_to_write(const jsonette::Json& message) {
  // Fetched with get() and not forwarded with call(), because without a manager the message itself
  // has to come back. The shared pointer keeps the manager alive during the call.
  std::shared_ptr<OfflineManager> manager = offlineManagerInstance.get();
  return manager ? manager->requestToWrite(message) : message;
}
void offline_manager_acknowledge_request(const std::string& requestID, int64_t savedAt) {
  offlineManagerInstance.call(&OfflineManager::acknowledgeRequest, requestID, savedAt);
}
void offline_manager_refuse_request(const std::string& requestID, const jsonette::Json& error) {
  offlineManagerInstance.call(&OfflineManager::refuseRequest, requestID, error);
}
void offline_manager_remove_request(const std::string& objectID, int64_t savedAt) {
  offlineManagerInstance.call(&OfflineManager::removeRequest, objectID, savedAt);
}
HeldFields offline_manager_held_fields_of(const std::string& objectID) {
  return offlineManagerInstance.call(&OfflineManager::heldFieldsOf, objectID);
}
HeldFields offline_manager_all_held_fields() {
  return offlineManagerInstance.call(&OfflineManager::allHeldFields);
}
void offline_manager_remove_request_confirmed_by(const std::string& objectID, const json_t* document) {
  offlineManagerInstance.call(&OfflineManager::removeRequestConfirmedBy, objectID, document);
}
void offline_manager_send_requests_for_ids(const std::vector<std::string>& objectIDs) {
  offlineManagerInstance.call(&OfflineManager::sendRequestsForIds, objectIDs);
}
void offline_manager_send_requests_for_account(const std::string& accountID) {
  offlineManagerInstance.call(&OfflineManager::sendRequestsForAccount, accountID);
}
void offline_manager_clear() { offlineManagerInstance.call(&OfflineManager::clear); }
bool offline_manager_handles_method(const std::string& method) {
  return offlineManagerInstance.call(&OfflineManager::handlesMethod, method);
}
void offline_manager_remove_requests_for_account(const std::string& accountID) {
  offlineManagerInstance.call(&OfflineManager::removeRequestsForAccount, accountID);
}

}  // namespace libkestrun
