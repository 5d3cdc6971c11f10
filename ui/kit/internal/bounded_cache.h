// A cache of at most `capacity` values, the least recently used going first when it is full. The
// caller hashes the keys: a lookup takes the hash and anything comparable with the keys (so a
// lookup builds no key), and an insertion the key itself.
//
// Threads: not thread-safe; the owner locks as it needs.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

namespace kui {

template <typename Key, typename Value>
class BoundedCache {
 public:
  explicit BoundedCache(size_t capacity) : capacity_(capacity) {}
  BoundedCache(const BoundedCache&) = delete;
  BoundedCache& operator=(const BoundedCache&) = delete;

  // The value kept under a key equal to `probe` (key == probe), now the most recently used; null
  // when there is none. The pointer holds until the next insertion.
  template <typename Probe>
  Value* find(size_t hash, const Probe& probe) {
    auto [first, last] = index_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (it->second->key == probe) {
        entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->value;
      }
    }
    return nullptr;
  }

  // Keeps the value under the key (the caller found none equal), dropping the least recently used
  // beyond the capacity.
  void insert(size_t hash, Key key, Value value) {
    if (capacity_ == 0) return;
    entries_.push_front(Entry{hash, std::move(key), std::move(value)});
    index_.emplace(hash, entries_.begin());
    if (entries_.size() <= capacity_) return;
    auto oldest = std::prev(entries_.end());
    auto [first, last] = index_.equal_range(oldest->hash);
    for (auto it = first; it != last; ++it) {
      if (it->second == oldest) {
        index_.erase(it);
        break;
      }
    }
    entries_.pop_back();
  }

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    size_t hash;
    Key key;
    Value value;
  };
  using Entries = std::list<Entry>;

  const size_t capacity_;
  Entries entries_;  // most recently used first
  std::unordered_multimap<size_t, typename Entries::iterator> index_;
};

}  // namespace kui
