// The application's terminal log: TerminalLogger, a sink of the UI layer's log that writes one
// line per record to standard error through a formatter, and DebugLogFormatter, the formatter the
// start-up gives it. A line reads
//
//   2024-05-06 07:08:09:010 the message (file.cpp function)
//
// the time in the local time zone, the message, then the source file's name (without its folders)
// and the function that logged.
//
// Threads: the logger formats one record at a time under its mutex, so a formatter that keeps
// state without a lock serves it safely; a DebugLogFormatter serves exactly one logger.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ui/kit/log.h"

namespace kestrun {

class LogFormatter {
 public:
  virtual ~LogFormatter() = default;
  virtual std::string formatLogMessage(const kui::LogRecord& record) = 0;
  virtual void didAddToLogger() {}
  virtual void willRemoveFromLogger() {}
};

class DebugLogFormatter : public LogFormatter {
 public:
  std::string formatLogMessage(const kui::LogRecord& record) override;
  // Attaching it to a second logger is a programming error: throws std::logic_error "This logger
  // isn't thread-safe" and stays with the first.
  void didAddToLogger() override;
  void willRemoveFromLogger() override;

  int loggerCount() const { return loggerCount_; }

 private:
  int loggerCount_ = 0;
};

class TerminalLogger : public kui::LogSink {
 public:
  ~TerminalLogger() override;

  // Replaces the formatter (null: the record's message alone), telling both.
  void setFormatter(std::shared_ptr<LogFormatter> formatter);
  void write(const kui::LogRecord& record) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<LogFormatter> formatter_;  // guarded by mutex_
};

}  // namespace kestrun
