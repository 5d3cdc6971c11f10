// A link opens in the program the desktop names for its scheme, started with the user's fonts: the
// fontconfig file the backend points its own processes at stays out of the program's environment,
// unless the user had set the variable.
//
// Each test runs in a process of its own: the desktop's folders are set before GLib reads them or
// starts a thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "ui/kit/app_services.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::testing {
namespace {

// A desktop whose handler of "kestrun-test:" links writes the link it got and its environment
// into the folder.
class TestDesktop {
 public:
  TestDesktop() {
    const std::string root = folder_.path();
    std::filesystem::create_directories(root + "/data/applications");
    std::filesystem::create_directories(root + "/config");
    const std::string handler = root + "/handler";
    write(handler, "#!/bin/sh\nenv > '" + root + "/env.part' && printf '%s' \"$1\" > '" + root +
                       "/link' && mv '" + root + "/env.part' '" + root + "/env'\n");
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    write(root + "/data/applications/kestrun-test-handler.desktop",
          "[Desktop Entry]\nType=Application\nName=Link handler\nExec=" + handler +
              " %u\nMimeType=x-scheme-handler/kestrun-test;\n");
    write(root + "/config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/kestrun-test=kestrun-test-handler.desktop\n");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  }

  // What the handler wrote once it ran: the link, and its environment's lines.
  std::optional<std::string> link() const { return read(folder_.file("link")); }
  std::optional<std::string> environment() const { return read(folder_.file("env")); }

 private:
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::optional<std::string> read(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  kestrun_test::TempDir folder_;
};

// Opens the link and answers the handler's environment, nothing when it did not run.
std::optional<std::string> openThroughTheDesktop(TestDesktop& desktop) {
  if (!installRealBackend()) return std::nullopt;
  if (!AppServices::shared()->openURL("kestrun-test:hello?to=ann", true)) return std::nullopt;
  std::optional<std::string> environment;
  // The handler's files come with no event in the loop: a timer wakes it to look.
  const guint look = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  waitFor([&] { return (environment = desktop.environment()).has_value(); });
  g_source_remove(look);
  EXPECT_EQ(desktop.link(), std::optional<std::string>("kestrun-test:hello?to=ann"));
  return environment;
}

TEST(OpenLinkTest, TheProgramStartsWithoutTheBackendsFonts) {
  unsetenv("FONTCONFIG_FILE");
  TestDesktop desktop;
  const std::optional<std::string> environment = openThroughTheDesktop(desktop);
  ASSERT_TRUE(environment) << "the link's handler did not run";
  ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr) << "the backend's own processes have its fonts";
  EXPECT_EQ(environment->find("FONTCONFIG_FILE="), std::string::npos) << *environment;
  EXPECT_NE(environment->find("DISPLAY="), std::string::npos) << *environment;
}

TEST(OpenLinkTest, TheUsersOwnFontConfigurationStays) {
  setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1);
  TestDesktop desktop;
  const std::optional<std::string> environment = openThroughTheDesktop(desktop);
  ASSERT_TRUE(environment) << "the link's handler did not run";
  EXPECT_NE(environment->find("FONTCONFIG_FILE=/etc/fonts/fonts.conf\n"), std::string::npos) << *environment;
}

}  // namespace
}  // namespace kui::testing
