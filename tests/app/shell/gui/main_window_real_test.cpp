// The main window in a real window: launched over an installed core, it draws its title bar with
// the window buttons, the search field, the conversation toolbar (empty without a conversation)
// and the compose button, as expected, above its three panes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/discoverable_button.h"
#include "app/conversation/email_thread_view_controller.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/search/item_search_field.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"
#include "support/local_server_env.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;

constexpr int kWindowTolerance = 24;       // per channel, for antialiasing a renderer update may move
constexpr size_t kWindowStrayPixels = 16;  // far fewer than a letter of the placeholders covers

std::optional<Picture> reference_picture(const std::string& name, const Picture& actual) {
  return expectedPicture(std::string(KESTRUN_SOURCE_DIR) + "/tests/app/shell/gui/expected", name, actual);
}

class MainWindowRealTest : public ::testing::Test {
 protected:
  MainWindowRealTest()
      : caches_("XDG_CACHE_HOME", dir_.file("caches")), config_("XDG_CONFIG_HOME", dir_.file("config")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.shell-gui-test", "2.10", "2100", KESTRUN_BUNDLE_RESOURCES}));
    kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));
    // A core that was never connected: the window draws the same whatever the servers hold.
    CoreEnvironment environment;
    environment.server = kestrun_test::local_server_env(1, 1, std::vector<unsigned char>(32, 7));
    ASSERT_EQ(LibKestrun::setup(environment), std::nullopt);
    controller_ = MainWindowController::mainWindowController();
    controller_->launch();
  }
  void TearDown() override {
    if (controller_) controller_->tearDown();
    controller_.reset();
    MainWindowController::reset();
    InboxViewController::reset();
    SidebarViewController::reset();
    EmailThreadViewController::reset();
    UserNotificationManager::reset();
    Api::shutDown();
    kui::Defaults::setStandard(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  kestrun_test::TempDir dir_;
  kestrun_test::ScopedEnv caches_;
  kestrun_test::ScopedEnv config_;
  std::shared_ptr<MainWindowController> controller_;
};

TEST_F(MainWindowRealTest, DrawsItsTitleBar) {
  std::shared_ptr<MainWindow> window = controller_->mainWindow();
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "main-window");
  // The test display is 1280 points wide: the narrow window, its content under the title bar.
  ASSERT_EQ(picture->width(), 1200);
  ASSERT_EQ(picture->height(), 860 + 64);
  // The title bar, with its separator, as expected; the panes below are the neighbours' own (their
  // placeholders until they land), so they are left out of the comparison.
  const Picture titleBar = picture->crop(0, 0, picture->width(), 64);
  std::optional<Picture> wanted = reference_picture("main-window-title-bar", titleBar);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  kui::testing::PictureDifference difference = titleBar.compare(*wanted, kWindowTolerance);
  EXPECT_LE(difference.differingPixels, kWindowStrayPixels)
      << "largest channel difference " << difference.largest;

  // The title bar's controls draw where the layout put them: hidden, their areas change.
  const std::shared_ptr<kui::View> parts[] = {
      std::static_pointer_cast<kui::View>(controller_->composeButton()),
      std::static_pointer_cast<kui::View>(controller_->searchField())};
  for (const auto& part : parts) part->setHidden(true);
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> bare = kui::testing::capture(*window);
  ASSERT_TRUE(bare);
  for (const auto& part : parts) {
    const kui::Rect r = part->convertRectToView(part->bounds(), nullptr);
    Picture a = picture->crop(int(r.minX()), int(r.minY()), int(r.width()), int(r.height()));
    Picture b = bare->crop(int(r.minX()), int(r.minY()), int(r.width()), int(r.height()));
    EXPECT_GT(a.compare(b, kWindowTolerance).differingPixels, 5 * kWindowStrayPixels)
        << r.minX() << "," << r.minY();
  }
}

}  // namespace
}  // namespace kestrun
