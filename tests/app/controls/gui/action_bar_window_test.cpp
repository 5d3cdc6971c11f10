// The action bar in a KTWindow: the window draws its title bar and the bar's buttons as
// expected, holding Ctrl (the Command key here) while the hints are shown fades a plate in over
// every button and releasing it fades them out, and the window's close button closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/controls/action_bar.h"
#include "app/controls/discoverable_button.h"
#include "app/controls/kt_window.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;
using kui::testing::PictureDifference;

constexpr int kTolerance = 24;  // per channel, for antialiasing that a renderer update may move

// The expected picture kept beside the tests; KUI_UPDATE_PICTURES=1 writes it anew instead.
std::optional<Picture> expected(const std::string& name, const Picture& actual) {
  std::string path = std::string(KESTRUN_SOURCE_DIR) + "/tests/app/controls/gui/expected/" + name + ".png";
  if (const char* update = std::getenv("KUI_UPDATE_PICTURES");
      update != nullptr && std::string(update) == "1") {
    actual.writePNG(path);
  }
  return Picture::readPNG(path);
}

// A bar with the bundle's status icons, each button 44 x 40, 4 apart.
class IconBar : public KTActionBarView {
 public:
  static constexpr double kButtonWidth = 44;
  static constexpr double kButtonHeight = 40;
  static constexpr double kSpacing = 4;

  void initializeSubviews() override {
    KTActionBarView::initializeSubviews();
    installConstraints();
  }
  // The icon for every picture state.
  kui::Image imageForGesture(int gesture, int /*state*/) const override {
    static const char* const names[] = {
        "", "status_clock", "status_check", "status_trash", "status_kestrun", "status_list"};
    return {names[gesture], {16, 16}};
  }
  kui::Size buttonSizeForGesture(int) const override { return {kButtonWidth, kButtonHeight}; }
  double buttonSpacing() const override { return kSpacing; }
};

class ActionBarWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    // Not resizable: close and minimise buttons only.
    window = std::make_shared<KTWindow>(kui::Rect(100, 100, 320, 100), kui::kWindowStyleTitled |
                                                                           kui::kWindowStyleClosable |
                                                                           kui::kWindowStyleMiniaturizable);
    window->setTitle("Conversation");
    bar = KTActionBarView::create<IconBar>();
    bar->setTranslatesAutoresizingMaskIntoConstraints(true);
    bar->setFrame(kui::Rect(kui::Point(20, 30), bar->fittingSize()));
    window->contentView()->addSubview(bar);
  }
  void TearDown() override {
    if (window) window->close();
    kui::Bundle::setMain(nullptr);
  }

  // The bar's buttons in the window's content coordinates.
  kui::Rect buttonInWindow(size_t index) const {
    return bar->convertRectToView(bar->buttons()[index]->frame(), nullptr);
  }
  // Pixels of the button's area that differ between two pictures.
  static size_t changedIn(const Picture& a, const Picture& b, const kui::Rect& r) {
    Picture pa = a.crop(static_cast<int>(r.minX()), static_cast<int>(r.minY()), static_cast<int>(r.width()),
                        static_cast<int>(r.height()));
    Picture pb = b.crop(static_cast<int>(r.minX()), static_cast<int>(r.minY()), static_cast<int>(r.width()),
                        static_cast<int>(r.height()));
    return pa.compare(pb, kTolerance).differingPixels;
  }
  bool platesSettled() const {
    for (const auto& button : bar->buttons()) {
      if (!button->hintLayer() || button->hintLayer()->animation("opacity") != nullptr) return false;
    }
    return true;
  }

  std::shared_ptr<KTWindow> window;
  std::shared_ptr<IconBar> bar;
};

TEST_F(ActionBarWindowTest, DrawsTitleBarAndButtons) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "action-bar-window");
  // The content under the 64-point title bar.
  ASSERT_EQ(picture->width(), 320);
  ASSERT_EQ(picture->height(), 100 + KTWindow::kTitleBarHeight);
  std::optional<Picture> wanted = expected("action-bar-window", *picture);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  PictureDifference difference = picture->compare(*wanted, kTolerance);
  EXPECT_LT(difference.differingPixels, 40u) << "largest channel difference " << difference.largest;
}

TEST_F(ActionBarWindowTest, HoldingCommandFadesThePlatesInAndOut) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<Picture> before = kui::testing::capture(*window);
  ASSERT_TRUE(before);

  kui::testing::RealInput input(*window);
  ASSERT_TRUE(kui::testing::xdotool({"keydown", "ctrl"}));
  // A key event reports the modifiers held before it; the pointer's next move reports Ctrl.
  ASSERT_TRUE(input.moveTo({5, 5}));
  ASSERT_TRUE(kui::testing::waitFor([] {
    return (kui::Event::currentModifierFlags() & kui::kDeviceIndependentModifierMask) == kui::kCommandKeyMask;
  }));
  // What the main window does while Command alone is held.
  kui::NotificationCenter::defaultCenter().post(KTShowHotkeyNotification);
  ASSERT_TRUE(kui::testing::waitFor([this] { return platesSettled(); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> shown = kui::testing::capture(*window);
  ASSERT_TRUE(shown);
  kui::testing::savePicture(*shown, "action-bar-window-hints");
  for (size_t i = 0; i < bar->buttons().size(); ++i) {
    EXPECT_EQ(bar->buttons()[i]->hintLayer()->opacity(), 1);
    EXPECT_GT(changedIn(*before, *shown, buttonInWindow(i)), 40u) << "button " << i;
  }

  ASSERT_TRUE(kui::testing::xdotool({"keyup", "ctrl"}));
  ASSERT_TRUE(input.moveTo({6, 6}));
  ASSERT_TRUE(
      kui::testing::waitFor([] { return (kui::Event::currentModifierFlags() & kui::kCommandKeyMask) == 0; }));
  kui::NotificationCenter::defaultCenter().post(KTHideHotkeyNotification);
  ASSERT_TRUE(kui::testing::waitFor([this] { return platesSettled(); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> hidden = kui::testing::capture(*window);
  ASSERT_TRUE(hidden);
  PictureDifference difference = hidden->compare(*before, kTolerance);
  EXPECT_TRUE(difference.matches()) << difference.differingPixels << " pixels differ";
}

TEST_F(ActionBarWindowTest, CloseButtonClosesTheWindow) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  ASSERT_NE(window->closeButton(), nullptr);
  EXPECT_EQ(window->zoomButton(), nullptr);
  kui::Rect close = window->closeButton()->convertRectToView(window->closeButton()->bounds(), nullptr);
  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.click({close.midX(), close.midY()}));
  EXPECT_TRUE(kui::testing::waitFor([this] { return !window->isVisible(); }));
}

}  // namespace
}  // namespace kestrun
