// The main window controller opens the compose windows the conversation asks for (a click on a
// name in an e-mail's header), from when it is made until it is dropped.
#include "app/conversation/compose_window_opener.h"

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_windows_controller.h"
#include "app/shell/main_window_controller.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrun::ComposeWindowOpener;

// The test talks to the controller only through the opener interface, as the conversation does,
// and follows it from registration to removal.
TEST_F(ShellTest, TheMainWindowControllerOpensTheConversationsComposeWindows) {
  ASSERT_EQ(kestrun::LibKestrun::setup(environment()), std::nullopt) << "compose windows make drafts";
  EXPECT_EQ(ComposeWindowOpener::current(), nullptr) << "no main window yet";
  // Held weakly so that the test does not itself keep the controller alive; a shared pointer here
  // would make the expiry check at the end fail.
  const std::weak_ptr<kestrun::MainWindowController> controller =
      kestrun::MainWindowController::mainWindowController();
  // The cast compares pointers of the same base type, since a base part may lie at another address
  // than the whole object.
  ASSERT_EQ(ComposeWindowOpener::current().get(), static_cast<ComposeWindowOpener*>(controller.lock().get()));

  ComposeWindowOpener::current()->createNewComposeWindowFromEmailAddress("ann@x.example");
  const auto compose = kestrun::ComposeWindowsController::createdComposeWindowsController();
  ASSERT_TRUE(compose);
  // Fatal, because the next check reads element 0.
  ASSERT_EQ(compose->windows().size(), 1u);
  EXPECT_EQ(compose->windows()[0]->composeView()->toField()->emails(), std::vector<std::string>{"ann@x.example"});
  EXPECT_TRUE(ComposeWindowOpener::current()->createNewComposeWindowFromURL("mailto:bo@x.example"));
  EXPECT_EQ(compose->windows().size(), 2u) << "a mailto link opens one too";

  // Dropping the controller must also clear the current opener, so later callers get null and not
  // a dangling pointer.
  kestrun::MainWindowController::reset();
  EXPECT_EQ(ComposeWindowOpener::current(), nullptr);
  EXPECT_TRUE(controller.expired()) << "the opener does not keep a dropped controller alive";
}

// The order of the windows rests on the transient parent, so that is what the test checks.
TEST_F(ShellTest, ComposeWindowsStayInFrontOfTheMainWindowThoughTheFirstBecomesMain) {
  previousRun("1001", true, "1001");
  launch();
  const auto controller = kestrun::MainWindowController::createdMainWindowController();
  ASSERT_TRUE(controller && controller->mainWindow());
  const auto first = controller->createNewComposeWindow(nullptr);
  // Made while the first compose window is open: its parent must still be the main window, not
  // that first one.
  const auto second = controller->createNewComposeWindow(nullptr);
  EXPECT_EQ(first->transientParent(), controller->mainWindow());
  EXPECT_EQ(second->transientParent(), controller->mainWindow());
  first->close();
  second->close();
}

}  // namespace
}  // namespace shell_test
