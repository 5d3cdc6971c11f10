/*
 * Drives the action bar with made-up mouse events and a main loop that the tests advance
 * themselves, then checks what the bar tells its target. The fixture connects a TestBar to a
 * Target, gives the bar its fitting size and lays it out; that has to come before any event,
 * because event points are taken from the button frames. A press goes to a button, the bar sends
 * its action, and the target reads the bar's state into a Report. Tests compare whole report
 * lists, so an extra, lost or reordered action fails them.
 */
#include "app/controls/action_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/kt_button.h"
#include "app/controls/palette.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace kestrun {
namespace {

using std::chrono::milliseconds;

// Pictures named after gesture and state, 30 + gesture wide and 20 high.
class TestBar : public KTActionBarView {
 public:
  // The default zero size leaves the buttons at the size of their pictures; a non-zero size such
  // as 44 x 40 overrides the pictures.
  TestBar(kui::Size size = {0, 0}, double spacing = 0) : size_(size), spacing_(spacing) {}

  // The base runs first so that installConstraints() works on a bar whose subviews have been set
  // up.
  void initializeSubviews() override {
    KTActionBarView::initializeSubviews();
    installConstraints();
  }
  kui::Image imageForGesture(GestureState gesture, int state) const override {
    const int number = static_cast<int>(gesture);
    // Gesture 5 in state 0 gives "g5-0" at 35 x 20. The differing widths let the layout test
    // notice two buttons that have changed places.
    return {"g" + std::to_string(number) + "-" + std::to_string(state), {30.0 + number, 20}};
  }
  kui::Size buttonSizeForGesture(GestureState) const override { return size_; }
  double buttonSpacing() const override { return spacing_; }

 private:
  kui::Size size_;
  double spacing_;
};

// What the bar said about one action, copied while that action was being handled. The bar's own
// answers change with the next click, so they can't be read afterwards.
struct Report {
  int gesture;
  bool right;
  bool longPress;
  // Taken inside the action handler, so true means the button was already on when the target was
  // called.
  bool buttonOn;

  bool operator==(const Report&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Report.
// A long press on 3 prints as "{3 long on}".
void PrintTo(const Report& r, std::ostream* out) {
  *out << "{" << r.gesture << (r.right ? " right" : "") << (r.longPress ? " long" : "")
       << (r.buttonOn ? " on" : "") << "}";
}

class Target : public kui::Responder {
 public:
  Target() {
    // The cast holds because the fixture makes this object the target of a KTActionBarView and of
    // nothing else. buttonClicked() is dereferenced unchecked, so the bar must have a clicked
    // button whenever it sends the action.
    handleAction("barClicked", [this](kui::Responder* sender) {
      auto* bar = static_cast<KTActionBarView*>(sender);
      reports.push_back({static_cast<int>(bar->gestureClicked()), bar->didRightClick(), bar->didLongClick(),
                         bar->buttonClicked()->state() == kui::kOnState});
    });
  }

  std::vector<Report> reports;
};

class ActionBarTest : public ::testing::Test {
 protected:
  ActionBarTest() : bar(KTActionBarView::create<TestBar>()) {
    bar->setTarget(&target);
    bar->setAction("barClicked");
    // The bar takes exactly its fitting size, so the layout that follows has no spare width to
    // hand out.
    bar->setFrame(kui::Rect(kui::Point(0, 0), bar->fittingSize()));
    bar->layoutSubtreeIfNeeded();
  }

  // A mouse event at the middle of the button (the bar lies at the origin of its tree).
  static kui::Event at(kui::EventType type, const kui::View& button) {
    // For the first button, framed (0, 0, 35, 20), the event lands at (17.5, 10).
    kui::Rect frame = button.frame();
    return kui::Event::mouse(type, {frame.midX(), frame.midY()});
  }
  // Takes gesture numbers 1 to 5; for others the lookup gives null, which is dereferenced here. No
  // time passes between press and release, so this can't become a long press.
  void click(int gesture) {
    ActionBarButton& button = *bar->buttonForGesture(static_cast<GestureState>(gesture));
    button.mouseDown(at(kui::EventType::kLeftMouseDown, button));
    button.mouseUp(at(kui::EventType::kLeftMouseUp, button));
  }

  // Member order matters: the loop and the target are built before the bar and destroyed after the
  // fixture lets go of it, so the bar's target pointer stays valid until then.
  kui::testing::ScopedMainLoop loop;
  Target target;
  std::shared_ptr<TestBar> bar;
};

TEST_F(ActionBarTest, BuildsFiveButtonsInDisplayOrder) {
  // Display order differs from numeric order, so position i and gesture number must not be mixed
  // up when reading the checks below.
  const int order[] = {5, 1, 4, 2, 3};
  ASSERT_EQ(bar->buttons().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const int gesture = order[i];
    const auto state = static_cast<GestureState>(gesture);
    SCOPED_TRACE(gesture);
    ActionBarButton& button = *bar->buttons()[i];
    EXPECT_EQ(bar->buttonForGesture(state), &button);
    EXPECT_EQ(bar->buttonForGestureState(state), &button);
    EXPECT_EQ(button.gestureState(), state);
    EXPECT_EQ(button.owner(), bar);
    EXPECT_EQ(button.superview(), bar.get());
    const std::string name = "g" + std::to_string(gesture);
    // The last digit is the state passed to imageForGesture(): 0 for active, 1 for inactive, 2 for
    // pressed. A new button is off and therefore shows the "-1" picture.
    EXPECT_EQ(button.activeImage().name, name + "-0");
    EXPECT_EQ(button.inactiveImage().name, name + "-1");
    EXPECT_EQ(button.pressedImage().name, name + "-2");
    EXPECT_EQ(button.state(), kui::kOffState);
    EXPECT_EQ(button.image().name, name + "-1");
    EXPECT_TRUE(button.discoverable());
    EXPECT_EQ(button.keyEquivalentModifierMask(), kui::kCommandKeyMask);
    // The shortcut is the hint's alone: the keyboard does not click the button.
    EXPECT_EQ(button.kui::Button::keyEquivalent(), "");
    EXPECT_EQ(button.keyEquivalentBorderColor(), PellavineColor::colorForGestureState(state));
    EXPECT_EQ(button.keyEquivalentTextColor(), PellavineColor::colorForGestureState(state));
  }
  EXPECT_EQ(bar->buttonForGesture(GestureState::Defer)->keyEquivalent(), "d");
  EXPECT_EQ(bar->buttonForGesture(GestureState::Archive)->keyEquivalent(), "\r");
  // The values just outside 1 to 5, and a negative one, find no button instead of falling back to
  // some default.
  for (int none : {0, 6, -1})
    EXPECT_EQ(bar->buttonForGesture(static_cast<GestureState>(none)), nullptr) << none;
}

TEST_F(ActionBarTest, DeferHintReadsDInYellow) {
  ActionBarButton& defer = *bar->buttonForGesture(GestureState::Defer);
  // The hint layer is read after this post, since the notification is what brings the hint up.
  kui::NotificationCenter::defaultCenter().post(KTShowHotkeyNotification);
  ASSERT_NE(defer.hintLayer(), nullptr);
  kui::RecordingDrawContext context;
  defer.drawLayer(*defer.hintLayer(), context);
  const std::string yellow = PellavineColor::kestrunYellowColor().hex();
  const std::vector<std::string>& operations = context.operations();
  // Stops the test here on a wrong count, because operations 2 and 3 are indexed next.
  ASSERT_EQ(operations.size(), 5u) << ::testing::PrintToString(operations);
  EXPECT_NE(operations[2].find(yellow), std::string::npos) << operations[2];  // the border
  // rfind() with position 0 is a starts-with test. The key equivalent is the lower-case "d", yet
  // the hint must draw a capital.
  EXPECT_EQ(operations[3].rfind("text \"D\" at", 0), 0u) << operations[3];
  EXPECT_NE(operations[3].find(yellow), std::string::npos) << operations[3];
}

TEST_F(ActionBarTest, ButtonsSitInOneRow) {
  // Each button at its on picture's size (31 to 35 wide), no spacing, the bar as high as them.
  EXPECT_EQ(bar->frame(), kui::Rect(0, 0, 35 + 31 + 34 + 32 + 33, 20));
  // Each x is the sum of the widths before it: 35, 35 + 31 = 66, 66 + 34 = 100, 100 + 32 = 132.
  const kui::Rect frames[] = {
      {0, 0, 35, 20}, {35, 0, 31, 20}, {66, 0, 34, 20}, {100, 0, 32, 20}, {132, 0, 33, 20}};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(bar->buttons()[i]->frame(), frames[i]) << i;

  // A fixed size and spacing: the bar fits five 44 x 40 buttons 6 apart and lays them out so.
  auto sized = KTActionBarView::create<TestBar>(kui::Size(44, 40), 6);
  EXPECT_EQ(sized->fittingSize(), kui::Size(5 * 44 + 4 * 6, 40));
  sized->setFrame(kui::Rect(0, 0, 244, 40));
  sized->layoutSubtreeIfNeeded();
  for (size_t i = 0; i < 5; ++i) {
    // The step of 50 is one width plus one gap, 44 + 6, so the last button starts at 200 and ends
    // at 244, the bar's right edge.
    EXPECT_EQ(sized->buttons()[i]->frame(), kui::Rect(50.0 * i, 0, 44, 40)) << i;
  }
}

// A second click on a button that is on never turns it off. Gestures 1 and 5 report it again,
// while 2, 3 and 4 stay silent.
TEST_F(ActionBarTest, ClickingTheButtonThatIsOn) {
  struct Row {
    int gesture;
    bool reportedAgain;
  };
  // Gesture 5 comes last because the checks after the loop expect List to be the button left on.
  const Row rows[] = {{2, false}, {3, false}, {4, false}, {1, true}, {5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.gesture);
    target.reports.clear();
    click(row.gesture);  // off: reported, and turned on
    EXPECT_EQ(target.reports, (std::vector<Report>{{row.gesture, false, false, true}}));
    click(row.gesture);
    std::vector<Report> expected = {{row.gesture, false, false, true}};
    if (row.reportedAgain) expected.push_back({row.gesture, false, false, true});
    EXPECT_EQ(target.reports, expected);
    EXPECT_EQ(bar->buttonForGesture(static_cast<GestureState>(row.gesture))->state(), kui::kOnState);
    EXPECT_EQ(bar->buttonForGesture(static_cast<GestureState>(row.gesture))->image().name,
              "g" + std::to_string(row.gesture) + "-0");
  }
  // One button on at a time.
  int on = 0;
  for (const auto& button : bar->buttons()) on += button->state() == kui::kOnState;
  EXPECT_EQ(on, 1);
  EXPECT_EQ(bar->buttonClicked(), bar->buttonForGesture(GestureState::List));
}

TEST_F(ActionBarTest, RightClickAndLongPressSkipBackToInbox) {
  for (int gesture : {5, 1, 4, 2, 3}) {
    SCOPED_TRACE(gesture);
    ActionBarButton& button = *bar->buttonForGesture(static_cast<GestureState>(gesture));

    // Starts each press from an all-off bar; otherwise the button left on by the previous press
    // could change what is reported.
    bar->turnOffAll();
    target.reports.clear();
    button.rightMouseDown(at(kui::EventType::kRightMouseDown, button));
    std::vector<Report> right;
    // Gesture 4 is the inbox button: a right click on it must reach the target not even once.
    if (gesture != 4) right.push_back({gesture, true, false, true});
    EXPECT_EQ(target.reports, right);

    bar->turnOffAll();
    target.reports.clear();
    button.mouseDown(at(kui::EventType::kLeftMouseDown, button));
    // The full second passes before the mouse-up, so the long press comes from the timer and not
    // from the release.
    loop->advance(milliseconds(1000));
    button.mouseUp(at(kui::EventType::kLeftMouseUp, button));
    std::vector<Report> longPress;
    if (gesture != 4) longPress.push_back({gesture, false, true, true});
    EXPECT_EQ(target.reports, longPress);
    EXPECT_EQ(button.state(), gesture != 4 ? kui::kOnState : kui::kOffState);
  }
}

TEST_F(ActionBarTest, TurnOnWithoutAButtonTurnsAllOff) {
  for (int gesture : {0, 6}) {
    SCOPED_TRACE(gesture);
    bar->turnOn(GestureState::Trash);
    // Disabled on purpose, to show that turning on a gesture without a button also enables the
    // buttons again, besides turning them off.
    bar->buttonForGesture(GestureState::Defer)->setEnabled(false);
    bar->turnOn(static_cast<GestureState>(gesture));
    for (const auto& button : bar->buttons()) {
      EXPECT_EQ(button->state(), kui::kOffState);
      EXPECT_TRUE(button->isEnabled());
    }
  }
  bar->turnOn(GestureState::Archive);
  bar->turnOn(GestureState::List);
  EXPECT_EQ(bar->buttonForGesture(GestureState::Archive)->state(), kui::kOffState);
  EXPECT_EQ(bar->buttonForGesture(GestureState::List)->state(), kui::kOnState);
  // turnOn() changes states without sending the action, however often it was called above.
  EXPECT_TRUE(target.reports.empty());
}

TEST_F(ActionBarTest, HoldingASecondIsOneLongPressAndNoClick) {
  ActionBarButton& trash = *bar->buttonForGesture(GestureState::Trash);
  int announced = 0;
  // The centre is shared and the lambda refers to a local variable, so the observer has to be
  // removed before this test returns.
  kui::NotificationCenter::defaultCenter().addObserver(this, KTButtonClickNotification, &trash,
                                                       [&](const kui::Notification&) { ++announced; });
  trash.mouseDown(at(kui::EventType::kLeftMouseDown, trash));
  ASSERT_TRUE(trash.mouseDownTime().has_value());
  // 999 ms gives nothing and one more millisecond gives the report, which pins the limit at
  // exactly 1000 ms.
  loop->advance(milliseconds(999));
  EXPECT_TRUE(target.reports.empty());
  loop->advance(milliseconds(1));
  EXPECT_EQ(target.reports, (std::vector<Report>{{3, false, true, true}}));
  // The long press clears the press time itself, before the release. The mouse-up further down
  // then adds no click.
  EXPECT_FALSE(trash.mouseDownTime().has_value());
  // Holding on for five more seconds shows that the timer fires once and doesn't repeat.
  loop->advance(milliseconds(5000));
  trash.mouseUp(at(kui::EventType::kLeftMouseUp, trash));
  EXPECT_EQ(target.reports.size(), 1u);
  EXPECT_EQ(announced, 1);

  // Released before the second: one click at the mouse-up, and the timer is gone.
  bar->turnOffAll();
  target.reports.clear();
  trash.mouseDown(at(kui::EventType::kLeftMouseDown, trash));
  loop->advance(milliseconds(400));
  trash.mouseUp(at(kui::EventType::kLeftMouseUp, trash));
  // Goes well past the one-second limit after a release at 400 ms; a timer left running would add
  // a second report here.
  loop->advance(milliseconds(2000));
  EXPECT_EQ(target.reports, (std::vector<Report>{{3, false, false, true}}));
  kui::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ActionBarTest, PressDraggedOffIsNeitherLongPressNorClick) {
  ActionBarButton& archive = *bar->buttonForGesture(GestureState::Archive);
  archive.mouseDown(at(kui::EventType::kLeftMouseDown, archive));
  // The point (500, 500) is far outside the bar, which is 165 x 20.
  archive.mouseDragged(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {500, 500}));
  loop->advance(milliseconds(1500));
  archive.mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, {500, 500}));
  EXPECT_TRUE(target.reports.empty());
  EXPECT_EQ(archive.state(), kui::kOffState);
  EXPECT_FALSE(archive.mouseDownTime().has_value());

  // A short press released outside ends the press as well.
  archive.mouseDown(at(kui::EventType::kLeftMouseDown, archive));
  // Makes sure the press was registered, so that the empty time after the release means it was
  // cleared and not that it was never set.
  ASSERT_TRUE(archive.mouseDownTime().has_value());
  archive.mouseDragged(kui::Event::mouse(kui::EventType::kLeftMouseDragged, {500, 500}));
  archive.mouseUp(kui::Event::mouse(kui::EventType::kLeftMouseUp, {500, 500}));
  EXPECT_FALSE(archive.mouseDownTime().has_value());

  // A disabled button takes no press at all, and holding it is no long press.
  archive.setEnabled(false);
  archive.mouseDown(at(kui::EventType::kLeftMouseDown, archive));
  EXPECT_FALSE(archive.mouseDownTime().has_value());
  loop->advance(milliseconds(1500));
  archive.mouseUp(at(kui::EventType::kLeftMouseUp, archive));
  EXPECT_TRUE(target.reports.empty());
}

TEST_F(ActionBarTest, PerformClickReportsAClick) {
  bar->buttonForGesture(GestureState::Inbox)->performClick();
  EXPECT_EQ(target.reports, (std::vector<Report>{{4, false, false, true}}));
  // Without a target the bar still turns the button on.
  bar->setTarget(nullptr);
  bar->buttonForGesture(GestureState::Defer)->performClick();
  // The count is still 1 from the inbox click, so the click on Defer didn't reach the old target.
  EXPECT_EQ(target.reports.size(), 1u);
  EXPECT_EQ(bar->buttonForGesture(GestureState::Defer)->state(), kui::kOnState);
  EXPECT_EQ(bar->gestureClicked(), GestureState::Defer);
}

}  // namespace
}  // namespace kestrun
