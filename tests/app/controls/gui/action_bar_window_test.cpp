// The action bar in a KTWindow: the window draws its title bar and the bar's buttons, one on and
// the others off, as expected; holding Ctrl (the Command key here) while the hints are shown fades
// a plate in over every button and releasing it fades them out; the window's close button closes it.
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
// Pixels beyond the tolerance that a picture may differ by from its expected one: far fewer than
// the faintest icon or letter covers, so that a missing or wrong one is seen.
constexpr size_t kStrayPixels = 4;

std::optional<Picture> expected(const std::string& name, const Picture& actual) {
  return expectedPicture(std::string(KESTRUN_SOURCE_DIR) + "/tests/app/controls/gui/expected", name, actual);
}

// A bar with the bundle's icons, each button 44 x 40, 4 apart: grey while off, coloured while on
// (and pressed), so that a swapped picture shows.
class IconBar : public KTActionBarView {
 public:
  static constexpr double kButtonWidth = 44;
  static constexpr double kButtonHeight = 40;
  static constexpr double kSpacing = 4;

  void initializeSubviews() override {
    KTActionBarView::initializeSubviews();
    installConstraints();
  }
  kui::Image imageForGesture(GestureState gesture, int state) const override {
    struct Pictures {
      const char* off;
      const char* on;
    };
    static const Pictures pictures[] = {{"", ""},
                                        {"clock-icon", "clock-icon-active"},
                                        {"check-icon", "check-icon-active"},
                                        {"delete-icon", "delete-icon-active"},
                                        {"topbar_kestrun_gray", "kestrun-icon-active"},
                                        {"list-icon", "list-icon-active"}};
    const Pictures& picture = pictures[static_cast<int>(gesture)];
    return {state == kImageOff ? picture.off : picture.on, {16, 16}};
  }
  kui::Size buttonSizeForGesture(GestureState) const override { return {kButtonWidth, kButtonHeight}; }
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
  // Pixels of the area that differ between two pictures.
  static size_t changedIn(const Picture& a, const Picture& b, const kui::Rect& r) {
    Picture pa = a.crop(static_cast<int>(r.minX()), static_cast<int>(r.minY()), static_cast<int>(r.width()),
                        static_cast<int>(r.height()));
    Picture pb = b.crop(static_cast<int>(r.minX()), static_cast<int>(r.minY()), static_cast<int>(r.width()),
                        static_cast<int>(r.height()));
    return pa.compare(pb, kTolerance).differingPixels;
  }
  // The picture matches the expected one as a whole and in each button's area (which names the
  // button that went wrong).
  void expectLike(const Picture& actual, const Picture& wanted) const {
    PictureDifference difference = actual.compare(wanted, kTolerance);
    EXPECT_LE(difference.differingPixels, kStrayPixels)
        << "largest channel difference " << difference.largest;
    for (size_t i = 0; i < bar->buttons().size(); ++i) {
      EXPECT_LE(changedIn(actual, wanted, buttonInWindow(i)), kStrayPixels) << "button " << i;
    }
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
  bar->turnOn(GestureState::Archive);  // archive: its coloured picture among the grey ones
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::optional<Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "action-bar-window");
  // The content under the 64-point title bar.
  ASSERT_EQ(picture->width(), 320);
  ASSERT_EQ(picture->height(), 100 + KTWindow::kTitleBarHeight);
  std::optional<Picture> wanted = expected("action-bar-window", *picture);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  expectLike(*picture, *wanted);

  // Every icon covers many more pixels than the check lets pass: without the buttons, each
  // button's area differs from the picture by far more.
  for (const auto& button : bar->buttons()) button->setHidden(true);
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  std::optional<Picture> empty = kui::testing::capture(*window);
  ASSERT_TRUE(empty);
  for (size_t i = 0; i < bar->buttons().size(); ++i) {
    EXPECT_GT(changedIn(*wanted, *empty, buttonInWindow(i)), 5 * kStrayPixels) << "button " << i;
  }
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
  // Each plate: white, its border and its letter in the gesture's colour, the letter centred.
  std::optional<Picture> wanted = expected("action-bar-window-hints", *shown);
  ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
  expectLike(*shown, *wanted);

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
