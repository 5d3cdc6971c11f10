#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/compose/compose_windows_controller.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun_test {
namespace {

class ComposeTest : public ::testing::Test {
 protected:
  ~ComposeTest() override {
    if (auto controller = kestrun::ComposeWindowsController::createdComposeWindowsController())
      controller->tearDown();
  }

  kui::testing::ScopedMainLoop loop_;
};

TEST_F(ComposeTest, TheKeyComposeWindowsViewTakesSendAndFontCommands) {
  auto window =
      kestrun::ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithOptions(
          0, std::nullopt, "to@example.com", std::nullopt, true);
  EXPECT_EQ(window->contentView(), window->composeView());
  EXPECT_EQ(window->toEmailAddress(), "to@example.com");

  ASSERT_TRUE(window->makeFirstResponder(window->composeView().get()));
  // Sent by name from the window's first responder, as a key equivalent is.
  kui::Responder* first = window->firstResponder();
  EXPECT_TRUE(first->tryToPerform("sendForCurrentlyFocusedComposeView", nullptr));
  EXPECT_TRUE(first->respondsTo("changeFont"));
  EXPECT_EQ(window->composeView()->calls(), std::vector<std::string>{"sendForCurrentlyFocusedComposeView"});
}

TEST_F(ComposeTest, TearDownDropsTheSharedOwner) {
  auto controller = kestrun::ComposeWindowsController::composeWindowsController();
  controller->addComposeWindow(
      std::make_shared<kestrun::ComposeWindow>(kestrun::EmailTemplate::fromURLString("mailto:a@b.c")));
  controller->tearDown();
  EXPECT_FALSE(kestrun::ComposeWindowsController::createdComposeWindowsController());
  EXPECT_EQ(controller->calls(), (std::vector<std::string>{"addComposeWindow mailto:a@b.c", "tearDown"}));
  EXPECT_NE(kestrun::ComposeWindowsController::composeWindowsController(), controller);
}

}  // namespace
}  // namespace kestrun_test
