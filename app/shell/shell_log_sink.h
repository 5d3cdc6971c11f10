// Where the application's log goes once the loading state has installed its loggers: the system
// log, the terminal (through a TerminalLogger with the DebugLogFormatter) and, when given, one more
// sink (a test's recorder). Every record reaches each of them in that order.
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
