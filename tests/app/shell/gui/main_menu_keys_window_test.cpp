// The main window's keys in a real window: Ctrl (the Command key here) held for 300 ms shows the
// compose button's hint plate, and a plain "e" typed into the window reaches the main menu's key
// map once no one in the window took it: the focused search field types it instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/discoverable_button.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/search/item_search_field.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/kt_main_menu.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/core_fixture.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::PictureDifference;

constexpr int kTolerance = 24;  // per channel, for antialiasing that a renderer update may move
constexpr size_t kStrayPixels = 4;

std::optional<Picture> expected(const std::string& name, const Picture& actual) {
  return expectedPicture(std::string(KESTRUN_SOURCE_DIR) + "/tests/app/shell/gui/expected", name, actual);
}

Picture crop(const Picture& picture, const kui::Rect& r) {
  return picture.crop(static_cast<int>(r.minX()), static_cast<int>(r.minY()), static_cast<int>(r.width()),
                      static_cast<int>(r.height()));
}

// The main window launched by its controller over a core with no server, with the program's main
// menu installed; no state chain runs, so the commands stay disabled and the key map shows what
// reached it.
class MainWindowKeysWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    std::unique_ptr<libkestrun::Api> core = kestrun_test::newTestCore(dir_.path());
    Api::setApi(core);
    menu_ = makeMainMenu({});
    kui::Application::shared().setMainMenu(menu_.menu.get());
    controller_ = MainWindowController::mainWindowController();
    controller_->launch();
    ASSERT_TRUE(controller_->window());
  }
  void TearDown() override {
    // A failed assertion may have left Ctrl down in the X server; a later test would type with it.
    kui::testing::xdotool({"keyup", "Control_L", "Control_R"});
    controller_->tearDown();
    controller_.reset();
    MainWindowController::reset();
    InboxViewController::reset();
    SidebarViewController::reset();
    EmailThreadViewController::reset();
    UserNotificationManager::reset();
    uninstallMainMenu(menu_);
    kui::NotificationCenter::defaultCenter().removeObserver(this);
    Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  kui::Rect composeButtonInWindow() const {
    const auto& button = controller_->composeButton();
    return button->convertRectToView(button->bounds(), nullptr);
  }
  // Whether GTK's keyboard focus is on the native widget of `view` (any native's when null).
  bool nativeHasFocus(const kui::View* view) const {
    kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*controller_->window());
    return canvas != nullptr &&
           std::any_of(canvas->natives().begin(), canvas->natives().end(), [view](const auto& child) {
             return (view == nullptr || child->view().get() == view) && child->hasFocus();
           });
  }
  bool plateSettled() const {
    const auto& plate = controller_->composeButton()->hintLayer();
    return plate && plate->animation("opacity") == nullptr;
  }

  kestrun_test::TempDir dir_;
  MainMenu menu_;
  std::shared_ptr<MainWindowController> controller_;
};

TEST_F(MainWindowKeysWindowTest, HoldingCtrlShowsTheComposeButtonsPlate) {
  std::shared_ptr<kui::Window> window = controller_->window();
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<Picture> before = kui::testing::capture(*window);
  ASSERT_TRUE(before);
  int shows = 0;
  kui::NotificationCenter::defaultCenter().addObserver(this, KTShowHotkeyNotification, nullptr,
                                                       [&](const kui::Notification&) { ++shows; });

  kui::testing::RealInput input(*window);
  // The hints show only in the key window.
  ASSERT_TRUE(window->isKeyWindow());
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(kui::testing::waitFor([&] { return shows == 1; }));
  ASSERT_TRUE(kui::testing::waitFor([this] { return plateSettled(); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> shown = kui::testing::capture(*window);
  ASSERT_TRUE(shown);
  kui::testing::savePicture(*shown, "main-window-compose-hint");
  EXPECT_EQ(controller_->composeButton()->hintLayer()->opacity(), 1);
  const kui::Rect button = composeButtonInWindow();
  Picture plate = crop(*shown, button);
  EXPECT_GT(plate.compare(crop(*before, button), kTolerance).differingPixels, 40u);
  std::optional<Picture> wanted = expected("compose-button-hint", plate);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  PictureDifference difference = plate.compare(*wanted, kTolerance);
  EXPECT_LE(difference.differingPixels, kStrayPixels) << "largest channel difference " << difference.largest;

  // The first Ctrl key let go while the other is down leaves Command held: the plate stays. The
  // "e" typed after it (with Ctrl still down) reaches the key map once the release is handled.
  int hides = 0;
  kui::NotificationCenter::defaultCenter().addObserver(this, KTHideHotkeyNotification, nullptr,
                                                       [&](const kui::Notification&) { ++hides; });
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "Control_R"}));
  ASSERT_TRUE(kui::testing::xdotool({"keyup", "Control_L"}));
  ASSERT_TRUE(kui::testing::xdotool({"key", "e"}));
  ASSERT_TRUE(
      kui::testing::waitFor([this] { return menu_.menu->mockItem().action == "completeCurrentItem"; }));
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(kui::Event::currentModifierFlags() & kui::kDeviceIndependentModifierMask, kui::kCommandKeyMask);

  ASSERT_TRUE(kui::testing::xdotool({"keyup", "Control_R"}));
  ASSERT_TRUE(kui::testing::waitFor(
      [this] { return plateSettled() && controller_->composeButton()->hintLayer()->opacity() == 0; }));
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(hides, 1);
}

TEST_F(MainWindowKeysWindowTest, APlainEReachesTheKeyMapPastTheSearchField) {
  std::shared_ptr<kui::Window> window = controller_->window();
  ASSERT_TRUE(kui::testing::showAndWait(window));
  kui::testing::RealInput input(*window);
  // The focused search field types it through its native input; the key map never hears of it.
  // The canvas hands the native the keyboard at its next frame, so the key waits for it.
  const kui::View* field = controller_->searchField().get();
  ASSERT_TRUE(window->makeFirstResponder(controller_->searchField().get()));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  ASSERT_TRUE(kui::testing::waitFor([&] { return nativeHasFocus(field); }));
  ASSERT_TRUE(input.key("e"));
  EXPECT_TRUE(kui::testing::waitFor([this] { return controller_->searchField()->stringValue() == "e"; }));
  EXPECT_TRUE(menu_.menu->mockItem().action.empty());

  // Once no native input holds the keyboard, the key goes to the window and on to the key map.
  ASSERT_TRUE(window->makeFirstResponder(nullptr));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  ASSERT_TRUE(kui::testing::waitFor([&] { return !nativeHasFocus(nullptr); }));
  ASSERT_TRUE(input.key("e"));
  EXPECT_TRUE(
      kui::testing::waitFor([this] { return menu_.menu->mockItem().action == "completeCurrentItem"; }));

  // Shifted, it maps to nothing.
  ASSERT_TRUE(input.key("shift+e"));
  EXPECT_TRUE(kui::testing::waitFor([this] { return menu_.menu->mockItem().action.empty(); }));
}

}  // namespace
}  // namespace kestrun
