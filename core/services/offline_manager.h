// The queue of outgoing server requests whose effect must not be lost: item, list and e-mail saves
// and updates, preference updates, auto-swipe decisions and the account-wide changes (archive all,
// empty the trash, flag an e-mail). The server client hands every message
// to addRequest before it writes it; a request stays until the server answers its id without an
// error, until the object's saved document carrying it comes back, until its account is removed
// or until the queue is cleared, and is written again on every connection until then.
//
// Four queues:
//   - per object: at most one request per object id that has not been written to a connection; a
//     newer request for the same object is merged into it (the newer members win, older members
//     the newer one lacks are kept, the newer id replaces the older one). An update merged into a
//     queued save stays a save, since the server has not created the object yet. A request once
//     written is never merged into: the server may have applied it with its reply lost, and it
//     applies a request id once, so the written request keeps its id and waits, in order, among
//     the object's written requests, while the newer request is queued on its own. The object's
//     written requests go out again before its queued one, each under its own id. A written
//     update is dropped once a newer written update of the object, with the same method and
//     params, sets every member it set, so that the written requests of an object changed
//     often without answers stay as few as the kinds of its changes.
//   - preference updates, in order; sent folded into one update under a new id. Until the server
//     answers one, its keys keep their local values against the server's user state (see
//     core/foundation/pref_manager.h). An error reply leaves it queued for the next connection
//     but releases its keys; that mark is not stored, so after a restart the update holds its
//     keys again until it is answered.
//   - auto-swipe decisions, in order; sent one per rule (a decision of action 10 or 11 replaces
//     the rule's earlier one, any other repeats are dropped).
//   - account-wide changes ("ARCHIVE_ALL", "PURGE_ALL_TRASH", "EMAIL_FLAG"), in order, one per
//     request id. They carry no document, so nothing merges them; the change is already made
//     locally, and a connection lost before the reply must not lose it on the server. The server
//     applies a request id once, so sending one again is harmless.
// While a request is queued it holds one task of the task manager, so the core keeps or reopens
// the connection while work is pending.
//
// A per-object request the server has not answered holds the members it set against older server
// documents of its object (core/model/held_fields.h). Its hold is made when first asked for, is
// marked answered when the request is answered (with the reply's save time) or confirmed by its
// object's document (with that document's), and is released when the queue drops the request
// unanswered: merged into a newer one, covered by a newer written one, its account removed, or the
// queue cleared. A reply whose save time is not after that of a document the hold kept back hands
// that document to the server client, once the queue's lock is released, to be applied again as a
// pushed one is. A change without a modification time, which nothing else bounds, lets go of its
// hold when refused or answered without a save time, handing back what it kept back the same way;
// after a refusal it holds nothing until it is written again (a mark not stored: after a restart it
// holds again until refused or answered again).
//
// Persistence: six keys of the defaults store, each rewritten whole after every change (the two
// per-object values are erased when empty; the other queues are stored as [] when empty). After a
// restart every restored per-object request counts as written: it may have been. The
// per-object requests and their id index are written one after the other; the index is rebuilt
// from the requests at construction, so a crash between the two writes loses nothing. Each
// member's JSON text is kept beside it, so rewriting a queue of a thousand requests joins texts
// instead of encoding every request again.
//
// Threads: the core thread. mutex_ (recursive) guards everything but the connection type, which
// the facade reads from the application's thread. The sync status manager is called with it held;
// it takes only its own lock. The tasks of ended requests are released once mutex_ is let go:
// the end of the last task calls the task manager's listeners, and the controller's takes its own
// lock, which is held around calls into this manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <jansson.h>

#include "core/foundation/defaults.h"
#include "core/foundation/json_conversion.h"
#include "core/foundation/task_manager.h"
#include "core/model/held_fields.h"
#include "core/services/sync_status_manager.h"
#include "jsonette/json.h"

namespace libkestrun {

class OfflineManager {
 public:
  // Network state: 0 none, 1 cellular, 2 Wi-Fi.
  static constexpr int32_t kConnectionNone = 0;
  static constexpr int32_t kConnectionCellular = 1;
  static constexpr int32_t kConnectionWifi = 2;

  // Restores the queues; the restored preference updates and decisions hold tasks again. The
  // sync status manager (not owned; may be null in tests) is told when an e-mail send ends.
  OfflineManager(int32_t connectionType, std::shared_ptr<Defaults> defaults,
                 std::shared_ptr<TaskManager> tasks, SyncStatusManager* syncStatus);
  OfflineManager(const OfflineManager&) = delete;
  OfflineManager& operator=(const OfflineManager&) = delete;
  virtual ~OfflineManager();

  virtual int32_t getConnectionType();
  virtual void setConnectionType(int32_t type);
  virtual void resetConnectionType();
  virtual bool isConnected();
  virtual bool isConnectedViaCellular();
  virtual bool isConnectedViaWifi();

  // True for the methods this queue keeps.
  virtual bool handlesMethod(const std::string& method);
  // Queues or merges a message {"method", "id", "params"}; messages of other methods, and object
  // requests without an id or a "doc" with an "_id", are not queued.
  virtual void addRequest(const jsonette::Json& message);
  // What to write now for a message just given to addRequest: for an object request, the object's
  // queued request (the message merged into what was queued), which counts as written from now
  // on; any other message as it is.
  virtual jsonette::Json requestToWrite(const jsonette::Json& message);
  virtual void queuePreferenceRequest(const std::string& requestID, const jsonette::Json& message);
  virtual void queueSwipeRequest(const std::string& requestID, const jsonette::Json& message);
  // The server answered `requestID` without an error, having saved the change at `savedAt` (the
  // reply's "saved_at"; 0 when it carries none): the request leaves its queue.
  virtual void acknowledgeRequest(const std::string& requestID, int64_t savedAt = 0);
  // The server answered `requestID` with `error`. A preference update stays queued (it goes out
  // again on the next connection); when the error refuses the update itself ("P1"), which every
  // resend would meet again, it no longer holds its keys until it is sent again. A per-object
  // request stays queued too; when its change carries no modification time, it holds nothing until
  // it is written again (a refusal for good would otherwise hold its keys for good), and the
  // document its hold kept back is applied again (held_fields.h).
  // Other requests change nothing.
  virtual void refuseRequest(const std::string& requestID, const jsonette::Json& error);
  // The holds of the object's requests that the server has not answered, written or not: what a
  // server document of the object arriving now must not undo.
  virtual HeldFields heldFieldsOf(const std::string& objectID);
  // The same for every object with such a request.
  virtual HeldFields allHeldFields();
  // The keys of the queued preference updates the server has not answered, sent or not.
  virtual std::set<std::string> awaitingPreferenceKeys();
  // The object's saved document came back, saved at `savedAt` (0: unknown): its request leaves the
  // queue, answered with that save time.
  virtual void removeRequest(const std::string& objectID, int64_t savedAt = 0);
  // The object's saved document came back: its request leaves the queue (through removeRequest)
  // unless the document does not carry it. A change queued after the saved version (a rename
  // refused and kept for resending while the first save's copy is on its way) must not be lost:
  // it stays while a member of its "doc" other than "sync_data" is missing from the document or
  // differs, or, for "LIST_DELETE", while the document is not "_deleted".
  virtual void removeRequestConfirmedBy(const std::string& objectID, const json_t* document);
  // Writes the requests of these objects, in this order (each object's written requests, then its
  // queued one), as one message; they stay queued, and count as written.
  virtual void sendRequestsForIds(const std::vector<std::string>& objectIDs);
  // Writes every request of the account, as sendRequestsForIds does.
  virtual void sendRequestsForAccount(const std::string& accountID);
  // The auto-swipe decisions (by rule id), the preference update(s), compacted as above, then the
  // account-wide changes in order; the compacted queues are stored.
  virtual std::vector<jsonette::Json> getQueuedRequests();
  virtual void removeRequestsForAccount(const std::string& accountID);
  virtual void clear();
  // The requests still waiting for the server's answer, in all four queues. Any thread.
  size_t waitingRequestCount();

 private:
  using JsonPtr = patch::JanssonPtr;
  class Lock;

  void queueRequest(std::vector<jsonette::Json>& queue, const char* key, const std::string& requestID,
                    const jsonette::Json& message);
  void mergeObjectRequest(json_t* message, const std::string& method, const std::string& requestID,
                          const std::string& objectID);
  void startTask(const std::string& requestID);
  // Hands the request's task to the outermost Lock, which releases it after unlocking.
  void endTask(const std::string& requestID);
  // The only writers of requests_ and requestIds_, keeping their texts in step.
  void putRequest(const std::string& objectID, json_t* message);
  void deleteRequest(const std::string& objectID);
  void putRequestId(const std::string& requestID, const std::string& objectID);
  void forgetRequestId(const std::string& requestID);
  // Ends a send count when the queued request is an e-mail save.
  void endSend(json_t* request);
  // Moves the object's queued request, which has been written, to the written requests.
  void setAsideWritten(const std::string& objectID);
  // Drops the written requests of the object for which `drop` holds, as answered at `savedAt` or
  // not (see endHold); true when any was dropped.
  bool dropWritten(const std::string& objectID, const std::function<bool(json_t*)>& drop, bool answered,
                   int64_t savedAt = 0);
  // The request's hold, made on first use; null when it holds nothing.
  std::shared_ptr<RequestHold> holdOf(json_t* request);
  // The server refused the per-object request `requestID`: see refuseRequest.
  void refuseObjectRequest(const std::string& requestID);
  // The request left the queue: answered (its hold keeps holding against documents saved before
  // `savedAt`) or dropped unanswered (its hold is released). Also clears a refusal's mark.
  void endHold(const std::string& requestID, bool answered, int64_t savedAt = 0);
  // The object's written requests, oldest first, then its queued one, each marked written.
  void appendForWriting(json_t* batch, const std::string& objectID);
  void saveRequests();
  void saveWritten();
  void saveQueue(const std::vector<jsonette::Json>& queue, const char* key);
  std::vector<jsonette::Json> loadQueue(const char* key);

  std::shared_ptr<Defaults> defaults_;
  std::shared_ptr<TaskManager> taskManager_;
  SyncStatusManager* syncStatus_;
  std::atomic<int32_t> connectionType_;

  std::recursive_mutex mutex_;
  std::vector<jsonette::Json> preferenceQueue_;  // guarded by mutex_
  std::set<std::string> refusedPreferences_;     // request ids; guarded by mutex_
  // Per-object requests the server refused whose changes carry no modification time, until they
  // are written again: they hold nothing. Request ids; guarded by mutex_.
  std::set<std::string> refusedHolds_;
  std::vector<jsonette::Json> swipeQueue_;    // guarded by mutex_
  std::vector<jsonette::Json> accountQueue_;  // guarded by mutex_
  // Per-object requests that were written and then followed by a newer request for their object,
  // oldest first; guarded by mutex_. They keep their tasks.
  std::vector<JsonPtr> writtenQueue_;
  // Ids of per-object requests written to a connection (all restored ones count); guarded by mutex_.
  std::set<std::string> written_;
  std::map<std::string, TaskHandle> tasks_;  // by request id; guarded by mutex_
  // The holds made so far of the per-object requests in the queue, by request id; guarded by
  // mutex_.
  std::unordered_map<std::string, std::shared_ptr<RequestHold>> holds_;
  std::vector<TaskHandle> ended_;  // to release once unlocked; guarded by mutex_
  // Documents a hold handed back, to apply once unlocked; guarded by mutex_.
  std::vector<RequestHold::Held> handedBack_;
  int lockDepth_ = 0;   // Locks held; guarded by mutex_
  JsonPtr requests_;    // object id -> message; guarded by mutex_
  JsonPtr requestIds_;  // request id -> object id; guarded by mutex_
  // The members' texts ("<key>":<value>) of the two stored objects; guarded by mutex_.
  std::unordered_map<std::string, std::string> requestTexts_;    // by object id
  std::unordered_map<std::string, std::string> requestIdTexts_;  // by request id
};

// The process-wide instance (see core/foundation/process_instance.h); without one the forwarders
// do nothing and answer 0 or false.
void offline_manager_set_instance(std::shared_ptr<OfflineManager> manager, const void* setter = nullptr);

int32_t offline_manager_get_connection_type();
bool offline_manager_is_connected();
bool offline_manager_is_connected_via_cellular();
bool offline_manager_is_connected_via_wifi();
void offline_manager_reset_connection_type();
void offline_manager_add_request(const jsonette::Json& message);
// The message itself while no instance is set.
jsonette::Json offline_manager_request_to_write(const jsonette::Json& message);
void offline_manager_acknowledge_request(const std::string& requestID, int64_t savedAt = 0);
void offline_manager_refuse_request(const std::string& requestID, const jsonette::Json& error);
void offline_manager_remove_request(const std::string& objectID, int64_t savedAt = 0);
// Empty while no instance is set.
HeldFields offline_manager_held_fields_of(const std::string& objectID);
HeldFields offline_manager_all_held_fields();
void offline_manager_remove_request_confirmed_by(const std::string& objectID, const json_t* document);
void offline_manager_send_requests_for_ids(const std::vector<std::string>& objectIDs);
void offline_manager_send_requests_for_account(const std::string& accountID);
void offline_manager_clear();
bool offline_manager_handles_method(const std::string& method);
void offline_manager_remove_requests_for_account(const std::string& accountID);

}  // namespace libkestrun
