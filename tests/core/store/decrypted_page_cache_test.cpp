#include "core/store/decrypted_page_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/store/codec.h"
#include "core/store/codec_key.h"
#include "core/store/cpp_sqlite3.h"
#include "core/store/encrypting_vfs.h"
#include "support/damaged_files.h"
#include "support/temp_dir.h"
#include "thrown_by.h"

namespace {

using libkestrun::internal::CodecKey;
using libkestrun::internal::DecryptedPageCache;

constexpr int kPage = 512;
constexpr int kReserve = 12;

CodecKey key_of(const std::string& text) {
  return CodecKey::parse(text.data(), static_cast<int>(text.size()));
}

std::vector<uint8_t> page_of(uint8_t fill) { return std::vector<uint8_t>(kPage, fill); }

// What one entry of a page costs, as the cache counts it.
size_t cost_of_one() {
  DecryptedPageCache cache;
  const uint64_t source = cache.source("/a.db", key_of("key"));
  cache.put(source, 1, page_of(1).data(), page_of(2).data(), kPage, kReserve);
  return cache.stats().used;
}

TEST(DecryptedPageCache, AnswersOnlyThePageAsItIsStored) {
  DecryptedPageCache cache;
  const uint64_t source = cache.source("/a.db", key_of("key"));
  ASSERT_NE(source, 0u);
  const std::vector<uint8_t> stored = page_of(0x5a);
  std::vector<uint8_t> plain = page_of(0x11);
  plain[kPage - 1] = 0x77;  // SQLite's own reserved bytes; a read leaves the stored nonce there
  cache.put(source, 7, stored.data(), plain.data(), kPage, kReserve);

  std::vector<uint8_t> expected = page_of(0x11);
  std::copy(stored.end() - kReserve, stored.end(), expected.end() - kReserve);
  std::vector<uint8_t> page = stored;
  ASSERT_TRUE(cache.take_plain(source, 7, page.data(), kPage, kReserve));
  EXPECT_EQ(page, expected);

  struct Case {
    const char* what;
    uint64_t source;
    uint32_t pgno;
    int reserve;
    int changed_byte;  // -1: the stored bytes as kept
  } cases[] = {
      {"another page number", source, 8, kReserve, -1},
      {"another key", cache.source("/a.db", key_of("other key")), 7, kReserve, -1},
      {"another file", cache.source("/b.db", key_of("key")), 7, kReserve, -1},
      {"another reserve", source, 7, 4, -1},
      {"a changed first byte", source, 7, kReserve, 0},
      {"a changed nonce", source, 7, kReserve, kPage - 1},
      {"a changed middle byte", source, 7, kReserve, kPage / 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> read = stored;
    if (c.changed_byte >= 0) read[c.changed_byte] ^= 1;
    const std::vector<uint8_t> before = read;
    EXPECT_FALSE(cache.take_plain(c.source, c.pgno, read.data(), kPage, c.reserve)) << c.what;
    EXPECT_EQ(read, before) << c.what << ": a miss leaves the page as read";
  }
  EXPECT_EQ(cache.stats().hits, 1u);
  EXPECT_EQ(cache.stats().misses, std::size(cases));
  EXPECT_EQ(cache.source("/a.db", key_of("key")), source) << "the same pair, the same source";
}

TEST(DecryptedPageCache, KeepsTheMostRecentlyUsedPagesWithinItsLimit) {
  const size_t one = cost_of_one();
  DecryptedPageCache cache(3 * one);
  const uint64_t source = cache.source("/a.db", key_of("key"));
  auto put = [&](uint32_t pgno) {
    cache.put(source, pgno, page_of(pgno).data(), page_of(100).data(), kPage, 0);
  };
  auto held = [&](uint32_t pgno) {
    std::vector<uint8_t> page = page_of(pgno);
    return cache.take_plain(source, pgno, page.data(), kPage, 0);
  };
  put(1);
  put(2);
  put(3);
  ASSERT_TRUE(held(1));  // now the most recently used
  put(4);                // evicts 2
  EXPECT_TRUE(held(1));
  EXPECT_FALSE(held(2));
  EXPECT_TRUE(held(3));
  EXPECT_TRUE(held(4));
  EXPECT_EQ(cache.stats().used, 3 * one);

  // A page written again replaces its entry rather than adding one.
  cache.put(source, 4, page_of(40).data(), page_of(41).data(), kPage, 0);
  EXPECT_EQ(cache.stats().used, 3 * one);
  EXPECT_FALSE(held(4));
  std::vector<uint8_t> page = page_of(40);
  ASSERT_TRUE(cache.take_plain(source, 4, page.data(), kPage, 0));
  EXPECT_EQ(page, page_of(41));

  cache.set_limit(one);
  EXPECT_EQ(cache.stats().used, one);
  cache.set_limit(0);
  EXPECT_EQ(cache.stats().used, 0u);
  put(5);
  EXPECT_FALSE(held(5)) << "a limit of 0 keeps nothing";
}

const std::string kCacheKey = "0123456789abcdef-the-rest-of-32b";

void open_with_key(CppSQLite3DB& db, const std::string& path, const std::string& key) {
  db.open(path.c_str());
  db.setKey(key.data(), static_cast<int>(key.size()));
}

class SharedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open_with_key(writer_, path_, kCacheKey);
    writer_.execDML("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);");
    insert_rows(2000);
    open_with_key(reader_, path_, kCacheKey);
  }

  void insert_rows(int n) {
    writer_.execDML(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(n) +
                     ") INSERT INTO t (body) SELECT printf('row %d %.200c', i, 'b') FROM n;")
                        .c_str());
  }

  static int sum(CppSQLite3DB& db) { return db.execScalar("SELECT sum(length(body)) + count(*) FROM t;"); }

  DecryptedPageCache& cache_ = libkestrun::internal::decrypted_page_cache();
  kestrun_test::TempDir dir_;
  std::string path_ = dir_.file("k.db");
  CppSQLite3DB writer_;
  CppSQLite3DB reader_;
};

// The reader's own cache empties at every commit of the writer; the pages it reads again come
// from the shared cache, including those the writer just wrote.
TEST_F(SharedPagesTest, AReaderAfterAnotherConnectionsCommitDecryptsNothingAgain) {
  const int first = sum(reader_);
  for (int round = 0; round < 3; ++round) {
    writer_.execDML("UPDATE t SET body = body || 'x' WHERE id % 100 = 0;");
    const uint64_t misses = cache_.stats().misses;
    const uint64_t hits = cache_.stats().hits;
    EXPECT_EQ(sum(reader_), first + 20 * (round + 1));
    EXPECT_EQ(cache_.stats().misses, misses) << "round " << round;
    EXPECT_GT(cache_.stats().hits, hits + 100) << "round " << round;
  }
  EXPECT_EQ(std::string(reader_.execQuery("PRAGMA integrity_check;").getStringField(0)), "ok");
}

// Neither another key nor a file changed behind the process gets pages the cache holds.
TEST_F(SharedPagesTest, OnlyTheSameKeyAndTheSameStoredBytesAreAnswered) {
  const int before = sum(reader_);
  const std::string saved = kestrun_test::read_file(path_);

  CppSQLite3DB wrong;
  open_with_key(wrong, path_, "another-key-of-32-bytes-00000000");
  EXPECT_EQ(kestrun_test::thrown_by([&] { sum(wrong); }).errorCode(), SQLITE_NOTADB);

  insert_rows(500);
  const int after = sum(reader_);
  ASSERT_GT(after, before);
  // The older file back in place, as a restore or another program would leave it.
  reader_.close();
  writer_.close();
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << saved;
  open_with_key(reader_, path_, kCacheKey);
  EXPECT_EQ(sum(reader_), before);
  EXPECT_EQ(std::string(reader_.execQuery("PRAGMA integrity_check;").getStringField(0)), "ok");
}

// A rekey rewrites every page under the new key; a reader under the old key then fails, one under
// the new key reads every row.
TEST_F(SharedPagesTest, ARekeyedFileReadsOnlyUnderItsNewKey) {
  const int before = sum(reader_);
  reader_.close();
  const std::string new_key = "aes256:" + kCacheKey;
  ASSERT_EQ(kestrun_sqlite3_rekey(writer_.handle(), new_key.data(), static_cast<int>(new_key.size())),
            SQLITE_OK);
  CppSQLite3DB old_key;
  open_with_key(old_key, path_, kCacheKey);
  EXPECT_EQ(kestrun_test::thrown_by([&] { sum(old_key); }).errorCode(), SQLITE_NOTADB);
  open_with_key(reader_, path_, new_key);
  EXPECT_EQ(sum(reader_), before);
}

// A keyed store with a writer and a reader connection, and the rows it should hold.
class CachedStore {
 public:
  explicit CachedStore(size_t limit) : limit_(cache_.stats().limit) {
    cache_.set_limit(limit);
    open();
    writer_.execDML("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);");
    insert(2000);
  }
  ~CachedStore() { cache_.set_limit(limit_); }

  // Without syncs to the disk, which this store's tests do not need, and which would take most
  // of their time.
  static void open_unsynced(CppSQLite3DB& db, const std::string& path) {
    open_with_key(db, path, kCacheKey);
    db.execDML("PRAGMA synchronous = OFF;");
  }
  void open() {
    open_unsynced(writer_, path_);
    open_unsynced(reader_, path_);
  }
  void close() {
    reader_.close();
    writer_.close();
  }

  // Rows "row <n> bbb..." after the last id, as the model has them.
  void insert(int n) {
    writer_.execDML(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(n) +
                     ") INSERT INTO t (body) SELECT printf('row %d %.200c', i, 'b') FROM n;")
                        .c_str());
    const int last = rows_.empty() ? 0 : rows_.rbegin()->first;
    for (int i = 1; i <= n; ++i) rows_[last + i] = "row " + std::to_string(i) + " " + std::string(200, 'b');
  }

  // Runs `body` in a child process and gives back how the child ended (exit status 1 when `body`
  // threw or returned; -1 when there was no child).
  static int in_child(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        body();
      } catch (...) {
      }
      _exit(1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
  }

  // What `db` reads equals the rows committed, and the file is sound.
  void expect_rows(CppSQLite3DB& db, const char* who) {
    std::map<int, std::string> read;
    for (CppSQLite3Query q = db.execQuery("SELECT id, body FROM t;"); !q.eof(); q.nextRow())
      read[q.getIntField(0)] = q.getStringField(1);
    EXPECT_EQ(read, rows_) << who;
    EXPECT_STREQ(db.execQuery("PRAGMA integrity_check;").getStringField(0), "ok") << who;
  }

  // Every page the cache would answer for the file as it is on disk is that page decrypted; how
  // many pages of the file it would answer, and how many the file has.
  std::pair<int, int> expect_cache_matches_file() {
    const std::string file = kestrun_test::read_file(path_);
    const int page_size = (static_cast<uint8_t>(file[16]) << 8) | static_cast<uint8_t>(file[17]);
    const int reserve = static_cast<uint8_t>(file[20]);
    const CodecKey key = key_of(kCacheKey);
    libkestrun::internal::PageCipher cipher(key);
    const uint64_t source = cache_.source(sqlite3_db_filename(reader_.handle(), "main"), key);
    int answered = 0;
    int pages = 0;
    for (size_t offset = 0; offset + page_size <= file.size(); offset += page_size) {
      const auto pgno = static_cast<uint32_t>(offset / page_size + 1);
      ++pages;
      std::vector<uint8_t> on_disk(file.begin() + offset, file.begin() + offset + page_size);
      std::vector<uint8_t> cached = on_disk;
      EXPECT_TRUE(cipher.decrypt_page(pgno, on_disk.data(), page_size, reserve, page_size));
      if (!cache_.take_plain(source, pgno, cached.data(), page_size, reserve)) continue;
      ++answered;
      EXPECT_EQ(cached, on_disk) << "page " << pgno;
    }
    EXPECT_LE(cache_.stats().used, cache_.stats().limit);
    return {answered, pages};
  }

  DecryptedPageCache& cache_ = libkestrun::internal::decrypted_page_cache();
  const size_t limit_;
  kestrun_test::TempDir dir_;
  std::string path_ = dir_.file("k.db");
  CppSQLite3DB writer_;
  CppSQLite3DB reader_;
  std::map<int, std::string> rows_;
};

// What keyed connections read, through their own caches and the shared one, is what the file
// holds: after commits, a transaction rolled back after it wrote pages to the file, a writer
// killed with a hot journal that the next reader rolls back, a commit of another process (which
// leaves this one's entries stale), a VACUUM that moves pages, and reopened connections. Under
// the default limit and under one of a few pages, which evicts on the way.
TEST(SharedPages, WhatIsReadThroughTheCachesIsWhatTheFileHolds) {
  for (const size_t limit : {DecryptedPageCache::kDefaultLimitBytes, size_t{24} << 10}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    CachedStore store(limit);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"commits",
         [&] {
           store.expect_rows(store.reader_, "the reader before");
           store.writer_.execDML("UPDATE t SET body = body || 'x' WHERE id % 7 = 0;");
           for (auto& [id, body] : store.rows_) {
             if (id % 7 == 0) body += 'x';
           }
           store.insert(300);
         }},
        {"a rollback of pages written to the file",
         [&] {
           store.writer_.setPageCacheLimit(16 << 10);
           store.writer_.execDML("BEGIN; UPDATE t SET body = 'rolled back ' || body;");
           int spilled = 0, highest = 0;
           sqlite3_db_status(store.writer_.handle(), SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 0);
           EXPECT_GT(spilled, 0) << "pages reached the file before the rollback";
           store.writer_.execDML("ROLLBACK;");
           store.writer_.setPageCacheLimit(CppSQLite3DB::kDefaultKeyedPageCacheBytes);
         }},
        {"a writer killed with a hot journal",
         [&] {
           store.close();
           // Dies with its changes written over the file, so only the journal can repair it.
           const int status = store.in_child([&] {
             CppSQLite3DB db;
             store.open_unsynced(db, store.path_);
             db.execDML("PRAGMA cache_size = 2; BEGIN; UPDATE t SET body = 'uncommitted';");
             kill(getpid(), SIGKILL);
           });
           ASSERT_TRUE(status != -1 && WIFSIGNALED(status));
           ASSERT_TRUE(std::filesystem::exists(store.path_ + "-journal"));
           store.open();
         }},
        {"a commit of another process",
         [&] {
           store.close();
           const int status = store.in_child([&] {
             CppSQLite3DB db;
             store.open_unsynced(db, store.path_);
             db.execDML("UPDATE t SET body = body || 'y' WHERE id % 5 = 0;");
             db.close();
             _exit(0);
           });
           ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
           for (auto& [id, body] : store.rows_) {
             if (id % 5 == 0) body += 'y';
           }
           store.open();
         }},
        {"rows deleted and the file vacuumed",
         [&] {
           store.writer_.execDML("DELETE FROM t WHERE id % 3 = 0; VACUUM;");
           std::erase_if(store.rows_, [](const auto& row) { return row.first % 3 == 0; });
         }},
        {"both connections reopened",
         [&] {
           store.close();
           store.open();
         }},
    };
    for (const auto& [what, step] : steps) {
      SCOPED_TRACE(what);
      step();
      store.expect_rows(store.reader_, "the reader");
      store.expect_rows(store.writer_, "the writer");
      // A file this small fits the default limit whole: no page of it is decrypted twice.
      const auto [answered, pages] = store.expect_cache_matches_file();
      if (limit == DecryptedPageCache::kDefaultLimitBytes) {
        EXPECT_EQ(answered, pages);
      }
    }
  }
}

}  // namespace
