// The sidebar in the real main window, over the real core and bridge with the sample mailbox
// synced from the local sync server: it draws the sample's places, and a click on "Archive" sent
// through the X server shows the archive.
#include <gtest/gtest.h>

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
#include "sample_main_window.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::waitFor;

constexpr int kPlateTolerance = 40;  // per channel, for antialiasing at a plate's rounded edge

class SidebarWindowTest : public SampleMainWindowTest {
 protected:
  SidebarWindowTest() : SampleMainWindowTest("com.kestrun.sidebar-gui-test") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SampleMainWindowTest::SetUp());
    sidebar_ = SidebarViewController::createdSidebarViewController();
    ASSERT_TRUE(sidebar_);
    ASSERT_TRUE(waitFor([&] { return sidebar_->rowForCellType(sidebar_cell::kList) > 0; })) << "the lists";
    ASSERT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
  }
  void TearDown() override {
    sidebar_.reset();
    SampleMainWindowTest::TearDown();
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
      if (std::abs(Picture::channel(pixel, channel) - wanted[channel - 1]) > kPlateTolerance) return false;
    }
    return true;
  }
  std::optional<Picture> picture(const std::string& name) {
    EXPECT_TRUE(kui::testing::waitForFrame(*controller_->mainWindow()));
    std::optional<Picture> shot = kui::testing::capture(*controller_->mainWindow());
    if (shot) kui::testing::savePicture(*shot, name);
    return shot;
  }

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
  EXPECT_TRUE(waitFor(
      [] { return InboxViewController::inboxViewController()->itemContextType() == ItemContext::Archive; }));
  EXPECT_EQ(sidebar_->currSelected(), sidebar_->rowForCellType(sidebar_cell::kArchive));
  std::optional<Picture> after = picture("sidebar-window-archive");
  ASSERT_TRUE(after);
  EXPECT_TRUE(near(after->at(int(archive.minX() + 170), int(archive.midY())), PellavineColor::kestrunGreenColor()))
      << "the archive row on its green plate";
  EXPECT_TRUE(near(after->at(int(inbox.minX() + 170), int(inbox.midY())), kui::Color::white()));
}

}  // namespace
}  // namespace kestrun
