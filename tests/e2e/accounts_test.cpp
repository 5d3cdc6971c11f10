// The mail account and the maker account as a user looks after them, from the signed-in profile
// with the program on the inbox. When the mailbox's provider takes its access back (the server's
// control revokes it), the program says so with an alert; its "Reauthorize" walks the provider's
// pages again, after which the server lets this device read the account once more and new mail
// reaches the list. Signing out in the preferences' Accounts pane, once its alert is answered
// "OK", unlinks the device at the server and goes back to the welcome window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/labels.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/harnvik_account_view.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/preferences_window.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/welcome/welcome_window.h"
#include "e2e/support/drawn_alert.h"
#include "e2e/support/drawn_text.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/sidebar_lines.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace accounts_test {

using kestrun::KTPreferencesTableView;
using kestrun::PreferencesWindowController;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr char kRevokedTitle[] = "Authorization Revoked";
constexpr char kSignOutTitle[] = "Sign out?";
constexpr char kSignOutText[] = "Are you sure you want to sign out of Kestrun?";
constexpr char kPreferencesTitle[] = "Preferences";
// The mail delivered once access is back; its subject is like none of the sample mailbox's.
constexpr char kSubject[] = "Ferry timetable for the spring";

// Where the sign-out button shows in the preferences window's picture: the inked box at the right
// end of the maker account's section, the top of the Accounts pane; none when nothing inks there.
std::optional<kui::Rect> signOutButton(const Picture& picture) {
  const int paneLeft = static_cast<int>(PreferencesWindowController::kSidebarInset +
                                        kestrun::PreferencesSidebarViewController::kWidth +
                                        PreferencesWindowController::kSidebarToPaneGap);
  const int paneRight = paneLeft + static_cast<int>(kestrun::PreferencesMainView::kWidth);
  const int left = paneRight - static_cast<int>(KTPreferencesTableView::kRowHeight);
  const int top = panesTop(picture);
  const int bottom = std::min(
      picture.height(),
      top + static_cast<int>(kestrun::HarnvikAccountView::kHeight + KTPreferencesTableView::kRowHeight / 2));
  int x0 = paneRight, x1 = -1, y0 = bottom, y1 = -1;
  for (int y = top; y < bottom; ++y) {
    // The pane's right margin is the row's background; a separator inks the whole band.
    const uint32_t background = picture.at(paneRight - 2, y);
    std::vector<int> inked;
    for (int x = left; x < paneRight - 2 && x < picture.width(); ++x)
      if (picture.at(x, y) != background) inked.push_back(x);
    if (inked.empty() || static_cast<int>(inked.size()) == paneRight - 2 - left) continue;
    x0 = std::min(x0, inked.front());
    x1 = std::max(x1, inked.back());
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  if (x1 < 0) return std::nullopt;
  return kui::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

class AccountsTest : public EndToEndTest {
 protected:
  // The program on the signed-in profile, its main window listing the inbox.
  bool openOnTheInbox() {
    return startSignedIn() && launchToMainWindow() && waitForPicture(*main_, inboxListed).has_value();
  }
  // The devices the server lets read the sample Gmail mailbox.
  std::vector<std::string> devicesReadingTheMailbox() const {
    const jsonette::Json answer = server_->ask(
        jsonette::Json::object{{"op", "account_devices"}, {"account_id", kGmailSample.accountID}});
    EXPECT_EQ(answer["ok"], jsonette::Json(true)) << answer.dump();
    std::vector<std::string> devices;
    for (const jsonette::Json& device : answer["devices"].array_items())
      devices.push_back(device.string_value());
    return devices;
  }
  // Whether the server holds the sample Gmail mailbox authorised for the signed-in user.
  bool mailboxAuthorized() const {
    const jsonette::Json answer =
        server_->ask(jsonette::Json::object{{"op", "accounts"}, {"user_id", kMaya.uid}});
    for (const jsonette::Json& linked : answer["accounts"].array_items())
      if (linked["account_id"] == jsonette::Json(kGmailSample.accountID))
        return linked["authorized"].bool_value();
    return false;
  }
  // The program's alert over `owner` once it shows what `expected` shows; none after kWait.
  std::optional<TopLevel> waitForAlert(const TopLevel& owner, const Picture& expected, const char* name) {
    const std::optional<TopLevel> alert =
        waitForWindow(*program_, [&](const TopLevel& window) { return window.transientFor == owner.id; });
    if (!alert) return std::nullopt;
    std::optional<Picture> seen;
    if (waitUntil(
            [&] {
              seen = display_->picture(alert->id);
              return seen && seen->compare(expected, 0).matches();
            },
            kWait))
      return alert;
    ADD_FAILURE() << "the " << name << " alert shows something else: see "
                  << (seen ? kui::testing::savePicture(*seen, "e2e-alert") : "nothing") << " and "
                  << kui::testing::savePicture(expected, "e2e-alert-expected");
    return std::nullopt;
  }
};

TEST_F(AccountsTest, RevokedAccessIsAlertedAndReauthorizingThroughTheProviderRestoresSync) {
  const std::string revokedText =
      std::string("Access for ") + kGmailSample.address + " has been revoked. Please reauthorize.";
  const std::optional<Picture> expected = drawnAlert(
      *display_, kRevokedTitle, revokedText, std::vector<std::string>{"Reauthorize", "Delete Account"});
  ASSERT_TRUE(expected);
  ASSERT_TRUE(openOnTheInbox());
  const std::vector<std::string> devices = devicesOf(kMaya);
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_EQ(devicesReadingTheMailbox(), devices);

  const jsonette::Json revoked =
      server_->ask(jsonette::Json::object{{"op", "revoke"}, {"account_id", kGmailSample.accountID}});
  ASSERT_EQ(revoked["ok"], jsonette::Json(true)) << revoked.dump();
  EXPECT_TRUE(devicesReadingTheMailbox().empty());
  EXPECT_FALSE(mailboxAuthorized());
  const std::optional<TopLevel> alert = waitForAlert(*main_, *expected, "revoked-access");
  ASSERT_TRUE(alert);

  // Return answers "Reauthorize": the provider's pages, in the welcome window.
  focus(*alert);
  key("Return");
  const std::optional<TopLevel> welcome = waitForWindow(*program_, [](const TopLevel& window) {
    return window.transientFor == 0 && window.width <= static_cast<int>(kestrun::WelcomeWindow::kWidth);
  });
  ASSERT_TRUE(welcome);
  // The tests' display runs no window manager to give a new window the keyboard.
  focus(*welcome);
  ASSERT_TRUE(allowGmailSample(*welcome, std::nullopt));
  EXPECT_TRUE(waitUntil([&] { return devicesReadingTheMailbox() == devices; }, kWait))
      << "the server does not let the device read the mailbox again";
  // Authorised again, not added anew: an account added while revoked would stay unauthorised.
  EXPECT_TRUE(waitUntil([&] { return mailboxAuthorized(); }, kWait))
      << "the server holds the mailbox revoked";
  EXPECT_EQ(accountsOf(kMaya), std::vector<std::string>{kGmailSample.accountID});

  // Sync works again: mail delivered now is listed, in the main window the inbox opened anew.
  const std::optional<TopLevel> main = waitForMainWindow(*program_, main_);
  ASSERT_TRUE(main);
  movePointerAway();
  ASSERT_TRUE(kui::testing::installRealBackend());
  const kui::Font font = kestrun::PellavineFont::h2();
  const std::optional<Picture> subject =
      drawnText(kSubject, font, kestrun::PellavineColor::kestrunDarkestGrayColor(),
                kestrun::KTLabel::boundingRectFromString(kSubject, font, 0).size);
  ASSERT_TRUE(subject);
  const jsonette::Json delivered =
      server_->ask(jsonette::Json::object{{"op", "deliver"},
                                          {"account_id", kGmailSample.accountID},
                                          {"from_name", "Tove Arnesen"},
                                          {"from_address", "tove@example.org"},
                                          {"subject", kSubject},
                                          {"html", "<p>Boats leave on the hour.</p>"}});
  ASSERT_FALSE(delivered["item_id"].string_value().empty()) << delivered.dump();
  EXPECT_TRUE(waitForPicture(*main, [&](const Picture& picture) {
    const int top = panesTop(picture);
    return showsPart(picture, *subject,
                     kui::Rect(kestrun::MainWindowController::kSearchFieldLeftMargin, top,
                               kestrun::MainWindowController::kItemWidth, picture.height() - top));
  })) << "the delivered mail is not listed";
  // Nothing asks for the account again once sync is back.
  for (const TopLevel& window : display_->shown(program_->pid()))
    EXPECT_NE(window.transientFor, main->id)
        << "the program shows \"" << window.title << "\" over its main window";
}

TEST_F(AccountsTest, SigningOutInTheAccountsPaneUnlinksTheDeviceAndShowsTheWelcomeWindow) {
  const std::optional<Picture> expected =
      drawnAlert(*display_, kSignOutTitle, kSignOutText, std::vector<std::string>{"OK", "Cancel"});
  ASSERT_TRUE(expected);
  ASSERT_TRUE(openOnTheInbox());
  ASSERT_EQ(devicesOf(kMaya).size(), 1u);

  focus(*main_);
  key("ctrl+comma");
  // Its title carries the inbox's count, as the main window's does.
  const std::optional<TopLevel> preferences = waitForWindow(
      *program_, [](const TopLevel& window) { return window.title.starts_with(kPreferencesTitle); });
  ASSERT_TRUE(preferences);
  std::optional<kui::Rect> button;
  const std::optional<Picture> pane = waitForPicture(
      *preferences, [&](const Picture& picture) { return (button = signOutButton(picture)).has_value(); });
  ASSERT_TRUE(pane) << "no sign-out button in the Accounts pane";
  click(*preferences, static_cast<int>(button->origin.x + button->size.width / 2),
        static_cast<int>(button->origin.y + button->size.height / 2));
  const std::optional<TopLevel> alert = waitForAlert(*preferences, *expected, "sign-out");
  ASSERT_TRUE(alert);
  focus(*alert);
  key("Return");  // "OK"

  // The welcome window, and nothing else of the program's.
  std::optional<TopLevel> welcome;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::vector<TopLevel> shown = display_->shown(program_->pid());
        if (shown.size() != 1 || shown.front().transientFor != 0 ||
            shown.front().width > static_cast<int>(kestrun::WelcomeWindow::kWidth))
          return false;
        welcome = shown.front();
        return true;
      },
      kWait))
      << "the program shows other windows than the welcome window";
  // At its first step, untitled, whose Return leads to the maker account's sign-in form.
  if (welcome) {
    EXPECT_EQ(welcome->title, "");
    focus(*welcome);
    key("Return");
    EXPECT_TRUE(waitForTitle(*program_, kSignInTitle)) << "the welcome window is not at its first step";
  }
  EXPECT_TRUE(waitUntil([&] { return devicesOf(kMaya).empty(); }, kWait)) << "the device stays linked";
}

}  // namespace accounts_test
}  // namespace e2e
