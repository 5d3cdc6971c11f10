#include "virtual_display.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kestrun_run {

namespace {

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool display_named() { return named("DISPLAY") || named("WAYLAND_DISPLAY"); }

std::string exec_in_virtual_display(const std::vector<std::string>& arguments) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GSK_RENDERER", "cairo", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // Runs beside the tests of real windows: each looks for a free display from a number of its own.
  const int first = 200 + static_cast<int>(std::random_device{}() % 20000);
  std::vector<std::string> command = {"xvfb-run",
                                      "--auto-servernum",
                                      "--server-num=" + std::to_string(first),
                                      "--server-args=-screen 0 1280x1024x24 -nolisten tcp",
                                      "dbus-run-session",
                                      "--"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  return std::string("cannot run xvfb-run: ") + std::strerror(errno);
}

}  // namespace kestrun_run
