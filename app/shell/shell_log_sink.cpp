#include "app/shell/shell_log_sink.h"

#include <syslog.h>

namespace kestrun {
namespace {

int priorityOf(kui::LogLevel level) {
  switch (level) {
    case kui::LogLevel::kError:
      return LOG_ERR;
    case kui::LogLevel::kWarning:
      return LOG_WARNING;
    case kui::LogLevel::kInfo:
      return LOG_INFO;
    case kui::LogLevel::kDebug:
      break;
  }
  return LOG_DEBUG;
}

}  // namespace

void SystemLogSink::write(const kui::LogRecord& record) {
  ::syslog(priorityOf(record.level), "%s", record.message.c_str());
}

ShellLogSink::ShellLogSink(std::shared_ptr<kui::LogSink> additional) : additional_(std::move(additional)) {
  terminal_.setFormatter(std::make_shared<DebugLogFormatter>());
}

void ShellLogSink::write(const kui::LogRecord& record) {
  system_.write(record);
  terminal_.write(record);
  if (additional_) additional_->write(record);
}

}  // namespace kestrun
