// The sidebar in the real main window, over the real core and bridge with the sample mailbox
// synced from the local sync server: it draws the sample's places, and a click on "Archive" sent
// through the X server shows the archive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_controller.h"
#include "support/local_server_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "tests/tools/sync_server/sample_device.h"
#include "tools/sync_server/sync_server.h"
#include "ui/kit/bundle.h"
#include "ui/kit/defaults.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::waitFor;

constexpr int kTolerance = 40;  // per channel, for antialiasing at a plate's rounded edge

class SidebarWindowTest : public ::testing::Test {
 protected:
  SidebarWindowTest()
      : caches_("XDG_CACHE_HOME", dir_.file("caches")), config_("XDG_CONFIG_HOME", dir_.file("config")) {
    kestrun_test::resetShellSingletons();
  }

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.sidebar-gui-test", "2.10", "2100", KESTRUN_BUNDLE_RESOURCES}));
    kui::Defaults::setStandard(std::make_shared<kui::Defaults>(dir_.file("config/kestrun")));

    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
    CoreEnvironment environment;
    environment.server = kestrun_test::local_server_env(server_->port(), server_->resource_port(),
                                                        sync_server_test::test_key());
    ASSERT_EQ(LibKestrun::setup(environment), std::nullopt);

    auto synced = std::make_shared<std::atomic<bool>>(false);
    Api::listenToInitialSyncCompletedNotificationWithNotificationBlock(
        [synced](const std::string&, const std::string&) { *synced = true; }, this);
    LibKestrun::registerAnonymousDevice();
    ASSERT_TRUE(kestrun_test::wait_until([] { return Api::deviceIsRegistered(); }));
    const sync_server::SampleAccount& sample = sync_server_test::sample_account("acct-example-com");
    auto added = std::make_shared<std::atomic<int>>(0);
    kestrun_test::BridgeProbe::core().add_email_account(
        sample.address, sample.access_code, libkestrun::EmailAccountType::Gmail, "en",
        [added](std::string) { *added = 1; }, [added](libkestrun::AccountActionErrorType) { *added = -1; });
    ASSERT_TRUE(kestrun_test::wait_until([&] { return *added != 0; }));
    ASSERT_EQ(*added, 1);
    LibKestrun::connect();
    ASSERT_TRUE(waitFor([&] { return synced->load(); }));

    controller_ = MainWindowController::mainWindowController();
    controller_->launch();
    ASSERT_TRUE(kui::testing::showAndWait(controller_->mainWindow()));
    sidebar_ = SidebarViewController::createdSidebarViewController();
    ASSERT_TRUE(sidebar_);
    ASSERT_TRUE(waitFor([&] { return sidebar_->rowForCellType(sidebar_cell::kList) > 0; })) << "the lists";
    ASSERT_TRUE(waitFor([&] { return InboxViewController::inboxViewController()->selectedItem().has_value(); }));
    ASSERT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
  }
  void TearDown() override {
    Api::stopListeningForIdentifier(this);
    if (controller_) controller_->tearDown();
    controller_.reset();
    sidebar_.reset();
    kestrun_test::resetShellSingletons();
    Api::shutDown();
    server_.reset();
    kui::Defaults::setStandard(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  // Where a row of the sidebar lies in the window.
  kui::Rect rowInWindow(int64_t row) const {
    const std::shared_ptr<KSTableView>& table = sidebar_->tableView();
    return table->convertRectToView(table->rectOfRow(row), nullptr);
  }
  static bool near(uint32_t pixel, const kui::Color& color) {
    // Channels 1 to 3 are red, green and blue.
    const int wanted[] = {int(color.red * 255 + 0.5), int(color.green * 255 + 0.5), int(color.blue * 255 + 0.5)};
    for (int channel = 1; channel <= 3; ++channel) {
      if (std::abs(Picture::channel(pixel, channel) - wanted[channel - 1]) > kTolerance) return false;
    }
    return true;
  }
  std::optional<Picture> picture(const std::string& name) {
    EXPECT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
    std::optional<Picture> shot = kui::testing::capture(*controller_->mainWindow());
    if (shot) kui::testing::savePicture(*shot, name);
    return shot;
  }

  kestrun_test::TempDir dir_;
  kestrun_test::ScopedEnv caches_;
  kestrun_test::ScopedEnv config_;
  std::unique_ptr<sync_server::SyncServer> server_;
  std::shared_ptr<MainWindowController> controller_;
  std::shared_ptr<SidebarViewController> sidebar_;
};

TEST_F(SidebarWindowTest, DrawsThePlacesAndAClickOnArchiveShowsTheArchive) {
  std::shared_ptr<MainWindow> window = controller_->mainWindow();
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.moveTo({window->contentView()->bounds().width() - 8, window->contentView()->bounds().height() - 8}));
  std::optional<Picture> shown = picture("sidebar-window");
  ASSERT_TRUE(shown);

  // The inbox row on its blue plate, the archive row on white with its green check.
  const kui::Rect inbox = rowInWindow(0);
  const kui::Rect archive = rowInWindow(sidebar_->rowForCellType(sidebar_cell::kArchive));
  EXPECT_TRUE(near(shown->at(int(inbox.minX() + 170), int(inbox.midY())), PellavineColor::kestrunBlueColor()))
      << std::hex << shown->at(int(inbox.minX() + 170), int(inbox.midY()));
  EXPECT_TRUE(near(shown->at(int(archive.minX() + 170), int(archive.midY())), kui::Color::white()));
  bool green = false;
  for (int y = int(archive.minY() + 6); y < int(archive.minY() + 26); ++y) {
    for (int x = int(archive.minX() + 6); x < int(archive.minX() + 26); ++x) {
      green = green || near(shown->at(x, y), PellavineColor::kestrunGreenColor());
    }
  }
  EXPECT_TRUE(green) << "the archive's icon";

  ASSERT_TRUE(input.click({archive.minX() + 60, archive.midY()}));
  EXPECT_TRUE(waitFor([] { return InboxViewController::inboxViewController()->itemContextType() == item_context::kArchive; }));
  EXPECT_EQ(sidebar_->currSelected(), sidebar_->rowForCellType(sidebar_cell::kArchive));
  std::optional<Picture> after = picture("sidebar-window-archive");
  ASSERT_TRUE(after);
  EXPECT_TRUE(near(after->at(int(archive.minX() + 170), int(archive.midY())), PellavineColor::kestrunGreenColor()))
      << "the archive row on its green plate";
  EXPECT_TRUE(near(after->at(int(inbox.minX() + 170), int(inbox.midY())), kui::Color::white()));
}

}  // namespace
}  // namespace kestrun
