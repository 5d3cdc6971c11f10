/*
 * Passes the SDK's messages to the system log and to an optional callback. The level functions and
 * failed assertions all end in HVLogMessage, which drops what lies below the minimum level, adds
 * the level's prefix and serves both outputs. The switch, the minimum level and the callback are
 * shared by the whole process.
 */
#include "app/shell/harnvik/hv_log.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <source_location>

#include "ui/kit/log.h"

namespace harnvik {

namespace {

std::atomic<bool> systemLogEnabled{true};
std::atomic<int> minimumLevel{HVLogLevelWarning};

HVLogCallback& callback() {
  static HVLogCallback* slot = new HVLogCallback;
  return *slot;
}

// An empty HOME counts as unset, and the user database is asked next. When that fails too, the
// result is "", which makes the log path "/tmp/run.log".
std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

// What lies between debug and warning becomes info, and what lies above warning becomes an error,
// fatal included.
kui::LogLevel systemLevel(int level) {
  if (level <= HVLogLevelDebug) return kui::LogLevel::kDebug;
  if (level < HVLogLevelWarning) return kui::LogLevel::kInfo;
  if (level == HVLogLevelWarning) return kui::LogLevel::kWarning;
  return kui::LogLevel::kError;
}

}  // namespace

std::string HVLogStringFromLevel(int level) {
  static const char* const kNames[] = {"DEBUG", "INFO", "ANALYTICS", "WARNING", "ERROR", "FATAL"};
  // A level outside the table gives "", so its prefix is "[] ".
  if (level < 0 || level >= static_cast<int>(std::size(kNames))) return "";
  return kNames[level];
}

std::string HVLogPrefixForLevel(int level) { return "[" + HVLogStringFromLevel(level) + "] "; }

// Worked out at the first call; a later change of HOME does not move the file.
const std::string& HVLogFilePath() {
  static const std::string path = homeDirectory() + "/tmp/run.log";
  return path;
}

// Mode "w" empties the file of an earlier run. The folder is not created here, so without it the
// result is false.
bool HVLogRedirectStderrToFile() { return std::freopen(HVLogFilePath().c_str(), "w", stderr) != nullptr; }

void HVLogSetNSLogEnabled(bool enabled) { systemLogEnabled = enabled; }
void HVLogSetMinimumLevel(int level) { minimumLevel = level; }
void HVLogSetCallback(HVLogCallback newCallback) { callback() = std::move(newCallback); }

void HVLogMessage(const std::string& text, int level) {
  if (level < minimumLevel) return;
  const std::string line = HVLogPrefixForLevel(level) + text;
  if (systemLogEnabled) kui::Log::write(systemLevel(level), line, std::source_location::current());
  // The callback receives the line even when the system log is switched off.
  if (const HVLogCallback& call = callback()) call(level, line);
}

void HVLogWithLevel(int level, const std::string& text) { HVLogMessage(text, level); }
void HVLogDebug(const std::string& text) { HVLogMessage(text, HVLogLevelDebug); }
void HVLogInfo(const std::string& text) { HVLogMessage(text, HVLogLevelInfo); }
void HVLogWarning(const std::string& text) { HVLogMessage(text, HVLogLevelWarning); }
void HVLogError(const std::string& text) { HVLogMessage(text, HVLogLevelError); }
void HVLogFatal(const std::string& text) { HVLogMessage(text, HVLogLevelFatal); }

// Never returns: the text is logged first, so it is on record even when a caller catches the
// exception. Only the file's name is kept, "a/b/c.cpp" giving "c.cpp".
void HVAssertFailed(const std::string& sourcePath, int line, const std::string& condition,
                    const std::string& message) {
  const size_t slash = sourcePath.rfind('/');
  const std::string file = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  const std::string text =
      "HVAssert (" + file + ":" + std::to_string(line) + "): !(" + condition + ") " + message;
  HVLogFatal(text);
  throw HVAssertException(text);
}

}  // namespace harnvik
