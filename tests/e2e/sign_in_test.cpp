// Signing in to the maker account, the first thing a user does with the program: a wrong password
// is refused with an alert that the keyboard answers, and nothing is kept; the right one reaches the
// provider picker, keeps the credentials where only their owner reads them and links one device at
// the server; the program started again on that profile asks for no sign-in; an account that signs
// in with a security code gets in with the code its phone shows; a stop signal quits the program
// through its normal path.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "e2e/support/drawn_alert.h"
#include "e2e/support/end_to_end_test.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace {

using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr char kSignInFailed[] = "Sign In Failed";
constexpr char kCheckCredentials[] = "Please check that your email address and password are correct";

// Whether the two-factor form shows in the welcome window's picture: its title stands where the
// sign-in form leaves the step blank, above the form's fields (which begin 88 points down the step;
// the two-factor form's title 75).
bool twoFactorFormShows(const Picture& picture, const TopLevel& welcome) {
  constexpr int kBandTop = 60, kFormTop = 88, kFormSideMargin = 32;
  const int top = stepTop(welcome);
  for (int y = top + kBandTop; y < top + kFormTop && y < picture.height(); ++y) {
    for (int x = kFormSideMargin; x < picture.width() - kFormSideMargin; ++x)
      if (picture.at(x, y) != picture.at(kFormSideMargin, top + kBandTop)) return true;
  }
  return false;
}

// The mode bits of the file, or -1 when there is none.
int modeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class SignInTest : public EndToEndTest {
 protected:
  // Whether the window is still shown.
  bool shown(const Program& program, WindowId window) {
    for (const TopLevel& top : display_->shown(program.pid()))
      if (top.id == window) return true;
    return false;
  }
};

TEST_F(SignInTest, AWrongPasswordIsRefusedWithAnAlertUntilTheRightOneIsTyped) {
  // What the alert must show, and a picture that tells one text from another.
  const std::optional<Picture> expected = drawnAlert(*display_, kSignInFailed, kCheckCredentials, "OK");
  const std::optional<Picture> otherText =
      drawnAlert(*display_, kSignInFailed, "You need a personal Harnvik to use Kestrun", "OK");
  ASSERT_TRUE(expected && otherText);
  ASSERT_FALSE(expected->compare(*otherText, 0).matches());

  const auto program = launch();
  ASSERT_TRUE(program);
  const std::optional<TopLevel> welcome = signIn(*program, kMaya, "harnvik-mia");
  ASSERT_TRUE(welcome);
  const std::optional<TopLevel> alert =
      waitForWindow(*program, [&](const TopLevel& window) { return window.transientFor == welcome->id; });
  ASSERT_TRUE(alert);
  focus(*alert);
  std::optional<Picture> seen;
  EXPECT_TRUE(waitUntil(
      [&] {
        seen = display_->picture(alert->id);
        return seen && seen->compare(*expected, 0).matches();
      },
      kWait))
      << "the alert shows something else: see " << (seen ? kui::testing::savePicture(*seen, "e2e-alert") : "")
      << " and " << kui::testing::savePicture(*expected, "e2e-alert-expected");
  EXPECT_EQ(modeOf(credentialFile()), -1) << "credentials kept after a refused sign-in";
  EXPECT_TRUE(devicesOf(kMaya).empty());

  // Return answers the alert; the form stays with the address typed and the password emptied.
  key("Return");
  EXPECT_TRUE(waitUntil([&] { return !shown(*program, alert->id); }, kWait)) << "the alert stays";
  ASSERT_TRUE(shown(*program, welcome->id));
  EXPECT_EQ(modeOf(credentialFile()), -1);
  EXPECT_TRUE(devicesOf(kMaya).empty());

  focus(*welcome);
  key("Tab");
  type(kMaya.password);
  key("Return");
  ASSERT_TRUE(waitForTitle(*program, kProviderPickerTitle));
  EXPECT_EQ(modeOf(credentialFile()), 0600);
  EXPECT_EQ(devicesOf(kMaya).size(), 1u);

  program->process.signal(SIGTERM);
  EXPECT_EQ(program->process.waitExit(kWait), 0);
}

TEST_F(SignInTest, TheProgramStartedAgainAsksForNoSignIn) {
  {
    const auto program = launch();
    ASSERT_TRUE(program);
    ASSERT_TRUE(signIn(*program, kMaya, kMaya.password));
    const std::optional<TopLevel> picker = waitForTitle(*program, kProviderPickerTitle);
    ASSERT_TRUE(picker);
    // The user closes the last window: the program quits.
    ASSERT_TRUE(display_->askToClose(picker->id));
    ASSERT_EQ(program->process.waitExit(kWait), 0);
  }
  ASSERT_EQ(modeOf(credentialFile()), 0600);

  const auto again = launch();
  ASSERT_TRUE(again);
  std::set<std::string> titles;
  EXPECT_TRUE(waitForWindow(*again, [&](const TopLevel& window) {
    titles.insert(window.title);
    return window.title == kProviderPickerTitle;
  }));
  EXPECT_EQ(titles.count(kSignInTitle), 0u) << "the sign-in form showed again";
  // The same device as before: none linked anew.
  EXPECT_EQ(devicesOf(kMaya).size(), 1u);
}

TEST_F(SignInTest, AStopSignalQuitsThroughTheNormalPath) {
  for (const int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(stop));
    const auto program = launch();
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitForWindow(*program, [](const TopLevel& window) { return window.transientFor == 0; }));
    program->process.signal(stop);
    EXPECT_EQ(program->process.waitExit(kWait), 0);
    EXPECT_NE(kestrun_run_test::readFile(program->output).find("quit\ncore shut down\n"), std::string::npos)
        << kestrun_run_test::readFile(program->output);
  }
}

TEST_F(SignInTest, AnAccountWithASecurityCodeSignsInWithTheCodeItsPhoneShows) {
  const auto program = launch();
  ASSERT_TRUE(program);
  const std::optional<TopLevel> welcome = signIn(*program, kJon, kJon.password);
  ASSERT_TRUE(welcome);
  // The code as the account's phone shows it, once the server has sent it.
  std::string code;
  ASSERT_TRUE(waitUntil(
      [&] {
        try {
          code = server_->ask(jsonette::Json::object{{"op", "twofactor_code"}, {"email", kJon.email}})["code"]
                     .string_value();
        } catch (const std::runtime_error&) {  // no code sent yet
        }
        return !code.empty();
      },
      kWait));
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<Picture> picture = display_->picture(welcome->id);
        return picture && twoFactorFormShows(*picture, *welcome);
      },
      kWait))
      << "no two-factor form";
  // The password alone keeps nothing and links nothing.
  EXPECT_EQ(modeOf(credentialFile()), -1);
  EXPECT_TRUE(devicesOf(kJon).empty());

  // The form comes with its code field focused; Return sends the code.
  focus(*welcome);
  type(code);
  key("Return");
  ASSERT_TRUE(waitForTitle(*program, kProviderPickerTitle));
  EXPECT_EQ(modeOf(credentialFile()), 0600);
  EXPECT_EQ(devicesOf(kJon).size(), 1u);
}

}  // namespace
}  // namespace e2e
