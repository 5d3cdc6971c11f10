// The one place where the core's stores change. Every change of the local database is a data
// task: a function that works on the data center's own database context (the write side; the
// consumer center owns the read side). The data center runs it on the core thread, saves every
// object it left pending in one transaction, lets the live queries run again (through the commit
// hook), posts "com.kestrun.data.center.saved" and then calls the caller's two completions, in
// order, with the strings the task appended. Memory tasks do the same on the memory context of
// search results, without transaction and notification.
//
// Priorities: -1 runs synchronously (inline on the core thread, else queued at the highest
// priority while the caller waits); 0 is queued at the highest priority; any other value at the
// lowest. So a local change overtakes waiting server documents, snapshots and purges.
//
// Failures: nothing thrown by a task, a commit or a completion leaves the closure. A throw from
// the task or the commit rolls back an open transaction, resets the context (pending changes are
// dropped, so the live queries keep what the database holds), is logged, and the notification and
// both completions still follow, with an empty result vector: a change that was not stored reports
// no ids. Inside the completions `taskFailure()` tells the failure apart from a task that changed
// nothing, and the user is told through the sync status's generic message ("disk full" when the
// store ran out of space), once per run of failures. A throwing completion is logged and the next
// one still runs.
//
// Server documents (server_documents.cpp): pushed documents, account snapshots, draft batches and
// auto-swipe rules are applied by low-priority data tasks (draft batches at normal priority), so
// local changes the user waits for overtake them. Applying an e-mail that is new incoming inbox
// mail counts it: the new-mail counter and the ids of its conversations, reset when a document
// or snapshot is handed in and again when its completion has read them. Search results
// (search_results.cpp) fill the memory context, each behind the gate of the current search id.
//
// There are no instances. Every task, commit, notification and completion runs on the core
// thread, one closure at a time. Which core that is (its thread, notification centre and both
// contexts) is written by initialize and read when a task is queued, under one mutex: a task
// keeps the core it was queued to, so when a new core takes the data center over, the work the
// old one queued still lands in the old one's database, on the old one's thread. A core thread
// always queues to, and reads, the core that initialize opened on it: the old core's own work
// stays its own while it runs on. The new-mail counter and ids are touched only by closures and
// callers on the core thread.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brelt/uv_thread.h"
#include "core/data/draft_update.h"
#include "core/foundation/notification_center.h"
#include "core/model/db_context.h"
#include "core/model/held_fields.h"
#include "core/model/memory_context.h"
#include "core/services/counts_manager.h"
#include "jsonette/json.h"

enum KSDataTaskBlockPriority : int {
  KSDataTaskBlockPrioritySync = -1,
  KSDataTaskBlockPriorityNormal = 0,
  KSDataTaskBlockPriorityLow = 1,
};

class KestrunDataCenter {
 public:
  using DataTask = std::function<void(std::vector<std::string>&, DBContext&)>;
  using MemoryTask = std::function<void(std::vector<std::string>&, MemoryContext&)>;
  using Completion = std::function<void(std::vector<std::string>&)>;

  static const char* const kSavedNotification;
  static const char* const kWillResetNotification;
  static const char* const kDidResetNotification;

  // Opens a new data context on `thread` (the core thread) and waits for it; there too the search
  // results of an earlier core are emptied and a new memory context takes the old one's place.
  // `pageCacheBytes` bounds a keyed connection's page cache (DBContext::open). Tasks queued from
  // then on go to this core. Throws the store's error when the open fails. Never call it on the
  // core thread.
  static void initialize(brelt::UvThread* thread, std::shared_ptr<libkestrun::NotificationCenter> center,
                         const std::string& path, const std::optional<std::string>& key,
                         std::optional<int64_t> pageCacheBytes = std::nullopt);

  // Any thread. Either completion may be empty; both see the same vector, the second after the
  // first appended to it.
  static void performDataTask(DataTask task, KSDataTaskBlockPriority priority, Completion first,
                              Completion second);
  static void performNormalDataTask(DataTask task, Completion first, Completion second);
  static void performLowPriorityDataTask(DataTask task, Completion first, Completion second);
  // Blocks until the task has run.
  static void performSyncDataTask(DataTask task);
  static void performMemoryDataTask(MemoryTask task, KSDataTaskBlockPriority priority, Completion first,
                                    Completion second);

  // Why the data task whose completions are running was not stored.
  struct TaskFailure {
    int code = 0;  // the store's result code (SQLITE_FULL for a full disk), or 0
    std::string message;
    bool diskFull() const;
  };
  // In a data task's completion, on the core thread: the task's failure, or null when its changes
  // were committed. Null anywhere else.
  static const TaskFailure* taskFailure();

  // Delivers "com.kestrun.data.center.will.reset", drops the work waiting on the core thread,
  // then queues a normal task that empties both contexts, rebuilds the database and posts
  // "com.kestrun.data.center.did.reset". Called off the core thread it waits until the listeners
  // of will.reset have run (closures queued at the highest priority before the call run before
  // them), and returns once the drop is done, so work queued after it survives. On the core
  // thread it cannot wait: the queue is dropped first and will.reset is delivered before the
  // rebuild.
  static void resetAllDataToDefaultState();

  // The memory warning: empties the store of search results on the core thread.
  static void clearMemoryStore();

  // The two contexts, for code that runs on the core thread.
  static DBContext* getDBContext();
  static MemoryContext* getMemoryContext();

  // --- Server documents; every call on the core thread. ---

  // Inside a data task: applies the document to the data context (null when it is not an object,
  // or the model refuses it), but for the members `held` holds against it, and counts a new
  // incoming inbox e-mail.
  static std::shared_ptr<KestrunObject> applyDocument(json_t* document, const std::string& docType,
                                                      libkestrun::HeldFields* held = nullptr);
  // A pushed document. The result vector holds the applied object's id (when one was applied),
  // then the new-mail count and the number of conversations with new mail, appended before
  // `first` runs. A null document queues nothing and calls neither completion. The caller keeps
  // its reference. The members that the local changes unanswered when it arrived (`held`) or when
  // it is applied hold against it are not applied (core/model/held_fields.h).
  static void processDocument(json_t* document, const std::string& docType, Completion first,
                              Completion second, libkestrun::HeldFields held = {});
  // True when any of the arrays "list", "item" and "email" has an element.
  static bool snapshotHasObjects(const jsonette::Json& snapshot);
  // The snapshot's documents applied between two saves of the objects they made into its
  // transaction (DBContext::commitInSteps). Fewer would not spend less memory on a large snapshot
  // (what stays is its change set), more would hold more objects of large e-mails at once.
  static constexpr int kSnapshotDocumentsPerSave = 200;
  // Applies every list, then every item, then every e-mail document of the snapshot in one data
  // task (one transaction, one query pass). Before `first` runs, the non-zero integer tokens
  // {"item", "email", "list"} are stored for the account (none for JSON null tokens or an empty
  // account id) and the two counts are appended. A snapshot that failed to apply (rolled back)
  // stores no tokens and hands `first` an empty vector. With `statusFollows` (the main connection
  // pushes the account's status document with each snapshot) its conversations leave alone the
  // counts the server reports for the account, which that status counts already; without it (a
  // background connection carries no status) they move the counts as any other change does.
  // The snapshot is handed to the task, which lets each document go once it is applied when it
  // holds the only reference: a caller that moves its snapshot in lets the memory be reused while
  // it is applied. A copy the caller (or a reply it came in) keeps stays whole, and its documents
  // are freed only when that last holder drops them. As with processDocument, what `held` (taken
  // when the reply arrived) and the changes unanswered when it is applied hold is not applied.
  static void processDocumentSnapshot(jsonette::Json snapshot, const jsonette::Json& tokens,
                                      const std::string& accountID, Completion first, Completion second,
                                      bool statusFollows = true, libkestrun::HeldFields held = {});
  // Hands the account's inbox count to the counts manager, which takes it only when it holds an
  // exact count. The task holds the counts manager weakly: a core shut down before the task runs
  // has destroyed it, and then nothing is counted. Without a manager nothing is queued.
  static void synchronize_counts_after_snapshot(const std::string& accountID,
                                                std::weak_ptr<libkestrun::CountsManager> counts);
  // Applies the draft changes in vector order at normal priority, then calls `done`.
  static void processServerBatch(std::vector<libkestrun::DraftUpdate>&& updates, std::function<void()> done);
  // Applies the object elements of a rules array; the result vector holds the smallest last-action
  // time of the applied rules ("9223372036854775807" when none applied). Any other JSON value
  // applies and appends nothing; null queues nothing.
  static void processAutoSwipeGet(json_t* rules, Completion first, Completion second);

  // --- Search results; every call on the core thread. Documents are the caller's: a queued task
  // keeps its own reference. Results whose "search_id" is not the current search's queue nothing.

  // The quick search, at once: at most 15 matching items with their e-mails into the memory
  // context, uncommitted (the caller registers its live query next).
  static void loadLocalSearchResults(const std::string& searchID, const std::string& text,
                                     const std::string& accountID);
  // The full local search as a memory task; it ends the search once the copies are committed.
  static void processLocalFullSearch(const std::string& searchID, const std::string& text,
                                     const std::string& accountID);
  // Cloud e-mail results: new e-mails (update false) or new previews of known ones (update true).
  static void processQueryEmailResults(json_t* result, bool update);
  // Cloud item results fill the items that e-mail results created and nothing else.
  static void processQueryItemResults(json_t* result);
  // The end or failure of a cloud query, handed on behind the result tasks queued before it.
  static void processQueryFinished(json_t* result);
  static void processQueryError(json_t* error);
  // A fetched conversation into the database: a new item is search-only, and so stays one an
  // earlier fetch stored; an ordinary one keeps its revision.
  static void processFetchResults(json_t* result, Completion first, Completion second);
  static void processFetchError(json_t* error);
  // Refreshes the memory copy of a fetched item, reported to the live queries as an update.
  static void updateSearchFetchedItem(const std::string& itemID);
};
