/*
 * Checks the text a log formatter builds from a record, and how the formatter counts the loggers
 * it is attached to. Records are filled in by hand and the time zone is pinned wherever a full
 * time is compared. The last test joins the two sides: a terminal logger holding a formatter
 * writes the finished line to stderr.
 */
#include "app/controls/debug_log_formatter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/pinned_zone.h"

namespace kestrun {
namespace {

TEST(DebugLogFormatterTest, ALineShowsTimeMessageFileAndFunction) {
  kestrun_test::PinnedZone zone("UTC");
  DebugLogFormatter formatter;
  kui::LogRecord record;
  record.message = "connected";
  record.file = "/home/build/app/shell/loading_state.cpp";
  record.function = "enterState";
  record.timeMillis = 1715000000007;  // 2024-05-06 12:53:20.007 UTC
  EXPECT_EQ(formatter.formatLogMessage(record), "2024-05-06 12:53:20:007 connected (loading_state.cpp enterState)");

  record.file = "plain.cpp";
  record.timeMillis = 0;
  // An empty message keeps the separators on both sides of it, hence the two spaces before the
  // bracket.
  record.message = "";
  EXPECT_EQ(formatter.formatLogMessage(record), "1970-01-01 00:00:00:000  (plain.cpp enterState)");
}

TEST(DebugLogFormatterTest, ALocalZoneMovesTheHours) {
  // A POSIX zone string counts hours west of UTC, so EST5 is UTC-5 without daylight saving: 12:53
  // becomes 07:53.
  kestrun_test::PinnedZone zone("EST5");
  DebugLogFormatter formatter;
  kui::LogRecord record;
  record.timeMillis = 1715000000999;
  record.message = "m";
  EXPECT_EQ(formatter.formatLogMessage(record).substr(0, 23), "2024-05-06 07:53:20:999");
}

TEST(DebugLogFormatterTest, ItServesOneLoggerOnly) {
  auto formatter = std::make_shared<DebugLogFormatter>();
  {
    TerminalLogger first;
    first.setFormatter(formatter);
    EXPECT_EQ(formatter->loggerCount(), 1);
    // Setting the same formatter on the same logger again neither throws nor counts twice.
    first.setFormatter(formatter);
    EXPECT_EQ(formatter->loggerCount(), 1);
    TerminalLogger second;
    EXPECT_THROW(second.setFormatter(formatter), std::logic_error);
    EXPECT_EQ(formatter->loggerCount(), 1);
    first.setFormatter(nullptr);
    EXPECT_EQ(formatter->loggerCount(), 0);
    // The second logger is still attached when the block ends, so the zero below shows that a
    // logger's destruction gives the formatter up.
    second.setFormatter(formatter);
  }
  EXPECT_EQ(formatter->loggerCount(), 0);
}

TEST(DebugLogFormatterTest, TheTerminalLoggerWritesFormattedLines) {
  kestrun_test::PinnedZone zone("UTC");
  auto logger = std::make_shared<TerminalLogger>();
  logger->setFormatter(std::make_shared<DebugLogFormatter>());
  kui::LogRecord record;
  record.message = "hello";
  record.file = "x.cpp";
  record.function = "f";
  ::testing::internal::CaptureStderr();
  logger->write(record);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "1970-01-01 00:00:00:000 hello (x.cpp f)\n");
}

}  // namespace
}  // namespace kestrun
