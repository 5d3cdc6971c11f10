/*
 * Checks the timing records that a PerfLogger writes: their JSON text, their metric names, and how
 * many of them a run of starts and stops yields. The fixture hands the logger a context pointer
 * and a callback table that both lead to a recording ledger, so a written record returns through a
 * static function into a vector of strings. The tests read that vector, as raw text or parsed,
 * straight after the call that should have filled it.
 */
#include "core/sync/perf_logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace libkestrun {
namespace {

using jsonette::Json;

// A ledger that keeps the records written to it.
struct RecordingLedger {
  static void write(libledger_context* context, const char* record) {
    // The context is the ledger itself behind an opaque pointer, and the text is copied, so the
    // record pointer need not outlive the call.
    reinterpret_cast<RecordingLedger*>(context)->records.emplace_back(record);
  }
  libledger_context* context() { return reinterpret_cast<libledger_context*>(this); }

  std::vector<std::string> records;
  libledger_callbacks callbacks{&RecordingLedger::write, {}};
};

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.object_items()) names.push_back(key);
  return names;
}

class PerfLoggerTest : public ::testing::Test {
 protected:
  PerfLoggerTest() : logger("macos", "1.4.2") {
    logger.setDeviceId("D1");
    logger.setLedgerContext(ledger.context(), &ledger.callbacks);
  }

  Json record(size_t i) {
    std::string error;
    Json parsed = Json::parse(ledger.records.at(i), error);
    // A record that fails to parse is reported with its text, but the test goes on with whatever
    // the parser returned.
    EXPECT_TRUE(error.empty()) << ledger.records.at(i);
    return parsed;
  }

  // Declared before the logger and so destroyed after it, because the logger is handed pointers
  // into the ledger.
  RecordingLedger ledger;
  PerfLogger logger;
};

TEST_F(PerfLoggerTest, ARecordCarriesItsKeysInByteOrder) {
  PerfLoggerHandle handle = logger.startTiming(PERF_LOGGER_METRIC_SEARCH_QUERY_TIME);
  handle.stop();
  ASSERT_EQ(ledger.records.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The prefix stops before the elapsed time, since that differs from run to run.
  const std::string& text = ledger.records[0];
  // Byte order in the text itself, not only in the parsed object.
  EXPECT_EQ(text.rfind("{\"category\":\"libkestrun-perf-timing\",\"data\":{\"app_version\":\"1.4.2\","
                       "\"device_id\":\"D1\",\"device_type\":\"macos\",\"metric\":\"search-query-time\","
                       "\"ms_elapsed\":",
                       0),
            0u)
      << text;
  Json data = record(0)["data"];
  EXPECT_EQ(keys(record(0)), (std::vector<std::string>{"category", "data"}));
  EXPECT_EQ(keys(data), (std::vector<std::string>{"app_version", "device_id", "device_type", "metric",
                                                  "ms_elapsed", "timestamp"}));
  // Zero is allowed, as start and stop may fall within one clock tick.
  EXPECT_GE(data["ms_elapsed"].number_value(), 0.0);
  EXPECT_GT(data["timestamp"].number_value(), 1.4e9);
}

TEST_F(PerfLoggerTest, MetricNamesAndTheUnmappedValue) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "account-snapshot-time"},
      {1, "connection-time"},
      {2, "search-query-time"},
      {7, "WARNING-unmapped-PerfLoggerMetric-value"},
  };
  for (const auto& [metric, name] : cases) {
    // The value 7 has no name, yet it still gives a record, with a warning text as its metric.
    EXPECT_EQ(logger.record(static_cast<PerfLoggerMetric>(metric), 1.5, 2.0)["data"]["metric"].string_value(),
              name);
  }
}

TEST_F(PerfLoggerTest, StopsWithoutAStartWriteNothing) {
  // Two ways of having no start: a metric that was not started, and a handle that no start
  // returned.
  logger.stopTiming(PERF_LOGGER_METRIC_CONNECTION_TIME);
  logger.stopTiming(PERF_LOGGER_METRIC_SEARCH_QUERY_TIME, "NOT-A-HANDLE");
  EXPECT_TRUE(ledger.records.empty());
}

TEST_F(PerfLoggerTest, OneRecordPerStop) {
  PerfLoggerHandle search = logger.startTiming(PERF_LOGGER_METRIC_SEARCH_QUERY_TIME);
  search.stop();
  search.stop();  // the handle's start is gone
  EXPECT_EQ(ledger.records.size(), 1u);

  logger.startTiming(PERF_LOGGER_METRIC_CONNECTION_TIME);
  logger.stopTiming(PERF_LOGGER_METRIC_CONNECTION_TIME);
  logger.stopTiming(PERF_LOGGER_METRIC_CONNECTION_TIME);  // the metric's start stays
  // One record from the handle's two stops plus two from the metric's two stops makes three.
  ASSERT_EQ(ledger.records.size(), 3u);
  EXPECT_EQ(record(1)["data"]["metric"].string_value(), "connection-time");
  EXPECT_EQ(record(2)["data"]["metric"].string_value(), "connection-time");
}

TEST_F(PerfLoggerTest, WithoutASinkNoCallIsMade) {
  // Each pair lacks the context, the callbacks or both; a sink needs the two together.
  const std::vector<std::pair<bool, bool>> sinks = {{false, false}, {true, false}, {false, true}};
  for (const auto& [context, callbacks] : sinks) {
    logger.setLedgerContext(context ? ledger.context() : nullptr, callbacks ? &ledger.callbacks : nullptr);
    logger.startTiming(PERF_LOGGER_METRIC_ACCOUNT_SNAPSHOT_TIME).stop();
    logger.logTiming(PERF_LOGGER_METRIC_ACCOUNT_SNAPSHOT_TIME, 3.0);
  }
  EXPECT_TRUE(ledger.records.empty());
}

}  // namespace
}  // namespace libkestrun
