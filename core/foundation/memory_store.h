// The key-value store held in memory, for tests and for hosts that keep no files. Safe across
// threads like the file store: the core hands its store to every thread that keeps state in it.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/foundation/kv_store.h"

namespace libkestrun {

class MemoryStore : public KvStore {
 public:
  using Contents = std::map<std::string, Bytes>;

  MemoryStore() = default;
  explicit MemoryStore(const Contents& contents) : contents_(contents) {}

  std::optional<Bytes> get(const std::string& key) override;
  void set(const std::string& key, const Bytes& value) override;
  void erase(const std::string& key) override;
  // Reports exactly the keys present when it began, so `fn` may change the store; `fn` runs
  // without the lock.
  void for_each_key(const KeyFn& fn) override;
  void for_each_key_with_prefix(const std::string& prefix, const KeyFn& fn) override;

 private:
  std::mutex mutex_;
  Contents contents_;  // guarded by mutex_
};

}  // namespace libkestrun
