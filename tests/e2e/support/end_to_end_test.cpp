#include "end_to_end_test.h"

#include <stdlib.h>

#include <filesystem>

#include "app/shell/application_main.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {

using kestrun_run_test::readFile;
using kestrun_run_test::waitUntil;

Program::Program(const std::string& serverDirectory, const std::string& profile, const std::string& home,
                 const std::string& output)
    : output(output),
      process({KESTRUN_RUN_PROGRAM, "--server", serverDirectory, profile}, output, false,
              {{"HOME", home},
               {"XDG_CONFIG_HOME", std::nullopt},
               {"XDG_CACHE_HOME", std::nullopt},
               {"XDG_DATA_HOME", std::nullopt},
               {"XDG_STATE_HOME", std::nullopt},
               // Named by the test program's own UI kit once it drew an alert.
               {"FONTCONFIG_FILE", std::nullopt}}) {}

void EndToEndTest::SetUp() {
  serverDirectory_ = dir_.file("server");
  profile_ = dir_.file("profile");
  home_ = dir_.file("home");
  std::filesystem::create_directories(serverDirectory_);
  std::filesystem::create_directories(home_);
  // The test program's own UI kit (drawn alerts) keeps its caches in the test's folder too; each
  // test runs in a process of its own, where GLib has not fixed the folder yet.
  const std::string caches = dir_.file("test-cache");
  std::filesystem::create_directories(caches);
  setenv("XDG_CACHE_HOME", caches.c_str(), 1);
  server_ = std::make_unique<kestrun_run::ServerProcess>(KESTRUN_SYNC_SERVER_PROGRAM, serverDirectory_);
  display_ = std::make_unique<XDisplay>();
}

void EndToEndTest::TearDown() {
  std::string written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) written += " " + entry.path().string();
  EXPECT_TRUE(written.empty()) << "the program wrote outside its profile:" << written;
  if (launches_ > 0) {
    EXPECT_TRUE(std::filesystem::exists(profile_ + "/cache/kestrun/fonts.conf")) << "no font configuration in the profile";
  }
}

std::unique_ptr<Program> EndToEndTest::launch() {
  auto program = std::make_unique<Program>(serverDirectory_, profile_, home_,
                                           dir_.file("program-" + std::to_string(++launches_) + ".log"));
  if (program->process.started()) return program;
  ADD_FAILURE() << "the program could not be started";
  return nullptr;
}

std::optional<TopLevel> EndToEndTest::waitForWindow(const Program& program,
                                                    const std::function<bool(const TopLevel&)>& wanted) {
  std::optional<TopLevel> found;
  const bool shown = waitUntil(
      [&] {
        for (const TopLevel& window : display_->shown(program.pid())) {
          if (wanted(window)) found = window;
        }
        return found.has_value();
      },
      kWait);
  if (!shown) {
    std::string titles;
    for (const TopLevel& window : display_->shown(program.pid())) titles += " \"" + window.title + "\"";
    ADD_FAILURE() << "no such window within " << kWait.count() << " s; shown:" << titles << "\nprogram output:\n"
                  << readFile(program.output);
  }
  return found;
}

std::optional<TopLevel> EndToEndTest::waitForTitle(const Program& program, const std::string& title) {
  return waitForWindow(program, [&](const TopLevel& window) { return window.title == title; });
}

void EndToEndTest::focus(const TopLevel& window) {
  EXPECT_TRUE(kui::testing::xdotool({"windowfocus", "--sync", std::to_string(window.id)}));
}

void EndToEndTest::type(const std::string& text) { EXPECT_TRUE(kui::testing::xdotool({"type", "--", text})); }

void EndToEndTest::key(const std::string& keys) {
  EXPECT_TRUE(kui::testing::xdotool({"key", "--clearmodifiers", keys}));
}

std::optional<TopLevel> EndToEndTest::signIn(const Program& program, const MakerAccount& account,
                                             const std::string& password) {
  // The first step shows no title; Return presses its "Sign in with Harnvik".
  std::optional<TopLevel> welcome =
      waitForWindow(program, [](const TopLevel& window) { return window.transientFor == 0; });
  if (!welcome) return std::nullopt;
  focus(*welcome);
  key("Return");
  // The form comes with its address field focused.
  if (!waitForTitle(program, kSignInTitle)) return std::nullopt;
  type(account.email);
  key("Tab");
  type(password);
  key("Return");
  return welcome;
}

std::vector<std::string> EndToEndTest::devicesOf(const MakerAccount& account) const {
  const jsonette::Json answer = server_->ask(jsonette::Json::object{{"op", "devices"}, {"user_id", account.uid}});
  std::vector<std::string> devices;
  for (const jsonette::Json& device : answer["devices"].array_items()) devices.push_back(device.string_value());
  return devices;
}

std::string EndToEndTest::credentialFile() const {
  return profile_ + "/cache/" + kestrun::kestrunBundleInfo("").identifier + "/keys";
}

}  // namespace e2e
