/*
 * Drives the whole ledger through its public interface against a local log server: messages go in
 * through log(), the writer puts them into the current file, and the uploader posts that file once
 * it is closed. Ledgers from make() run on a manual clock, so a test moves time itself and settles
 * both threads before it looks at files or at the server. Posts are waited for on the server,
 * because a settled clock does not prove that one has arrived. Two tests build their ledger
 * directly, without the manual clock.
 */
#include "app/analytics/ledger/ledger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "ledger_files.h"
#include "log_server.h"
#include "manual_clock.h"

namespace ledger_test {
namespace {

using jsonette::Json;

// The folder path has a missing parent and a space in its name, so each ledger made here also has
// to create it. Ledgers are locals of the tests and end before the server, clock and log lines
// they use.
class LedgerTest : public ::testing::Test {
 protected:
  // A ledger over the folder on the manual clock (both its threads wait on it).
  std::unique_ptr<Ledger> make(const Json& options, Ledger::UrlCallbackBlock callback = nullptr) {
    libledger::LedgerSettings settings;
    settings.clock = clock_;
    settings.log = log_.function();
    auto ledger = std::make_unique<Ledger>(server_.url("install-7"), folder_, options, std::move(callback), settings);
    // Returns only when both threads wait on the clock; advancing it earlier could pass a deadline
    // that no thread has set yet.
    EXPECT_TRUE(clock_->settle(2));
    return ledger;
  }
  std::string current() { return read_gzip(folder_ + "/logfile_current"); }
  // Counts whole lines that are equal, not lines that merely contain the text.
  size_t count(const std::string& line) {
    std::vector<std::string> lines = log_.lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

  kestrun_test::TempDir dir_;
  const std::string folder_ = dir_.file("support/Ledger Logfiles");
  LogServer server_{dir_.file("state")};
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  LogLines log_;
};

TEST_F(LedgerTest, ReadsItsOptionsAndTakesTheDefaultsForMistypedOnes) {
  const std::string warning =
      "Ledger: Warning! Log files will not be uploaded since Max Filesize and Flush Interval are both 0";
  struct Case {
    const char* name;
    Json options;
    std::string text;         // of the current file after logging "a"
    int64_t due_after_s;      // 0: not within an hour
    bool warned;
  };
  // A mistyped option counts as absent: the string "10" gives the default 30 seconds, not 10.
  const Case cases[] = {
      {"none", Json(), "a\n", 30, false},
      {"a numeric delimiter", Json::object{{"delimiter", 5}}, "a\n", 30, false},
      {"a string flush interval", Json::object{{"flush_interval", "10"}}, "a\n", 30, false},
      {"own delimiter and interval", Json::object{{"delimiter", "|"}, {"flush_interval", 10}}, "a|", 10, false},
      {"interval 0 alone", Json::object{{"flush_interval", 0}}, "a\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server keeps posts from earlier cases, so each case counts from here.
    const size_t before = server_.kept().size();
    auto ledger = make(c.options);
    ledger->log("a");
    ASSERT_TRUE(clock_->settle(2));
    EXPECT_EQ(current(), c.text);
    if (c.due_after_s > 0) {
      // Stops one millisecond short, at 29999 for 30 seconds, to show that nothing goes early; the
      // next millisecond brings the post.
      ASSERT_TRUE(clock_->advance_ms(c.due_after_s * 1000 - 1, 2));
      EXPECT_EQ(server_.kept().size(), before);
      ASSERT_TRUE(clock_->advance_ms(1, 2));
      // The uploader may settle before the writer hands it the file: wait for the post itself.
      EXPECT_TRUE(server_.wait_for_kept(before + 1));
    } else {
      ASSERT_TRUE(clock_->advance_ms(3600000, 2));
      EXPECT_EQ(server_.kept().size(), before);
    }
    // The log lines add up over the cases, so the exact count holds only while the one warned case
    // comes last.
    EXPECT_EQ(count(warning), c.warned ? 1u : 0u);
    ledger->stop();
    // The ledger is stopped before its folder goes, and the next case starts without a leftover
    // file or model.
    std::filesystem::remove_all(folder_);
  }
}

TEST_F(LedgerTest, AForcedUploadFallsDueAfterTheWholeSeconds) {
  // The hour-long interval keeps the regular flush out of the way, so the posts seen come from the
  // forced uploads.
  auto ledger = make(Json::object{{"flush_interval", 3600}});
  ledger->log("a");
  // The fraction is cut: 2.9 falls due at 2000 ms, with nothing sent at 1999.
  ledger->forceUpload(2.9);
  ASSERT_TRUE(clock_->settle(2));
  ASSERT_TRUE(clock_->advance_ms(1999, 2));
  EXPECT_TRUE(server_.kept().empty());
  ASSERT_TRUE(clock_->advance_ms(1, 2));
  ASSERT_TRUE(server_.wait_for_kept(1));
  EXPECT_EQ(server_.kept()[0].path, "/logfile/install-7");
  ledger->log("b");
  ledger->forceUpload(0);
  ASSERT_TRUE(server_.wait_for_kept(2));
  // The second post holds only "b", so the first upload closed its file and later messages went
  // into a fresh one.
  EXPECT_EQ(sync_server::gzip_records(server_.kept()[1].body, "\n"), std::vector<std::string>{"b"});
}

TEST_F(LedgerTest, AnUnreachableNetworkHoldsUploadsUntilItIsBack) {
  auto ledger = make(Json());
  ledger->setReachable(false);
  // Repeating the same state must change nothing.
  ledger->setReachable(false);
  EXPECT_FALSE(ledger->reachable());
  ledger->log("a");
  ledger->forceUpload(0);
  ASSERT_TRUE(clock_->settle(2));
  EXPECT_TRUE(server_.kept().empty());
  // The clock stays still from here, so the post comes from the network's return and not from a
  // timer.
  ledger->setReachable(true);
  ASSERT_TRUE(server_.wait_for_kept(1));
}

// A message ends at its first NUL; a burst logged while the writer is busy or asleep arrives
// whole and in order.
TEST_F(LedgerTest, AMessageEndsAtItsFirstNulAndABurstArrivesInOrder) {
  auto ledger = make(Json());
  // The length of 8 keeps the NUL and "away" in the string; without it the constructor would
  // already stop at "cut".
  ledger->log(std::string("cut\0away", 8));
  std::string text = "moved";
  ledger->log(std::move(text));
  for (int i = 0; i < 3; ++i) ledger->log("burst " + std::to_string(i));
  ASSERT_TRUE(clock_->settle(2));
  EXPECT_EQ(current(), "cut\nmoved\nburst 0\nburst 1\nburst 2\n");
  // Both threads are asleep by now, so this message has to wake the writer.
  ledger->log("after a wait");
  ASSERT_TRUE(clock_->settle(2));
  EXPECT_EQ(current(), "cut\nmoved\nburst 0\nburst 1\nburst 2\nafter a wait\n");
}

// After a stop the control calls are ignored without an error, and only log() throws. What was
// logged before is in the current file by the time stop() returns, and it is not posted.
TEST_F(LedgerTest, StopIsFinalAndIdempotent) {
  auto ledger = make(Json());
  ledger->log("kept over the stop");
  ledger->stop();
  ledger->stop();
  ledger->forceUpload(0);
  ledger->unforceUpload();
  ledger->setReachable(false);
  try {
    ledger->log("late");
    FAIL() << "logged after stop";
  } catch (const LedgerException& e) {
    EXPECT_EQ(e.name(), "LedgerUsageError");
    EXPECT_EQ(e.reason(), "Cannot log messages after an instance is shut down");
  }
  EXPECT_EQ(current(), "kept over the stop\n");
  EXPECT_TRUE(server_.kept().empty());
}

TEST_F(LedgerTest, MakesAMissingFolderTaggedAndLeavesAnExistingOneAlone) {
  auto ledger = make(Json());
  // rfind with position 0 tests for a prefix. The line is the standard signature by which backup
  // tools recognise a cache folder.
  EXPECT_EQ(read_plain(folder_ + "/CACHEDIR.TAG").rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u);
  const std::string existing = dir_.file("existing");
  ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
  Ledger::validateLogFolder(existing);
  EXPECT_EQ(libledger::list_directory(existing).size(), 2u);  // "." and ".."
  write_plain(dir_.file("plain"), "x");
  try {
    Ledger::validateLogFolder(dir_.file("plain/below"));
    FAIL() << "made a folder below a file";
  } catch (const LedgerException& e) {
    EXPECT_EQ(e.name(), "CouldNotCreateDirectoryException");
  }
}

TEST_F(LedgerTest, APlainFileAtTheFolderPathGivesADisabledLedger) {
  std::filesystem::create_directories(dir_.file("support"));
  write_plain(folder_, "not a folder");
  libledger::LedgerSettings settings;
  settings.log = log_.function();
  // Construction must not throw here: the ledger comes up disabled, drops messages quietly, and
  // writes one line to the log in all.
  Ledger ledger(server_.url("install-7"), folder_, Json(), nullptr, settings);
  EXPECT_FALSE(ledger.enabled());
  ledger.log("dropped");
  ledger.forceUpload(0);
  EXPECT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(read_plain(folder_), "not a folder");
}

TEST_F(LedgerTest, AnUnreadableModelIsMovedAsideAndThePendingFilesStillUpload) {
  std::filesystem::create_directories(folder_);
  write_plain(folder_ + "/ledger_model.info", "{");
  // Because the model cannot be read, this file has no entry and is adopted like any unlisted one.
  write_gzip(folder_ + "/up_0000000000010000", "pending\n");
  auto ledger = make(Json(), [this](int32_t n) { return server_.url("n" + std::to_string(n)); });
  ASSERT_TRUE(server_.wait_for_kept(1));
  EXPECT_EQ(server_.kept()[0].path, "/logfile/n-1");  // adopted: the callback's URL for -1
  EXPECT_EQ(read_plain(folder_ + "/ledger_model.info.bad"), "{");
}

// Four threads log 250 messages each, giving 1000 records. The order between threads is left open;
// within a thread the numbers must rise without a gap.
TEST_F(LedgerTest, MessagesFromSeveralThreadsArriveInOneFileEachThreadInOrder) {
  libledger::LedgerSettings settings;
  settings.log = log_.function();
  Ledger ledger(server_.url("install-7"), folder_, Json::object{{"flush_interval", 3600}}, nullptr, settings);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ledger, t] {
      for (int i = 0; i < 250; ++i) ledger.log("thread " + std::to_string(t) + " message " + std::to_string(i));
    });
  }
  // All messages must be logged before the forced upload, or some could land in a second file.
  for (std::thread& thread : threads) thread.join();
  ledger.forceUpload(0);
  ASSERT_TRUE(server_.wait_for_kept(1));
  ledger.stop();
  ASSERT_EQ(server_.kept().size(), 1u);
  std::vector<std::string> records = sync_server::gzip_records(server_.kept()[0].body, "\n");
  ASSERT_EQ(records.size(), 1000u);
  // A missing key starts at 0, which is the number of each thread's first message.
  std::map<int, int> next;
  for (const std::string& record : records) {
    int thread = -1, message = -1;
    ASSERT_EQ(std::sscanf(record.c_str(), "thread %d message %d", &thread, &message), 2) << record;
    EXPECT_EQ(message, next[thread]++) << record;
  }
}

}  // namespace
}  // namespace ledger_test
