// The Accounts preferences as a user reaches them, from the signed-in profile: the preferences
// window opens on its key (Ctrl+comma) on the Accounts pane, whose account row, labelled with the
// sample Gmail account's address, turns into the account's editor with its "Edit" link, and the
// editor's "Add Alias" opens the new-alias row. Each step is checked by the window's picture.
//
// In the editor a new alias typed into the new-alias row and its "Done", and a new name typed over
// the name field after a click there and the editor's "Done", reach the server as account updates.
//
// A second address of the account, added at the server as on another device, chosen in the pane's
// "Default Address" pop-up, reaches the server as the default account, and the next new message
// (Ctrl+N), closed unsent, is kept at the server as a draft from that address.
//
// Not yet checked: an edited signature. A click on the signature editor's page gives it no caret,
// and the first keys typed then are lost (they only give the page the keyboard).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/compose/compose_window.h"
#include "app/controls/kt_window.h"
#include "app/controls/labels.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/account_details_view.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_table_cells.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/preferences/sub_table.h"
#include "e2e/support/drawn_text.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/preferences_window.h"
#include "e2e/support/received.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace preferences_accounts_test {

using jsonette::Json;
using kestrun::AccountDetailsView;
using kestrun::KTPreferencesTableView;
using kestrun::PreferencesWindowController;
using kestrun::SubTableCellView;
using kestrun::SubTableView;
using kestrun_run_test::waitUntil;
using kui::testing::Picture;

constexpr char kAlias[] = "maya@alias.example";
constexpr char kNewName[] = "Maya Lindqvist";

// The pane's left edge and width in the window, and its top under the title bar.
constexpr int kPaneLeft = static_cast<int>(PreferencesWindowController::kSidebarInset +
                                           kestrun::PreferencesSidebarViewController::kWidth +
                                           PreferencesWindowController::kSidebarToPaneGap);
constexpr int kPaneRight = kPaneLeft + static_cast<int>(KTPreferencesTableView::kWidth);
constexpr int kRow = static_cast<int>(KTPreferencesTableView::kRowHeight);
constexpr int kSubRow = static_cast<int>(SubTableView::kRowHeight);
// Where a row's link (its "Edit", "Done" or "Add Alias") takes a click: just inside its right end,
// which lies one inset from the row's right edge.
constexpr int kLinkX = kPaneRight - static_cast<int>(kestrun::KTPreferencesTableViewButtonCell::kButtonInset) - 6;
// The top of a sub-table's first row under its section's top.
constexpr int kSubTableTop = 8;

// The text as a preferences row's label draws it in h3 and `color`, cut to its ink; none when it
// could not be drawn.
std::optional<Picture> drawnRowLabel(const std::string& text, const kui::Color& color) {
  if (!kui::testing::installRealBackend()) return std::nullopt;
  const kui::Font& font = kestrun::PellavineFont::h3();
  return drawnText(text, font, color, kestrun::KTLabel::boundingRectFromString(text, font, 0).size);
}

class PreferencesAccountsTest : public PreferencesWindowTest {
 protected:
  // The middle of the pane's row whose label shows `label` in `color` (a row's label draws in the
  // darkest grey, a caption of the account editor's in medium grey), once the window shows it.
  std::optional<int> rowMiddleOf(const TopLevel& window, const std::string& label,
                                 const kui::Color& color = kestrun::PellavineColor::kestrunDarkestGrayColor()) {
    const std::optional<Picture> drawn = drawnRowLabel(label, color);
    if (!drawn) {
      ADD_FAILURE() << "could not draw " << label;
      return std::nullopt;
    }
    // The label was drawn in a window of the test's own on the same display, which took the
    // keyboard there: the user's keys go to the program's window again.
    focus(window);
    std::optional<kui::Point> at;
    const kui::Rect pane(kPaneLeft, kestrun::KTWindow::kTitleBarHeight, KTPreferencesTableView::kWidth,
                         window.height);
    if (!waitForPicture(window, [&](const Picture& shown) { return (at = wherePart(shown, *drawn, pane)).has_value(); }))
      return std::nullopt;
    return static_cast<int>(at->y) + drawn->height() / 2;
  }
};

TEST_F(PreferencesAccountsTest, OpenedOnItsKeyTheAccountEditorSendsATypedAliasAndName) {
  int firstRow = 0;
  ASSERT_TRUE(openOnTheInboxFirstRowSelected(firstRow));

  const std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kAccountsPanel);
  ASSERT_TRUE(preferences);

  // The account's row, labelled with its address, turns into its editor with "Edit".
  const std::optional<int> accountMiddle = rowMiddleOf(*preferences, kGmailSample.address);
  ASSERT_TRUE(accountMiddle);
  const int accountTop = *accountMiddle - kRow / 2;
  click(*preferences, kLinkX, *accountMiddle);
  ASSERT_TRUE(rowMiddleOf(*preferences, "Account Details")) << "the account's editor did not open";

  // "Add Alias", in the aliases' header under the details and the sign-in box, opens the new-alias
  // row.
  const int aliasesTop = accountTop + kRow + static_cast<int>(AccountDetailsView::kHeight) + kRow;
  click(*preferences, kLinkX, aliasesTop + kSubTableTop + kSubRow / 2);
  const std::optional<int> aliasMiddle =
      rowMiddleOf(*preferences, "Alias 1", kestrun::PellavineColor::kestrunMediumGrayColor());
  ASSERT_TRUE(aliasMiddle) << "the new-alias row did not open";

  // The new alias's field has the keyboard as its row opens; its "Done" sends the alias.
  type(kAlias);
  click(*preferences, kLinkX, *aliasMiddle);
  EXPECT_TRUE(waitForReceived(*server_, "ACCOUNT_UPDATE", [](const Json& params) {
    for (const Json& alias : params["aliases"].array_items())
      if (alias["address"] == Json(kAlias)) return true;
    return false;
  })) << "the alias was not sent";

  // A click in the name field, which shows the name all selected, and the new name typed over it;
  // the editor's "Done" sends it.
  const std::optional<int> nameMiddle =
      rowMiddleOf(*preferences, "Name", kestrun::PellavineColor::kestrunMediumGrayColor());
  ASSERT_TRUE(nameMiddle);
  click(*preferences, kPaneLeft + static_cast<int>(SubTableCellView::kValueLeft) + 20, *nameMiddle);
  type(kNewName);
  click(*preferences, kLinkX, *accountMiddle);
  EXPECT_TRUE(waitForReceived(*server_, "ACCOUNT_UPDATE",
                              [](const Json& params) { return params["name"] == Json(kNewName); }))
      << "the new name was not sent";
}

// A second address the server adds to the account, as one added on another device.
constexpr char kOtherAddress[] = "maya@quarry.example";
constexpr char kRecipient[] = "sam@ridge.example";
constexpr char kSubject[] = "Rope lengths";

// The new address chosen as the default in the Accounts pane's pop-up: the server has the
// preference, and the next new message, closed unsent, is kept at the server as a draft from that
// address.
TEST_F(PreferencesAccountsTest, TheNextMessageIsFromTheDefaultAddressChosen) {
  int firstRow = 0;
  ASSERT_TRUE(openOnTheInboxFirstRowSelected(firstRow));
  const std::optional<TopLevel> preferences = openPreferences(PreferencesWindowController::kAccountsPanel);
  ASSERT_TRUE(preferences);

  // The pop-up stands at the right end of the "Default Address" row; its menu lists the account's
  // address, and the new one under it once the program has heard of it.
  const std::optional<int> defaultMiddle = rowMiddleOf(*preferences, "Default Address");
  ASSERT_TRUE(defaultMiddle);
  auto openMenu = [&]() -> std::optional<TopLevel> {
    click(*preferences, kLinkX - 10, *defaultMiddle);
    std::optional<TopLevel> menu = waitForWindow(*program_, [&](const TopLevel& window) {
      return window.id != main_->id && window.id != preferences->id;
    });
    if (menu) focus(*menu);
    return menu;
  };
  auto closeMenu = [&](const TopLevel& menu) {
    key("Escape");
    return waitForWindowGone(menu.id);
  };
  std::optional<TopLevel> menu = openMenu();
  ASSERT_TRUE(menu) << "no menu after a click on the pop-up";
  const int oneAddress = menu->height;
  ASSERT_TRUE(closeMenu(*menu)) << "the menu stays open after Escape";

  const Json alias = server_->ask(Json::object{{"op", "add_alias"},
                                               {"user_id", kMaya.uid},
                                               {"account_id", kGmailSample.accountID},
                                               {"address", kOtherAddress}});
  ASSERT_EQ(alias["ok"], Json(true)) << alias.dump();
  // The menu is opened again until it offers the address; each try may itself wait up to kWait for
  // the menu to open and to close.
  ASSERT_TRUE(waitUntil(
      [&] {
        menu = openMenu();
        return !menu || menu->height > oneAddress || !closeMenu(*menu);
      },
      kWait))
      << "the pop-up's menu does not offer the new address";
  ASSERT_TRUE(menu && menu->height > oneAddress) << "no menu with the new address";
  key("Home");
  key("Down");
  key("Return");
  std::string chosen;
  ASSERT_TRUE(waitForReceived(*server_, "PREFERENCE_UPDATE", [&](const Json& params) {
    chosen = params["preferences"]["default_account"].string_value();
    return !chosen.empty() && chosen != kGmailSample.accountID;
  })) << "no other default address was sent";

  ASSERT_TRUE(display_->askToClose(preferences->id));

  // Ctrl+N: a new message, its recipient, Tab, its subject; closed unsent, it is kept as a draft.
  focus(*main_);
  key("ctrl+n");
  const std::optional<TopLevel> compose = waitForWindow(*program_, [&](const TopLevel& window) {
    return window.width == static_cast<int>(kestrun::ComposeWindow::kContentSize.width);
  });
  ASSERT_TRUE(compose) << "no new message after Ctrl+N";
  // Until it is drawn.
  ASSERT_TRUE(waitForPicture(*compose, [](const Picture&) { return true; }));
  focus(*compose);
  type(kRecipient);
  key("Tab");
  type(kSubject);
  ASSERT_TRUE(display_->askToClose(compose->id));
  const std::optional<Json> draft = waitForReceived(*server_, "USER_ITEM_SAVE", [](const Json& params) {
    return params["data"]["subject"] == Json(kSubject);
  });
  ASSERT_TRUE(draft) << "the message was not kept as a draft";
  EXPECT_EQ((*draft)["data"]["from"]["address"], Json(kOtherAddress)) << (*draft)["data"].dump();
}

}  // namespace preferences_accounts_test
}  // namespace e2e
