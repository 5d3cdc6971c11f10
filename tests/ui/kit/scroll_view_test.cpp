// The scroll view: scroll events reach the document first and then move the clip, with elastic
// edges during a gesture that spring back when it ends; the scrollers follow; floating subviews
// stay put.
#include "ui/kit/scroll_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventPhase;
using kui::Point;
using kui::Rect;
using kui::ScrollView;
using kui::Size;
using kui::View;

// A document that notes the phases of the scroll events it sees and passes them on.
class Document : public View {
 public:
  using View::View;
  void scrollWheel(const Event& event) override {
    phases.push_back(event.phase);
    View::scrollWheel(event);
  }
  std::vector<EventPhase> phases;
};

class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(Size{300, 400});
    scroll = std::make_shared<ScrollView>();
    scroll->setHasVerticalScroller(true);
    window->setContentView(scroll);
    document = std::make_shared<Document>(Rect(0, 0, 300, 2000));
    scroll->setDocumentView(document);
    kui::NotificationCenter::defaultCenter().addObserver(
        this, kui::kViewBoundsDidChangeNotification, scroll->contentView().get(),
        [this](const kui::Notification&) { origins.push_back(y()); });
  }
  void TearDown() override { kui::NotificationCenter::defaultCenter().removeObserver(this); }

  double y() const { return scroll->contentView()->bounds().minY(); }
  void send(double dy, EventPhase phase, EventPhase momentum = EventPhase::kNone) {
    Event event = Event::scroll({100, 100}, 0, dy, phase, 0, momentum);
    event.hasPreciseScrollingDeltas = true;
    window->sendEvent(event);
  }

  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<Document> document;
  std::vector<double> origins;
};

TEST_F(ScrollViewTest, TheDocumentSeesEachEventBeforeTheClipMoves) {
  send(-100, EventPhase::kBegan);
  send(-50, EventPhase::kChanged);
  send(0, EventPhase::kEnded);
  EXPECT_EQ(document->phases,
            (std::vector<EventPhase>{EventPhase::kBegan, EventPhase::kChanged, EventPhase::kEnded}));
  EXPECT_EQ(y(), 150);
  EXPECT_EQ(origins, (std::vector<double>{100, 150}));
  EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 150, 300, 400));
  // The knob: a fifth of the slot, 150 of the 1600 points the clip can travel.
  EXPECT_DOUBLE_EQ(scroll->verticalScroller()->knobProportion(), 0.2);
  EXPECT_DOUBLE_EQ(scroll->verticalScroller()->doubleValue(), 150.0 / 1600);
}

TEST_F(ScrollViewTest, ElasticEdgesStretchDuringAGestureAndSpringBack) {
  send(40, EventPhase::kBegan);  // pulled down past the top: half of it shows
  EXPECT_EQ(y(), -20);
  send(40, EventPhase::kChanged);
  EXPECT_EQ(y(), -40);
  send(-20, EventPhase::kChanged);  // back towards the edge, still stretched
  EXPECT_EQ(y(), -30);
  send(0, EventPhase::kEnded);
  EXPECT_EQ(y(), 0);
  EXPECT_EQ(origins.back(), 0);
  // The spring back animates what shows.
  EXPECT_NE(scroll->contentView()->layer().animation("bounds"), nullptr);

  // The stretch is at most half the clip's height.
  send(5000, EventPhase::kBegan);
  EXPECT_EQ(y(), -200);
  send(0, EventPhase::kCancelled);
  EXPECT_EQ(y(), 0);

  // Momentum and a plain wheel stop at the edges.
  send(0, EventPhase::kNone, EventPhase::kBegan);
  send(-5000, EventPhase::kNone, EventPhase::kChanged);
  EXPECT_EQ(y(), 1600);
  send(300, EventPhase::kNone);
  EXPECT_EQ(y(), 1300);
  Event wheel = Event::scroll({100, 100}, 0, 3, EventPhase::kNone);  // lines of 10 points
  wheel.hasPreciseScrollingDeltas = false;
  window->sendEvent(wheel);
  EXPECT_EQ(y(), 1270);
}

TEST_F(ScrollViewTest, NoElasticityKeepsWithinTheDocument) {
  scroll->setVerticalScrollElasticity(kui::ScrollElasticity::kNone);
  send(40, EventPhase::kBegan);
  EXPECT_EQ(y(), 0);
  // Horizontal scrolling of a document no wider than the clip does nothing.
  Event sideways = Event::scroll({100, 100}, -80, 0, EventPhase::kBegan);
  sideways.hasPreciseScrollingDeltas = true;
  window->sendEvent(sideways);
  EXPECT_EQ(scroll->contentView()->bounds().minX(), 0);
}

TEST_F(ScrollViewTest, ScrollersAndFloatingSubviews) {
  EXPECT_FALSE(scroll->verticalScroller()->isHidden());
  // Overlay scrollers lie over the clip; legacy ones take room from it.
  EXPECT_EQ(scroll->contentView()->frame(), Rect(0, 0, 300, 400));
  scroll->setScrollerStyle(kui::ScrollerStyle::kLegacy);
  EXPECT_EQ(scroll->contentView()->frame(), Rect(0, 0, 285, 400));
  EXPECT_EQ(scroll->verticalScroller()->frame(), Rect(285, 0, 15, 400));
  // A document that fits hides an autohiding scroller.
  document->setFrameSize({300, 300});
  scroll->contentView()->documentFrameDidChange();
  EXPECT_TRUE(scroll->verticalScroller()->isHidden());
  EXPECT_EQ(scroll->contentView()->frame(), Rect(0, 0, 300, 400));

  auto pill = std::make_shared<View>(Rect(100, 350, 100, 30));
  scroll->addFloatingSubview(pill, kui::ScrollAxis::kVertical);
  document->setFrameSize({300, 2000});
  scroll->contentView()->documentFrameDidChange();
  send(-500, EventPhase::kChanged);
  EXPECT_EQ(pill->frame(), Rect(100, 350, 100, 30));
  EXPECT_EQ(window->contentView()->hitTest({150, 360}), pill.get());
}

// The document shows only inside the clip: what scrolled out of it is cut away on screen.
TEST_F(ScrollViewTest, TheClipCutsTheDocument) {
  document->layer().setBackgroundColor(kui::Color::white());
  scroll->contentView()->scrollToPoint({0, 100});
  kui::RecordingDrawContext context;
  kui::renderLayer(scroll->contentView()->layer(), context);
  std::vector<std::string> expected = {"save", "translate(0, -100)", "clip rect(0, 100, 300, 400)", "save",
                                       "fill rect(0, 0, 300, 2000) #FFFFFFFF", "restore", "restore"};
  EXPECT_EQ(context.operations(), expected);
}

}  // namespace
