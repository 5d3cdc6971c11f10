// Pages of keyed database files in the clear, shared by every connection of the process. SQLite
// keeps a page cache per connection and drops it whenever another connection commits, so a
// reader next to a writer would decrypt every page it reads again after each commit; this cache
// answers those reads instead.
//
// An entry holds a page as stored and as it reads in the clear. It answers a read only when the
// stored bytes just read from the file are the same, whole, and were read under the same key, page
// number and page layout: a page rewritten by any connection or process, a file replaced, rolled
// back or truncated, or another key, simply misses. Nothing has to be told of a change, and a wrong
// key never gets another key's clear text.
//
// Memory: each entry costs two pages and a little bookkeeping; past the limit the least recently
// used entries go. A limit of 0 keeps nothing.
//
// Threads: any; one mutex guards the entries, the sources and the counters. Nothing is called
// with it held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/store/codec_key.h"

namespace libkestrun::internal {

class DecryptedPageCache {
 public:
  // 8 MiB of pages, counted twice: twice what the ten open lists of a mailbox of 100,000
  // conversations read again after a commit of a hundred changed conversations (under 4 MiB),
  // with room for the pages the commit wrote. Four times as much decrypted not one page fewer
  // there (docs/store-format.md).
  static constexpr size_t kDefaultLimitBytes = 16u << 20;

  explicit DecryptedPageCache(size_t limit_bytes = kDefaultLimitBytes) : limit_(limit_bytes) {}
  DecryptedPageCache(const DecryptedPageCache&) = delete;
  DecryptedPageCache& operator=(const DecryptedPageCache&) = delete;

  // The source of the file at `path` read under `key`: the same pair always gets the same source.
  // The key is kept only as a digest. 0 when no digest could be made (nothing is cached then).
  uint64_t source(const std::string& path, const CodecKey& key);

  // When the cache holds page `pgno` of `source` stored exactly as `page` (page_size bytes, the
  // last `reserve` of them the nonce), writes its clear text over `page` and returns true.
  bool take_plain(uint64_t source, uint32_t pgno, uint8_t* page, int page_size, int reserve);
  // Keeps page `pgno` of `source` as `stored` with its clear text `plain`, whose last `reserve`
  // bytes are taken from `stored` (the nonce, as a read leaves it).
  void put(uint64_t source, uint32_t pgno, const uint8_t* stored, const uint8_t* plain, int page_size,
           int reserve);

  // Evicts down to the new limit at once.
  void set_limit(size_t bytes);

  struct Stats {
    size_t limit;
    size_t used;      // bytes the entries take now
    uint64_t hits;    // reads answered from the cache since it was made
    uint64_t misses;  // reads it could not answer
  };
  Stats stats() const;

 private:
  struct Key {
    uint64_t source;
    uint32_t pgno;
    bool operator==(const Key& other) const { return source == other.source && pgno == other.pgno; }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return std::hash<uint64_t>()(key.source * 0x9e3779b97f4a7c15ULL ^ key.pgno);
    }
  };
  struct Entry {
    Key key;
    int page_size;
    int reserve;
    std::unique_ptr<uint8_t[]> bytes;  // the stored page, then its clear text
  };
  using Lru = std::list<Entry>;  // most recently used first

  static size_t cost(int page_size) { return 2 * static_cast<size_t>(page_size) + sizeof(Entry) + 64; }
  void evict_to(size_t limit);   // mutex_ held
  void erase(Lru::iterator it);  // mutex_ held

  mutable std::mutex mutex_;
  size_t limit_;
  size_t used_ = 0;
  uint64_t hits_ = 0;
  uint64_t misses_ = 0;
  std::map<std::string, uint64_t> sources_;  // path, NUL, key digest
  Lru lru_;
  std::unordered_map<Key, Lru::iterator, KeyHash> index_;
};

}  // namespace libkestrun::internal
