#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/preferences/preferences_window_controller.h"

namespace kestrun_test {
namespace {

TEST(PreferencesWindowTest, ShowsAPanelAndTearDownDropsTheSharedController) {
  auto preferences = kestrun::PreferencesWindowController::sharedPreferencesWindowController();
  preferences->launch();
  preferences->switchToPanel(kestrun::PreferencesWindowController::kAutoSwipeRulesPanel);
  EXPECT_EQ(preferences->panel(), 1);
  preferences->tearDown();
  EXPECT_FALSE(kestrun::PreferencesWindowController::createdPreferencesWindowController());
  EXPECT_EQ(preferences->calls(), (std::vector<std::string>{"launch", "switchToPanel 1", "tearDown"}));
  EXPECT_NE(kestrun::PreferencesWindowController::sharedPreferencesWindowController(), preferences);
  kestrun::PreferencesWindowController::sharedPreferencesWindowController()->tearDown();
}

}  // namespace
}  // namespace kestrun_test
