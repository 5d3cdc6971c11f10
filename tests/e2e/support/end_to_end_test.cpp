#include "end_to_end_test.h"

#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "app/shell/application_main.h"
#include "app/shell/welcome/welcome_window.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {

using kestrun_run_test::readFile;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

namespace {

// The provider picker's two buttons, one over the other, under its top margin (the layout in
// pick_provider_view.h).
constexpr int kPickerFormTop = 80, kProviderButtonHeight = 95, kProviderLine = 1;
// Where a look at a drawing window is taken again to see that it is done.
constexpr std::chrono::milliseconds kSettle(300);

// Whether the picture's band from `top` down holds anything but its background (the colour at its
// top left): a page or form drawn there.
bool drawnBelow(const Picture& picture, int top) {
  for (int y = top; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      if (picture.at(x, y) != picture.at(0, top)) return true;
  }
  return false;
}

}  // namespace

int stepTop(const TopLevel& welcome) { return welcome.height - static_cast<int>(kestrun::WelcomeWindow::kHeight); }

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

void EndToEndTest::click(const TopLevel& window, int x, int y) {
  EXPECT_TRUE(kui::testing::xdotool({"mousemove", "--sync", "--window", std::to_string(window.id), std::to_string(x),
                                     std::to_string(y), "click", "1"}));
}

std::optional<Picture> EndToEndTest::waitForPicture(const TopLevel& window,
                                                    const std::function<bool(const Picture&)>& wanted) {
  std::optional<Picture> seen, settled;
  const bool found = waitUntil(
      [&] {
        std::optional<Picture> now = display_->picture(window.id);
        const bool same = now && seen && now->compare(*seen, 0).matches();
        seen = std::move(now);
        if (same && wanted(*seen)) settled = seen;
        if (!settled) std::this_thread::sleep_for(kSettle);
        return settled.has_value();
      },
      kWait);
  if (!found) ADD_FAILURE() << "the window did not show what was awaited; it showed "
                            << (seen ? kui::testing::savePicture(*seen, "e2e-awaited") : "nothing");
  return settled;
}

bool EndToEndTest::addGmailSample(const Program& program, const TopLevel& welcome) {
  const int top = stepTop(welcome);
  const std::optional<Picture> picker = display_->picture(welcome.id);
  if (!picker) return false;
  click(welcome, static_cast<int>(kestrun::WelcomeWindow::kWidth / 2), top + kPickerFormTop + kProviderButtonHeight / 2);
  // The provider's sign-in page, drawn in the step.
  std::optional<Picture> page = waitForPicture(welcome, [&](const Picture& shown) {
    return !shown.compare(*picker, 0).matches() && drawnBelow(shown, top);
  });
  if (!page) return false;
  // A click on the page's margin gives it the keyboard, before its first field.
  click(welcome, 2, top + 2);
  key("Tab");
  type(kGmailSample.address);
  key("Tab");
  type(kGmailSample.password);
  const std::optional<Picture> typed = waitForPicture(welcome, [&](const Picture& shown) {
    return !shown.compare(*page, 0).matches();
  });
  if (!typed) return false;
  key("Return");  // "Next"
  // The consent page: its first button is "Allow".
  if (!waitForPicture(welcome, [&](const Picture& shown) {
        return !shown.compare(*typed, 0).matches() && drawnBelow(shown, top);
      }))
    return false;
  key("Tab");
  key("Return");
  return waitForTitle(program, kAccountDetailsTitle).has_value();
}

bool EndToEndTest::addICloudSample(const Program& program, const TopLevel& welcome) {
  click(welcome, static_cast<int>(kestrun::WelcomeWindow::kWidth / 2),
        stepTop(welcome) + kPickerFormTop + kProviderButtonHeight + kProviderLine + kProviderButtonHeight / 2);
  // The form comes with its address field focused; Return presses "Sign into iCloud".
  if (!waitForTitle(program, kICloudTitle)) return false;
  focus(welcome);
  type(kICloudSample.address);
  key("Tab");
  type(kICloudSample.password);
  key("Return");
  return waitForTitle(program, kAccountDetailsTitle).has_value();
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

std::vector<std::string> EndToEndTest::accountsOf(const MakerAccount& account) const {
  const jsonette::Json answer = server_->ask(jsonette::Json::object{{"op", "accounts"}, {"user_id", account.uid}});
  std::vector<std::string> accounts;
  for (const jsonette::Json& linked : answer["accounts"].array_items())
    accounts.push_back(linked["account_id"].string_value());
  return accounts;
}

std::string EndToEndTest::credentialFile() const {
  return profile_ + "/cache/" + kestrun::kestrunBundleInfo("").identifier + "/keys";
}

}  // namespace e2e
