// The terminal's log line in colour by level.
#include <gtest/gtest.h>

#include "app/controls/debug_log_formatter.h"
#include "app/shell/shell_log_sink.h"

namespace shell_test {
namespace {

// The uncoloured formatter has to give exactly the debug formatter's line. The coloured one wraps
// that same line in an escape chosen by the level and the reset that ends it.
TEST(ColoredLogFormatterTest, EachLevelHasItsColourAroundTheDebugLine) {
  struct Case {
    kui::LogLevel level;
    const char* escape;
  };
  kui::LogRecord record{kui::LogLevel::kInfo, "hello", "file.cpp", "run", 3, 1700000000000};
  const std::string line = kestrun::DebugLogFormatter().formatLogMessage(record);
  kestrun::ColoredLogFormatter plain(false);
  EXPECT_EQ(plain.formatLogMessage(record), line);
  kestrun::ColoredLogFormatter colored(true);
  for (const Case& c : {Case{kui::LogLevel::kWarning, "\x1b[38;2;255;58;159m"},
                        Case{kui::LogLevel::kDebug, "\x1b[38;2;0;0;0;48;2;128;128;128m"}}) {
    // Only the level changes: the expected text is still the line made at kInfo, so the line
    // itself must not depend on the level.
    record.level = c.level;
    EXPECT_EQ(colored.formatLogMessage(record), c.escape + line + "\x1b[0m");
  }
  // Error and information take the palette's red and blue.
  record.level = kui::LogLevel::kError;
  const std::string error = colored.formatLogMessage(record);
  record.level = kui::LogLevel::kInfo;
  const std::string info = colored.formatLogMessage(record);
  EXPECT_EQ(error.rfind("\x1b[38;2;", 0), 0u);
  // Everything before the first "m" is the colour escape, so this compares the colours alone.
  EXPECT_NE(error.substr(0, error.find('m')), info.substr(0, info.find('m')));
}

}  // namespace
}  // namespace shell_test
