#include "end_to_end_test.h"

#include <filesystem>

#include "app/shell/application_main.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {

using kestrun_run_test::readFile;
using kestrun_run_test::waitUntil;

Program::Program(const std::string& serverDirectory, const std::string& profile, const std::string& output)
    : output(output), process({KESTRUN_RUN_PROGRAM, "--server", serverDirectory, profile}, output, false) {}

void EndToEndTest::SetUp() {
  serverDirectory_ = dir_.file("server");
  profile_ = dir_.file("profile");
  std::filesystem::create_directories(serverDirectory_);
  server_ = std::make_unique<kestrun_run::ServerProcess>(KESTRUN_SYNC_SERVER_PROGRAM, serverDirectory_);
  display_ = std::make_unique<XDisplay>();
}

std::unique_ptr<Program> EndToEndTest::launch() {
  auto program =
      std::make_unique<Program>(serverDirectory_, profile_, dir_.file("program-" + std::to_string(++launches_) + ".log"));
  EXPECT_TRUE(program->process.started());
  return program;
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
