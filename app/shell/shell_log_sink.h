// Where the application's log goes once the loading state has installed its loggers: the system
// log, the terminal (through a TerminalLogger with the DebugLogFormatter, in colour by level when
// standard error is a terminal) and, when given, one more sink (a test's recorder). Every record
// reaches each of them in that order.
//
// Threads: any, as kui::LogSink; the parts do their own locking.
#pragma once

#include <memory>

#include "app/controls/debug_log_formatter.h"
#include "ui/kit/log.h"

namespace kestrun {

// The system log (syslog), one message per record at the record's priority.
class SystemLogSink : public kui::LogSink {
 public:
  void write(const kui::LogRecord& record) override;
};

// The DebugLogFormatter's line in the terminal's 24-bit colours: errors in the palette's red,
// warnings in (255, 58, 159), information in the palette's blue, debugging black on gray. Without
// colours the line is the DebugLogFormatter's as it stands.
class ColoredLogFormatter : public LogFormatter {
 public:
  explicit ColoredLogFormatter(bool colored) : colored_(colored) {}
  std::string formatLogMessage(const kui::LogRecord& record) override;
  void didAddToLogger() override { line_.didAddToLogger(); }
  void willRemoveFromLogger() override { line_.willRemoveFromLogger(); }

 private:
  const bool colored_;
  DebugLogFormatter line_;
};

class ShellLogSink : public kui::LogSink {
 public:
  explicit ShellLogSink(std::shared_ptr<kui::LogSink> additional);
  void write(const kui::LogRecord& record) override;

 private:
  SystemLogSink system_;
  TerminalLogger terminal_;
  const std::shared_ptr<kui::LogSink> additional_;
};

}  // namespace kestrun
