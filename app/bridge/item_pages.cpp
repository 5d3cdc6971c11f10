#include "app/bridge/item_pages.h"

#include <algorithm>

namespace kestrun {

std::optional<Item> ItemPages::keptLocked(const ItemKey& key) {
  auto found = items_.find(key.itemID());
  if (found == items_.end() || found->second.digest != key.digest() || !found->second.item)
    return std::nullopt;
  auto page = pages_.find(found->second.page);
  if (page != pages_.end()) uses_.splice(uses_.begin(), uses_, page->second.use);
  return Item(found->second.item);
}

std::optional<Item> ItemPages::itemAt(size_t row, size_t rows, const KeyAt& keyAt) {
  if (row >= rows) return std::nullopt;
  std::vector<ItemKey> missing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastRow_ = row;
    if (std::optional<Item> kept = keptLocked(keyAt(row))) return kept;
    const size_t first = row / kPageRows * kPageRows;
    const size_t last = std::min(rows, first + kPageRows);
    for (size_t r = first; r < last; ++r) {
      const ItemKey& key = keyAt(r);
      auto found = items_.find(key.itemID());
      if (found == items_.end() || found->second.digest != key.digest()) missing.push_back(key);
    }
    ++reads_;
  }
  std::vector<std::string> ids;
  ids.reserve(missing.size());
  for (const ItemKey& key : missing) ids.push_back(key.itemID());
  // Without the lock: the read may wait for a live pass, which may call keep.
  const std::vector<std::shared_ptr<KSItem>> read = reader_(ids);
  std::vector<std::pair<ItemKey, std::shared_ptr<KSItem>>> items;
  items.reserve(missing.size());
  for (size_t i = 0; i < missing.size() && i < read.size(); ++i) items.emplace_back(missing[i], read[i]);
  std::lock_guard<std::mutex> lock(mutex_);
  storeLocked(items);
  return keptLocked(keyAt(row));
}

std::pair<size_t, size_t> ItemPages::rowsNearView() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t page = lastRow_ / kPageRows * kPageRows;
  return {page >= kPageRows ? page - kPageRows : 0, page + 2 * kPageRows};
}

void ItemPages::readAhead(const std::vector<ItemKey>& keys) {
  if (keys.empty()) return;
  std::vector<std::string> ids;
  ids.reserve(keys.size());
  for (const ItemKey& key : keys) ids.push_back(key.itemID());
  const std::vector<std::shared_ptr<KSItem>> read = reader_(ids);
  std::vector<std::pair<ItemKey, std::shared_ptr<KSItem>>> items;
  items.reserve(keys.size());
  for (size_t i = 0; i < keys.size() && i < read.size(); ++i) items.emplace_back(keys[i], read[i]);
  std::lock_guard<std::mutex> lock(mutex_);
  storeLocked(items);
}

void ItemPages::storeLocked(const std::vector<std::pair<ItemKey, std::shared_ptr<KSItem>>>& items) {
  const uint64_t serial = nextPage_++;
  uses_.push_front(serial);
  Page& page = pages_[serial];
  page.use = uses_.begin();
  for (const auto& [key, item] : items) {
    if (!item) continue;
    items_[key.itemID()] = Entry{item, key.digest(), serial};
    page.ids.push_back(key.itemID());
  }
  while (pages_.size() > kMaxPages) {
    const uint64_t oldest = uses_.back();
    uses_.pop_back();
    for (const std::string& id : pages_[oldest].ids) {
      auto found = items_.find(id);
      // A row read again since belongs to its later page.
      if (found != items_.end() && found->second.page == oldest) items_.erase(found);
    }
    pages_.erase(oldest);
  }
}

size_t ItemPages::pagesKept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pages_.size();
}

size_t ItemPages::reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

}  // namespace kestrun
