// The items of a long item list that are read: ItemKey stands for a row the list holds by key
// only (Api::performQueryItemsWithContext), and ItemPages keeps the full items read for such
// rows, in pages of 64 rows read together, at most 512 pages, dropping the least recently used.
// A kept item serves its row while the row's key has the digest it was read under; a row whose
// columns changed is read again.
//
// Ownership: the list's handler and its query's observer share its pages (query_handler.h,
// query_observer.h).
//
// Threads: any; `mutex_` guards everything but the reader, which is set once and is called
// without the lock (on the core thread it takes the consumer context's lock, which a pass holds
// while it calls into the pages).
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

class ItemPages {
 public:
  static constexpr size_t kPageRows = 64;
  static constexpr size_t kMaxPages = 512;

  // Reads the items of the ids, in order; null for an id the store no longer holds.
  using Reader = std::function<std::vector<std::shared_ptr<KSItem>>(const std::vector<std::string>& ids)>;

  explicit ItemPages(Reader reader) : reader_(std::move(reader)) {}
  ItemPages(const ItemPages&) = delete;
  ItemPages& operator=(const ItemPages&) = delete;

  // The key of each of a list's `rows` rows.
  using KeyAt = std::function<const ItemKey&(size_t row)>;

  // The item of row `row` of a list of `rows` rows, from the kept items or else by reading the
  // rows of its page of 64 that are not kept; nothing when the store no longer holds it.
  std::optional<Item> itemAt(size_t row, size_t rows, const KeyAt& keyAt);

  // The rows near the last one read on demand, [first, last): the rows in view and about them,
  // whose changes a live pass reads ahead (keep).
  std::pair<size_t, size_t> rowsNearView() const;
  // Reads the items of `keys` now and keeps them as one page: a live pass reads the changed rows
  // near the view this way, so that the main thread finds them kept.
  void readAhead(const std::vector<ItemKey>& keys);

  // The pages kept, and the reads made (calls of the reader) so far.
  size_t pagesKept() const;
  size_t reads() const;

 private:
  struct Entry {
    std::shared_ptr<KSItem> item;
    uint64_t digest;
    uint64_t page;  // the serial of the page it was read in
  };
  struct Page {
    std::list<uint64_t>::iterator use;
    std::vector<std::string> ids;
  };

  std::optional<Item> keptLocked(const ItemKey& key);
  // Stores items read as a new page, dropping the least recently used pages beyond kMaxPages.
  void storeLocked(const std::vector<std::pair<ItemKey, std::shared_ptr<KSItem>>>& items);

  const Reader reader_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> items_;  // guarded by mutex_
  std::unordered_map<uint64_t, Page> pages_;      // guarded by mutex_
  std::list<uint64_t> uses_;                      // guarded by mutex_; most recent first
  uint64_t nextPage_ = 0;                         // guarded by mutex_
  size_t lastRow_ = 0;                            // guarded by mutex_
  size_t reads_ = 0;                              // guarded by mutex_
};

}  // namespace kestrun
