// The main window's list tells compose which account a new message goes from, from when the shell
// wires the window until the shell's controllers are dropped.
#include "app/compose/shown_inbox_account.h"

#include <memory>

#include "app/inbox/inbox_view_controller.h"
#include "app/shell/main_window_controller.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::ShownInboxAccount;

TEST_F(ShellTest, TheMainWindowsListAnswersForTheShownInboxUntilTheShellIsReset) {
  previousRun("1001", true, "1001");
  EXPECT_EQ(ShownInboxAccount::current(), nullptr) << "no main window yet";
  launch();
  // Held past the reset, as a window or a pending block may hold it.
  const std::shared_ptr<kestrun::MainWindowController> controller =
      kestrun::MainWindowController::createdMainWindowController();
  ASSERT_TRUE(controller && controller->inboxViewController());
  EXPECT_EQ(ShownInboxAccount::current().get(),
            static_cast<ShownInboxAccount*>(controller->inboxViewController().get()));

  controller->tearDown();
  resetShell();
  EXPECT_EQ(ShownInboxAccount::current(), nullptr) << "a dropped list no longer answers";
}

}  // namespace
}  // namespace shell_test
