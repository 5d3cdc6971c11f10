// The event logger for the tests of every part that logs analytics events: the logger set up
// afresh over a log folder of the test's own, a wait until the ledger's writer has written every
// record handed to it, and the records read back from the folder in the order they were logged.
//
// Uploads go to `uploadBaseUrl`: by default an address that refuses connections, with a back-off
// long enough that a failed upload is not retried during a test, so every closed file stays in the
// folder to be read. A test of uploads passes the local sync server's HTTPS side instead, and
// `sentRecords`, the number of records the server has received, so that the wait counts them as
// written: the folder then holds the records not yet sent.
//
// A test program using it links kestrun_analytics. Main thread only, like the logger.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/analytics/client_event_schema_logger.h"
#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/analytics/ledger/file_functions.h"
#include "app/analytics/view_stack.h"
#include "jsonette/json.h"
#include "support/wait.h"

namespace kestrun_test {

class ScopedEventLog {
 public:
  explicit ScopedEventLog(std::string folder, std::string uploadBaseUrl = "https://127.0.0.1:1",
                          std::function<size_t()> sentRecords = nullptr)
      : folder_(std::move(folder)), sentRecords_(std::move(sentRecords)) {
    kestrun::EventLogConfiguration configuration;
    configuration.logFileBaseUrl = std::move(uploadBaseUrl);
    configuration.logFolder = folder_;
    configuration.ledgerSettings.backoff_base_ms = 3600 * 1000;
    configuration.ledgerSettings.log = [](const std::string&) {};
    kestrun::PVClientEventSchemaLogger::configure(std::move(configuration));
    kestrun::PVEventLogger::reset();
    kestrun::PVViewStack::resetRoot(kestrun::vocabulary::kViewLoading);
  }
  // Stops the ledger and leaves the logger unconfigured, as a fresh process has it, and shut down,
  // so that no test sees another's state.
  ~ScopedEventLog() {
    kestrun::PVClientEventSchemaLogger::configure(kestrun::EventLogConfiguration{});
    kestrun::PVClientEventSchemaLogger::shutDown();
    kestrun::PVEventLogger::reset();
    kestrun::PVViewStack::resetRoot(kestrun::vocabulary::kViewLoading);
  }
  ScopedEventLog(const ScopedEventLog&) = delete;
  ScopedEventLog& operator=(const ScopedEventLog&) = delete;

  const std::string& folder() const { return folder_; }

  // Waits until the folder holds every record handed to the ledger; false after the deadline.
  bool waitUntilWritten() {
    const uint64_t logged = kestrun::PVClientEventSchemaLogger::recordsLogged();
    return wait_until([&] { return lines().size() + (sentRecords_ ? sentRecords_() : 0) >= logged; });
  }

  // The text of every record in the folder, oldest first: the closed files by name (their names
  // carry the second they were closed), then the current file.
  std::vector<std::string> lines() const {
    std::vector<std::string> names = libledger::list_directory(folder_, std::string("up_"));
    std::sort(names.begin(), names.end());
    names.push_back("logfile_current");
    std::vector<std::string> result;
    for (const std::string& name : names) {
      std::string text;
      if (libledger::read_gzip_file(libledger::join_path(folder_, name), &text) != 0) continue;
      size_t start = 0;
      for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
      }
    }
    return result;
  }

  // The records, parsed; a line that is not JSON is a null record.
  std::vector<jsonette::Json> records() const {
    std::vector<jsonette::Json> result;
    for (const std::string& line : lines()) {
      std::string error;
      result.push_back(jsonette::Json::parse(line, error));
    }
    return result;
  }

  // The record bodies ("data"), after waiting for the writer.
  std::vector<jsonette::Json> events() {
    waitUntilWritten();
    std::vector<jsonette::Json> result;
    for (const jsonette::Json& record : records()) result.push_back(record["data"]);
    return result;
  }

  // The names of the events, in order.
  std::vector<std::string> eventTypes() {
    std::vector<std::string> result;
    for (const jsonette::Json& event : events()) result.push_back(event["event_type"].string_value());
    return result;
  }

  // The "extra_data" of the latest event, and its name.
  jsonette::Json lastData() {
    const std::vector<jsonette::Json> all = events();
    return all.empty() ? jsonette::Json() : all.back()["extra_data"];
  }
  std::string lastType() {
    const std::vector<jsonette::Json> all = events();
    return all.empty() ? std::string() : all.back()["event_type"].string_value();
  }

 private:
  std::string folder_;
  std::function<size_t()> sentRecords_;
};

}  // namespace kestrun_test
