#include "app/controls/debug_log_formatter.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace kestrun {

namespace {

// "yyyy-MM-dd HH:mm:ss:SSS" in the local time zone.
std::string timeStamp(int64_t millis) {
  int64_t seconds = millis / 1000;
  int64_t fraction = millis % 1000;
  if (fraction < 0) {
    fraction += 1000;
    --seconds;
  }
  time_t time = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&time, &local)) return "0000-00-00 00:00:00:000";
  char text[80];  // room for any int the fields may hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction));
  return text;
}

std::string lastPathComponent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string DebugLogFormatter::formatLogMessage(const kui::LogRecord& record) {
  return timeStamp(record.timeMillis) + " " + record.message + " (" + lastPathComponent(record.file) + " " +
         record.function + ")";
}

void DebugLogFormatter::didAddToLogger() {
  if (loggerCount_ > 0) throw std::logic_error("This logger isn't thread-safe");
  ++loggerCount_;
}

void DebugLogFormatter::willRemoveFromLogger() { --loggerCount_; }

TerminalLogger::~TerminalLogger() {
  if (formatter_) formatter_->willRemoveFromLogger();
}

void TerminalLogger::setFormatter(std::shared_ptr<LogFormatter> formatter) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (formatter == formatter_) return;
  // The new one first: when it refuses, the logger keeps the formatter it has.
  if (formatter) formatter->didAddToLogger();
  if (formatter_) formatter_->willRemoveFromLogger();
  formatter_ = std::move(formatter);
}

void TerminalLogger::write(const kui::LogRecord& record) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    line = formatter_ ? formatter_->formatLogMessage(record) : record.message;
  }
  // One call per line: stdio locks the stream, so lines of several threads do not mix.
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace kestrun
