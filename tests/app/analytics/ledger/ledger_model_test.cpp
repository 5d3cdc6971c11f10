/*
 * Checks how the ledger's model file is created, loaded, reconciled with its folder and saved, and
 * then the path and gzip functions beneath it. Each test works in a temporary folder of its own:
 * it lays out files, constructs a model over them, and compares the list in memory with the JSON
 * on disk. Construction already does work, since it loads or creates the model file and matches
 * the entries to the pending files. So whatever a test wants found must be written before the
 * model is made.
 */
#include "app/analytics/ledger/ledger_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <stdexcept>

#include "app/analytics/ledger/file_functions.h"
#include "jsonette/json.h"
#include "ledger_files.h"
#include "support/temp_dir.h"

namespace ledger_test {
namespace {

using jsonette::Json;
using libledger::LedgerModel;
using libledger::LogFileInfo;

// Keeps the order of the model's list, so comparisons with it check the order as well as the
// contents.
std::vector<std::pair<std::string, std::string>> entries(LedgerModel& model) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const LogFileInfo& info : model.log_file_info_list()) out.emplace_back(info.file_path, info.upload_url);
  return out;
}

// A parse error fails the test through the expectation, but the value is still returned.
Json stored(const std::string& path) {
  std::string error;
  Json json = Json::parse(read_gzip(path), error);
  EXPECT_EQ(error, "");
  return json;
}

TEST(LedgerModelTest, AnEmptyFolderGetsANewGzipModelFile) {
  kestrun_test::TempDir dir;
  LedgerModel model(dir.path(), "https://u/-1");
  const std::string path = dir.file("ledger_model.info");
  EXPECT_EQ(model.model_file_path(), path);
  // The raw bytes are checked for the gzip magic because the gzip reader also passes plain text
  // through, so reading the file back would not prove that it was compressed.
  EXPECT_EQ(read_plain(path).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(stored(path), Json(Json::object{{"ledger_model_data_version", 0},
                                            {"last_flush_time_utc_ms", -1},
                                            {"log_file_count", 0},
                                            {"log_file_info_list", Json::array{}}}));
  // A new model starts at -1, while a model file that lacks this member loads as 0.
  EXPECT_EQ(model.last_flush_time_utc_ms(), -1);
  EXPECT_EQ(model.log_file_count(), 0);
}

// Listed entries carry the URL "old" and the model is given "new", so the URL shows whether an
// entry was kept or added by the constructor. Entries match by whole path: /elsewhere/up_1 does
// not stand for up_1 in this folder, so it is dropped and the file is added again with "new".
TEST(LedgerModelTest, ReconcilesTheListWithThePendingFilesOfTheFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;              // in the folder
    std::vector<std::string> listed;             // entries of a model file, as paths; none: no model file
    bool model_file;
    std::vector<std::pair<std::string, std::string>> expected;  // names and URLs
  };
  const Case cases[] = {
      {"files adopted without a model", {"up_0000000000010000", "upload_x", "logfile_current", "other"}, {}, false,
       {{"up_0000000000010000", "new"}, {"upload_x", "new"}}},
      {"a vanished file's entry dropped, an unlisted one added", {"up_2", "up_3"}, {"up_1", "up_2"}, true,
       {{"up_2", "old"}, {"up_3", "new"}}},
      {"a moved folder's files re-added", {"up_1", "up_2"}, {"/elsewhere/up_1", "/elsewhere/up_2"}, true,
       {{"up_1", "new"}, {"up_2", "new"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun_test::TempDir dir;
    for (const std::string& name : c.files) write_plain(dir.file(name), "x");
    if (c.model_file) {
      Json::array list;
      for (const std::string& listed : c.listed) {
        // A name with a leading slash is used as it stands; the others are placed in the test's
        // folder.
        std::string path = listed[0] == '/' ? listed : dir.file(listed);
        list.push_back(Json::object{{"file_path", path}, {"upload_url", "old"}});
      }
      write_gzip(dir.file("ledger_model.info"), Json(Json::object{{"log_file_info_list", list}}).dump());
    }
    LedgerModel model(dir.path(), "new");
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [name, url] : c.expected) expected.emplace_back(dir.file(name), url);
    // The order matters here: kept entries come before added ones, and added ones follow their
    // names.
    EXPECT_EQ(entries(model), expected);
    if (!c.model_file) {
      // Adopted files are saved during construction, with no later change needed to write them
      // out.
      EXPECT_EQ(stored(dir.file("ledger_model.info"))["log_file_info_list"].array_items().size(), 2u);
    }
  }
}

TEST(LedgerModelTest, LoadsNumbersTruncatedMissingMembersAsZeroAndPlainText) {
  kestrun_test::TempDir dir;
  // 5.9 loads as 5, cut and not rounded, and the uncompressed text is accepted as a model file.
  write_plain(dir.file("ledger_model.info"), R"({ "log_file_count" : 5.9, "log_file_info_list" : [] })");
  LedgerModel model(dir.path(), "u");
  EXPECT_EQ(model.log_file_count(), 5);
  EXPECT_EQ(model.last_flush_time_utc_ms(), 0);
}

TEST(LedgerModelTest, AFileThatIsNotAModelFailsAndStaysAsItWas) {
  // The three contents are broken JSON, an empty file and a gzip header cut after four bytes. The
  // last needs its explicit length because it ends in a NUL.
  for (const std::string& bytes : {std::string("{"), std::string(""), std::string("\x1f\x8b\x08\x00", 4)}) {
    kestrun_test::TempDir dir;
    write_plain(dir.file("ledger_model.info"), bytes);
    EXPECT_THROW(LedgerModel(dir.path(), "u"), libledger::ledger_model_exc) << bytes;
    // The constructor must not replace a file it cannot read, so that the caller can still decide
    // what to do with it.
    EXPECT_EQ(read_plain(dir.file("ledger_model.info")), bytes);
  }
}

TEST(LedgerModelTest, AFolderInTheModelFilesPlaceFails) {
  kestrun_test::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("ledger_model.info").c_str(), 0755), 0);
  EXPECT_THROW(LedgerModel(dir.path(), "u"), libledger::ledger_model_exc);
}

TEST(LedgerModelTest, AModelFileUnderAPlainFileCannotBeOpened) {
  kestrun_test::TempDir dir;
  // No path can exist below a regular file, so here the open itself fails, which is told apart by
  // its message.
  write_plain(dir.file("folder"), "not a folder");
  try {
    LedgerModel model(dir.file("folder"), "u");
    FAIL() << "constructed";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open file at path: " + dir.file("folder/ledger_model.info"));
  }
}

// Removal takes the first entry with the path: with /a=1, /b=2, /a=3, removing /a leaves /b=2 and
// /a=3. Lookup also returns the first match, hence "1". None of these paths exist on disk, so
// adding an entry does not depend on its file.
TEST(LedgerModelTest, ChangesAreSavedAndDuplicatesGoFirstOneFirst) {
  kestrun_test::TempDir dir;
  {
    LedgerModel model(dir.path(), "u");
    model.add_log_file("/a", "1");
    model.add_log_file("/b", "2");
    model.add_log_file("/a", "3");
    model.increment_log_file_count();
    // The value needs more than 32 bits, so it also shows that the time survives the JSON file at
    // full width.
    model.set_last_flush_time_utc_ms(1234567890123);
    EXPECT_EQ(model.find_log_file("/a")->upload_url, "1");
    EXPECT_FALSE(model.find_log_file("/c"));
    model.remove_log_file("/a");
    EXPECT_EQ(entries(model), (std::vector<std::pair<std::string, std::string>>{{"/b", "2"}, {"/a", "3"}}));
  }
  Json json = stored(dir.file("ledger_model.info"));
  EXPECT_EQ(json["log_file_count"], Json(1));
  EXPECT_EQ(json["last_flush_time_utc_ms"].int64_value(), 1234567890123);
  EXPECT_EQ(json["log_file_info_list"].array_items().size(), 2u);
}

TEST(LedgerModelTest, RemovingAnUnknownPathSavesNothing) {
  kestrun_test::TempDir dir;
  LedgerModel model(dir.path(), "u");
  const std::string path = dir.file("ledger_model.info");
  // The file's time is set far into the past, so a save would show as a newer modification time.
  timeval old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), old_times), 0);
  model.remove_log_file("/nowhere");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
}

TEST(LedgerModelTest, AFailedSaveThrowsAndLeavesThePreviousFileWhole) {
  kestrun_test::TempDir dir;
  LedgerModel model(dir.path(), "u");
  model.add_log_file("/a", "1");
  const std::string before = read_plain(dir.file("ledger_model.info"));
  // A folder under the temporary name blocks the save before the real file is touched, which is
  // what keeps the previous contents whole.
  ASSERT_EQ(mkdir(dir.file("ledger_model.info.tmp").c_str(), 0755), 0);
  EXPECT_THROW(model.add_log_file("/b", "2"), libledger::ledger_model_exc);
  EXPECT_EQ(read_plain(dir.file("ledger_model.info")), before);
  EXPECT_EQ(model.log_file_info_list().size(), 2u);  // the change stays made in memory
}

TEST(LedgerFileFunctionsTest, JoinsAndSplitsPaths) {
  // An empty folder adds no slash, and a folder that already ends in one gets no second.
  EXPECT_EQ(libledger::join_path("", "n"), "n");
  EXPECT_EQ(libledger::join_path("/d/", "n"), "/d/n");
  EXPECT_EQ(libledger::join_path("/d", "n"), "/d/n");
  EXPECT_EQ(libledger::last_path_component("/d/up_1"), "up_1");
  EXPECT_EQ(libledger::last_path_component("up_1"), "up_1");
}

TEST(LedgerFileFunctionsTest, ReadsConcatenatedAndCutGzipStreams) {
  kestrun_test::TempDir dir;
  const std::string path = dir.file("f");
  write_gzip(path, "one\n");
  // Mode "ab" appends a second complete gzip stream, and the reader must go on past the end of the
  // first.
  write_gzip(path, "two\n", "ab");
  EXPECT_EQ(read_gzip(path), "one\ntwo\n");
  std::string whole = read_plain(path);
  // A gzip trailer is eight bytes, a checksum and a length. Without it the compressed data is
  // still complete, so all the text must come back.
  write_plain(path, whole.substr(0, whole.size() - 8));  // the second stream loses its trailer
  EXPECT_EQ(read_gzip(path), "one\ntwo\n");
  std::string text;
  EXPECT_EQ(libledger::read_gzip_file(dir.file("missing"), &text), -1);
  // errno is part of the function's result here and has to be checked before another call can
  // change it.
  EXPECT_EQ(errno, ENOENT);
  std::vector<std::string> names = libledger::list_directory(dir.path());
  std::sort(names.begin(), names.end());
  // The listing includes the two dot entries and comes in no set order, hence the sort.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "f"}));
  EXPECT_TRUE(libledger::list_directory(dir.file("missing")).empty());
}

}  // namespace
}  // namespace ledger_test
