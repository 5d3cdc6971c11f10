// Catches what the UI layer logs while it lives, instead of writing it to standard error, so a test
// can check what was reported; the standard-error sink is back when it goes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/kit/log.h"

namespace kui::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { Log::setSink(sink_); }
  ~LogCapture() { Log::setSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    return sink_->records;
  }
  // The messages of the records at `level`.
  std::vector<std::string> messages(LogLevel level) const {
    std::vector<std::string> found;
    for (const LogRecord& record : records()) {
      if (record.level == level) found.push_back(record.message);
    }
    return found;
  }

 private:
  struct Sink : LogSink {
    void write(const LogRecord& record) override {
      std::lock_guard<std::mutex> lock(mutex);
      records.push_back(record);
    }
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
  };

  std::shared_ptr<Sink> sink_;
};

}  // namespace kui::testing
