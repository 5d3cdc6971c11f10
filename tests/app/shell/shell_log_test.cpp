// The terminal's log line in colour by level.
#include <gtest/gtest.h>

#include <cmath>

#include "app/controls/debug_log_formatter.h"
#include "app/controls/palette.h"
#include "app/shell/shell_log_sink.h"

namespace shell_test {
namespace {

// The terminal's 24-bit foreground escape for a palette colour.
std::string foreground(const kui::Color& color) {
  auto component = [](double value) { return std::to_string(std::lround(value * 255)); };
  return "\x1b[38;2;" + component(color.red) + ";" + component(color.green) + ";" + component(color.blue) +
         "m";
}

TEST(ColoredLogFormatterTest, EachLevelHasItsColourAroundTheDebugLine) {
  struct Case {
    kui::LogLevel level;
    std::string escape;
  };
  kui::LogRecord record{kui::LogLevel::kInfo, "hello", "file.cpp", "run", 3, 1700000000000};
  const std::string line = kestrun::DebugLogFormatter().formatLogMessage(record);
  kestrun::ColoredLogFormatter plain(false);
  EXPECT_EQ(plain.formatLogMessage(record), line);
  kestrun::ColoredLogFormatter colored(true);
  // Error and information take the palette's red and blue.
  for (const Case& c :
       {Case{kui::LogLevel::kWarning, "\x1b[38;2;255;58;159m"},
        Case{kui::LogLevel::kDebug, "\x1b[38;2;0;0;0;48;2;128;128;128m"},
        Case{kui::LogLevel::kError, foreground(kestrun::PellavineColor::kestrunRedColor())},
        Case{kui::LogLevel::kInfo, foreground(kestrun::PellavineColor::kestrunBlueColor())}}) {
    record.level = c.level;
    EXPECT_EQ(colored.formatLogMessage(record), c.escape + line + "\x1b[0m") << static_cast<int>(c.level);
  }
}

}  // namespace
}  // namespace shell_test
