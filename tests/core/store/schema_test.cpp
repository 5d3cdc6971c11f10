#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/defaults.h"
#include "core/store/cpp_sqlite3.h"
#include "core/store/db_schema.h"
#include "support/damaged_files.h"
#include "support/faulty_vfs.h"
#include "support/previous_schema.h"
#include "support/temp_dir.h"

namespace libkestrun {
namespace {

using kestrun_test::flip_byte_of;
using kestrun_test::read_file;

const std::string kSchemaKey = "0123456789abcdef-the-rest-of-32b";

bool exists(const std::string& path) { return std::filesystem::exists(path); }

class SchemaTest : public ::testing::Test {
 public:
  // Runs the check as the core's set-up does and counts the resets.
  void check(const std::optional<std::string>& key = kSchemaKey) {
    SqlSchema::check_schema_version(path_, false, key, [this] { ++resets_; });
  }

  void open(CppSQLite3DB& db, const std::optional<std::string>& key = kSchemaKey) {
    db.open(path_.c_str());
    if (key) SqlSchema::set_key(db, *key);
  }

  int count(const char* sql, const std::optional<std::string>& key = kSchemaKey) {
    CppSQLite3DB db;
    open(db, key);
    return db.execScalar(sql);
  }

  // "ok", or what SQLite found wrong.
  std::string integrity() {
    CppSQLite3DB db;
    open(db);
    return db.execQuery("PRAGMA integrity_check;").getStringField(0);
  }

  void insert_item() {
    CppSQLite3DB db;
    open(db);
    db.execDML("INSERT INTO KSITEM (ITEMID, STATE) VALUES ('a', 2);");
  }

  kestrun_test::TempDir dir_;
  std::string path_ = SqlSchema::database_name(dir_.path(), "kestrun.db", false);
  int resets_ = 0;
};

TEST(SchemaStatements, HaveTheExactTextAndOrder) {
  ASSERT_EQ(SqlSchema::create_table_statements.size(), 12u);
  ASSERT_EQ(SqlSchema::create_index_statements.size(), 30u);
  ASSERT_EQ(SqlSchema::drop_table_statements.size(), 11u);
  ASSERT_EQ(SqlSchema::drop_index_statements.size(), 30u);
  ASSERT_EQ(SqlSchema::create_trigger_statements.size(), 5u);
  EXPECT_EQ(
      SqlSchema::create_table_statements[1],
      "CREATE TABLE IF NOT EXISTS `KSLIST` ( `LISTID` TEXT, `NAME` TEXT, `LISTCOUNT` INTEGER, `ORDERKEY` "
      "INTEGER, PRIMARY KEY (LISTID) );");
  EXPECT_EQ(
      SqlSchema::create_table_statements[6],
      "CREATE TABLE IF NOT EXISTS `BCCEMAILS` ( `CONTACTID` TEXT, `EMAILID` TEXT, PRIMARY KEY (CONTACTID, "
      "EMAILID) );");
  EXPECT_EQ(SqlSchema::create_table_statements[10],
            "CREATE TABLE IF NOT EXISTS `DraftRemoval` ( `draft_id` TEXT, `user_id` TEXT, `version` TEXT, "
            "PRIMARY KEY (draft_id) );");
  EXPECT_EQ(SqlSchema::create_table_statements[11], "PRAGMA user_version(1408047193);");
  EXPECT_EQ(SqlSchema::create_index_statements[0],
            "CREATE INDEX IF NOT EXISTS `KSACCOUNTLIST_ACCOUNT_ID_INDEX` ON `KSACCOUNTLIST` (ACCOUNTID);");
  EXPECT_EQ(
      SqlSchema::create_index_statements[9],
      "CREATE INDEX IF NOT EXISTS `KSITEM_LISTINBOX_INDEX` ON `KSITEM` (ACCOUNTID, STATE, MODIFIEDAT desc);");
  EXPECT_EQ(SqlSchema::create_index_statements[22],
            "CREATE INDEX IF NOT EXISTS `draft_item_id_index` ON `Draft` (item_id);");
  EXPECT_EQ(SqlSchema::create_index_statements[27],
            "CREATE INDEX IF NOT EXISTS `KSITEM_DRAFTS_MODIFIEDAT_INDEX` ON `KSITEM` (MODIFIEDAT desc) WHERE "
            "DRAFTIDS!='[]';");
  EXPECT_EQ(SqlSchema::create_index_statements[28],
            "CREATE INDEX IF NOT EXISTS `KSITEM_MAUTOSWIPEID_INDEX` ON `KSITEM` (MAUTOSWIPEID);");
  EXPECT_EQ(SqlSchema::create_index_statements[29],
            "CREATE INDEX IF NOT EXISTS `KSITEM_ACCOUNT_MODIFIEDAT_INDEX` ON `KSITEM` (ACCOUNTID, MODIFIEDAT desc);");
  EXPECT_EQ(SqlSchema::store_columns("KSITEM"), std::vector<std::string>{"`THREADHASSENTEMAILS` BOOLEAN"});
  EXPECT_TRUE(SqlSchema::store_columns("KSEMAIL").empty());
  EXPECT_EQ(SqlSchema::drop_table_statements[9], "DROP TABLE IF EXISTS `Draft`;");
  EXPECT_EQ(SqlSchema::drop_index_statements[21], "DROP INDEX IF EXISTS `draft_modified_at_index`;");
  EXPECT_EQ(SqlSchema::database_name("/caches", "kestrun.db", false), "/caches/kestrun.db");
  EXPECT_EQ(SqlSchema::database_name("/caches", "kestrun.db", true),
            "file:kestrun.db?mode=memory&cache=shared");
}

TEST_F(SchemaTest, FirstStartBuildsEveryTableAndIndexUnderTheKey) {
  check();
  EXPECT_EQ(resets_, 1);
  CppSQLite3DB db;
  open(db);
  EXPECT_EQ(db.execScalar("PRAGMA user_version;"), 1408047193);
  // Columns per table, with a few positions that the row records rely on.
  const std::map<std::string, int> columns = {
      {"KSACCOUNTLIST", 8}, {"KSLIST", 4},    {"KSCONTACT", 7}, {"KSEMAIL", 25}, {"KSITEM", 39},
      {"KSAUTOSWIPE", 12},  {"BCCEMAILS", 2}, {"CCEMAILS", 2},  {"TOEMAILS", 2}, {"Draft", 17},
      {"DraftRemoval", 3},
  };
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM sqlite_master WHERE type = 'table';"), 11);
  for (const auto& [table, n] : columns) {
    EXPECT_EQ(db.execScalar(("SELECT count(*) FROM pragma_table_info('" + table + "');").c_str()), n)
        << table;
  }
  struct Position {
    const char* table;
    int cid;
    const char* name;
    const char* type;
    int pk;
  } positions[] = {
      {"KSITEM", 26, "DRAFTIDS", "TEXT", 0},       {"KSITEM", 16, "MASTERREV", "REAL", 0},
      {"KSITEM", 37, "TYPE", "INTEGER", 0},        {"Draft", 1, "draft_id", "TEXT", 1},
      {"Draft", 16, "is_full_body", "BOOLEAN", 0}, {"TOEMAILS", 1, "EMAILID", "TEXT", 2},
      {"KSEMAIL", 24, "SYNCDATA", "TEXT", 0},      {"KSITEM", 38, "THREADHASSENTEMAILS", "BOOLEAN", 0},
  };
  for (const Position& p : positions) {
    CppSQLite3Query q = db.execQuery(("SELECT name, type, pk FROM pragma_table_info('" +
                                      std::string(p.table) + "') WHERE cid = " + std::to_string(p.cid) + ";")
                                         .c_str());
    ASSERT_FALSE(q.eof()) << p.table << " " << p.cid;
    EXPECT_STREQ(q.getStringField(0), p.name);
    EXPECT_STREQ(q.getStringField(1), p.type);
    EXPECT_EQ(q.getIntField(2), p.pk) << p.name;
  }
  CppSQLite3Query indexes =
      db.execQuery("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid;");
  for (const std::string& statement : SqlSchema::create_index_statements) {
    ASSERT_FALSE(indexes.eof());
    EXPECT_NE(statement.find("`" + std::string(indexes.getStringField(0)) + "`"), std::string::npos);
    indexes.nextRow();
  }
  EXPECT_TRUE(indexes.eof());
  indexes.finalize();
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger';"), 5);
  // The file is encrypted: without the key it is not a database.
  EXPECT_THROW(count("SELECT count(*) FROM KSITEM;", std::nullopt), CppSQLite3Exception);
}

TEST_F(SchemaTest, SecondStartKeepsTheDataAndRecreatesWhatIsMissing) {
  check();
  insert_item();
  {
    CppSQLite3DB db;
    open(db);
    db.execDML("DROP INDEX `KSITEM_STATE_INDEX`; DROP TABLE `KSLIST`;");
  }
  check();
  EXPECT_EQ(resets_, 1);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name IN ('KSITEM_STATE_INDEX', 'KSLIST');"), 2);
}

// A database of the previous version keeps its mail: the conversations learn which of them hold
// sent mail, the new indexes and triggers arrive, and nothing is reset. A failure on the way
// leaves it as it was, to be migrated at the next start.
TEST_F(SchemaTest, APreviousVersionIsMigratedInPlaceAndKeepsItsMail) {
  {
    CppSQLite3DB db;
    open(db);
    kestrun_test::create_previous_schema(db);
    db.execDML(
        "INSERT INTO KSITEM (ITEMID, STATE) VALUES ('sent', 2), ('received', 3), ('empty', 2);"
        "INSERT INTO KSEMAIL (EMAILID, PARENTITEMID, SENT) VALUES ('e1', 'sent', 0), ('e2', 'sent', 1), "
        "('e3', 'received', 0), ('e4', 'gone', 1);"
        "INSERT INTO KSLIST (LISTID, NAME) VALUES ('l', 'Work');");
  }
  // A step that fails half way (here the filling of the new column) rolls the whole migration back.
  auto refuse_updates = [this](bool on) {
    CppSQLite3DB db;
    open(db);
    db.execDML(on ? "CREATE TRIGGER refuse BEFORE UPDATE ON KSITEM BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                  : "DROP TRIGGER refuse;");
  };
  refuse_updates(true);
  EXPECT_THROW(check(), CppSQLite3Exception);
  EXPECT_EQ(count("PRAGMA user_version;"), SqlSchema::sent_flag_less_schema_version);
  EXPECT_EQ(count("SELECT count(*) FROM pragma_table_info('KSITEM');"), 38);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"), 23);
  refuse_updates(false);

  check();
  EXPECT_EQ(resets_, 0);
  EXPECT_FALSE(exists(path_ + ".damaged"));
  EXPECT_FALSE(exists(path_ + ".other-version"));
  EXPECT_EQ(count("PRAGMA user_version;"), SqlSchema::schema_version);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM KSEMAIL;"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM KSLIST;"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM WHERE THREADHASSENTEMAILS=1 AND ITEMID='sent';"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM WHERE THREADHASSENTEMAILS=1;"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"),
            static_cast<int>(SqlSchema::create_index_statements.size()));
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'trigger';"), 5);
  EXPECT_EQ(integrity(), "ok");
  // From now on the triggers keep the flag.
  {
    CppSQLite3DB db;
    open(db);
    db.execDML("UPDATE KSEMAIL SET SENT=1 WHERE EMAILID='e3';");
  }
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM WHERE THREADHASSENTEMAILS=1;"), 2);
  // The next start finds the current version and migrates nothing: it writes nothing at all.
  const std::string migrated = read_file(path_);
  check();
  EXPECT_EQ(resets_, 0);
  EXPECT_TRUE(read_file(path_) == migrated);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM WHERE THREADHASSENTEMAILS=1;"), 2);
}

// A database of the version before the table of removed drafts gains the table, empty, and keeps
// its drafts and mail.
TEST_F(SchemaTest, TheVersionWithoutRemovedDraftsGainsTheEmptyTableAndKeepsItsRows) {
  check();
  {
    CppSQLite3DB db;
    open(db);
    db.execDML(
        "DROP TABLE DraftRemoval;"
        "INSERT INTO Draft (user_id, draft_id, version) VALUES ('u', 'd1', '{\"dev\":2}');"
        "INSERT INTO KSITEM (ITEMID, STATE) VALUES ('i', 2);");
    db.execDML(("PRAGMA user_version(" + std::to_string(SqlSchema::previous_schema_version) + ");").c_str());
  }
  resets_ = 0;
  check();
  EXPECT_EQ(resets_, 0);
  EXPECT_FALSE(exists(path_ + ".other-version"));
  EXPECT_EQ(count("PRAGMA user_version;"), SqlSchema::schema_version);
  EXPECT_EQ(count("SELECT count(*) FROM DraftRemoval;"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM Draft WHERE draft_id='d1' AND version='{\"dev\":2}';"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 1);
  EXPECT_EQ(integrity(), "ok");
}

// A file that cannot serve (a version no migration starts from, or one that cannot be read) is
// moved aside, one copy kept per reason, and never deleted.
TEST_F(SchemaTest, AFileThatCannotServeIsRebuiltOnceWithItsJournal) {
  struct Case {
    const char* what;
    std::function<void(SchemaTest&)> spoil;
    const char* aside;
  } cases[] = {
      {"a version no migration starts from",
       [](SchemaTest& t) {
         CppSQLite3DB db;
         t.open(db);
         db.execDML("PRAGMA user_version(1408047190);");
       },
       ".other-version"},
      {"another key", [](SchemaTest& t) { t.check(std::string(32, 'o')); }, ".damaged"},
      {"no key before", [](SchemaTest& t) { t.check(std::nullopt); }, ".damaged"},
      {"not a database",
       [](SchemaTest& t) {
         std::filesystem::remove(t.path_);
         std::ofstream(t.path_) << std::string(8192, 'g');
       },
       ".damaged"},
      {"a damaged schema",
       [](SchemaTest& t) {
         CppSQLite3DB db;
         t.open(db);
         db.execDML("PRAGMA writable_schema = ON;");
         db.execDML("UPDATE sqlite_master SET sql = 'CREATE TABLE KSITEM (' WHERE name = 'KSITEM';");
       },
       ".damaged"},
  };
  for (const Case& c : cases) {
    const std::string aside = path_ + c.aside;
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    check();
    insert_item();
    c.spoil(*this);
    const std::string spoiled = read_file(path_);
    std::ofstream(path_ + "-journal") << "stale";
    resets_ = 0;
    check();
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 0);
    EXPECT_EQ(count("PRAGMA user_version;"), SqlSchema::schema_version);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(exists(path_ + suffix)) << suffix;
    EXPECT_EQ(read_file(aside), spoiled);  // the last copy replaces the one before
    check();
    EXPECT_EQ(resets_, 1) << "rebuilt once";
  }
}

// One flipped bit in the header's version field reads as another schema version: the database is
// moved aside whole, and with the bit set right again it opens with every row.
TEST_F(SchemaTest, AFlippedBitInTheVersionFieldKeepsTheDatabaseAside) {
  // Not bit 0: flipped, it spells the previous version, which migrates in place.
  for (int bit : {1, 13, 31}) {
    SCOPED_TRACE(bit);
    std::filesystem::remove(path_);
    check();
    insert_item();
    const sqlite3_int64 at = 60 + 3 - bit / 8;  // user_version is big-endian at offset 60
    std::string bytes = read_file(path_);
    bytes[at] ^= static_cast<char>(1 << (bit % 8));
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    resets_ = 0;
    check();
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 0);
    const std::string aside = path_ + ".other-version";
    ASSERT_EQ(read_file(aside), bytes);
    bytes[at] ^= static_cast<char>(1 << (bit % 8));
    std::ofstream(aside, std::ios::binary | std::ios::trunc) << bytes;
    CppSQLite3DB kept;
    kept.open(aside.c_str());
    SqlSchema::set_key(kept, kSchemaKey);
    EXPECT_EQ(kept.execScalar("SELECT count(*) FROM KSITEM;"), 1);
  }
}

// A start stopped anywhere while the database is built again (here by a read that fails, or by
// the reset failing) leaves what the next start can finish: the copy set aside stays as it was,
// and the sync state is reset after the old database went, so the empty one is filled again
// from the server instead of only from the old change tokens.
TEST_F(SchemaTest, AStartStoppedWhileBuildingAgainKeepsTheCopyAndResetsNextTime) {
  const std::string files = dir_.path() + "/";
  const std::string aside = path_ + ".other-version";
  // A database of a version no migration starts from, with one row; its bytes.
  auto another_version = [&] {
    for (const std::string& file : {path_, path_ + "-journal", aside}) std::filesystem::remove(file);
    check();
    insert_item();
    CppSQLite3DB db;
    open(db);
    db.execDML("PRAGMA user_version(1408047190);");
    db.close();
    return read_file(path_);
  };
  // After a stopped start and one that runs whole, the state every stop must lead to.
  auto expect_finished = [&](const std::string& kept, int resets_after_the_move) {
    EXPECT_TRUE(read_file(aside) == kept) << "the copy set aside changed";
    EXPECT_EQ(count("PRAGMA user_version;"), SqlSchema::schema_version);
    EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 0);
    EXPECT_GE(resets_after_the_move, 1) << "the sync state of the lost database was kept";
  };

  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    const std::string kept = another_version();
    resets_ = 0;
    kestrun_test::fail_nth_read(files, n);
    try {
      check();
    } catch (const CppSQLite3Exception&) {
    }
    const int failed = kestrun_test::clear_read_faults();
    check();
    expect_finished(kept, resets_);
    if (failed == 0) break;  // the start ran whole
  }

  const std::string kept = another_version();
  EXPECT_THROW(SqlSchema::check_schema_version(path_, false, kSchemaKey,
                                               [] { throw std::runtime_error("stopped before the reset"); }),
               std::runtime_error);
  resets_ = 0;
  check();
  expect_finished(kept, resets_);
}

// A damaged byte in the record of the database key never yields an altered key: the same key
// comes back, or a new one, and then the database the old key encrypted is moved aside, not
// deleted.
TEST_F(SchemaTest, AKeyLostToDamageMovesItsDatabaseAside) {
  for (const char* file : {".log", ".ldb"}) {
    SCOPED_TRACE(file);
    kestrun_test::TempDir caches;
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + ".damaged");
    const std::string old_key = Defaults(caches.path()).get_encryption_key();
    // Each start opens "defaultsdb" twice, and each open moves the log into a table file.
    if (std::string(file) == ".ldb") Defaults{caches.path()};
    check(old_key);
    {
      CppSQLite3DB db;
      open(db, old_key);
      db.execDML("INSERT INTO KSITEM (ITEMID) VALUES ('kept');");
    }
    const std::string encrypted = read_file(path_);
    ASSERT_TRUE(flip_byte_of(caches.file("defaultsdb"), file, old_key));

    resets_ = 0;
    const std::string key = Defaults(caches.path()).get_encryption_key();
    check(key);
    if (key == old_key) {
      EXPECT_EQ(resets_, 0);
      EXPECT_EQ(count("SELECT count(*) FROM KSITEM;", key), 1);
      continue;
    }
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(count("SELECT count(*) FROM KSITEM;", key), 0);
    EXPECT_EQ(read_file(path_ + ".damaged"), encrypted);
  }
}

// A writer dies in a transaction of `rows` rows that spilled pages into the file: its journal is
// hot.
void leave_a_hot_journal(SchemaTest& t, int rows = 2000) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CppSQLite3DB db;
    t.open(db);
    db.execDML("PRAGMA cache_size = 10; BEGIN;");
    for (int i = 0; i < rows; ++i) {
      db.execDML(("INSERT INTO KSITEM (ITEMID, SUBJECT) VALUES ('x" + std::to_string(i) + "', '" +
                  std::string(200, 's') + "');")
                     .c_str());
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(exists(t.path_ + "-journal"));
}

// Reads that fail at start, on the database or on a journal left by a crash: one costs nothing;
// one that comes back at the second reading is reported and the file kept, never taken for
// damage. The files are made once and written back before each case: the crashed writer (a forked
// process writing two thousand rows) took nearly all of the test's time when made for each.
TEST_F(SchemaTest, ReadErrorsAtStartNeverCostTheDatabase) {
  struct Case {
    const char* what;
    const char* file;  // appended to the database's name
    sqlite3_int64 offset;
    int amount;  // 0: any read over the offset
    bool hot_journal;
  };
  const Case cases[] = {
      {"page 1", "", 0, 0, false},
      {"the page geometry, read while a hot journal rolls back", "", 0, 24, true},
      {"a hot journal's header", "-journal", 0, 0, true},
      {"a hot journal's page", "-journal", 512 + 4 + 10, 0, true},
  };
  const std::string journal_path = path_ + "-journal";
  check();
  insert_item();
  const std::string database = read_file(path_);
  leave_a_hot_journal(*this);
  const std::string crashed = read_file(path_);
  const std::string journal = read_file(journal_path);
  for (const Case& c : cases) {
    for (int times : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + (times == 1 ? ", once" : ", at both readings"));
      ASSERT_TRUE(kestrun_test::write_file(path_, c.hot_journal ? crashed : database));
      if (c.hot_journal) {
        ASSERT_TRUE(kestrun_test::write_file(journal_path, journal));
      } else {
        std::filesystem::remove(journal_path);
      }
      resets_ = 0;
      kestrun_test::fail_reads(path_ + c.file, c.offset, times, c.amount);
      int code = SQLITE_OK;
      try {
        check();
      } catch (const CppSQLite3Exception& e) {
        code = e.errorCode();
      }
      EXPECT_EQ(kestrun_test::clear_read_faults(), times) << "the fault was not met at every reading";
      EXPECT_EQ(code & 0xFF, times == 1 ? SQLITE_OK : SQLITE_IOERR);
      EXPECT_FALSE(exists(path_ + ".damaged"));
      check();  // the disk is well again
      EXPECT_EQ(resets_, 0);
      EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 1);
      EXPECT_EQ(integrity(), "ok");
    }
  }
}

// A read that comes back short inside a file (a failing disk, or a shim that gives up) is no end
// of the file: taken for one, it would end the rollback of a journal left by a crash half way,
// delete the journal and leave the database damaged. Whichever of the start's first reads it hits
// (the database's header, the journal's header and its first records), at both readings, it is
// reported as an I/O error, the database and its journal are kept, and the next start rolls back
// and finds every row. The crashed writer's files are made once and written back before each read
// is failed: making them anew (the schema, a row, a forked writer's two thousand rows, each file
// synced) was nearly all of the test's time.
TEST_F(SchemaTest, AShortReadWhileAJournalRollsBackIsAnIOErrorAndCostsNothing) {
  const std::string files = dir_.path() + "/";
  check();
  insert_item();
  leave_a_hot_journal(*this);
  const std::string database = read_file(path_);
  const std::string journal = read_file(path_ + "-journal");
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(kestrun_test::write_file(path_, database));
    ASSERT_TRUE(kestrun_test::write_file(path_ + "-journal", journal));
    // The same read of each of the two readings.
    kestrun_test::fail_nth_read(files, n, 2, kestrun_test::ReadFailure::kShort);
    int code = SQLITE_OK;
    try {
      check();
    } catch (const CppSQLite3Exception& e) {
      code = e.errorCode();
    }
    EXPECT_EQ(kestrun_test::clear_read_faults(), 2);
    EXPECT_EQ(code & 0xFF, SQLITE_IOERR);
    EXPECT_EQ(read_file(path_ + "-journal"), journal) << "the journal is untouched";
    EXPECT_FALSE(exists(path_ + ".damaged"));
    resets_ = 0;
    check();  // the disk is well again
    EXPECT_EQ(resets_, 0);
    EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 1);
    EXPECT_EQ(integrity(), "ok");
  }
}

// The first reads of a journal left by a crash (a transaction of three thousand rows) fail with
// EIO, as a failing disk gives them, which SQLite's own file layer reports as damage: whichever
// two reads fail, the start fails with the I/O error, not with damage, the journal is kept as it
// was, and the next start rolls it back and finds every row.
TEST_F(SchemaTest, ReadErrorsOnAHotJournalFailTheStartAndKeepTheFiles) {
  struct Case {
    const char* what;
    const char* file;  // appended to the database's name: the files whose reads count
    int nth;  // this read fails, and the one as many reads after it
  };
  const Case cases[] = {
      {"the journal's first two reads", "-journal", 1},
      {"the journal's second and fourth reads", "-journal", 2},
      {"the first two reads of either file", "", 1},
  };
  const std::string journal_path = path_ + "-journal";
  check();
  insert_item();
  leave_a_hot_journal(*this, 3000);
  const std::string crashed = read_file(path_);
  const std::string journal = read_file(journal_path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kestrun_test::write_file(path_, crashed));
    ASSERT_TRUE(kestrun_test::write_file(journal_path, journal));
    resets_ = 0;
    kestrun_test::fail_nth_read(path_ + c.file, c.nth, 2, kestrun_test::ReadFailure::kDevice);
    int code = SQLITE_OK;
    std::string message;
    try {
      check();
    } catch (const CppSQLite3Exception& e) {
      code = e.errorCode();
      message = e.errorMessage();
    }
    EXPECT_EQ(kestrun_test::clear_read_faults(), 2);
    EXPECT_EQ(code & 0xFF, SQLITE_IOERR) << message;
    EXPECT_EQ(resets_, 0);
    EXPECT_FALSE(exists(path_ + ".damaged"));
    EXPECT_EQ(read_file(journal_path), journal) << "the journal is untouched";
    check();  // the disk is well again
    EXPECT_EQ(resets_, 0);
    EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 1);
    EXPECT_EQ(integrity(), "ok");
  }
}

// A connection that has read the schema meets a journal a crashed writer left, and its first two
// reads fail with EIO. The statement that found the journal fails with an I/O error, never with
// damage, which the store would move aside; once the disk is well, the journal rolls back.
TEST_F(SchemaTest, EIOOnAHotJournalMetByAStatementIsAnIOError) {
  check();
  insert_item();
  CppSQLite3DB db;
  open(db);
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM KSITEM;"), 1);
  leave_a_hot_journal(*this, 3000);
  const std::string journal = read_file(path_ + "-journal");
  kestrun_test::fail_nth_read(path_ + "-journal", 1, 2, kestrun_test::ReadFailure::kDevice);
  for (int reading = 0; reading < 2; ++reading) {
    SCOPED_TRACE(reading);
    int code = SQLITE_OK;
    std::string message;
    try {
      db.execScalar("SELECT count(*) FROM KSITEM;");
    } catch (const CppSQLite3Exception& e) {
      code = e.errorCode();
      message = e.errorMessage();
    }
    EXPECT_EQ(code & 0xFF, SQLITE_IOERR) << message;
  }
  EXPECT_EQ(kestrun_test::clear_read_faults(), 2);
  EXPECT_EQ(read_file(path_ + "-journal"), journal);
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM KSITEM;"), 1);
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(SchemaTest, AReadFailureThatSaysNothingAboutTheFileKeepsIt) {
  check();
  insert_item();
  // A journal that cannot be opened makes every read fail without the file being at fault.
  std::filesystem::create_directory(path_ + "-journal");
  EXPECT_THROW(check(), CppSQLite3Exception);
  std::filesystem::remove(path_ + "-journal");
  EXPECT_EQ(resets_, 1);
  EXPECT_EQ(count("SELECT count(*) FROM KSITEM;"), 1);
}

TEST_F(SchemaTest, RecreateEmptiesEveryTableAndKeepsTheVersion) {
  check();
  insert_item();
  CppSQLite3DB db;
  open(db);
  SqlSchema::drop_tables(db);
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM sqlite_master;"), 0);
  SqlSchema::create_tables(db);
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM KSITEM;"), 0);
  EXPECT_EQ(db.execScalar("PRAGMA user_version;"), SqlSchema::schema_version);
}

TEST(SchemaInMemory, IsCreatedAndNeverReset) {
  const std::string name = SqlSchema::database_name("", "schema_test_memory", true);
  CppSQLite3DB keeper;  // holds the shared database between the checks
  keeper.open(name.c_str());
  SqlSchema::set_key(keeper, kSchemaKey);
  int resets = 0;
  for (int start = 0; start < 2; ++start) {
    SqlSchema::check_schema_version(name, true, kSchemaKey, [&] { ++resets; });
    if (start == 0) keeper.execDML("INSERT INTO KSLIST (LISTID) VALUES ('l');");
  }
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(keeper.execScalar("SELECT count(*) FROM KSLIST;"), 1);
  EXPECT_EQ(keeper.execScalar("PRAGMA user_version;"), SqlSchema::schema_version);
}

}  // namespace
}  // namespace libkestrun
