// The preferences window in a real window, over the real core and bridge with the sample mailbox
// synced from the local sync server: the main window's command opens it on Accounts and it draws
// (compared with the expected picture); clicks sent through the X server choose "Snoozes", give
// the day's start 9 o'clock (stored at the server once another pane is chosen) and switch off
// notifications for new messages (stored at once).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/advanced_preferences.h"
#include "app/preferences/snoozes_preferences.h"
#include "tests/app/preferences/gui/preferences_real_fixture.h"

namespace kestrun {
namespace {

using kui::testing::waitFor;

class PreferencesWindowRealTest : public PreferencesRealTest {
 protected:
  PreferencesWindowRealTest() : PreferencesRealTest("com.kestrun.preferences-gui-test") {}

  // The preference values the server was sent, merged in order.
  jsonette::Json::object sentPreferences() const {
    jsonette::Json::object merged;
    for (const std::string& text : server_->received("PREFERENCE_UPDATE")) {
      std::string error;
      const jsonette::Json update = jsonette::Json::parse(text, error);
      for (const auto& [key, value] : update["preferences"].object_items()) merged[key] = value;
    }
    return merged;
  }
  bool serverHas(const std::string& key, const jsonette::Json& value) const {
    jsonette::Json::object sent = sentPreferences();
    return sent.count(key) && sent[key] == value;
  }
};

TEST_F(PreferencesWindowRealTest, OpensDrawsAndItsControlsReachTheServer) {
  // Opened by the main window's command, on Accounts.
  ASSERT_NO_FATAL_FAILURE(openPreferences());
  kui::testing::RealInput input(*window_);
  ASSERT_TRUE(input.moveTo({630, 710}));
  ASSERT_NO_FATAL_FAILURE(expectPicture(*window_, "preferences-window"));

  // "Snoozes" in the sidebar.
  ASSERT_TRUE(input.click(sidebarRow(3)));
  ASSERT_TRUE(waitFor([&] { return currentPane<SnoozesPreferencesViewController>() != nullptr; }));
  auto snoozes = currentPane<SnoozesPreferencesViewController>();
  snapshot(*window_, "preferences-snoozes");

  // The hour of the day's start: a click, "9", then another pane.
  const std::shared_ptr<KTPreferencesDatePicker> hour =
      snoozes->snoozesView()->dayStartDatePicker()->hourPicker();
  ASSERT_TRUE(input.click(middle(*hour)));
  ASSERT_TRUE(waitFor([&] { return hour->cell().isSelected(); }));
  ASSERT_TRUE(input.key("9"));
  ASSERT_TRUE(waitFor([&] { return hour->cell().stringValue() == "09"; }));
  ASSERT_TRUE(input.click(sidebarRow(4)));
  ASSERT_TRUE(
      waitFor([&] { return serverHas("weekday_start_hour", 9) && serverHas("weekday_start_minute", 0); }));
  EXPECT_EQ(Api::getWeekdayStartTimeComponents(), (TimeOfDay{9, 0}));

  // The Advanced pane: a click on "For new messages".
  auto advanced = currentPane<AdvancedPreferencesViewController>();
  ASSERT_TRUE(advanced);
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  const std::shared_ptr<KTCheckboxButton> box = advanced->notificationsView()->newMessagesCheckbox();
  ASSERT_TRUE(input.click(middle(*box)));
  ASSERT_TRUE(waitFor([&] { return serverHas("notif_type", 1); }));
  EXPECT_FALSE(Api::pushEnabledForNewMessages());
  snapshot(*window_, "preferences-advanced");
}

}  // namespace
}  // namespace kestrun
