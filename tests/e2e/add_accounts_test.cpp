// Adding mail accounts once signed in, as a user does: the sample Gmail mailbox through the
// provider's own pages and the sample iCloud mailbox by its password, each typed by keys, with
// Return for the details' "Done"; both end linked to the user at the server and as rows of their
// own in the main window's sidebar, each on one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/inbox/sidebar/sidebar_view_cell.h"
#include "app/shell/welcome/edit_account_details_view.h"
#include "app/shell/welcome/welcome_window.h"
#include "e2e/support/end_to_end_test.h"
#include "e2e/support/sidebar_lines.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {
namespace {

using kestrun::SidebarViewCell;
using kui::testing::Picture;

class AddAccountsTest : public EndToEndTest {};

TEST_F(AddAccountsTest, AGmailAndAnICloudAccountAreLinkedAndListedInTheSidebar) {
  const auto program = launch();
  ASSERT_TRUE(program);
  const std::optional<TopLevel> welcome = signIn(*program, kMaya, kMaya.password);
  ASSERT_TRUE(welcome);
  ASSERT_TRUE(waitForTitle(*program, kProviderPickerTitle));
  ASSERT_TRUE(addGmailSample(*program, *welcome));
  EXPECT_EQ(accountsOf(kMaya), std::vector<std::string>{kGmailSample.accountID});

  // The details step's "Add another account", under its "Done" at the bottom: a click just above its
  // bottom edge.
  click(*welcome, static_cast<int>(kestrun::WelcomeWindow::kWidth / 2),
        welcome->height - static_cast<int>(kestrun::EditAccountDetailsView::kBottomMargin) - 4);
  ASSERT_TRUE(waitForTitle(*program, kProviderPickerTitle));
  ASSERT_TRUE(addICloudSample(*program, *welcome));
  EXPECT_EQ(accountsOf(kMaya), (std::vector<std::string>{kGmailSample.accountID, kICloudSample.accountID}));

  // The details' name field has the keyboard: Return is "Done", and the main window opens.
  focus(*welcome);
  key("Return");
  const std::optional<TopLevel> main = waitForMainWindow(*program);
  ASSERT_TRUE(main);

  // The sidebar: the inbox of all accounts, selected, with its icon, then a row of each account's
  // (a line without an icon, on one line however long its address), then the places with their
  // icons.
  std::vector<SidebarLine> lines;
  size_t inbox = 0;
  std::optional<Picture> shown = waitForPicture(*main, [&](const Picture& picture) {
    lines = sidebarLines(picture);
    inbox = selectedLine(lines);
    return inbox + 3 < lines.size() && lines[inbox].withIcon && lines[inbox + 3].withIcon;
  });
  const std::string seen = describe(lines);
  ASSERT_TRUE(shown) << "no sidebar with the inbox selected, two accounts and the places; lines:" << seen;
  EXPECT_EQ(lines[inbox + 2].top - lines[inbox + 1].top, static_cast<int>(SidebarViewCell::kHeight))
      << "the accounts not on rows of their own:" << seen;
  for (size_t row : {inbox + 1, inbox + 2}) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(lines[row].withIcon);
    EXPECT_LT(lines[row].bottom - lines[row].top, static_cast<int>(SidebarViewCell::kHeight / 2))
        << "an account's title on more than one line: see "
        << kui::testing::savePicture(*shown, "e2e-sidebar");
  }
}

}  // namespace
}  // namespace e2e
