/*
 * Tests Defaults in two settings: owning a LevelDB database called "defaultsdb" inside a
 * directory, and working over a store that the test hands in. The directory tests share a pattern:
 * one Defaults writes, its scope ends so that the database is closed, and another opened on the
 * same directory shows what survived. Reads through raw() bypass the typed getters, which lets a
 * test tell JSON text from plain bytes. Failed opens are expected to throw and to leave nothing
 * half replaced.
 */
#include "core/foundation/defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/foundation/leveldb_store.h"
#include "core/foundation/memory_store.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace libkestrun {
namespace {

const std::string kKeyKey = "kestrun.encryption.key";
const std::string kCheckKey = "kestrun.defaults.has.been.initialized";

// Gives the stored bytes without any JSON step. A missing key comes back as "<absent>", so it
// cannot be mistaken for a key stored with an empty value.
std::string raw(KvStore& store, const std::string& key) {
  auto bytes = store.get(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

TEST(Defaults, OpensDefaultsdbAndProvesItReadable) {
  kestrun_test::TempDir dir;
  {
    // The inner scope closes the database before the next Defaults opens the same directory;
    // LevelDB allows one open at a time.
    Defaults defaults(dir.path());
    EXPECT_EQ(raw(*defaults.get_store(), kCheckKey), "true");
    defaults.set_json("kept", jsonette::Json("value"));
  }
  Defaults defaults(dir.path());
  EXPECT_EQ(raw(*defaults.get_store(), kCheckKey), "true");
  EXPECT_EQ(defaults.get_json("kept"), jsonette::Json("value"));

  // The store stays open while someone holds it, even after the Defaults is gone.
  std::shared_ptr<KvStore> held = defaults.get_store();
  // LevelDB locks an open database, so a second open of the same directory throws instead of
  // sharing it.
  EXPECT_THROW(Defaults{dir.path()}, LeveldbStore::IOError);
}

// A start that does not find the previous start's check key proves the store through a second
// open of its own, and the next start finds the key again.
TEST(Defaults, AStartWithoutAReadableCheckKeyWritesItAndReadsItBack) {
  struct Case {
    const char* name;
    std::function<void(Defaults&)> change;
  };
  // The changes use set_string because it stores text unaltered. "false" is valid JSON with the
  // wrong value, "tru" does not parse, and "\"true\"" parses as a string rather than as the
  // boolean.
  const Case cases[] = {
      {"false", [](Defaults& d) { d.set_string(kCheckKey, "false"); }},
      {"absent", [](Defaults& d) { d.erase(kCheckKey); }},
      {"not JSON", [](Defaults& d) { d.set_string(kCheckKey, "tru"); }},
      {"a string", [](Defaults& d) { d.set_string(kCheckKey, "\"true\""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun_test::TempDir dir;
    {
      Defaults defaults(dir.path());
      defaults.set_json("kept", jsonette::Json("value"));
      // This has to come after construction, which itself leaves "true" under the check key.
      // Closing the scope then leaves the altered key for the next start to find.
      c.change(defaults);
    }
    // The first start meets the altered key and must restore it; the second meets what the first
    // wrote. "kept" is read both times to show that restoring the check key does not cost the
    // other data.
    for (int start = 0; start < 2; ++start) {
      Defaults defaults(dir.path());
      EXPECT_EQ(raw(*defaults.get_store(), kCheckKey), "true");
      EXPECT_EQ(defaults.get_json("kept"), jsonette::Json("value"));
    }
  }
}

TEST(Defaults, TheEncryptionKeyIsThirtyTwoStoredBytesAcrossRestarts) {
  kestrun_test::TempDir dir;
  std::string first;
  {
    Defaults defaults(dir.path());
    first = defaults.get_encryption_key();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(raw(*defaults.get_store(), kKeyKey), first);  // raw bytes, not hex or JSON
    EXPECT_EQ(defaults.get_encryption_key(), first);
  }
  Defaults defaults(dir.path());
  EXPECT_EQ(defaults.get_encryption_key(), first);

  // With the key erased, the next call makes a new one. Requiring it to differ rules out a key
  // derived from something fixed, such as the directory.
  defaults.erase(kKeyKey);
  std::string after_erase = defaults.get_encryption_key();
  EXPECT_EQ(after_erase.size(), 32u);
  EXPECT_NE(after_erase, first);

  // A stored key is handed out as it was written, whatever its length: never replaced.
  for (std::string stored : {std::string(16, 'k'), std::string(33, 'k')}) {
    defaults.set_string(kKeyKey, stored);
    EXPECT_EQ(defaults.get_encryption_key(), stored);
  }
}

// Damage to "defaultsdb" that LevelDB's repair can mend gives back the same key.
TEST(Defaults, TheKeySurvivesALostOrDamagedCurrentFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
  };
  // CURRENT names the manifest that LevelDB opens from, so each case cuts the way to the data
  // while the files holding the key stay untouched. "lost" is the subtle one: a LevelDB open that
  // may create a database takes a missing CURRENT for no database at all, and an empty store would
  // yield a different key.
  const Case cases[] = {
      {"lost", [](const std::string& db) { std::filesystem::remove(db + "/CURRENT"); }},
      {"garbage",
       [](const std::string& db) { std::ofstream(db + "/CURRENT", std::ios::trunc) << "garbage"; }},
      {"empty", [](const std::string& db) { std::ofstream(db + "/CURRENT", std::ios::trunc); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun_test::TempDir dir;
    // The temporary Defaults is destroyed at the end of this statement, so the database is closed
    // before its files are damaged.
    std::string key = Defaults(dir.path()).get_encryption_key();
    c.damage(dir.file("defaultsdb"));
    EXPECT_EQ(Defaults(dir.path()).get_encryption_key(), key);
  }
}

// A subclass that keeps the key elsewhere sees get_encryption_key go through its overrides.
TEST(Defaults, TheEncryptionKeyGoesThroughTheStringOperations) {
  class Elsewhere : public Defaults {
   public:
    using Defaults::Defaults;
    std::string get_string(const std::string& key, bool& found) override {
      auto it = kept.find(key);
      if (it == kept.end()) return "";
      // `found` is written only on a hit, so the caller has to start it at false.
      found = true;
      return it->second;
    }
    void set_string(const std::string& key, const std::string& value) override { kept[key] = value; }
    std::map<std::string, std::string> kept;
  };
  auto store = std::make_shared<MemoryStore>();
  Elsewhere defaults(store);
  std::string key = defaults.get_encryption_key();
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(defaults.kept[kKeyKey], key);
  EXPECT_EQ(raw(*store, kKeyKey), "<absent>");
  // The 13-character value must come back as it is, which also shows that the key is read through
  // the override again and not remembered from the first call.
  defaults.kept[kKeyKey] = "set elsewhere";
  EXPECT_EQ(defaults.get_encryption_key(), "set elsewhere");
}

// A directory the store cannot use gives the store's error, never a store without a database.
TEST(Defaults, AnUnusableDirectoryThrowsTheStoresError) {
  kestrun_test::TempDir dir;
  std::ofstream(dir.file("plain")) << "a file, not a directory";
  std::filesystem::create_directory(dir.file("holder"));
  std::ofstream(dir.file("holder/defaultsdb")) << "a file where the database would be";
  std::filesystem::create_directory(dir.file("readonly"));
  // The directory has to exist before it can be mounted over. Where the mount is not possible,
  // mounted() is false and the loop passes over that case.
  kestrun_test::ScratchMount read_only = kestrun_test::ScratchMount::read_only(dir.file("readonly"));
  struct Case {
    const char* name;
    std::string directory;
  };
  const Case cases[] = {
      {"missing parent", dir.file("missing/dir")},
      {"a file", dir.file("plain")},
      {"defaultsdb is a file", dir.file("holder")},
      {"read-only", dir.file("readonly")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.directory == dir.file("readonly") && !read_only.mounted()) continue;
    const std::string path = c.directory + "/defaultsdb";
    // The bare store is opened first to check that its message names the path. The Defaults
    // constructor and open() must then both let the same exception type through.
    try {
      LeveldbStore store(path);
      FAIL() << "opened";
    } catch (const LeveldbStore::IOError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(Defaults{c.directory}, LeveldbStore::IOError);
    Defaults over_memory(std::make_shared<MemoryStore>());
    EXPECT_THROW(over_memory.open(path), LeveldbStore::IOError);
  }
  if (!read_only.mounted()) GTEST_SKIP() << "no read-only mount here; the other cases ran";
}

// A directory that is not absolute would put the store wherever the process runs ("" at the file
// system's root): it is refused before anything is created.
TEST(Defaults, AnEmptyOrRelativeDirectoryIsRefusedAndCreatesNothing) {
  kestrun_test::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // "/defaultsdb" may exist already for other reasons, so the test compares before and after
  // instead of demanding that it is absent.
  const bool root_store_existed = std::filesystem::exists("/defaultsdb");
  for (const std::string directory : {"", ".", "caches", "caches/inner"}) {
    SCOPED_TRACE("\"" + directory + "\"");
    try {
      Defaults defaults(directory);
      // ADD_FAILURE lets the test go on, where FAIL would return at once and leave the whole
      // process in the temporary directory.
      ADD_FAILURE() << "opened";
    } catch (const InaccessibleFsError& e) {
      EXPECT_NE(std::string(e.what()).find("absolute"), std::string::npos) << e.what();
    }
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(std::filesystem::exists("/defaultsdb"), root_store_existed);
}

TEST(Defaults, ValueReadsOverAStoreGiveNothingForAbsentOrUnparsableText) {
  auto store = std::make_shared<MemoryStore>();
  Defaults defaults(store);
  EXPECT_EQ(raw(*store, kCheckKey), "<absent>");  // no start-up check over a given store

  defaults.set_string("five", "5");
  defaults.set_string("bad", "{oops");
  defaults.set_string("big", "1e300");
  defaults.set_json("text", jsonette::Json("hi"));
  EXPECT_EQ(raw(*store, "text"), "\"hi\"");
  json_t* five = defaults.get_json_t("five");
  ASSERT_TRUE(json_is_integer(five));
  EXPECT_EQ(json_integer_value(five), 5);
  // get_json_t hands the caller a reference of its own, which has to be released.
  json_decref(five);
  EXPECT_EQ(defaults.get_json_t("bad"), nullptr);
  EXPECT_EQ(defaults.get_json_t("absent"), nullptr);
  EXPECT_TRUE(defaults.get_json("bad").is_null());
  EXPECT_TRUE(defaults.get_json("absent").is_null());

  // The -1 shows that an unparsable value leaves the caller's variable alone, so a default set
  // beforehand survives.
  int number = -1;
  defaults.read_int("bad", number);
  EXPECT_EQ(number, -1);
  defaults.read_int("five", number);
  EXPECT_EQ(number, 5);
  defaults.read_int("big", number);
  // 1e300 does not fit an int and is clamped to the largest one; a plain cast of such a double is
  // undefined behaviour.
  EXPECT_EQ(number, std::numeric_limits<int>::max());
  bool flag = false;
  defaults.read_bool("five", flag);
  // The number 5 is not a JSON boolean, so it does not count as true.
  EXPECT_FALSE(flag);

  bool found = false;
  EXPECT_EQ(defaults.get_string("absent", found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(defaults.get_string("text", found), "\"hi\"");
  EXPECT_TRUE(found);

  // Builds {"a":1,"b":[true]}. The next call takes over the reference, so there is no json_decref
  // here.
  json_t* object = json_pack("{s:i, s:[b]}", "a", 1, "b", 1);
  defaults.set_json_t_and_release("obj", object);
  EXPECT_EQ(defaults.get_json("obj"),
            jsonette::Json(jsonette::Json::object{{"a", 1}, {"b", jsonette::Json::array{true}}}));

  std::string key = defaults.get_encryption_key();
  EXPECT_EQ(raw(*store, kKeyKey), key);
}

TEST(Defaults, OpenReplacesTheStoreOnlyWhenItSucceeds) {
  kestrun_test::TempDir dir;
  auto memory = std::make_shared<MemoryStore>();
  Defaults defaults(memory);
  std::ofstream(dir.file("plain")) << "a file, not a directory";
  // The parent of "db" is a plain file, so the open fails, and the memory store must still be the
  // one in use.
  EXPECT_THROW(defaults.open(dir.file("plain/db")), LeveldbStore::IOError);
  EXPECT_EQ(defaults.get_store(), memory);

  EXPECT_TRUE(defaults.open(dir.file("db")));
  defaults.set_string("k", "v");
  // After a successful open, writes go to the new database and the earlier store no longer
  // receives them.
  EXPECT_FALSE(memory->get("k"));
}

}  // namespace
}  // namespace libkestrun
