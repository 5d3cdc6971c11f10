/*
 * Keeps the entries in one ordered map behind a single mutex; both walks copy the matching keys
 * under the lock and call back after releasing it.
 */
#include "core/foundation/memory_store.h"

#include <vector>

namespace libkestrun {

std::optional<KvStore::Bytes> MemoryStore::get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = contents_.find(key);
  if (it == contents_.end()) return std::nullopt;
  return it->second;
}

void MemoryStore::set(const std::string& key, const Bytes& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  contents_[key] = value;
}

void MemoryStore::erase(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  contents_.erase(key);
}

void MemoryStore::for_each_key(const KeyFn& fn) { for_each_key_with_prefix("", fn); }

void MemoryStore::for_each_key_with_prefix(const std::string& prefix, const KeyFn& fn) {
  std::vector<std::string> keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is sorted, so matches are contiguous: with prefix "b" over "a", "b1", "b2", "c" the
    // loop starts at "b1" and stops at "c".
    for (auto it = contents_.lower_bound(prefix); it != contents_.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      keys.push_back(it->first);
    }
  }
  for (const auto& key : keys) fn(key);
}

}  // namespace libkestrun
