// The preferences window in a real window, over the real core and bridge with the sample mailbox
// synced from the local sync server: the main window's command opens it on Accounts and it draws
// (compared with the expected picture); clicks sent through the X server choose "Snoozes", give
// the day's start 9 o'clock (stored at the server once another pane is chosen) and switch off
// notifications for new messages (stored at once).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/preferences/advanced_preferences.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/preferences/snoozes_preferences.h"
#include "tests/app/inbox/gui/sample_main_window.h"
#include "ui/kit/application.h"
#include "ui/kit/testing/gtk/picture.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::waitFor;

constexpr int kTolerance = 24;  // per channel, for antialiasing that a renderer update may move
constexpr size_t kStrayPixels = 4;

class PreferencesWindowRealTest : public SampleMainWindowTest {
 protected:
  PreferencesWindowRealTest() : SampleMainWindowTest("com.kestrun.preferences-gui-test") {}

  void TearDown() override {
    if (auto preferences = PreferencesWindowController::createdPreferencesWindowController())
      preferences->tearDown();
    SampleMainWindowTest::TearDown();
  }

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

  // A point of a view in its window.
  static kui::Point inWindow(const kui::View& view, kui::Point point) {
    return view.convertPointToView(point, nullptr);
  }
  static kui::Point middle(const kui::View& view) {
    return inWindow(view, {view.bounds().midX(), view.bounds().midY()});
  }
  kui::Point sidebarRow(int64_t row) const {
    const std::shared_ptr<KSTableView>& table = preferences_->sidebarController()->tableView();
    const kui::Rect r = table->rectOfRow(row);
    return inWindow(*table, {r.midX(), r.midY()});
  }

  // Keeps a picture of the window for a developer to look at.
  static void snapshot(const kui::Window& window, const std::string& name) {
    ASSERT_TRUE(kui::testing::waitForFrame(window));
    std::optional<Picture> picture = kui::testing::capture(window);
    ASSERT_TRUE(picture);
    kui::testing::savePicture(*picture, name);
  }

  std::shared_ptr<PreferencesWindowController> preferences_;
};

TEST_F(PreferencesWindowRealTest, OpensDrawsAndItsControlsReachTheServer) {
  // The main window's command, as its menu item sends it.
  ASSERT_TRUE(kui::Application::shared().sendAction("showPreferencesWindow", controller_.get(), nullptr));
  preferences_ = PreferencesWindowController::createdPreferencesWindowController();
  ASSERT_TRUE(preferences_ && preferences_->window());
  std::shared_ptr<kui::Window> window = preferences_->window();
  ASSERT_TRUE(kui::testing::showAndWait(window));
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.moveTo({630, 710}));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> shown = kui::testing::capture(*window);
  ASSERT_TRUE(shown);
  kui::testing::savePicture(*shown, "preferences-window");
  std::optional<Picture> wanted = kui::testing::expectedPicture(
      std::string(KESTRUN_SOURCE_DIR) + "/tests/app/preferences/gui/expected", "preferences-window", *shown);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  kui::testing::PictureDifference difference = shown->compare(*wanted, kTolerance);
  EXPECT_FALSE(difference.sizesDiffer);
  EXPECT_LE(difference.differingPixels, kStrayPixels) << "largest channel difference " << difference.largest;

  // "Snoozes" in the sidebar.
  ASSERT_TRUE(input.click(sidebarRow(3)));
  ASSERT_TRUE(waitFor([&] {
    return std::dynamic_pointer_cast<SnoozesPreferencesViewController>(
               preferences_->currentViewController()) != nullptr;
  }));
  auto snoozes =
      std::dynamic_pointer_cast<SnoozesPreferencesViewController>(preferences_->currentViewController());
  snapshot(*window, "preferences-snoozes");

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
  auto advanced =
      std::dynamic_pointer_cast<AdvancedPreferencesViewController>(preferences_->currentViewController());
  ASSERT_TRUE(advanced);
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  const std::shared_ptr<KTCheckboxButton> box = advanced->notificationsView()->newMessagesCheckbox();
  ASSERT_TRUE(input.click(middle(*box)));
  ASSERT_TRUE(waitFor([&] { return serverHas("notif_type", 1); }));
  EXPECT_FALSE(Api::pushEnabledForNewMessages());
  snapshot(*window, "preferences-advanced");
}

}  // namespace
}  // namespace kestrun
