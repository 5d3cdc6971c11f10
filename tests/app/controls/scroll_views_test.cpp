// The scroll views: the scroller's inset frame, its pill knob and missing slot, who may use the
// overlay style; the tracked scroll view's tracking area, gestures and swallowed drags.
#include "app/controls/scroll_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/view_controller.h"
#include "ui/kit/window.h"

namespace {

using kestrun::KSScroller;
using kestrun::KSScrollView;
using kestrun::TrackedScrollView;
using kui::Event;
using kui::EventType;
using kui::Rect;
using kui::Size;

// Changes nothing but the type: overlay compatibility depends on the scroller's exact class, so
// even an empty subclass is refused.
class DerivedScroller : public KSScroller {};

TEST(KSScrollViewTest, ItsVerticalScrollerIsAnInsetOverlayKSScroller) {
  kui::testing::ScopedMainLoop loop;
  auto window = std::make_shared<kui::Window>(Size{300, 500});
  auto scroll = std::make_shared<KSScrollView>();
  window->setContentView(scroll);
  scroll->setHasVerticalScroller(true);
  scroll->setAutohidesScrollers(false);
  ASSERT_NE(std::dynamic_pointer_cast<KSScroller>(scroll->verticalScroller()), nullptr);
  EXPECT_EQ(scroll->scrollerStyle(), kui::ScrollerStyle::kOverlay);
  EXPECT_EQ(scroll->verticalScroller()->scrollerStyle(), kui::ScrollerStyle::kOverlay);
  // The 500-point height loses 8 at each end, so y = 8 and the height is 500 - 16 = 484. The
  // 11-point width sits against the right edge: 300 - 11 = 289.
  EXPECT_EQ(scroll->verticalScroller()->frame(), Rect(289, 8, 11, 484));

  EXPECT_TRUE(scroll->verticalScroller()->isCompatibleWithOverlayScrollers());
  // Installing a scroller that can't use the overlay style puts that scroller in the legacy style,
  // though the scroll view was using overlay until now.
  scroll->setVerticalScroller(std::make_shared<DerivedScroller>());
  EXPECT_FALSE(scroll->verticalScroller()->isCompatibleWithOverlayScrollers());
  EXPECT_EQ(scroll->verticalScroller()->scrollerStyle(), kui::ScrollerStyle::kLegacy);

  // A 10-point height can't give up 16: it stops at 0 instead of going to -6, while the origin
  // still moves down to 8.
  KSScroller tiny;
  tiny.setFrame(Rect(0, 0, 11, 10));
  EXPECT_EQ(tiny.frame(), Rect(0, 8, 11, 0));
}

TEST(KSScrollerTest, TheKnobIsAPillAndThereIsNoSlot) {
  struct Case {
    Rect frame;  // as given; the scroller keeps it less 8 at each end
    std::string drawn;
  };
  // A knob of half the length, at the start: 484 / 2 = 242 points long.
  const std::vector<Case> cases = {
      {Rect(0, 0, 11, 500), "fill roundedRect((6, 0, 4, 242) radii 2 2 2 2) #0000001A"},
      {Rect(0, 0, 15, 500), "fill roundedRect((5, 0, 6, 242) radii 3 3 3 3) #00000033"},
      {Rect(0, 0, 500, 27), "fill roundedRect((0, 6, 250, 6) radii 3 3 3 3) #0000001A"},
  };
  // The radii are half the knob's thickness, 4 / 2 = 2 and 6 / 2 = 3, which makes the ends round.
  // The inset applies to the height even when the scroller lies flat: 27 - 16 leaves 11, while the
  // length keeps all 500 points and the knob gets 250.
  for (const Case& c : cases) {
    KSScroller scroller;
    scroller.setFrame(c.frame);
    scroller.setKnobProportion(0.5);
    kui::RecordingDrawContext context;
    scroller.drawRect(context, scroller.bounds());
    // Comparing the complete list is what shows that no slot is painted: a slot would add a second
    // operation.
    EXPECT_EQ(context.operations(), (std::vector<std::string>{c.drawn}));
  }
}

// A controller that records what reaches it.
class Controller : public kui::ViewController, public kestrun::ScrollGestureReceiver {
 public:
  // The handlers write a word and don't call the base class, so nothing travels further up the
  // responder chain and heard keeps the calls in order.
  void mouseEntered(const Event&) override { heard.push_back("entered"); }
  void mouseExited(const Event&) override { heard.push_back("exited"); }
  void mouseMoved(const Event&) override { heard.push_back("moved"); }
  void mouseDragged(const Event&) override { heard.push_back("dragged"); }
  void swipeWithEvent(const Event&) override { heard.push_back("swipe"); }
  void touchesBeganWithEvent(const Event&) override { heard.push_back("began"); }
  void touchesMovedWithEvent(const Event&) override { heard.push_back("touchMoved"); }
  void touchesCancelledWithEvent(const Event&) override { heard.push_back("cancelled"); }
  void touchesEndedWithEvent(const Event&) override { heard.push_back("ended"); }
  std::vector<std::string> heard;
};

// A 300 x 300 window; the tracked scroll view fills its left half.
class TrackedScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(Size{300, 300});
    auto content = std::make_shared<kui::View>(Rect(0, 0, 300, 300));
    window->setContentView(content);
    scroll = std::make_shared<TrackedScrollView>(Rect(0, 0, 100, 300));
    content->addSubview(scroll);
    scroll->setViewController(controller);
  }
  // Goes through the window, so that the tracking area decides whether a move also enters or
  // leaves the view.
  void move(double x, double y) { window->sendEvent(Event::mouse(EventType::kMouseMoved, {x, y})); }

  // Declared first, so the loop exists before the window and the views and is destroyed after
  // them.
  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<TrackedScrollView> scroll;
  std::shared_ptr<Controller> controller = std::make_shared<Controller>();
};

TEST_F(TrackedScrollViewTest, OneTrackingAreaOverTheViewReportsToTheControllerOfTheMoment) {
  // Two resizes in a row: the area is replaced, not added to, so one is left and it has the last
  // width, 120.
  scroll->setFrame(Rect(0, 0, 150, 300));
  scroll->setFrame(Rect(0, 0, 120, 300));
  ASSERT_EQ(scroll->trackingAreas().size(), 1u);
  const kui::TrackingArea& area = scroll->trackingAreas()[0];
  EXPECT_EQ(area.options, 579u);  // entered and exited, moved, in the active app, visible rect
  EXPECT_EQ(area.rect, Rect(0, 0, 120, 300));

  // (50, 50) enters the 120-point-wide view and counts as a move too; (60, 50) only moves; (200,
  // 50) is outside, so it gives an exit and no move.
  move(50, 50);
  move(60, 50);
  move(200, 50);
  EXPECT_EQ(controller->heard, (std::vector<std::string>{"entered", "moved", "moved", "exited"}));
  EXPECT_EQ(scroll->viewController(), controller);
  EXPECT_EQ(scroll->nextResponder(), window->contentView().get());  // not spliced into the chain
  // The cast reaches kui::View's own viewController(), a different function from the scroll
  // view's. It stays null because setViewController on the scroll view doesn't attach the
  // controller in the kit's sense.
  EXPECT_EQ(static_cast<kui::View&>(*scroll).viewController(), nullptr);

  auto successor = std::make_shared<Controller>();
  // Events go to whichever controller is set when they arrive, so the swap needs no new tracking
  // area and the first controller stays at its 4 entries.
  scroll->setViewController(successor);
  move(50, 50);
  EXPECT_EQ(successor->heard, (std::vector<std::string>{"entered", "moved"}));
  EXPECT_EQ(controller->heard.size(), 4u);

  successor.reset();  // the view holds its controller weakly
  EXPECT_EQ(scroll->viewController(), nullptr);
  move(60, 50);
  move(200, 50);  // reported to nobody
}

TEST_F(TrackedScrollViewTest, GesturesGoToTheControllerAndDragsNowhere) {
  // One drag event serves all the handlers, since the test looks at which method is called and not
  // at the event's type.
  Event event = Event::mouse(EventType::kLeftMouseDragged, {50, 50});
  scroll->swipeWithEvent(event);
  scroll->touchesBeganWithEvent(event);
  scroll->touchesMovedWithEvent(event);
  scroll->touchesCancelledWithEvent(event);
  scroll->touchesEndedWithEvent(event);
  // With the controller as next responder, a drag passed up the chain would add "dragged" to
  // heard. Its absence shows that the scroll view keeps the drag to itself.
  scroll->setNextResponder(controller.get());
  scroll->mouseDragged(event);
  EXPECT_EQ(controller->heard,
            (std::vector<std::string>{"swipe", "began", "touchMoved", "cancelled", "ended"}));
  // The next responder was given as a raw pointer, so it is cleared while the controller still
  // exists.
  scroll->setNextResponder(nullptr);

  auto plain = std::make_shared<kui::ViewController>();  // hears no gestures: nothing happens
  scroll->setViewController(plain);
  scroll->swipeWithEvent(event);
  // Still the five from above: the swipe didn't fall back to the earlier controller either.
  EXPECT_EQ(controller->heard.size(), 5u);
}

}  // namespace
