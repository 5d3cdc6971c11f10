// The UI layer's log: records with a level, a message and the source place, handed to one
// process-wide sink. The default sink writes one line per record to standard error; the program
// installs its own formatter, tests a recording sink.
//
// Threads: any thread may log or replace the sink, so a sink may be called from several threads at
// once; a sink replaced while it writes goes when its last write ends.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>

namespace kui {

enum class LogLevel { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };

struct LogRecord {
  LogLevel level = LogLevel::kInfo;
  std::string message;
  std::string file;      // the source file's name, without its folders
  std::string function;  // the function's name
  int line = 0;
  int64_t timeMillis = 0;  // since 1970
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

class Log {
 public:
  // Null restores the standard-error sink.
  static void setSink(std::shared_ptr<LogSink> sink);
  // Records below the level are dropped before they reach the sink (default kInfo).
  static void setMinimumLevel(LogLevel level);

  static void write(LogLevel level, std::string message, std::source_location where);
  static void debug(std::string message, std::source_location where = std::source_location::current()) {
    write(LogLevel::kDebug, std::move(message), where);
  }
  static void info(std::string message, std::source_location where = std::source_location::current()) {
    write(LogLevel::kInfo, std::move(message), where);
  }
  static void warning(std::string message, std::source_location where = std::source_location::current()) {
    write(LogLevel::kWarning, std::move(message), where);
  }
  static void error(std::string message, std::source_location where = std::source_location::current()) {
    write(LogLevel::kError, std::move(message), where);
  }
};

// "<type>: <what()>" of the exception being handled, the type demangled: the log is often all that
// is left of work that threw, and a what() alone ("std::exception", or none at all) rarely says
// where it came from. Call it only inside a catch handler.
std::string describeCurrentException();

}  // namespace kui
