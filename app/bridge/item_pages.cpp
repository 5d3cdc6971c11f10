#include "app/bridge/item_pages.h"

#include <algorithm>
#include <string>

#include "app/bridge/store_read_error.h"
#include "ui/kit/log.h"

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
  std::vector<std::string> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::optional<Item> kept = keptLocked(keyAt(row))) return kept;
    const size_t first = row / kPageRows * kPageRows;
    const size_t last = std::min(rows, first + kPageRows);
    for (size_t r = first; r < last; ++r) {
      const ItemKey& key = keyAt(r);
      auto found = items_.find(key.itemID());
      if (found == items_.end() || found->second.digest != key.digest()) ids.push_back(key.itemID());
    }
    ++reads_;
  }
  // Without the lock: the read may wait for a live pass, which may read ahead into these pages.
  const std::optional<std::vector<KSItemRead>> read = this->read(ids);
  if (!read) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  storeLocked(*read);
  // The row as read, even when the store is ahead of its key: that is the newer content, and the
  // delivery of its key is on its way.
  const std::string& id = keyAt(row).itemID();
  for (const KSItemRead& item : *read) {
    if (item.item && item.item->itemID() == id) return Item(item.item);
  }
  return std::nullopt;
}

void ItemPages::showRow(size_t row) {
  std::lock_guard<std::mutex> lock(mutex_);
  shownRow_ = row;
}

std::pair<size_t, size_t> ItemPages::rowsNearView() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t page = shownRow_ / kPageRows * kPageRows;
  return {page >= kPageRows ? page - kPageRows : 0, page + 2 * kPageRows};
}

void ItemPages::readAhead(const std::vector<ItemKey>& keys) {
  if (keys.empty()) return;
  std::vector<std::string> ids;
  ids.reserve(keys.size());
  for (const ItemKey& key : keys) ids.push_back(key.itemID());
  const std::optional<std::vector<KSItemRead>> read = this->read(ids);
  if (!read) return;
  std::lock_guard<std::mutex> lock(mutex_);
  storeLocked(*read);
}

std::optional<std::vector<KSItemRead>> ItemPages::read(const std::vector<std::string>& ids) const {
  std::vector<KSItemRead> read;
  try {
    readingStore([&] { read = reader_(ids); });
  } catch (const StoreReadError& failure) {
    kui::Log::warning("read of " + std::to_string(ids.size()) +
                      " items left to their next display: " + failure.what());
    return std::nullopt;
  }
  return read;
}

void ItemPages::storeLocked(const std::vector<KSItemRead>& items) {
  // A page of rows the store no longer holds would only push out pages that hold some.
  if (std::none_of(items.begin(), items.end(), [](const KSItemRead& read) { return read.item != nullptr; })) {
    return;
  }
  const uint64_t serial = nextPage_++;
  uses_.push_front(serial);
  Page& page = pages_[serial];
  page.use = uses_.begin();
  for (const KSItemRead& read : items) {
    if (!read.item) continue;
    std::string id = read.item->itemID();
    items_[id] = Entry{read.item, read.digest, serial};
    page.ids.push_back(std::move(id));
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
