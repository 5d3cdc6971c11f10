// The application's window: its title bar and buttons, their images by state, the separator that
// follows the background, what the buttons and a press on the title bar do; and the stacker that
// cascades windows.
#include "app/controls/kt_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/window_stacker.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"

namespace kestrun {
namespace {

using kui::Point;
using kui::Rect;

// The two styles differ only in the resizable bit, and that bit decides whether a window gets a
// zoom button.
constexpr uint64_t kFixed =
    kui::kWindowStyleTitled | kui::kWindowStyleClosable | kui::kWindowStyleMiniaturizable;
constexpr uint64_t kResizable = kFixed | kui::kWindowStyleResizable;

// Keeps the two things the window tests share: a main bundle, which is process-wide state, and the
// list of windows made through window(). Both are undone after each test, so one test's windows
// and bundle do not reach the next.
class KTWindowTest : public testing::Test {
 protected:
  KTWindowTest() {
    // The bundle has to be in place before a test makes its first window, so it is set in the
    // constructor and not in each test.
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  }
  ~KTWindowTest() override {
    // Windows leave the screen while the main bundle is still set; only then is the bundle
    // cleared.
    for (const auto& w : windows_) w->orderOut();
    kui::Bundle::setMain(nullptr);
  }

  // The rectangle is the content's, not the frame's. The list holds a second reference to the
  // window, so it lives until the fixture is destroyed even if the test drops its own pointer; a
  // test that needs the window to die must make it directly.
  std::shared_ptr<KTWindow> window(uint64_t style = kResizable) {
    windows_.push_back(std::make_shared<KTWindow>(Rect(100, 100, 400, 300), style));
    return windows_.back();
  }

  // Press and release go through the window at one point in window coordinates, so the window
  // itself finds the view that is hit, as it does for a real click.
  static void click(kui::Window& window, Point at) {
    window.sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
    window.sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  }

  std::vector<std::shared_ptr<KTWindow>> windows_;
};

// Reads the image without checking for null, so it suits only a button that has an image for its
// present state.
std::string imageOf(const TitleBarWindowButton& button) { return button.currentImage()->name; }

TEST_F(KTWindowTest, TitleBarSitsAboveTheContent) {
  auto w = window();
  EXPECT_EQ(w->titleBarHeight(), 64);
  EXPECT_TRUE(w->drawsOwnTitleBar());
  // The bar is added above the content that was asked for: the top moves from 100 to 100 - 64 = 36
  // and the height grows from 300 to 364.
  EXPECT_EQ(w->frame(), Rect(100, 36, 400, 364));  // the content stays where it was asked for
  EXPECT_EQ(w->titleBarView()->frame(), Rect(0, 0, 400, 64));
  EXPECT_EQ(w->contentView()->frame(), Rect(0, 64, 400, 300));
  EXPECT_EQ(w->backgroundColor(), kui::Color::white());
  EXPECT_FALSE(w->hasSeparator());
  EXPECT_EQ(w->titleFont(), PellavineFont::composerTitleFont());
  EXPECT_EQ(w->titleTextColor(), PellavineColor::kestrunDarkestGrayColor());

  auto content = std::make_shared<kui::View>();
  w->setContentView(content);
  EXPECT_EQ(content->frame(), Rect(0, 64, 400, 300));
  w->setFrame(Rect(0, 0, 500, 464));
  // The new places are read only after layout. Of the 464 points of height the bar keeps its 64
  // and the replaced content view takes the other 400, along with the full new width of 500.
  w->layoutIfNeeded();
  EXPECT_EQ(content->frame(), Rect(0, 64, 500, 400));
  EXPECT_EQ(w->titleBarView()->frame(), Rect(0, 0, 500, 64));
}

TEST_F(KTWindowTest, ButtonsByStyleAndTheirPlaces) {
  auto fixed = window(kFixed);
  ASSERT_TRUE(fixed->closeButton() && fixed->minimizeButton());
  EXPECT_EQ(fixed->zoomButton(), nullptr);
  // The buttons are centred in the bar, (64 - 14) / 2 = 25 from its top, and stand 7 apart: 25 +
  // 14 + 7 = 46 for the second and 46 + 14 + 7 = 67 for the third.
  EXPECT_EQ(fixed->closeButton()->frame(), Rect(25, 25, 14, 14));
  EXPECT_EQ(fixed->minimizeButton()->frame(), Rect(46, 25, 14, 14));

  auto resizable = window(kResizable);
  ASSERT_NE(resizable->zoomButton(), nullptr);
  EXPECT_EQ(resizable->zoomButton()->frame(), Rect(67, 25, 14, 14));
  // Buttons of one window share a group so that hovering one lights them all; another window needs
  // a different group, or its buttons would light as well. Thirty-six characters is the length of
  // a UUID written out with its hyphens.
  EXPECT_EQ(resizable->closeButton()->groupID(), resizable->zoomButton()->groupID());
  EXPECT_EQ(resizable->closeButton()->groupID().size(), 36u);
  EXPECT_NE(resizable->closeButton()->groupID(), fixed->closeButton()->groupID());
  // The separate full-screen button is laid out on the right, but never shows.
  std::shared_ptr<kui::View> full = resizable->fullScreenButtonToLayout();
  // Measured from the right edge: 69 of margin and 14 of button leave x at 317 in a window 400
  // wide.
  EXPECT_EQ(full->frame(), Rect(400 - 69 - 14, 25, 14, 14));
  EXPECT_TRUE(full->isHidden());
}

TEST_F(KTWindowTest, ButtonImagesFollowPointerAndWindow) {
  auto w = window();
  w->makeKeyAndOrderFront();
  auto& close = *w->closeButton();
  auto& zoom = *w->zoomButton();
  EXPECT_EQ(imageOf(close), "tl-mav-close-default");

  // Hovering one button of the group lights all of them.
  w->sendEvent(kui::Event::mouse(kui::EventType::kMouseMoved, {30, 30}));
  EXPECT_EQ(imageOf(close), "tl-mav-close-hover");
  EXPECT_EQ(imageOf(zoom), "tl-mav-full-hover");
  // The point (30, 30) lies in the close button, which covers 25 to 39 both ways. The pressed
  // image replaces the hover image while the pointer is still over the button.
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {30, 30}));
  EXPECT_EQ(imageOf(close), "tl-mav-close-active");
  // The pointer is now over the bare title bar, to the right of the last button, which ends at 81.
  // Leaving clears the pressed look of this button and the hover look of the whole group.
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {200, 30}));  // dragged off the button
  EXPECT_EQ(imageOf(close), "tl-mav-close-default");
  EXPECT_EQ(imageOf(zoom), "tl-mav-full-default");
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {200, 30}));
  EXPECT_TRUE(w->isVisible());                     // released off the button: no close
  EXPECT_EQ(w->frame().origin, (Point{100, 36}));  // a press on a button drags nothing

  kui::RecordingDrawContext context;
  // Drawing is asked for directly, with no window pass around it, so the image is the only
  // operation recorded. It is drawn at its own size, filling the button's bounds.
  close.drawRect(context, close.bounds());
  EXPECT_EQ(context.operations(),
            (std::vector<std::string>{
                "image tl-mav-close-default from (0, 0, 14, 14) to (0, 0, 14, 14) opacity 1"}));
}

// Walks up the order in which the states win: pressed over rollover, rollover over whatever the
// window's state would show. Each step leaves the earlier conditions standing, so a wrong order
// would show the earlier image.
TEST_F(KTWindowTest, AButtonShowsItsWindowsState) {
  auto w = window();
  auto other = window();
  auto button = std::make_shared<TitleBarWindowButton>(kui::Size{14, 14}, "group");
  auto image = [](const char* name) { return std::make_shared<kui::Image>(kui::Image{name, {14, 14}}); };
  button->setActiveImage(image("active"));
  button->setInactiveImage(image("inactive"));
  button->setActiveNotKeyWindowImage(image("main"));
  button->setRolloverImage(image("rollover"));
  button->setPressedImage(image("pressed"));
  w->contentView()->addSubview(button);

  w->makeKeyAndOrderFront();
  EXPECT_EQ(imageOf(*button), "active");
  other->orderFront();
  // Key and main are separate: taking only the key status away gives the "main" image, and the
  // inactive one appears once main status has gone too.
  other->makeKeyWindow();  // this window stays main
  EXPECT_EQ(imageOf(*button), "main");
  other->makeMainWindow();
  EXPECT_EQ(imageOf(*button), "inactive");
  // The window is neither key nor main at this point, yet the rollover image is shown: hovering
  // wins over an inactive window.
  button->setRollover(true);
  EXPECT_EQ(imageOf(*button), "rollover");
  button->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5}));
  EXPECT_EQ(imageOf(*button), "pressed");
}

TEST_F(KTWindowTest, ButtonsCloseMinimiseAndFillTheScreen) {
  struct Row {
    Point at;
    const char* what;
  };
  // Each point is the centre of a button: 25 + 7, 46 + 7 and 67 + 7 across, 25 + 7 down. Every row
  // gets a new window, because the click leaves the last one closed, miniaturized or full screen.
  for (const Row& row : {Row{{32, 32}, "close"}, Row{{53, 32}, "min"}, Row{{74, 32}, "full"}}) {
    auto w = window();
    w->animateIn();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    click(*w, row.at);
    // Being off screen is not enough to count as closed, so a miniaturized window is ruled out
    // here. For the other two rows the same line checks that the click did not close the window.
    EXPECT_EQ(!w->isVisible() && !w->isMiniaturized(), std::string(row.what) == "close") << row.what;
    EXPECT_EQ(w->isMiniaturized(), std::string(row.what) == "min") << row.what;
    EXPECT_EQ(w->isFullScreen(), std::string(row.what) == "full") << row.what;
  }
}

TEST_F(KTWindowTest, AButtonActsOnlyOnTheWindowItIsIn) {
  auto w = window();
  w->makeKeyAndOrderFront();
  // Holding the pointer keeps the replaced button alive, so that it can still be pressed after it
  // has left the window.
  std::shared_ptr<TitleBarWindowButton> old = w->closeButton();
  w->setCloseButton(KTWindow::createWindowButtonWithKey("close", "traffic"));
  ASSERT_EQ(old->window(), nullptr);
  // The old button is no longer in the window, so the events are handed to it directly and not
  // sent through the window.
  old->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {7, 7}));
  old->mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, {7, 7}));
  EXPECT_TRUE(w->isVisible());
  click(*w, {32, 32});  // the new one closes it
  EXPECT_FALSE(w->isVisible());
}

TEST_F(KTWindowTest, ItsViewsOutliveTheWindowAndThenDoNothing) {
  std::shared_ptr<kui::View> frame;
  std::shared_ptr<TitleBarView> bar;
  std::vector<std::shared_ptr<TitleBarWindowButton>> buttons;
  std::weak_ptr<KTWindow> gone;
  {
    // Made here and not through window(), whose list would keep the window alive past the end of
    // this block.
    auto w = std::make_shared<KTWindow>(Rect(100, 100, 400, 300), kResizable);
    w->setTitle("New Message");
    frame = w->frameView();
    bar = w->titleBarView();
    buttons = {w->closeButton(), w->minimizeButton(), w->zoomButton()};
    gone = w;
  }
  // Only the views are still held, so this also shows that none of them owns the window.
  ASSERT_TRUE(gone.expired());
  EXPECT_EQ(bar->window(), nullptr);
  const Rect close = buttons[0]->frame();

  // Nothing of the window is drawn, laid out or acted on.
  kui::RecordingDrawContext context;
  frame->drawRect(context, frame->bounds());
  bar->drawRect(context, bar->bounds());
  EXPECT_TRUE(context.operations().empty());
  frame->setFrame(Rect(0, 0, 600, 500));
  frame->layout();
  bar->setFrame(Rect(0, 0, 600, 80));
  bar->layout();
  EXPECT_EQ(bar->frame(), Rect(0, 0, 600, 80));
  // Layout of the frame view and of the resized bar has left the button where it was: without a
  // window, nothing is placed.
  EXPECT_EQ(buttons[0]->frame(), close);
  bar->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {300, 30}));
  for (const auto& button : buttons) {
    const Point centre{button->frame().midX(), button->frame().midY()};
    button->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, centre));
    button->mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, centre));
  }
}

TEST_F(KTWindowTest, APressOnTheTitleBarMovesTheWindow) {
  auto w = window();
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {200, 30}));
  EXPECT_TRUE(w->isDraggingWindow());
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {230, 50}));
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {230, 50}));
  // The window moves as far as the pointer did, 30 across and 20 down, from (100, 36) to (130,
  // 56).
  EXPECT_EQ(w->frame().origin, (Point{130, 56}));

  // A press in the content does not.
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {200, 200}));
  EXPECT_FALSE(w->isDraggingWindow());
  w->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {200, 200}));
}

TEST_F(KTWindowTest, SeparatorFollowsTheBackground) {
  auto w = window();
  w->setTitle("New Message");
  const std::string white = kui::Color::white().hex();
  const std::string gray = PellavineColor::kestrunLightGrayColor().hex();
  const std::string red = kui::Color::rgb255(255, 0, 0).hex();
  struct Row {
    bool separator;
    kui::Color background;
    std::string gradient;
    std::string line;
  };
  // One window goes through all the rows, so each also checks that the look of the row before is
  // gone. Without a separator the line takes the background's colour; with one it is gray on any
  // background.
  for (const Row& row :
       {Row{false, kui::Color::white(), white, white}, Row{true, kui::Color::white(), white, gray},
        Row{false, kui::Color::rgb255(255, 0, 0), red, red},
        Row{true, kui::Color::rgb255(255, 0, 0), red, gray}}) {
    w->setHasSeparator(row.separator);
    w->setBackgroundColor(row.background);
    kui::RecordingDrawContext context;
    w->titleBarView()->drawRect(context, w->titleBarView()->bounds());
    const std::vector<std::string>& ops = context.operations();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0], "gradient rect(0, 0, 400, 64) from (0, 0) to (0, 64) stops 0 " + row.gradient + " 1 " +
                          row.gradient);
    // The line is the bottom point of the bar, at 64 - 1 = 63. It is drawn in every row, which is
    // why the number of operations stays at three.
    EXPECT_EQ(ops[1], "fill rect(0, 63, 400, 1) " + row.line);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // where the title lands is left open.
    EXPECT_EQ(ops[2].rfind("text \"New Message\" at ", 0), 0u) << ops[2];
    EXPECT_NE(ops[2].find(PellavineColor::kestrunDarkestGrayColor().hex()), std::string::npos) << ops[2];
  }
}

TEST(KTWindowStackerTest, CentresTheFirstAndCascadesTheRestOnce) {
  auto make = [] { return std::make_shared<kui::Window>(Rect(0, 0, 300, 200), kFixed); };
  // A window of the same size, centred by its own method, gives the expected place without writing
  // the screen's size into the test.
  auto expectedFirst = make();
  expectedFirst->center();

  KTWindowStacker stacker;
  auto first = make();
  auto second = make();
  stacker.addAndPositionWindow(first);
  EXPECT_EQ(first->frame(), expectedFirst->frame());
  stacker.addAndPositionWindow(second);
  // The first stays centred; the next goes one cascade step down and to the right of it.
  const Rect cascaded = second->frame();
  EXPECT_EQ(first->frame(), expectedFirst->frame());
  EXPECT_EQ(cascaded.origin, (Point{first->frame().minX() + kui::Window::kCascadeOffset,
                                    first->frame().minY() + kui::Window::kCascadeOffset}));
  EXPECT_EQ(cascaded.size, first->frame().size);
  stacker.addAndPositionWindow(second);  // already there: not moved again
  EXPECT_EQ(second->frame(), cascaded);
  auto next = make();
  stacker.addAndPositionWindow(next);  // the cascade goes on from the last one placed
  // The step is counted from the second window, so this one stands two steps from the first.
  // Adding the second again did not advance the cascade.
  EXPECT_EQ(next->frame().origin, (Point{cascaded.minX() + kui::Window::kCascadeOffset,
                                         cascaded.minY() + kui::Window::kCascadeOffset}));
  EXPECT_EQ(stacker.count(), 3u);

  // All three have to go before the cascade starts over; the window added next lands in the centre
  // and not one step beyond the last.
  stacker.removeWindow(first);
  stacker.removeWindow(second);
  stacker.removeWindow(next);
  EXPECT_EQ(stacker.count(), 0u);
  auto third = make();
  stacker.addAndPositionWindow(third);  // an empty stacker centres again
  EXPECT_EQ(third->frame(), expectedFirst->frame());
  EXPECT_EQ(stacker.windows().count(third), 1u);
}

}  // namespace
}  // namespace kestrun
