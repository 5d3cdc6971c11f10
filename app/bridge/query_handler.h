// The application's side of one live query: KSQueryHandler holds the current result as sections of
// value objects, KSQuerySection is one such section, and KSQueryHandlerDelegate is told of every
// batch of changes. A view owns its handler, makes itself the delegate and hands the handler to a
// query request of the bridge (lib_kestrun.h), which binds it to a core query; the bridge's query
// observer (query_observer.h) then keeps the sections up to date.
//
// A long item list (performQueryItemsWithContext) holds its rows as keys (ItemKey, item_pages.h)
// and reads the items of the rows asked for, a page of 64 at a time, into the handler's item
// pages: every read below gives such a row as an ItemRow with its item (without one when the store
// no longer holds it), so that asking for one row costs at most one page's read, never the whole list's.
// getObjects and the walks read every page they pass; itemIndexPath and the counts read none.
//
// Shape of a result: no sections before the first result; every query the application starts but
// the deferred-items query has exactly one section, whose info is nothing, also when it holds no
// rows; the deferred-items query has one section per non-empty deferral bucket, titled. A row is
// named by the index path [section, row]; a flat index is a row of section 0.
//
// Lifetime of a binding:
//
//   unbound --request--> bound (first result written, queryReturned queued) --batches--> live
//      ^                   |  ^                                                            |
//      +---- endQuery -----+  +------------------- another request (rebinding) ------------+
//
// Ownership: the view holds the handler by shared_ptr, and so does the query observer while its
// query is registered, every main-queue delivery waiting to run and the quick search's callbacks.
// The delegate is held weakly: a delegate that goes away gets nothing.
//
// Threads: the delegate is set, read and told only on the main thread. `mutex_` guards the
// sections, the query id and the entity name: reads take it shared, writes exclusive. The sections
// are written by the observer (on the main queue, or for a first result on the registering thread,
// which is the core thread for the quick search) and by endQuery. The walks and finds visit the
// sections as they stood when the walk began, without the lock: their blocks may call anything,
// the core included (whose thread may meanwhile write a quick search's first result here, holding
// the core's own lock). For the same reason a read of a keyed row reads its page without the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "app/bridge/item_pages.h"
#include "app/bridge/shared_values.h"
#include "ui/kit/index_set.h"

namespace kestrun {

// One row of a live query: the value object of its kind. Every row of a long item list, read or
// not, and in a delegate's changes too, is an ItemRow; the other item queries give Items.
using QueryObject = std::variant<Item, Email, ConvoItem, Contact, List, AutoSwipe, ItemRow>;

// The index an index path carries for a position that does not exist (the core's -1).
inline constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();

struct KSQuerySection {
  // The bucket's title in the deferred-items query; nothing in every other query.
  std::optional<std::string> sectionInfo;
  // The rows in result order.
  std::vector<QueryObject> objects;
};

using QuerySections = std::vector<std::shared_ptr<const KSQuerySection>>;

class KSQueryHandler;

// The change types of a row.
inline constexpr int32_t kChangeInsert = 1;
inline constexpr int32_t kChangeUpdate = 2;
inline constexpr int32_t kChangeDelete = 3;
inline constexpr int32_t kChangeMovedIn = 5;
inline constexpr int32_t kChangeMovedOut = 6;

// The messages of a handler, all on the main thread; `handler` is the one whose query changed.
// Change types are the core's `ConsumerChangeType`: 1 inserted, 2 updated, 3 deleted, 5 moved in,
// 6 moved out (rows), 1 inserted and 3 removed (sections). A missing position is -1 as a section
// index and kNoIndex inside an index path. Old positions refer to the result before the batch, new
// ones to the result after it.
//
// A batch arrives as: queryWillUpdate, (sections replaced) queryReturned, each row change in the
// core's order, each section change, queryDidUpdate. The first result of a request is announced
// by a queryReturned of its own.
class KSQueryHandlerDelegate {
 public:
  virtual ~KSQueryHandlerDelegate() = default;
  virtual void queryWillUpdate(KSQueryHandler& handler) = 0;
  virtual void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType,
                                   int32_t oldIndex, int32_t newIndex, KSQueryHandler& handler) = 0;
  // `object` is made from the row as it is after the change.
  virtual void queryDataUpdated(const QueryObject& object, int32_t changeType,
                                const kui::IndexPath& oldIndexPath, const kui::IndexPath& newIndexPath,
                                KSQueryHandler& handler) = 0;
  virtual void queryDidUpdate(KSQueryHandler& handler) = 0;
  virtual void queryReturned(KSQueryHandler& handler) = 0;
  // A quick search has finished (also for an empty text), or its cloud part failed or timed out.
  virtual void queryFinished(KSQueryHandler& handler) = 0;
  virtual void queryError(KSQueryHandler& handler) = 0;
};

// Options of the walks: reverse order is honoured at both levels; concurrent walks run in order,
// one row at a time.
enum EnumerationOptions : uint32_t {
  kEnumerationNone = 0,
  kEnumerationConcurrent = 1u << 0,
  kEnumerationReverse = 1u << 1,
};

class KSQueryHandler {
 public:
  // Set `*stop` to true to end the walk; no further row is visited.
  using WalkBlock = std::function<void(const QueryObject& object, const kui::IndexPath& path, bool* stop)>;
  using FindBlock = std::function<bool(const QueryObject& object, const kui::IndexPath& path, bool* stop)>;

  KSQueryHandler() = default;
  KSQueryHandler(const KSQueryHandler&) = delete;
  KSQueryHandler& operator=(const KSQueryHandler&) = delete;

  // --- Binding (main thread). ---

  // The id of the query the handler is bound to; nothing before the first request and after
  // endQuery. Any thread.
  std::optional<std::string> queryID() const;
  // The core's object-type name of the bound query ("KSITEM", "KSEMAIL", "KSCONTACT", "KSLIST",
  // "KSAUTOSWIPE" or "CONVO_ITEM"); nothing when unbound. Any thread.
  std::optional<std::string> entityName() const;
  // Sent by the requests: from then on only the new query's deliveries reach the handler. The item
  // pages of a long item list's query (nothing for others), which the handler keeps until it is
  // bound again or ended.
  void bind(const std::string& queryID, const std::string& entityName,
            std::shared_ptr<ItemPages> pages = nullptr);
  // The item pages of the bound query; null for a query that lists full objects. Any thread.
  std::shared_ptr<ItemPages> itemPages() const;

  std::shared_ptr<KSQueryHandlerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KSQueryHandlerDelegate>& delegate) { delegate_ = delegate; }

  // Asks the core to drop the query (the conversation query stays registered, and its deliveries
  // are dropped here), empties the sections, and clears the id, the entity name and the delegate.
  void endQuery();
  void pauseQuery();
  void resumeQuery();

  // --- Reads (any thread). Out-of-range sections and rows give nothing or 0. ---

  // Whether some section holds a row.
  bool hasObjects() const;
  // Every row, section by section; nothing when there is no row.
  std::optional<std::vector<QueryObject>> getObjects() const;
  // The row at [section, row]; a path shorter than two indexes reads the missing ones as 0.
  std::optional<QueryObject> objectAtIndexPath(const kui::IndexPath& path) const;
  std::optional<QueryObject> objectAtIndex(size_t index) const { return objectAtIndexPath({0, index}); }
  // The last row of the last section; nothing when there is no row.
  std::optional<kui::IndexPath> lastIndexPath() const;
  std::optional<QueryObject> lastObject() const;
  size_t numberOfSections() const;
  std::optional<std::string> infoForSection(size_t section) const;
  size_t numberOfRowsInSection(size_t section) const;
  // The rows of all sections.
  size_t count() const;

  // Walks the rows of the sections as they stand now, sections and rows in the order `options`
  // asks, with one stop flag for the whole walk.
  void enumerateObjectsUsingBlockWithOptions(const WalkBlock& block, uint32_t options) const;
  void enumerateObjectsUsingBlock(const WalkBlock& block) const {
    enumerateObjectsUsingBlockWithOptions(block, kEnumerationNone);
  }
  // The path of the item row of the id, and the id of the item row at a path, reading no item;
  // nothing when no such row is there.
  std::optional<kui::IndexPath> itemIndexPath(const std::string& itemID) const;
  std::optional<std::string> itemIDAtIndexPath(const kui::IndexPath& path) const;
  // The first row (or its path) for which `block` answers true; the walk stops there.
  std::optional<kui::IndexPath> findIndexPathForBlock(const FindBlock& block) const;
  std::optional<QueryObject> findObjectForBlockWithOptions(const FindBlock& block, uint32_t options) const;
  std::optional<QueryObject> findObjectForBlock(const FindBlock& block) const {
    return findObjectForBlockWithOptions(block, kEnumerationNone);
  }

  // --- Written by the query observer. ---

  // Replaces the sections (shared, not copied). Any thread.
  void updateObjects(QuerySections sections);
  // Exchanges the handler's sections with `sections` only while the handler is bound to `queryID`,
  // in one step with the test, so that a query ended or replaced meanwhile never fills the handler.
  // Afterwards `sections` holds what the handler no longer shows (the replaced sections, or the
  // ones given when the handler was not bound), for the caller to let go of where it likes. Whether
  // the handler was bound. Any thread.
  bool updateObjectsForQuery(const std::string& queryID, QuerySections& sections);
  // Whether the handler is bound to `queryID` (an unbound handler counts as bound to ""). Any
  // thread.
  bool isBoundTo(const std::string& queryID) const;

 private:
  // The walk itself, over sections taken under the lock.
  static void walk(const QuerySections& sections, ItemPages* pages, const WalkBlock& block, uint32_t options);
  // The row as the reads give it: a key read through `pages`.
  static QueryObject read(const std::vector<QueryObject>& rows, size_t row, ItemPages* pages);
  bool hasObjectsLocked() const;

  mutable std::shared_mutex mutex_;
  QuerySections sections_;                          // guarded by mutex_
  std::optional<std::string> queryID_;              // guarded by mutex_
  std::optional<std::string> entityName_;           // guarded by mutex_
  std::shared_ptr<ItemPages> pages_;                // guarded by mutex_
  std::weak_ptr<KSQueryHandlerDelegate> delegate_;  // main thread only
};

}  // namespace kestrun
