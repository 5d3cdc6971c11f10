// Popovers: placement on each kind of side, refitting to new content, one close per popover with
// its reason (a new transient popover, Escape, losing key, the parent becoming key).
#include "ui/kit/popover.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::Point;
using kui::Popover;
using kui::PopoverCloseReason;
using kui::PopoverSide;
using kui::Rect;
using kui::Size;
using kui::View;
using kui::Window;

class FocusView : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
};

class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Content at (100, 122) on the screen: the window's point (x, y) is (100 + x, 122 + y).
    parent = std::make_shared<Window>(Rect(100, 122, 800, 600), kui::kWindowStyleTitled);
    parent->makeKeyAndOrderFront();
  }
  void TearDown() override {
    for (const auto& p : Popover::shownPopovers()) p->close();
    parent->close();
  }

  std::shared_ptr<Popover> make(const std::string& name, Size size = {200, 100}) {
    auto popover = Popover::create(std::make_shared<FocusView>(Rect({0, 0}, size)));
    popover->setOnClose([this, name](PopoverCloseReason reason) {
      closes.push_back(name + " " + std::to_string(static_cast<int>(reason)));
    });
    return popover;
  }

  std::shared_ptr<Window> parent;
  std::vector<std::string> closes;
};

TEST_F(PopoverTest, PlacesTheBubbleOnItsSide) {
  struct Case {
    PopoverSide side;
    Rect frame;
  };
  // The point (300, 200) is (400, 322) on the screen; distance 5, arrow 10, radius 4, base 15.
  const Case cases[] = {
      {PopoverSide::kBelow, Rect(300, 327, 200, 110)},
      {PopoverSide::kAbove, Rect(300, 207, 200, 110)},
      {PopoverSide::kLeft, Rect(185, 272, 210, 100)},
      {PopoverSide::kRight, Rect(405, 272, 210, 100)},
      {PopoverSide::kBelowExtendingRight, Rect(400 - 11.5, 327, 200, 110)},
      {PopoverSide::kBelowExtendingLeft, Rect(400 - 200 + 11.5, 327, 200, 110)},
      {PopoverSide::kRightExtendingDown, Rect(405, 322 - 11.5, 210, 100)},
      {PopoverSide::kLeftExtendingUp, Rect(185, 322 - 100 + 11.5, 210, 100)},
  };
  for (const Case& c : cases) {
    auto popover = make("p");
    popover->show({300, 200}, *parent, c.side, 5);
    EXPECT_EQ(popover->window()->frame(), c.frame) << static_cast<int>(c.side);
    popover->close();
  }
  // The arrow takes its height on the attached side; the content sits beside it.
  auto below = make("below");
  below->show({300, 200}, *parent, PopoverSide::kBelow, 5);
  EXPECT_EQ(below->contentView()->frame(), Rect(0, 10, 200, 100));
  below->close();
  // Relative to a rectangle: the middle of the edge on that side.
  auto button = make("button");
  button->showRelativeToRect(Rect(100, 50, 40, 20), *parent, PopoverSide::kRight, 0);
  EXPECT_EQ(button->window()->frame(), Rect(100 + 140, 122 + 60 - 50, 210, 100));
  button->close();
  // Most room: near the screen's bottom edge there is more room above.
  auto automatic = make("auto", {700, 100});
  automatic->show({400, 590}, *parent, PopoverSide::kMostRoom, 5);
  EXPECT_EQ(automatic->side(), PopoverSide::kAbove);
  automatic->close();
  // Most room relative to a rectangle: the bubble takes the edge of the side it found, and so
  // never covers the rectangle (a button near the window's bottom gets its bubble above it).
  automatic->showRelativeToRect(Rect(100, 560, 200, 30), *parent, PopoverSide::kMostRoom, 5);
  EXPECT_EQ(automatic->side(), PopoverSide::kAbove);
  EXPECT_EQ(automatic->window()->frame(), Rect(100 + 200 - 350, 122 + 560 - 5 - 110, 700, 110));
  automatic->close();
  auto roomy = make("roomy");
  roomy->showRelativeToRect(Rect(100, 50, 40, 20), *parent, PopoverSide::kMostRoom, 5);
  EXPECT_EQ(roomy->side(), PopoverSide::kRight);  // the screen is wider than it is tall
  EXPECT_EQ(roomy->window()->frame(), Rect(100 + 140 + 5, 122 + 60 - 50, 210, 100));
}

TEST_F(PopoverTest, ReplacingTheContentRefitsTheBubble) {
  auto popover = make("p");
  popover->show({300, 200}, *parent, PopoverSide::kBelow, 5);
  auto bigger = std::make_shared<FocusView>(Rect(0, 0, 300, 250));
  popover->replaceContentView(bigger);
  EXPECT_EQ(popover->window()->frame(), Rect(250, 327, 300, 260));
  EXPECT_EQ(popover->window()->firstResponder(), bigger.get());
  // A view without a size takes its fitting size.
  auto sized = std::make_shared<View>();
  sized->addConstraints(
      {kui::Constraint::size(sized.get(), kui::LayoutAttribute::kWidth, kui::LayoutRelation::kEqual, 120),
       kui::Constraint::size(sized.get(), kui::LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, 40)});
  popover->replaceContentView(sized);
  EXPECT_EQ(popover->window()->frame().size, (Size{120, 50}));
}

TEST_F(PopoverTest, ASecondPresentationClosesTheFirstBeforeItShows) {
  auto first = make("first");
  auto second = make("second");
  first->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  EXPECT_TRUE(first->window()->isKeyWindow());
  EXPECT_EQ(first->window()->firstResponder(), first->contentView().get());
  bool secondShownAtClose = true;
  first->setOnClose([&](PopoverCloseReason reason) {
    closes.push_back("first " + std::to_string(static_cast<int>(reason)));
    secondShownAtClose = second->isShown();
  });
  second->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  EXPECT_FALSE(secondShownAtClose);
  EXPECT_EQ(closes, (std::vector<std::string>{"first 4"}));
  EXPECT_EQ(Popover::shownPopovers(), (std::vector<std::shared_ptr<Popover>>{second}));
  // A popover that is not transient stays; one that does not take key leaves the keyboard where
  // it was.
  auto dropdown = make("dropdown");
  dropdown->setTransient(false);
  dropdown->setTakesKey(false);
  dropdown->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  auto third = make("third");
  third->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  EXPECT_TRUE(dropdown->isShown());
  EXPECT_FALSE(dropdown->window()->isKeyWindow());
  EXPECT_EQ(closes, (std::vector<std::string>{"first 4", "second 4"}));
}

TEST_F(PopoverTest, EscapeAndLosingKeyCloseOnceWithTheirReason) {
  auto popover = make("escape");
  popover->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  popover->window()->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  popover->close();
  popover->window()->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  EXPECT_EQ(closes, (std::vector<std::string>{"escape 1"}));
  EXPECT_FALSE(popover->window()->isVisible());
  EXPECT_TRUE(parent->isKeyWindow());

  auto clickedAway = make("away");
  clickedAway->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  auto other = std::make_shared<Window>(Rect(0, 0, 50, 50), kui::kWindowStyleTitled);
  other->makeKeyAndOrderFront();  // the bubble resigns key
  auto parentKey = make("parent");
  parentKey->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  parent->makeKeyWindow();  // the parent takes key: the bubble resigns it first
  EXPECT_EQ(closes, (std::vector<std::string>{"escape 1", "away 2", "parent 2"}));
  other->close();
}

TEST_F(PopoverTest, TheParentBecomingKeyClosesIt) {
  auto popover = make("p");
  popover->show({100, 100}, *parent, PopoverSide::kBelow, 0);
  kui::NotificationCenter::defaultCenter().post(kui::kWindowDidBecomeKeyNotification, parent.get());
  EXPECT_EQ(closes, (std::vector<std::string>{"p 3"}));
  EXPECT_TRUE(Popover::shownPopovers().empty());
}

TEST_F(PopoverTest, APopoverThatOutlivesItsParentClosesWithoutIt) {
  // A list of suggestions under a field does not take key, so its parent's going does not close it.
  auto suggestions = make("suggestions");
  suggestions->setTakesKey(false);
  {
    auto compose = std::make_shared<Window>(Rect(0, 0, 400, 300), kui::kWindowStyleTitled);
    compose->makeKeyAndOrderFront();
    suggestions->show({10, 10}, *compose, PopoverSide::kBelow, 0);
    compose->close();
  }
  EXPECT_EQ(suggestions->parentWindow(), nullptr);
  auto next = make("next");
  next->show({100, 100}, *parent, PopoverSide::kBelow, 0);  // supersedes the orphan
  EXPECT_EQ(closes, (std::vector<std::string>{"suggestions 4"}));
  EXPECT_FALSE(suggestions->isShown());
}

}  // namespace
