/*
 * Checks how KestrunScreen finds the screen that holds the mouse and how it turns points on a
 * screen into global ones. The fixture installs a recording services object as the shared one
 * before each test and takes it away afterwards. Tests set screens and mouse positions on
 * services_, and KestrunScreen reads them back through the shared services.
 */
#include "app/controls/screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/app_services.h"
#include "ui/kit/headless/recording_app_services.h"

namespace kestrun {
namespace {

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { kui::AppServices::setShared(services_); }
  void TearDown() override { kui::AppServices::setShared(nullptr); }

  std::shared_ptr<kui::RecordingAppServices> services_ = std::make_shared<kui::RecordingAppServices>();
};

TEST_F(ScreensTest, TheScreenUnderTheMouseElseTheLastOne) {
  const kui::Screen main{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
  const kui::Screen right{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};
  const kui::Screen below{{0, 900, 800, 600}, {0, 900, 800, 600}};
  services_->setScreens({main, right, below});
  struct Case {
    const char* name;
    kui::Point mouse;
    const kui::Screen* expected;
  };
  // At x = 1440 main (0 to 1440) has ended and right has begun, so a frame excludes its far edge.
  // below is the last screen given, which is why (-50, -50) yields it.
  const Case cases[] = {
      {"on the main screen", {10, 10}, &main},          {"on the right screen", {2000, 500}, &right},
      {"on the edge between them", {1440, 10}, &right}, {"on the screen below", {10, 1000}, &below},
      {"off every screen", {-50, -50}, &below},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->setMouseLocation(c.mouse);
    EXPECT_EQ(KestrunScreen::currentScreenWithMouse(), std::optional<kui::Screen>(*c.expected));
  }
  // With no screens there is no last one to fall back on.
  services_->setScreens({});
  EXPECT_EQ(KestrunScreen::currentScreenWithMouse(), std::nullopt);
}

TEST_F(ScreensTest, PointsOnAScreenBecomeGlobal) {
  const kui::Screen right{{1440, 100, 1920, 1080}, {1440, 100, 1920, 1080}};
  // 1440 + 20 = 1460 and 100 + 30 = 130; without a screen the point comes back unchanged.
  EXPECT_EQ(KestrunScreen::getCoordinatesForPoint({20, 30}, &right), (kui::Point{1460, 130}));
  EXPECT_EQ(KestrunScreen::getCoordinatesForPoint({20, 30}, nullptr), (kui::Point{20, 30}));
}

}  // namespace
}  // namespace kestrun
