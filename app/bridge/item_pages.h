// The items of a long item list that are read: ItemKey stands for a row the list holds by key
// only (Api::performQueryItemsWithContext), ItemRow is such a row as its readers get it, and
// ItemPages keeps the full items read for such
// rows, in pages of the rows read together (64 rows of the list on demand, the changed rows near the
// view ahead), at most 512 pages, dropping the least recently used. A kept item carries the digest
// of the row it was read from, and serves its row while the row's key has that digest; a row whose
// columns changed is read again.
//
// Ownership: the list's handler and its query's observer share its pages (query_handler.h,
// query_observer.h).
//
// Threads: any; `mutex_` guards everything but the reader, which is set once and is called
// without the lock (on the core thread it takes the consumer context's lock, which a pass holds
// while it calls into the pages). A failed read of the store keeps nothing: on demand the row is
// given as not read (its key is shown until the next try), ahead it is left to be read on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/bridge/conversation_values.h"
#include "core/model/ks_item_key.h"

namespace kestrun {

// A row of a long item list as the list holds it: its key.
class ItemKey {
 public:
  explicit ItemKey(std::shared_ptr<const KSItemKey> key) : key_(std::move(key)) {}
  const std::string& itemID() const { return key_->itemID(); }
  // Equal for two versions of the row that a user cannot tell apart.
  uint64_t digest() const { return key_->digest(); }

 private:
  std::shared_ptr<const KSItemKey> key_;
};

// A row of a long item list as every reader gets it: its key, and its item when it was read. A
// change of the list carries the new key only, and a row the store no longer holds (or whose read
// failed) has no item. Its type tells it from a row of the other item queries, which are Items.
class ItemRow {
 public:
  explicit ItemRow(ItemKey key, std::optional<Item> item = std::nullopt)
      : key_(std::move(key)), item_(std::move(item)) {}
  const std::string& itemID() const { return key_.itemID(); }
  const ItemKey& key() const { return key_; }
  const std::optional<Item>& item() const { return item_; }

 private:
  ItemKey key_;
  std::optional<Item> item_;
};

class ItemPages {
 public:
  static constexpr size_t kPageRows = 64;
  static constexpr size_t kMaxPages = 512;

  // Reads the items of the ids as the store holds them now, each with its row's digest, in order;
  // a null item for an id the store no longer holds. Throws the store's error when a read fails.
  using Reader = std::function<std::vector<KSItemRead>(const std::vector<std::string>& ids)>;

  explicit ItemPages(Reader reader) : reader_(std::move(reader)) {}
  ItemPages(const ItemPages&) = delete;
  ItemPages& operator=(const ItemPages&) = delete;

  // The key of each of a list's `rows` rows.
  using KeyAt = std::function<const ItemKey&(size_t row)>;

  // The item of row `row` of a list of `rows` rows, from the kept items or else by reading the
  // rows of its page of 64 that are not kept; nothing when the store no longer holds it or the
  // read failed. A row read ahead of its key (the list's delivery still on its way) is given as
  // read, and kept under the digest it was read with.
  std::optional<Item> itemAt(size_t row, size_t rows, const KeyAt& keyAt);

  // The list's view shows row `row` (its data source asks for the row's view); the view's
  // neighbourhood follows the last row shown, not the last row read.
  void showRow(size_t row);
  // The rows near the last one shown, [first, last): the rows in view and about them, whose
  // changes a live pass reads ahead (readAhead).
  std::pair<size_t, size_t> rowsNearView() const;
  // Reads the items of `keys` now and keeps them as one page: a live pass reads the changed rows
  // near the view this way, so that the main thread finds them kept. Best effort: a failed read
  // is logged and keeps nothing.
  void readAhead(const std::vector<ItemKey>& keys);

  // The pages kept, and the reads made on demand so far.
  size_t pagesKept() const;
  size_t reads() const;

 private:
  struct Entry {
    std::shared_ptr<KSItem> item;
    uint64_t digest;  // of the row it was read from
    uint64_t page;    // the serial of the page it was read in
  };
  struct Page {
    std::list<uint64_t>::iterator use;
    std::vector<std::string> ids;
  };

  std::optional<Item> keptLocked(const ItemKey& key);
  // Runs the reader; nothing when the store failed.
  std::optional<std::vector<KSItemRead>> read(const std::vector<std::string>& ids) const;
  // Stores items read as a new page, when any was read, dropping the least recently used pages
  // beyond kMaxPages.
  void storeLocked(const std::vector<KSItemRead>& items);

  const Reader reader_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> items_;  // guarded by mutex_
  std::unordered_map<uint64_t, Page> pages_;      // guarded by mutex_
  std::list<uint64_t> uses_;                      // guarded by mutex_; most recent first
  uint64_t nextPage_ = 0;                         // guarded by mutex_
  size_t shownRow_ = 0;                           // guarded by mutex_
  size_t reads_ = 0;                              // guarded by mutex_
};

}  // namespace kestrun
