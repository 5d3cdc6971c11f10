// The rows the snapshot benchmark's snapshot leaves in the store, every table and every column,
// in storage order: the same as the rows recorded before the snapshot apply was made cheaper, and
// the same as the rows its documents leave applied one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/json_conversion.h"
#include "core/store/cpp_sqlite3_db.h"
#include "server_data_fixture.h"
#include "snapshot_sample.h"

namespace {

using kestrun_test::Completion;
using kestrun_test::Results;

// Conversations enough that people recur across them (each e-mail names three of 200 people).
constexpr int kConversations = 100;

// FNV-1a over the rows' text: the same on every platform and run.
uint64_t digest(const std::vector<std::string>& rows) {
  uint64_t hash = 14695981039346656037ull;
  for (const std::string& row : rows) {
    for (const char c : row + "\n") {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

class SnapshotRowsTest : public kestrun_test::ServerDataTest {
 protected:
  // Every row of every table, "TABLE|rowid|COLUMN=value|...", tables by name and rows in
  // storage order; a null is written as \N, apart from the empty text.
  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    inDatabase([&](DBContext& context) {
      CppSQLite3DB& db = context.database();
      std::vector<std::string> tables;
      {
        CppSQLite3Query query =
            db.execQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;");
        for (; !query.eof(); query.nextRow()) tables.push_back(query.getStringField(0));
      }
      for (const std::string& table : tables) {
        const std::string sql = "SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid;";
        CppSQLite3Query query = db.execQuery(sql.c_str());
        for (; !query.eof(); query.nextRow()) {
          std::string line = table;
          for (int c = 0; c < query.numFields(); ++c) {
            const char* value = query.fieldValue(c);
            line += std::string("|") + query.fieldName(c) + "=" + (value ? value : "\\N");
          }
          lines.push_back(std::move(line));
        }
      }
    });
    return lines;
  }

  void applySnapshot(jsonette::Json snapshot) {
    const Results counts = complete([&](Completion done) {
      KestrunDataCenter::processDocumentSnapshot(std::move(snapshot), jsonette::Json(), snapshot_sample::kAccount,
                                                 nullptr, std::move(done));
    });
    EXPECT_EQ(counts.size(), 2u) << "the snapshot was not applied";
  }

  // Every document by itself, items first, in one task: each e-mail writes its conversation's
  // participants as a pushed one does.
  void applyOneByOne(const jsonette::Json& snapshot) {
    KestrunDataCenter::performSyncDataTask([&](Results&, DBContext&) {
      for (const char* kind : {"item", "email"}) {
        for (const jsonette::Json& document : snapshot[kind].array_items()) {
          patch::JanssonPtr converted(patch::jansson_from_json(document));
          EXPECT_TRUE(KestrunDataCenter::applyDocument(converted.get(), kind));
        }
      }
    });
  }

  void emptyStore() {
    KestrunDataCenter::performSyncDataTask([](Results&, DBContext& context) {
      context.reset();
      context.recreate();
    });
  }
};

TEST_F(SnapshotRowsTest, BenchmarkSnapshotLeavesTheRecordedRowsAndThoseOfSingleDocuments) {
  const jsonette::Json snapshot = snapshot_sample::make_snapshot(kConversations);
  applySnapshot(snapshot_sample::make_snapshot(kConversations));
  const std::vector<std::string> applied = rows();
  // A conversation, its e-mails and their two recipient links each, and every person once.
  const int emails = kConversations * snapshot_sample::kEmailsPerItem;
  ASSERT_EQ(applied.size(), static_cast<size_t>(kConversations + emails + 2 * emails + snapshot_sample::kPeople));
  // Recorded from the rows the snapshot apply wrote before it kept participants and converted
  // documents more cheaply; a change meant to alter the rows records the new value here.
  EXPECT_EQ(digest(applied), 6541693228758692206u) << "the rows differ from those recorded";

  emptyStore();
  ASSERT_TRUE(rows().empty());
  applyOneByOne(snapshot);
  const std::vector<std::string> single = rows();
  ASSERT_EQ(single.size(), applied.size());
  for (size_t i = 0; i < applied.size(); ++i) ASSERT_EQ(single[i], applied[i]) << "row " << i;
}

}  // namespace
