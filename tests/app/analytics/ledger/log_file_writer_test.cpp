/*
 * Drives LogFileWriter through its public calls and checks what it leaves behind: the text of
 * logfile_current, the files it closes and the last rotation time stored in the model. Most cases
 * run the writer on its own thread over a ManualClock, whose settle and advance_ms return once
 * that thread waits again, so assertions come after the queued work. Others call stop before run
 * on the test thread, so run drains the queue and returns. Closed files go to RecordingDelegate,
 * which moves them aside and keeps their text. The crash case forks a process that writes without
 * the manual clock.
 */
#include "app/analytics/ledger/log_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "ledger_files.h"
#include "manual_clock.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ledger_test {
namespace {

using libledger::LedgerModel;
using libledger::LogFileWriter;

// Moves each closed file aside and keeps its text.
class RecordingDelegate : public libledger::LogFileWriterDelegate {
 public:
  explicit RecordingDelegate(std::string folder) : folder_(std::move(folder)) {}
  void log_file_closed(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count of files closed so far makes each name unique: closed_0, then closed_1.
    const std::string moved = folder_ + "/closed_" + std::to_string(closed_.size());
    EXPECT_EQ(rename(path.c_str(), moved.c_str()), 0);
    closed_.push_back(read_gzip(moved));
  }
  // Returns a copy under the lock, because the writer's thread may append while the test compares.
  std::vector<std::string> closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

 private:
  const std::string folder_;
  std::mutex mutex_;
  std::vector<std::string> closed_;
};

// A writer over a fresh folder, on a manual clock, run on a thread of its own.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { model_ = std::make_unique<LedgerModel>(dir_.path(), "u"); }
  // Joins the thread even when an assertion ended the test early; destroying a joinable
  // std::thread would terminate the process.
  void TearDown() override { stop(); }

  // Returns once the writer waits on the clock, so its work on an existing logfile_current is done
  // by then. Tests pass 0 for no timed rotation and 0 for no size limit. A file meant to be found
  // at the start must be written before this call.
  void start(int64_t flush_interval_s, int64_t max_file_size, const std::string& delimiter = "\n") {
    writer_ = std::make_unique<LogFileWriter>(model_.get(), dir_.path(), delimiter, flush_interval_s, max_file_size,
                                              &delegate_, clock_, [this](const std::string& line) { lines_.push_back(line); });
    thread_ = std::thread([this] { writer_->run(); });
    ASSERT_TRUE(clock_->settle(1));
  }
  void stop() {
    // Lets a test stop the writer itself and TearDown call this again without effect.
    if (!thread_.joinable()) return;
    writer_->stop();
    thread_.join();
  }
  std::string current() { return read_gzip(dir_.file("logfile_current")); }

  // Declared first, so it exists when delegate_ takes its path and is destroyed after the writer
  // and the model that use the folder.
  kestrun_test::TempDir dir_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::unique_ptr<LedgerModel> model_;
  RecordingDelegate delegate_{dir_.path()};
  std::unique_ptr<LogFileWriter> writer_;
  std::thread thread_;
  std::vector<std::string> lines_;
};

TEST_F(WriterTest, StartKeepsTheWholeRecordsOfTheCurrentFile) {
  // The final "c" has no delimiter after it, so it counts as a cut record and the start drops it.
  write_gzip(dir_.file("logfile_current"), "a\nb\nc");
  start(0, 10);
  EXPECT_EQ(current(), "a\nb\n");
  // Four bytes kept: a six-byte record fits the limit of 10, a two-byte one more does not.
  writer_->log("xyzab");
  writer_->log("q");
  ASSERT_TRUE(clock_->settle(1));
  // Shows that the kept bytes count towards the limit: 4 + 6 = 10 fits and 2 more do not. Without
  // them 6 + 2 = 8 would fit and nothing would be closed.
  EXPECT_EQ(delegate_.closed(), std::vector<std::string>{"a\nb\nxyzab\n"});
  EXPECT_EQ(current(), "q\n");
}

TEST_F(WriterTest, StartEmptiesAFileWithoutADelimiterAndMakesAMissingOne) {
  write_gzip(dir_.file("logfile_current"), "no delimiter");
  start(0, 0);
  EXPECT_EQ(current(), "");
  kestrun_test::TempDir other;
  LedgerModel model(other.path(), "u");
  LogFileWriter writer(&model, other.path(), "\n", 0, 0, &delegate_, clock_);
  // Stopping first makes run do its start work and return on this thread, so there is no wait to
  // settle.
  writer.stop();
  writer.run();
  EXPECT_EQ(read_gzip(other.file("logfile_current")), "");
}

TEST_F(WriterTest, RotatesBySizeBeforeOrAfterTheRecord) {
  start(0, 100);
  writer_->log(std::string(89, 'a'));  // 90 bytes
  writer_->log(std::string(19, 'b'));  // 20 more would pass 100: rotated first
  ASSERT_TRUE(clock_->settle(1));
  EXPECT_EQ(delegate_.closed(), std::vector<std::string>{std::string(89, 'a') + "\n"});
  EXPECT_EQ(current(), std::string(19, 'b') + "\n");
  stop();

  kestrun_test::TempDir dir;
  LedgerModel model(dir.path(), "u");
  RecordingDelegate delegate(dir.path());
  LogFileWriter writer(&model, dir.path(), "\n", 0, 100, &delegate, clock_);
  writer.log(std::string(150, 'c'));  // larger than the limit: written whole, then rotated
  writer.stop();
  // The stop is already pending, so both the oversized write and the rotation after it must happen
  // while the queue drains.
  writer.run();
  EXPECT_EQ(delegate.closed(), std::vector<std::string>{std::string(150, 'c') + "\n"});
  EXPECT_EQ(read_gzip(dir.file("logfile_current")), "");
}

// The first rotation is due when the 30 s interval has passed since the stored time: 20 s ago
// leaves 10 s, 2 h ago is overdue, and a time in the future or none at all gives the full 30 s.
TEST_F(WriterTest, TheFirstTimeRotationFollowsTheStoredLastRotation) {
  struct Case {
    const char* name;
    int64_t last_flush_ago_ms;  // from the wall clock's now; none: never
    int64_t due_after_ms;
  };
  const Case cases[] = {{"20 s ago", 20000, 10000}, {"2 h ago", 7200000, 0}, {"in the future", -60000, 30000},
                        {"never", 0, 30000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun_test::TempDir dir;
    auto clock = std::make_shared<ManualClock>();
    LedgerModel model(dir.path(), "u");
    // An offset of 0 marks the "never" case and stores -1. The negative offset gives a time 60 s
    // ahead of the clock.
    const int64_t stored = c.last_flush_ago_ms == 0 ? -1 : clock->wall_ms() - c.last_flush_ago_ms;
    model.set_last_flush_time_utc_ms(stored);
    RecordingDelegate delegate(dir.path());
    LogFileWriter writer(&model, dir.path(), "\n", 30, 0, &delegate, clock);
    std::thread thread([&] { writer.run(); });
    ASSERT_TRUE(clock->settle(1));
    const int64_t start = clock->wall_ms();
    if (c.due_after_ms == 0) {
      // An overdue rotation happens before the writer's first wait, so the model already holds the
      // start time.
      EXPECT_EQ(model.last_flush_time_utc_ms(), start);
    } else {
      // A first start stores its own time as the last rotation; the others keep what was stored.
      const int64_t before = c.last_flush_ago_ms == 0 ? start : stored;
      EXPECT_EQ(model.last_flush_time_utc_ms(), before);
      // Stops 1 ms short of the deadline, then crosses it, which pins the due time to the
      // millisecond.
      ASSERT_TRUE(clock->advance_ms(c.due_after_ms - 1, 1));
      EXPECT_EQ(model.last_flush_time_utc_ms(), before);
      ASSERT_TRUE(clock->advance_ms(1, 1));
      EXPECT_EQ(model.last_flush_time_utc_ms(), start + c.due_after_ms);
    }
    EXPECT_TRUE(delegate.closed().empty());  // an empty file is never handed on
    writer.stop();
    thread.join();
  }
}

TEST_F(WriterTest, TheEarliestForceRotatesAndUnforceWithdrawsIt) {
  struct Case {
    const char* name;
    std::vector<int64_t> forces_s;
    bool unforce;
    size_t closed_after_10s;
  };
  // Both orders must rotate at 10 s: a later deadline does not put off an earlier one, and an
  // earlier one replaces a later one.
  const Case cases[] = {{"10 then 20", {10, 20}, false, 1}, {"20 then 10", {20, 10}, false, 1},
                        {"force then unforce", {10}, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kestrun_test::TempDir dir;
    auto clock = std::make_shared<ManualClock>();
    LedgerModel model(dir.path(), "u");
    RecordingDelegate delegate(dir.path());
    LogFileWriter writer(&model, dir.path(), "\n", 0, 0, &delegate, clock);
    std::thread thread([&] { writer.run(); });
    writer.log("m");
    // The delay is in nanoseconds. The clock stands still until advance_ms, so all delays of a
    // case count from the same moment.
    for (int64_t s : c.forces_s) writer.force_upload(s * 1000000000);
    if (c.unforce) writer.unforce_upload();
    ASSERT_TRUE(clock->settle(1));
    ASSERT_TRUE(clock->advance_ms(9999, 1));
    EXPECT_TRUE(delegate.closed().empty());
    ASSERT_TRUE(clock->advance_ms(1, 1));
    EXPECT_EQ(delegate.closed().size(), c.closed_after_10s);
    ASSERT_TRUE(clock->advance_ms(3600000, 1));  // a force is cleared by its rotation
    EXPECT_EQ(delegate.closed().size(), c.closed_after_10s);
    writer.stop();
    thread.join();
  }
}

TEST_F(WriterTest, HugeIntervalsAndDelaysNeitherOverflowNorFallDue) {
  // Seconds of this size do not fit 64 bits once turned into nanoseconds. Neither the largest nor
  // the smallest value may lead to a timed rotation.
  for (int64_t interval_s : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    SCOPED_TRACE(interval_s);
    kestrun_test::TempDir dir;
    auto clock = std::make_shared<ManualClock>();
    LedgerModel model(dir.path(), "u");
    RecordingDelegate delegate(dir.path());
    LogFileWriter writer(&model, dir.path(), "\n", interval_s, 0, &delegate, clock);
    std::thread thread([&] { writer.run(); });
    // Gives the file a record; an empty file is not handed on, so a wrong rotation would go unseen
    // in closed().
    writer.log("m");
    // Added to the current time this would wrap into the past and fall due at once.
    writer.force_upload(std::numeric_limits<int64_t>::max());
    ASSERT_TRUE(clock->settle(1));
    // Ten years in milliseconds; int64_t{10} comes first so that the whole product is computed in
    // 64 bits.
    ASSERT_TRUE(clock->advance_ms(int64_t{10} * 365 * 24 * 3600 * 1000, 1));
    EXPECT_TRUE(delegate.closed().empty());
    writer.force_upload(std::numeric_limits<int64_t>::min());  // at once
    ASSERT_TRUE(clock->settle(1));
    EXPECT_EQ(delegate.closed(), std::vector<std::string>{"m\n"});
    writer.stop();
    thread.join();
  }
}

TEST_F(WriterTest, AForceOnAnEmptyFileOnlyRestartsTheSchedule) {
  start(30, 0);
  ASSERT_TRUE(clock_->advance_ms(5000, 1));
  writer_->force_upload(0);
  ASSERT_TRUE(clock_->settle(1));
  EXPECT_TRUE(delegate_.closed().empty());
  EXPECT_EQ(model_->last_flush_time_utc_ms(), clock_->wall_ms());
  // The old schedule would have fallen due 25 s after the force and stored a newer time; the new
  // one is still 1 ms away.
  ASSERT_TRUE(clock_->advance_ms(29999, 1));  // the schedule restarted at the force
  EXPECT_EQ(model_->last_flush_time_utc_ms(), clock_->wall_ms() - 29999);
}

TEST_F(WriterTest, StopWritesEveryQueuedMessageAndHandsNoneOn) {
  LogFileWriter writer(model_.get(), dir_.path(), "\n", 30, 0, &delegate_, clock_);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    writer.log("message " + std::to_string(i));
    expected += "message " + std::to_string(i) + "\n";
  }
  // All 100 messages are queued before run starts, so run must write them although it is already
  // told to stop. The file stays in place as logfile_current.
  writer.stop();
  writer.run();
  EXPECT_EQ(current(), expected);
  EXPECT_TRUE(delegate_.closed().empty());
}

// Messages logged while the writer runs, in bursts of mixed sizes (empty ones, and ones larger
// than the limit) across many size rotations, and a stop right after the last burst: every
// message is written once, whole and in order, and each closed file holds whole records.
TEST_F(WriterTest, BurstsOfMixedSizesAcrossRotationsAreWrittenWholeAndInOrder) {
  start(0, 1000);
  std::string expected;
  for (int burst = 0; burst < 3; ++burst) {
    for (int i = 0; i < 400; ++i) {
      // Every 50th message is 1500 bytes, over the limit of 1000. The others run from 0 to 119
      // bytes; burst 0 has an empty one at i = 120, as 4440 % 120 is 0.
      const size_t size = i % 50 == 0 ? 1500 : static_cast<size_t>((i * 37 + burst) % 120);
      std::string message(size, static_cast<char>('a' + (i + burst) % 26));
      // The burst number in front tells records of different bursts apart; an empty message has no
      // first character to replace.
      if (!message.empty()) message[0] = static_cast<char>('0' + burst);
      expected += message + "\n";
      writer_->log(message);
    }
    // No settle after the last burst, so the stop can meet messages that are still queued.
    if (burst < 2) {
      ASSERT_TRUE(clock_->settle(1));
    }
  }
  stop();
  std::string written;
  for (const std::string& closed : delegate_.closed()) {
    EXPECT_FALSE(closed.empty());
    EXPECT_EQ(closed.back(), '\n');
    written += closed;
  }
  // The current file holds the newest records, so it goes after the closed ones, which are in
  // closing order.
  written += current();
  EXPECT_EQ(written, expected);
}

TEST_F(WriterTest, BurstsAreCompleteGzipStreams) {
  start(0, 0, "|");
  writer_->log("one");
  ASSERT_TRUE(clock_->settle(1));
  EXPECT_EQ(current(), "one|");  // readable while the writer runs
  writer_->log("two");
  ASSERT_TRUE(clock_->settle(1));
  std::string bytes = read_plain(dir_.file("logfile_current"));
  // The search starts at 2 to pass the gzip magic bytes of the first stream; a match further on is
  // the header of another.
  EXPECT_EQ(bytes.find("\x1f\x8b", 2) != std::string::npos, true);  // a second stream
  EXPECT_EQ(current(), "one|two|");
}

TEST_F(WriterTest, AFileThatCannotBeOpenedEndsTheWriterAndLaterMessagesAreDropped) {
  // A directory in the file's place makes opening it for writing fail.
  ASSERT_EQ(mkdir(dir_.file("logfile_current").c_str(), 0755), 0);
  LogFileWriter writer(model_.get(), dir_.path(), "\n", 30, 0, &delegate_, clock_,
                       [this](const std::string& line) { lines_.push_back(line); });
  // Runs without a stop, so a writer that went on waiting would hang the test here.
  writer.run();  // returns at once
  writer.log("a");
  writer.log("b");
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "Ledger: the log file cannot be written; messages are dropped"), 1);
}

// A writer killed while it writes loses at most the record it was writing: the next start keeps
// every whole record the file holds and drops the cut one.
TEST_F(WriterTest, ACrashLosesNoWholeRecord) {
  const std::string path = dir_.file("logfile_current");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child loops until it is killed, so it never leaves this block to run the rest of the test.
  if (child == 0) {
    LedgerModel model(dir_.path(), "u");
    RecordingDelegate delegate(dir_.path());
    LogFileWriter writer(&model, dir_.path(), "\n", 0, 0, &delegate);
    std::thread thread([&] { writer.run(); });
    for (int i = 0;; ++i) {
      char record[64];
      std::snprintf(record, sizeof(record), "record %08d %s", i, "0123456789abcdefghijklmnopqrstuvwxyz");
      writer.log(record);
      if (i % 64 == 0) usleep(100);
    }
  }
  ASSERT_TRUE(kestrun_test::wait_until([&] {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && info.st_size > 200000;
  }));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  // Once the child is reaped nothing writes to the file any more, so what is read next is final.
  ASSERT_EQ(waitpid(child, &status, 0), child);

  const std::string left = current();
  // Works out the expected text without the writer. With no delimiter, rfind gives npos, npos + 1
  // is 0 and the empty result fails the next assertion.
  const std::string whole = left.substr(0, left.rfind('\n') + 1);
  ASSERT_FALSE(whole.empty());
  start(0, 0);
  EXPECT_EQ(current(), whole);
  size_t at = 0;
  for (int i = 0; at < whole.size(); ++i) {
    char record[64];
    std::snprintf(record, sizeof(record), "record %08d %s\n", i, "0123456789abcdefghijklmnopqrstuvwxyz");
    // Records are numbered from 0 without gaps, so a lost, repeated or damaged one fails at its
    // own number.
    ASSERT_EQ(whole.compare(at, strlen(record), record), 0) << "record " << i;
    at += strlen(record);
  }
}

}  // namespace
}  // namespace ledger_test
