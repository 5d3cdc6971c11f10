// The account SDK's own small log: six levels, a "[LEVEL] " prefix, a copy of each line to the
// system log (the UI layer's log), a minimum level and an optional callback. Lines below the
// minimum are dropped before anything happens.
//
// Threads: the settings are process-wide and meant to be changed at start-up, before logging
// begins; logging itself may come from any thread (the settings are read atomically, the callback
// is not guarded and must not be replaced while others log).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace harnvik {

enum HVLogLevel : int {
  HVLogLevelDebug = 0,
  HVLogLevelInfo = 1,
  HVLogLevelAnalytics = 2,
  HVLogLevelWarning = 3,
  HVLogLevelError = 4,
  HVLogLevelFatal = 5,
};

using HVLogCallback = std::function<void(int level, const std::string& line)>;

// "DEBUG" .. "FATAL"; "" for any other level.
std::string HVLogStringFromLevel(int level);
// "[NAME] ".
std::string HVLogPrefixForLevel(int level);
// The home directory followed by "/tmp/run.log"; computed on the first call and kept.
const std::string& HVLogFilePath();
// Reopens standard error on HVLogFilePath(), truncating the file. False when it cannot be opened.
bool HVLogRedirectStderrToFile();

void HVLogSetNSLogEnabled(bool enabled);        // the system-log copy; on by default
void HVLogSetMinimumLevel(int level);           // HVLogLevelWarning by default
void HVLogSetCallback(HVLogCallback callback);  // none by default; an empty function removes it

// At or above the minimum level: the prefixed line goes to the system log (when the copy is on)
// and to the callback (when one is set).
void HVLogMessage(const std::string& text, int level);
void HVLogWithLevel(int level, const std::string& text);
void HVLogDebug(const std::string& text);
void HVLogInfo(const std::string& text);
void HVLogWarning(const std::string& text);
void HVLogError(const std::string& text);
void HVLogFatal(const std::string& text);

// What HVAssertFailed raises: name() is "HVAssertException", what() the assertion's text.
class HVAssertException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
  static const char* name() { return "HVAssertException"; }
};

// Logs "HVAssert (<file>:<line>): !(<condition>) <message>" at FATAL, with the source path cut to
// its last component, and raises HVAssertException with that text. For programming errors.
[[noreturn]] void HVAssertFailed(const std::string& sourcePath, int line, const std::string& condition,
                                 const std::string& message);

}  // namespace harnvik
