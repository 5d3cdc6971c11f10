// The SDK log: levels, prefixes, the minimum level, the system-log copy and the callback, and the
// assertion that logs and raises.
#include "app/shell/harnvik/hv_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "ui/kit/testing/log_capture.h"

namespace harnvik {
namespace {

// Drives the log functions and reads what reached the system log through a capture that lives as
// long as one test. The minimum level, the switch for the system log and the callback belong to
// the process, so the destructor puts the defaults back for the next test. The test of the
// defaults relies on this. The redirect test stays outside the fixture because it changes standard
// error itself.
class HVLogTest : public ::testing::Test {
 protected:
  ~HVLogTest() override {
    HVLogSetMinimumLevel(HVLogLevelWarning);
    HVLogSetNSLogEnabled(true);
    HVLogSetCallback(nullptr);
  }

  // Collects the messages of all kit levels in the order they were logged, so an unexpected line
  // at another level shows up too.
  std::vector<std::string> systemLines() const {
    std::vector<std::string> lines;
    for (const kui::LogRecord& record : log_.records()) lines.push_back(record.message);
    return lines;
  }

  kui::testing::LogCapture log_;
};

TEST_F(HVLogTest, LevelNamesAndPrefixes) {
  // Levels run from 0 to 5. One step outside, at 6 or -1, the name is empty and the prefix becomes
  // "[] ".
  const std::pair<int, const char*> cases[] = {{0, "DEBUG"}, {1, "INFO"},  {2, "ANALYTICS"}, {3, "WARNING"},
                                               {4, "ERROR"}, {5, "FATAL"}, {6, ""},          {-1, ""}};
  for (const auto& [level, name] : cases) {
    EXPECT_EQ(HVLogStringFromLevel(level), name) << level;
    EXPECT_EQ(HVLogPrefixForLevel(level), std::string("[") + name + "] ") << level;
  }
}

TEST_F(HVLogTest, DefaultsPassWarningsAndDropWhatLiesBelow) {
  HVLogMessage("disk nearly full", 3);
  HVLogMessage("counted", 2);
  HVLogInfo("chatter");
  EXPECT_EQ(systemLines(), std::vector<std::string>{"[WARNING] disk nearly full"});
  ASSERT_EQ(log_.messages(kui::LogLevel::kWarning).size(), 1u);
}

TEST_F(HVLogTest, CallbackHearsTheLineAtOrAboveTheMinimum) {
  std::vector<std::pair<int, std::string>> heard;
  // The callback writes to a local vector. The destructor removes it after the test body, and
  // nothing logs in between.
  HVLogSetCallback([&](int level, const std::string& line) { heard.emplace_back(level, line); });
  HVLogSetMinimumLevel(HVLogLevelInfo);
  HVLogSetNSLogEnabled(false);
  HVLogDebug("below");
  HVLogInfo("one");
  HVLogWithLevel(HVLogLevelAnalytics, "two");
  HVLogError("three");
  HVLogFatal("four");
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "[INFO] one"}, {2, "[ANALYTICS] two"}, {4, "[ERROR] three"}, {5, "[FATAL] four"}};
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(systemLines().empty());  // the copy to the system log is off
}

TEST_F(HVLogTest, AssertionLogsAndRaisesWithTheFileNameOnly) {
  try {
    HVAssertFailed("/a/b/x.cpp", 12, "ok", "msg");
    FAIL() << "no exception";
  } catch (const HVAssertException& exception) {
    EXPECT_STREQ(exception.what(), "HVAssert (x.cpp:12): !(ok) msg");
    EXPECT_STREQ(HVAssertException::name(), "HVAssertException");
  }
  // Checked before the second assertion below, which would add a line of its own.
  EXPECT_EQ(systemLines(), std::vector<std::string>{"[FATAL] HVAssert (x.cpp:12): !(ok) msg"});
  // A path without folders stays whole.
  try {
    HVAssertFailed("y.cpp", 1, "a", "");
    FAIL() << "no exception";
  } catch (const HVAssertException& exception) {
    EXPECT_STREQ(exception.what(), "HVAssert (y.cpp:1): !(a) ");
  }
}

TEST_F(HVLogTest, FilePathIsUnderTheHomeDirectory) {
  const std::string& path = HVLogFilePath();
  // "/tmp/run.log" has 12 characters. On a shorter path the subtraction below would wrap around
  // and substr would throw.
  ASSERT_GE(path.size(), 12u);
  EXPECT_EQ(path.substr(path.size() - 12), "/tmp/run.log");
  // The same address twice means the path is worked out once and kept, so a later change of HOME
  // has no effect.
  EXPECT_EQ(&HVLogFilePath(), &path);
}

TEST(HVLogRedirectTest, StandardErrorGoesToTheRunLogTruncated) {
  // In a process of its own, since standard error and the path kept on the first call are the
  // process's: the child starts this test afresh with its own home directory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string base = ::testing::TempDir();
  // The child exits with 3 if it gets no directory, 1 if a check fails and 0 if they hold. HOME is
  // set before the first call for the path, and the old text is longer than "this run", so a file
  // that was not truncated would show its tail.
  EXPECT_EXIT(
      {
        std::string home = base + "/hvlog-XXXXXX";
        if (!mkdtemp(home.data())) std::_Exit(3);
        setenv("HOME", home.c_str(), 1);
        std::filesystem::create_directories(home + "/tmp");
        std::ofstream(HVLogFilePath()) << "an earlier run's much longer text";
        const bool redirected = HVLogRedirectStderrToFile();
        std::fputs("this run", stderr);
        std::fflush(stderr);
        std::ifstream in(home + "/tmp/run.log");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove_all(home);
        std::_Exit(redirected && HVLogFilePath() == home + "/tmp/run.log" && text == "this run" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace harnvik
