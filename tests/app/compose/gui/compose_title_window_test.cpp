// The compose window's title control drawn in a real window: the sender's address, the line under
// the title, shows, so that a user who clicks the title sees which account the message goes from.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/compose/compose_window.h"
#include "app/compose/compose_window_title_bar_button.h"
#include "app/controls/kt_window.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;

// The window's ground.
constexpr uint32_t kWhite = 0xffffffffu;

// The control as the compose window places it: its title bar inset and lowered.
constexpr kui::Size kControlSize{ComposeWindow::kContentSize.width - 2 * ComposeWindow::kTitleInsetX,
                                 KTWindow::kTitleBarHeight - 2 * ComposeWindow::kTitleInsetY};

class ComposeTitleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    window_ = std::make_shared<kui::Window>(kControlSize);
    title_ = std::make_shared<ComposeWindowTitleBarButton>(kui::Rect(kui::Point(), kControlSize));
    window_->contentView()->addSubview(title_);
    ASSERT_TRUE(kui::testing::showAndWait(window_));
  }
  void TearDown() override {
    if (window_) window_->close();
    kui::Bundle::setMain(nullptr);
  }

  // The window once it shows the title over `subtitle`.
  std::optional<Picture> shown(const std::optional<std::string>& subtitle) {
    title_->updateWithTitle("New Message", subtitle);
    if (!kui::testing::waitForFrame(*window_)) return std::nullopt;
    return kui::testing::capture(*window_);
  }

  // The lowest pixel row that holds anything but the window's white; -1 for none.
  static int lowestInkedRow(const Picture& picture) {
    for (int y = picture.height() - 1; y >= 0; --y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.at(x, y) != kWhite) return y;
    return -1;
  }

  std::shared_ptr<kui::Window> window_;
  std::shared_ptr<ComposeWindowTitleBarButton> title_;
};

TEST_F(ComposeTitleWindowTest, TheSendersAddressShowsUnderTheTitle) {
  const std::optional<Picture> alone = shown(std::nullopt);
  const std::optional<Picture> work = shown("ann@work.example");
  const std::optional<Picture> home = shown("ann@home.example");
  ASSERT_TRUE(alone && work && home);
  // Each address draws a line of its own below the title's, and another sender draws another.
  EXPECT_GT(lowestInkedRow(*work), lowestInkedRow(*alone));
  EXPECT_FALSE(work->compare(*home, 0).matches()) << "the two senders look the same";
}

}  // namespace
}  // namespace kestrun
