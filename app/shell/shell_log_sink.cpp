/*
 * Turns each log record into a syslog message and a terminal line, then passes it to an optional
 * further sink. The record's level is mapped twice, to a syslog priority and to a colour escape.
 * Whether to colour is settled once, when the sink is constructed.
 */
#include "app/shell/shell_log_sink.h"

#include <syslog.h>
#include <unistd.h>

#include <cmath>

#include "app/controls/palette.h"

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

// The escape that sets the foreground to `color`.
std::string foreground(const kui::Color& color) {
  // Scales a 0 to 1 component to 0 to 255, rounding to nearest: 0.5 gives 127.5, written as 128.
  auto component = [](double value) { return std::to_string(static_cast<int>(std::lround(value * 255))); };
  return "\x1b[38;2;" + component(color.red) + ";" + component(color.green) + ";" + component(color.blue) + "m";
}

std::string escapeFor(kui::LogLevel level) {
  switch (level) {
    case kui::LogLevel::kError:
      return foreground(PellavineColor::kestrunRedColor());
    case kui::LogLevel::kWarning:
      return foreground(kui::Color::rgb255(255, 58, 159));
    case kui::LogLevel::kInfo:
      return foreground(PellavineColor::kestrunBlueColor());
    case kui::LogLevel::kDebug:
      break;
  }
  return "\x1b[38;2;0;0;0;48;2;128;128;128m";
}

}  // namespace

std::string ColoredLogFormatter::formatLogMessage(const kui::LogRecord& record) {
  std::string line = line_.formatLogMessage(record);
  if (!colored_) return line;
  // The closing reset keeps the colour from running into later terminal output.
  return escapeFor(record.level) + line + "\x1b[0m";
}

// The message is an argument to "%s", so a percent sign in it is not read as a conversion.
void SystemLogSink::write(const kui::LogRecord& record) {
  ::syslog(priorityOf(record.level), "%s", record.message.c_str());
}

ShellLogSink::ShellLogSink(std::shared_ptr<kui::LogSink> additional) : additional_(std::move(additional)) {
  terminal_.setFormatter(std::make_shared<ColoredLogFormatter>(::isatty(STDERR_FILENO) == 1));
}

void ShellLogSink::write(const kui::LogRecord& record) {
  system_.write(record);
  terminal_.write(record);
  if (additional_) additional_->write(record);
}

}  // namespace kestrun
