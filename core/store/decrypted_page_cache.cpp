#include "core/store/decrypted_page_cache.h"

#include <openssl/evp.h>

#include <cstring>
#include <iterator>
#include <new>

namespace libkestrun::internal {
namespace {

// The stored page, then the page as a read decrypts it: the clear text, with the nonce at its end
// as stored (a page SQLite writes carries whatever its reserved bytes held before).
void fill(uint8_t* bytes, const uint8_t* stored, const uint8_t* plain, int page_size, int reserve) {
  std::memcpy(bytes, stored, page_size);
  std::memcpy(bytes + page_size, plain, page_size - reserve);
  std::memcpy(bytes + 2 * page_size - reserve, stored + page_size - reserve, reserve);
}

}  // namespace

uint64_t DecryptedPageCache::source(const std::string& path, const CodecKey& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(key.text.data(), key.stored_length, digest, &digest_length, EVP_sha256(), nullptr) != 1)
    return 0;
  // Called from inside SQLite, where an exception must not pass.
  try {
    std::string name = path;
    name.push_back('\0');
    name.append(reinterpret_cast<const char*>(digest), digest_length);
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = sources_.emplace(std::move(name), sources_.size() + 1);
    return it->second;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool DecryptedPageCache::take_plain(uint64_t source, uint32_t pgno, uint8_t* page, int page_size,
                                    int reserve) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = index_.find(Key{source, pgno});
  if (found == index_.end() || found->second->page_size != page_size || found->second->reserve != reserve ||
      std::memcmp(found->second->bytes.get(), page, page_size) != 0) {
    ++misses_;
    return false;
  }
  ++hits_;
  lru_.splice(lru_.begin(), lru_, found->second);
  std::memcpy(page, found->second->bytes.get() + page_size, page_size);
  return true;
}

void DecryptedPageCache::put(uint64_t source, uint32_t pgno, const uint8_t* stored, const uint8_t* plain,
                             int page_size, int reserve) {
  if (source == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (cost(page_size) > limit_) return;
  const Key key{source, pgno};
  auto found = index_.find(key);
  if (found != index_.end() && found->second->page_size == page_size) {
    // The page was rewritten or read again as stored otherwise: its buffer takes the new bytes.
    Entry& entry = *found->second;
    entry.reserve = reserve;
    fill(entry.bytes.get(), stored, plain, page_size, reserve);
    lru_.splice(lru_.begin(), lru_, found->second);
    return;
  }
  if (found != index_.end()) erase(found->second);
  evict_to(limit_ - cost(page_size));
  // Called from inside SQLite: without memory the page is simply not kept.
  try {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[2 * static_cast<size_t>(page_size)]);
    fill(bytes.get(), stored, plain, page_size, reserve);
    lru_.push_front(Entry{key, page_size, reserve, std::move(bytes)});
    try {
      index_.emplace(key, lru_.begin());
    } catch (const std::bad_alloc&) {
      lru_.pop_front();
      return;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  used_ += cost(page_size);
}

void DecryptedPageCache::set_limit(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = bytes;
  evict_to(limit_);
}

DecryptedPageCache::Stats DecryptedPageCache::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Stats{limit_, used_, hits_, misses_};
}

void DecryptedPageCache::evict_to(size_t limit) {
  while (used_ > limit && !lru_.empty()) erase(std::prev(lru_.end()));
}

void DecryptedPageCache::erase(Lru::iterator it) {
  used_ -= cost(it->page_size);
  index_.erase(it->key);
  lru_.erase(it);
}

}  // namespace libkestrun::internal
