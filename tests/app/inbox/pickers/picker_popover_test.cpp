// The picker base: what each way of closing reports and in which order, placement of the bubble,
// its look, the class-wide open set and its release a turn after dismissal, the next step's view.
#include "app/inbox/pickers/picker_popover.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "ui/kit/constraint.h"
#include "ui/kit/event.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/popover.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace {

using kestrun::PickerPopover;
using kui::Point;
using kui::PopoverSide;
using kui::Rect;
using kui::Size;

using Log = std::vector<std::string>;

// Accepting first responder lets a window give such a view the keyboard, which the tests then read
// back through firstResponder().
class FocusView : public kui::View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
};

// A view without a frame whose fitting size is `size`.
std::shared_ptr<kui::View> unsizedView(Size size) {
  auto view = std::make_shared<FocusView>();
  // With the frame left out, these two equalities are what a fitting size can be worked out from;
  // for {120, 40} the placement test expects a content 120 wide and 40 high.
  view->addConstraints({kui::Constraint::size(view.get(), kui::LayoutAttribute::kWidth,
                                              kui::LayoutRelation::kEqual, size.width),
                        kui::Constraint::size(view.get(), kui::LayoutAttribute::kHeight,
                                              kui::LayoutRelation::kEqual, size.height)});
  return view;
}

// Writes what a picker's delegate hears, one line per message, after the picker's name.
class RecordingDelegate : public kestrun::PickerPopoverDelegate {
 public:
  // The log is held by reference and is the same one the picker and the onComplete callbacks write
  // to, so a single comparison checks the order between all three sources. It must outlive the
  // delegate.
  RecordingDelegate(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

  void popoverDidFinishPickingWithSnoozeType(int snoozeType) override {
    add("snooze " + std::to_string(snoozeType));
  }
  void popoverDidFinishPickingWithDate(double date) override { add("date " + std::to_string(date)); }
  void popoverDidFinishPickingWithListID(const std::string& listID) override { add("list " + listID); }
  // Of the whole rule just the item ID is written, enough to tell which message came.
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string& itemID, int, const std::string&,
                                                  const std::string&, kestrun::ItemState, int,
                                                  std::optional<double>, const std::string&) override {
    add("rule " + itemID);
  }
  void popoverDidHandleAutoSwipeSuggetion(bool accepted, const std::string& itemID) override {
    add(std::string(accepted ? "accepted " : "ignored ") + itemID);
  }
  void popoverDidCancel() override { add("didCancel"); }
  void popoverDidComplete() override { add("didComplete"); }

 private:
  void add(const std::string& line) { log_.push_back(name_ + " " + line); }

  std::string name_;
  Log& log_;
};

// A picker with a view of `size` (none: built without a frame, fitting 120 by 40), which stops its
// work before the base closes it, as the list picker ends its query.
class TestPicker : public PickerPopover {
 public:
  // An empty size selects the view without a frame; leaving the argument out gives a 200 by 100
  // view.
  TestPicker(std::string name, Log& log, std::optional<Size> size = Size{200, 100})
      : name_(std::move(name)), log_(log), size_(size), delegate_(name_, log) {
    // The delegate is a member of the picker itself, so a picker kept alive by the open set alone
    // still has somewhere to report.
    setDelegate(&delegate_);
  }

  // Builds the view on the first call and stores it in the base, whose getter is empty until then.
  // Later calls give the same object, which the tests rely on when they compare the bubble's
  // content with pickerView() by pointer.
  std::shared_ptr<kui::View> pickerView() override {
    if (!PickerPopover::pickerView())
      setPickerView(size_ ? std::make_shared<FocusView>(Rect({0, 0}, *size_)) : unsizedView({120, 40}));
    return PickerPopover::pickerView();
  }
  void dismissPopoverCanceled(bool cancelled) override {
    // Written before the base runs, while isOpen() still holds. A second dismissal finds the
    // picker closed and adds no line, and neither does dismissing a picker that was not presented.
    if (isOpen()) log_.push_back(name_ + " stops");
    PickerPopover::dismissPopoverCanceled(cancelled);
  }
  // What a picker does when the user picks a list: the result, then done.
  void pick(const std::string& listID) {
    // The result has to go out before the dismissal, because the dismissal sends didComplete: the
    // log then reads "list Home", "stops", "didComplete".
    delegate()->popoverDidFinishPickingWithListID(listID);
    dismissPopoverCanceled(false);
  }

 private:
  // name_ must stay declared before delegate_. Members are initialised in declaration order, and
  // the delegate copies name_ after the constructor's parameter has been moved from.
  std::string name_;
  Log& log_;
  std::optional<Size> size_;
  RecordingDelegate delegate_;
};

// Together with the class below this makes a chain TestPicker, OtherPicker, DerivedOtherPicker, so
// that dismissal by class can be tried from above and from below.
class OtherPicker : public TestPicker {
 public:
  using TestPicker::TestPicker;
};

class DerivedOtherPicker : public OtherPicker {
 public:
  using OtherPicker::OtherPicker;
};

// Its keyboard goes to a field inside its view.
class FieldPicker : public TestPicker {
 public:
  using TestPicker::TestPicker;

  // Creates the field on the first call and puts it into the view, which pickerView() builds if
  // need be. Keeping it in field_ means later calls neither add a second field nor change the
  // pointer the test compares.
  std::shared_ptr<kui::View> firstResponderTarget() override {
    if (!field_) {
      field_ = std::make_shared<FocusView>(Rect(10, 10, 50, 20));
      pickerView()->addSubview(field_);
    }
    return field_;
  }

 private:
  std::shared_ptr<kui::View> field_;
};

// The fixture owns the main loop, the parent window and the log. Work put off to a later turn runs
// when a test drains the loop, so a test can look at the state both before and after that turn.
class PickerPopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Content at (100, 122) on the screen: the window's point (x, y) is (100 + x, 122 + y).
    parent = std::make_shared<kui::Window>(Rect(100, 122, 800, 600), kui::kWindowStyleTitled);
    parent->makeKeyAndOrderFront();
  }
  void TearDown() override {
    // The open set belongs to the class and not to the fixture. Without this a picker left open by
    // one test would still be there in the next, holding a reference to a log that is gone.
    PickerPopover::reset();
    parent->close();
  }

  template <class Picker = TestPicker>
  std::shared_ptr<Picker> make(const std::string& name, std::optional<Size> size = Size{200, 100}) {
    // A picker has to be owned by a shared_ptr from the start, since the open set shares its
    // ownership once it is presented.
    return std::make_shared<Picker>(name, log, size);
  }
  // Presents below (300, 200) with an arrow; onComplete writes its line.
  void present(PickerPopover& picker, const std::string& name) {
    // The 5 is the distance from the point to the bubble. The callback copies the name, because it
    // may run long after the caller's string has gone, and reaches the log through the fixture.
    picker.presentAtPoint({300, 200}, parent, PopoverSide::kBelow, 5, true, true, false,
                          [this, name] { log.push_back(name + " onComplete"); });
  }
  static bool inOpenSet(const std::shared_ptr<PickerPopover>& picker) {
    // Compares by identity, since the set mixes pickers of different classes and several may bear
    // the same name.
    for (const std::shared_ptr<PickerPopover>& open : PickerPopover::openPopovers()) {
      if (open == picker) return true;
    }
    return false;
  }

  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<kui::Window> parent;
  Log log;
};

TEST_F(PickerPopoverTest, ASecondPresentationCancelsTheFirstBeforeItsBubbleShows) {
  auto first = make("first");
  auto second = make<OtherPicker>("second");
  // 99 is a count the test cannot reach, so a callback that did not run fails the check below and
  // does not pass as zero bubbles.
  size_t bubblesAtCancel = 99;
  // Presented by hand and not through present(), because the callback must also count the shown
  // bubbles at the very moment the cancellation is reported.
  first->presentAtPoint({300, 200}, parent, PopoverSide::kBelow, 5, true, true, false, [&] {
    log.push_back("first onComplete");
    bubblesAtCancel = kui::Popover::shownPopovers().size();
  });
  ASSERT_TRUE(first->popoverWindow() && first->popoverWindow()->isShown());
  EXPECT_TRUE(first->popoverWindow()->window()->isKeyWindow());

  present(*second, "second");
  EXPECT_EQ(log, (Log{"first stops", "first onComplete", "first didCancel"}));
  EXPECT_EQ(bubblesAtCancel, 0u) << "the first bubble closed, the second not yet shown";
  EXPECT_FALSE(first->isOpen());
  // The closed picker keeps its popover object, so it can still be asked whether it is shown.
  EXPECT_FALSE(first->popoverWindow()->isShown());
  EXPECT_TRUE(second->isOpen());
  ASSERT_TRUE(second->popoverWindow()->isShown());
  // The first bubble's window must have been detached from the parent as well as hidden; the list
  // would otherwise hold two windows.
  EXPECT_EQ(parent->childWindows(),
            std::vector<std::shared_ptr<kui::Window>>{second->popoverWindow()->window()});
  EXPECT_TRUE(second->popoverWindow()->window()->isKeyWindow());

  // The open picker presented again ends its own earlier presentation first.
  log.clear();
  present(*second, "second");
  EXPECT_EQ(log, (Log{"second stops", "second onComplete", "second didCancel"}));
  EXPECT_TRUE(second->isOpen());
  EXPECT_TRUE(second->popoverWindow()->isShown());
}

// Each way a presentation ends reports once, in its order; whatever comes after reports nothing.
TEST_F(PickerPopoverTest, EachWayOfClosingReportsOnceInItsOrder) {
  // A cancelled close runs onComplete before the delegate hears didCancel.
  const Log cancelled{"p stops", "p onComplete", "p didCancel"};
  // No onComplete line here, although present() passes a callback each time: a close with a result
  // leaves it uncalled and tells the delegate alone.
  const Log picked{"p list Home", "p stops", "p didComplete"};
  struct Case {
    const char* what;
    std::function<void(TestPicker&)> close;
    Log expected;
  };
  // Sends the key straight to the bubble's window, so it can also be delivered after the picker
  // has closed.
  auto escape = [](TestPicker& p) {
    p.popoverWindow()->window()->sendEvent(
        kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  };
  // The cases reach the same end by different routes. The one that posts the notification by hand
  // leaves the key window as it is, so it shows that the notification alone is enough to close the
  // picker.
  const Case cases[] = {
      {"Escape", escape, cancelled},
      {"a click into the main window", [this](TestPicker&) { parent->makeKeyWindow(); }, cancelled},
      {"the main window becomes key",
       [this](TestPicker&) {
         kui::NotificationCenter::defaultCenter().post(kui::kWindowDidBecomeKeyNotification, parent.get());
       },
       cancelled},
      {"another window takes the keyboard",
       [](TestPicker&) {
         auto other = std::make_shared<kui::Window>(Rect(0, 0, 50, 50), kui::kWindowStyleTitled);
         other->makeKeyAndOrderFront();
         other->close();
       },
       cancelled},
      {"close", [](TestPicker& p) { p.close(); }, cancelled},
      {"dismissed by its class", [](TestPicker&) { PickerPopover::dismissAllPopoversOfClass<TestPicker>(); },
       cancelled},
      {"dismissed twice in one turn",
       [](TestPicker&) {
         // The second call still finds the picker in the open set, which it leaves a turn later,
         // and must not report it again.
         PickerPopover::dismissAllPopovers();
         PickerPopover::dismissAllPopovers();
       },
       cancelled},
      {"a result", [](TestPicker& p) { p.pick("Home"); }, picked},
      {"a result, then Escape",
       [escape](TestPicker& p) {
         p.pick("Home");
         escape(p);
       },
       picked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left the keyboard with another window, so the parent takes it back
    // before the next presentation.
    parent->makeKeyAndOrderFront();
    log.clear();
    auto picker = make("p");
    present(*picker, "p");
    ASSERT_TRUE(picker->popoverWindow()->window()->isKeyWindow());
    c.close(*picker);
    // Two more dismissals after each close, one through the class and one direct. The direct one
    // is not cancelled, so if it were reported the log would gain a "p didComplete" line.
    PickerPopover::dismissAllPopovers();
    picker->dismissPopoverCanceled(false);
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(picker->isOpen());
    EXPECT_FALSE(picker->popoverWindow()->isShown());
    EXPECT_FALSE(picker->popoverWindow()->window()->isVisible());
    EXPECT_TRUE(parent->childWindows().empty());
    // Lets the turn end, so that this case's picker leaves the open set before the next one is
    // presented.
    loop->drain();
  }
}

TEST_F(PickerPopoverTest, DismissalByClassSparesOtherClasses) {
  struct Case {
    const char* what;
    std::function<std::shared_ptr<PickerPopover>()> open;
    std::function<void()> dismiss;
    bool dismissed;
  };
  // A picker is dismissed when it is of the named class or derives from it. A DerivedOtherPicker
  // therefore goes with OtherPicker, while an OtherPicker stays when DerivedOtherPicker is named.
  const Case cases[] = {
      {"another class", [this] { return make("p"); }, PickerPopover::dismissAllPopoversOfClass<OtherPicker>,
       false},
      {"that class", [this] { return make<OtherPicker>("p"); },
       PickerPopover::dismissAllPopoversOfClass<OtherPicker>, true},
      {"a class derived from it", [this] { return make<DerivedOtherPicker>("p"); },
       PickerPopover::dismissAllPopoversOfClass<OtherPicker>, true},
      {"a base of its class", [this] { return make<OtherPicker>("p"); },
       PickerPopover::dismissAllPopoversOfClass<DerivedOtherPicker>, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    std::shared_ptr<PickerPopover> picker = c.open();
    present(*picker, "p");
    c.dismiss();
    EXPECT_EQ(picker->isOpen(), !c.dismissed);
    EXPECT_EQ(picker->popoverWindow()->isShown(), !c.dismissed);
    EXPECT_EQ(log, c.dismissed ? (Log{"p stops", "p onComplete", "p didCancel"}) : Log{});
    // Closes the pickers that were spared. No turn passes between the cases, so closed pickers
    // from earlier ones are still in the set; they write nothing more, or the next case's log
    // would show extra "p" lines.
    PickerPopover::dismissAllPopovers();
  }
}

// The open set keeps a presented picker alive without its presenter, and lets it go one turn after
// its dismissal; one presented again within that turn stays.
TEST_F(PickerPopoverTest, ThePickerLeavesTheOpenSetATurnAfterItsDismissal) {
  // A weak pointer watches the picker without owning it, so that expiry shows when the last owner
  // let go.
  std::weak_ptr<TestPicker> weak;
  {
    auto picker = make("p");
    weak = picker;
    present(*picker, "p");
  }
  ASSERT_FALSE(weak.expired()) << "held by the open set";
  std::shared_ptr<PickerPopover> picker = weak.lock();
  EXPECT_TRUE(inOpenSet(picker));
  // The test's own reference must go before the dismissal and the drain; otherwise it would keep
  // the picker alive and the last check could not hold.
  picker.reset();
  PickerPopover::dismissAllPopovers();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(PickerPopover::openPopovers().size(), 1u) << "still there during this turn";
  loop->drain();
  EXPECT_TRUE(PickerPopover::openPopovers().empty());
  EXPECT_TRUE(weak.expired());

  auto again = make("again");
  present(*again, "again");
  // This dismissal leaves a release waiting for the next turn. The presentation after it comes
  // first, so when the loop drains the release must find the picker open and leave it in the set.
  PickerPopover::dismissAllPopovers();
  present(*again, "again");
  loop->drain();
  EXPECT_TRUE(again->isOpen());
  EXPECT_TRUE(inOpenSet(again)) << "presented again in the same turn";
  EXPECT_TRUE(again->popoverWindow()->isShown());

  // Dismissed without a presentation, a picker still reports, once; without a parent window it is
  // open without a bubble.
  log.clear();
  auto never = make("never");
  // Not being open, it writes no "stops", yet the delegate hears didComplete. The second call,
  // though cancelled, adds nothing, as the first has already been reported.
  never->dismissPopoverCanceled(false);
  never->dismissPopoverCanceled(true);
  EXPECT_EQ(log, (Log{"never didComplete"})) << "the open one was left alone";
  // Drops the picker still open from above; the log is cleared afterwards, so nothing from this
  // step counts in the next comparison.
  PickerPopover::reset();
  log.clear();
  auto windowless = make("windowless");
  // Both the parent and the callback are null here: the dismissal below skips the missing callback
  // and still sends didCancel.
  windowless->presentAtPoint({1, 2}, nullptr, PopoverSide::kBelow, 0, false, false, false, nullptr);
  EXPECT_TRUE(windowless->isOpen());
  EXPECT_FALSE(windowless->popoverWindow());
  PickerPopover::dismissAllPopovers();
  EXPECT_EQ(log, (Log{"windowless stops", "windowless didCancel"}));
}

// Centred: below the point, moved up by half the view's height (rounded up to a whole point), the
// side given ignored; a view built without a frame takes its fitting size first.
TEST_F(PickerPopoverTest, PlacesTheBubbleBelowOrCentredOnThePoint) {
  struct Case {
    const char* what;
    std::optional<Size> view;
    PopoverSide side;
    bool arrow;
    bool centered;
    PopoverSide expectedSide;
    double expectedDistance;
    Rect frame;  // on the screen; the point (300, 200) is (400, 322) there
  };
  // Centred, the distance becomes 12 - 50 = -38, so the bubble spans 284 to 384 and its middle is
  // at 334, 12 below the point. The height is rounded before it is halved: 100.4 gives 101, then
  // 50.5, while the bubble keeps 100.4. In the first case the left edge lies 11.5 before the
  // point, which equals the corner radius 4 plus half the arrow's base of 15, and the arrow adds
  // 10 to the height.
  const Case cases[] = {
      {"as given", Size{200, 100}, PopoverSide::kBelowExtendingRight, true, false,
       PopoverSide::kBelowExtendingRight, 12, Rect(400 - 11.5, 322 + 12, 200, 110)},
      {"centred", Size{200, 100}, PopoverSide::kMostRoom, false, true, PopoverSide::kBelow, 12 - 50,
       Rect(300, 322 - 38, 200, 100)},
      {"centred, a fraction high", Size{200, 100.4}, PopoverSide::kAbove, false, true, PopoverSide::kBelow,
       12 - 50.5, Rect(300, 322 - 38.5, 200, 100.4)},
      {"centred, unsized", std::nullopt, PopoverSide::kLeft, false, true, PopoverSide::kBelow, 12 - 20,
       Rect(340, 322 - 8, 120, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto picker = make("p", c.view);
    picker->presentAtPoint({300, 200}, parent, c.side, 12, true, c.arrow, c.centered, nullptr);
    const kui::Popover& bubble = *picker->popoverWindow();
    // The anchor is an empty rectangle in the parent window's coordinates, whereas the bubble's
    // frame is in screen coordinates, hence the offset of (100, 122) between them.
    EXPECT_EQ(bubble.anchor(), Rect(300, 200, 0, 0));
    EXPECT_EQ(bubble.requestedSide(), c.expectedSide);
    EXPECT_EQ(bubble.distance(), c.expectedDistance);
    EXPECT_EQ(bubble.window()->frame(), c.frame);
    EXPECT_EQ(bubble.contentView(), picker->pickerView());
    picker->close();
  }
}

TEST_F(PickerPopoverTest, TheBubbleLooksAlikeForEveryPicker) {
  struct Case {
    bool arrow;
    std::optional<int> behavior;  // none: the presenters' form
    int expected;
  };
  // With an arrow the animation behaviour is 3 whatever the caller passes, as the third case shows
  // with 5. Without one the caller's value is taken, and 5 if none was given.
  const Case cases[] = {{true, std::nullopt, 3}, {false, std::nullopt, 5}, {true, 5, 3}, {false, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arrow ? "arrow, " : "no arrow, ") + std::to_string(c.behavior.value_or(-1)));
    auto picker = make("p");
    // Two overloads are covered: one takes the behaviour just before the callback, the other
    // leaves it to the base.
    if (c.behavior) {
      picker->presentAtPoint({300, 200}, parent, PopoverSide::kBelow, 5, true, c.arrow, false, *c.behavior,
                             nullptr);
    } else {
      picker->presentAtPoint({300, 200}, parent, PopoverSide::kBelow, 5, true, c.arrow, false, nullptr);
    }
    const kui::Popover& bubble = *picker->popoverWindow();
    EXPECT_EQ(bubble.animationBehavior(), c.expected);
    EXPECT_EQ(bubble.showsArrow(), c.arrow);
    // From here on the expected values are the same for each case, with or without an arrow.
    EXPECT_EQ(bubble.backgroundColor(), (kui::Color{1, 1, 1, 1}));
    EXPECT_EQ(bubble.arrowBaseWidth(), 15);
    EXPECT_EQ(bubble.arrowHeight(), 10);
    EXPECT_EQ(bubble.borderWidth(), 0);
    EXPECT_EQ(bubble.borderColor(), kestrun::PellavineColor::kestrunLightGrayColor());
    EXPECT_EQ(bubble.cornerRadius(), 4);
    picker->close();
  }
}

TEST_F(PickerPopoverTest, TheFirstResponderTargetTakesTheKeyboard) {
  auto plain = make("plain");
  present(*plain, "plain");
  // Without an override the target is the picker's own view.
  EXPECT_EQ(plain->popoverWindow()->window()->firstResponder(), plain->pickerView().get());
  auto field = make<FieldPicker>("field");
  present(*field, "field");
  EXPECT_EQ(field->popoverWindow()->window()->firstResponder(), field->firstResponderTarget().get());
  // Makes sure the check above means something: were the field and the view the same object, it
  // would pass without the override being used.
  EXPECT_NE(field->firstResponderTarget(), field->pickerView());
}

// The next step of a picker: the new view, sized as at presentation, fills the refitted bubble;
// the picker's own view stays what it was.
TEST_F(PickerPopoverTest, TheNextStepsViewReplacesTheContentAndRefits) {
  auto picker = make("p");
  present(*picker, "p");
  // Kept to show later that replacing the content does not touch what pickerView() gives.
  const std::shared_ptr<kui::View> first = picker->pickerView();
  struct Case {
    const char* what;
    std::shared_ptr<kui::View> view;
    Size size;
  };
  // Both views go into the same presentation one after the other, so the second case also shows
  // the bubble shrinking from a larger content.
  const Case cases[] = {
      {"sized", std::make_shared<FocusView>(Rect(0, 0, 300, 250)), {300, 250}},
      {"unsized", unsizedView({120, 40}), {120, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    picker->replaceViewWithNewView(c.view);
    EXPECT_EQ(c.view->frame().size, c.size);
    const kui::Popover& bubble = *picker->popoverWindow();
    EXPECT_EQ(bubble.contentView(), c.view);
    // The bubble stays centred on the point and 5 below it, with 10 more in height for the arrow.
    // For 300 by 250 that is x = 400 - 150 = 250, y = 327, 300 wide and 260 high.
    EXPECT_EQ(bubble.window()->frame(),
              Rect(400 - c.size.width / 2, 322 + 5, c.size.width, c.size.height + 10));
    EXPECT_EQ(bubble.window()->firstResponder(), c.view.get());
    EXPECT_EQ(picker->pickerView(), first);
  }
  EXPECT_TRUE(picker->isOpen());
  // Moving to the next step is no close: neither the delegate nor onComplete hears of it.
  EXPECT_TRUE(log.empty());
}

}  // namespace
