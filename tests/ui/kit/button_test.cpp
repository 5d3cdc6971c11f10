// Buttons: what a click changes by type (a check box toggles 0 and 1, a radio button turns on and
// its group's others off), clicks that leave the button, key equivalents, the periodic action of a
// held continuous button, and what shows when.
#include "ui/kit/button.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/radio_group.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kui::Button;
using kui::ButtonType;
using kui::Event;
using kui::EventType;
using kui::Rect;

// The action's target: notes each action with the event that was being handled (none for a
// timer or a program's click).
class Target : public kui::Responder {
 public:
  // The handler captures this, so a Target has to stay where it was built for as long as anything
  // can send to it.
  Target() {
    handleAction("clicked", [this](kui::Responder* sender) {
      const Event* current = kui::Application::shared().currentEvent();
      std::string how = current == nullptr                         ? "no event"
                        : current->type == EventType::kLeftMouseUp ? "mouse-up"
                                                                   : "other";
      // A sender that is no Button, such as a RadioGroup, casts to null and leaves an entry
      // without a state. The state noted is the one at the moment the action runs, so "mouse-up
      // state 1" also proves that the button changed before it sent.
      auto* button = dynamic_cast<Button*>(sender);
      heard.push_back(how + (button ? " state " + std::to_string(button->state()) : ""));
    });
  }
  std::vector<std::string> heard;
};

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<kui::Window>(Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
    window->makeKeyAndOrderFront();
  }
  void TearDown() override { window->close(); }

  // The default frame spans x 10 to 110 and y 10 to 40 in the content view, so a click at (20, 20)
  // lands inside and one at (200, 150) outside. The button goes to both the view and the caller,
  // who can go on asking it after the events.
  std::shared_ptr<Button> add(ButtonType type, const Rect& frame = Rect(10, 10, 100, 30)) {
    auto button = std::make_shared<Button>(frame);
    button->setButtonType(type);
    button->setTarget(&target);
    button->setAction("clicked");
    window->contentView()->addSubview(button);
    return button;
  }
  // Press and release are separate events that go through the window, so its hit testing and mouse
  // tracking take part. Giving upAt another place than at makes a click that leaves the button.
  void click(kui::Point at, kui::Point upAt) {
    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, at));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, upAt));
  }

  // Declared before the window so that it is destroyed after it: buttons in the window are given
  // this object's address as their target.
  Target target;
  std::shared_ptr<kui::Window> window;
};

TEST_F(ButtonTest, ACheckBoxTogglesBetweenZeroAndOne) {
  auto box = add(ButtonType::kSwitch);
  click({20, 20}, {20, 20});
  EXPECT_EQ(box->state(), 1);
  click({20, 20}, {20, 20});
  EXPECT_EQ(box->state(), 0);
  box->performClick();
  EXPECT_EQ(box->state(), 1);
  click({20, 20}, {200, 150});  // released outside: no click
  EXPECT_EQ(box->state(), 1);
  box->setAllowsMixedState(true);
  box->setState(kui::kMixedState);
  box->performClick();  // mixed goes on
  EXPECT_EQ(box->state(), 1);
  // Disabling stops both ways in, the mouse and performClick, and neither changes the state nor
  // sends.
  box->setEnabled(false);
  click({20, 20}, {20, 20});
  box->performClick();
  EXPECT_EQ(box->state(), 1);
  // Four entries for seven attempts: two mouse clicks and two performClick calls got through,
  // while the release outside and the two tries on the disabled box left nothing. The last entry
  // is the step from mixed to on.
  EXPECT_EQ(target.heard, (std::vector<std::string>{"mouse-up state 1", "mouse-up state 0",
                                                    "no event state 1", "no event state 1"}));
}

TEST_F(ButtonTest, ARadioGroupKeepsOneOn) {
  auto group = std::make_shared<kui::RadioGroup>(Rect(10, 50, 200, 100));
  group->setTarget(&target);
  group->setAction("clicked");
  window->contentView()->addSubview(group);
  for (int tag : {1, 2, 3}) group->addRadioButton("Choice " + std::to_string(tag), tag);
  // The click points below are taken from the buttons' frames, which the group sets in its layout,
  // so this has to come before any frame is read.
  group->layoutSubtreeIfNeeded();
  group->selectCellWithTag(1);
  EXPECT_EQ(group->selectedRow(), 0);
  // The frame is in the group's own coordinates. Adding the group's origin, (10, 50), turns its
  // middle into a point of the window.
  kui::Rect third = group->buttons()[2]->frame();
  click({10 + third.midX(), 50 + third.midY()}, {10 + third.midX(), 50 + third.midY()});
  EXPECT_EQ(group->selectedTag(), 3);
  EXPECT_EQ(group->buttons()[0]->state(), 0);
  click({10 + third.midX(), 50 + third.midY()}, {10 + third.midX(), 50 + third.midY()});  // stays on
  EXPECT_EQ(group->selectedTag(), 3);
  // Both clicks sent the action, even the second, which changed nothing, while selectCellWithTag
  // above sent none.
  EXPECT_EQ(target.heard.size(), 2u);
}

TEST_F(ButtonTest, ARadioGroupTakesButtonsMadeElsewhere) {
  auto group = std::make_shared<kui::RadioGroup>(Rect(10, 50, 200, 100));
  group->setTarget(&target);
  group->setAction("clicked");
  window->contentView()->addSubview(group);
  auto made = std::make_shared<Button>();
  made->setTitle("Mine");
  made->setTarget(&target);
  made->setAction("other");  // the group's own target and action replace these
  group->addRadioButton("First", 1);
  group->addRadioButtonView(made, 7);
  group->layoutSubtreeIfNeeded();
  EXPECT_EQ(made->buttonType(), ButtonType::kRadio);
  // The first button is turned on by the program, so that the click on the second has something to
  // turn off. It sends nothing, as the single entry at the end shows.
  group->selectCellAtRow(0);
  kui::Rect second = made->frame();
  click({10 + second.midX(), 50 + second.midY()}, {10 + second.midX(), 50 + second.midY()});
  EXPECT_EQ(group->selectedTag(), 7);
  EXPECT_EQ(group->buttons()[0]->state(), 0);
  // The bare "mouse-up" shows who sent: the group, which is no Button and so adds no state. Had
  // the button kept its action "other", this list would be empty, since the target only handles
  // "clicked".
  EXPECT_EQ(target.heard, (std::vector<std::string>{"mouse-up"}));
}

TEST_F(ButtonTest, KeyEquivalentsClickTheButton) {
  auto ok = add(ButtonType::kMomentaryPushIn);
  ok->setKeyEquivalent("\r");
  auto cancel = add(ButtonType::kMomentaryPushIn, Rect(120, 10, 100, 30));
  cancel->setKeyEquivalent("\x1b");
  cancel->setAction("");
  window->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  // The current event is the key press, hence "other", and a momentary button is back at state 0
  // when its action runs.
  EXPECT_EQ(target.heard, (std::vector<std::string>{"other state 0"}));
  ok->setEnabled(false);  // a disabled button does not take its key
  window->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  EXPECT_EQ(target.heard.size(), 1u);
}

TEST_F(ButtonTest, AHeldContinuousButtonSendsOnceAfterItsDelay) {
  // Timers run on this loop, whose time moves only by advance, so the second's delay takes no real
  // waiting and the 999 ms check cannot be upset by a slow machine.
  kui::testing::ScopedMainLoop loop;
  auto hold = add(ButtonType::kMomentaryChange);
  hold->setContinuous(true);
  // The second number is the interval between repeats, so long that no second action can fall
  // within the test. At 999 ms nothing has been sent; at 2999 ms exactly one action has.
  hold->setPeriodicDelay(1.0, 1e8);  // once, after a second, while held
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {20, 20}));
  loop->advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(target.heard.empty());
  loop->advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(target.heard, (std::vector<std::string>{"no event state 0"}));
  // Letting go inside the button sends once more, now with the mouse-up as its event, so a press
  // held past the delay gives two actions.
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {20, 20}));
  EXPECT_EQ(target.heard, (std::vector<std::string>{"no event state 0", "mouse-up state 0"}));
  loop->advance(std::chrono::seconds(5));
  EXPECT_EQ(target.heard.size(), 2u);
}

TEST_F(ButtonTest, WhatShowsFollowsTheTypeAndState) {
  auto image = add(ButtonType::kMomentaryChange);
  image->setImage({"compose", {20, 20}});
  image->setAlternateImage({"compose_active", {20, 20}});
  EXPECT_EQ(image->displayedImage().name, "compose");
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {20, 20}));
  EXPECT_EQ(image->displayedImage().name, "compose_active");  // while pressed
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {250, 150}));
  EXPECT_EQ(image->displayedImage().name, "compose");  // dragged out
  // The press is ended before other buttons are added at the same place, so no mouse tracking is
  // left over for them.
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {250, 150}));

  auto toggle = add(ButtonType::kToggle);
  toggle->setTitle("Off");
  toggle->setAlternateTitle("On");
  toggle->setState(kui::kOnState);
  EXPECT_EQ(toggle->displayedTitle().text(), "On");
  toggle->setState(kui::kOffState);
  EXPECT_EQ(toggle->displayedTitle().text(), "Off");
  // A link: borderless, its attributed title as it is.
  auto link = add(ButtonType::kMomentaryPushIn);
  link->setBordered(false);
  kui::TextAttributes blue;
  blue.foregroundColor = kui::Color::rgb255(0, 0, 255);
  link->setAttributedTitle(kui::AttributedText("Cancel", blue));
  // The button must not put a title colour of its own over the one the text carries.
  EXPECT_EQ(link->displayedTitle().runs()[0].attributes.foregroundColor, blue.foregroundColor);
  EXPECT_EQ(link->intrinsicContentSize(), (kui::Size{36, 15}));  // six 6-point characters, one line
}

TEST_F(ButtonTest, ACheckBoxWithAnImageShowsItInPlaceOfItsBox) {
  auto box = add(ButtonType::kSwitch, Rect(10, 10, 100, 30));
  box->setImage({"unchecked", {18, 16}});
  box->setAlternateImage({"checked", {18, 16}});
  box->setTitle("ab");  // two 6-point characters, one 15-point line
  // The width adds picture, gap and title; the height is the larger of the picture's 16 and the
  // line's 15.
  EXPECT_EQ(box->intrinsicContentSize(), (kui::Size{18 + Button::kBoxGap + 12, 16}));
  for (int state : {kui::kOffState, kui::kOnState}) {
    box->setState(state);
    // A fresh recorder for each state, so that index 0 is this state's picture and not one left
    // from the round before.
    kui::RecordingDrawContext context;
    box->drawRect(context, box->bounds());
    ASSERT_EQ(context.operations().size(), 2u);
    // The picture is centred in the height of 30: (30 - 16) / 2 = 7. The title starts after
    // picture and gap, 18 + 4 = 22, and its line is centred by itself at (30 - 15) / 2 = 7.5.
    EXPECT_EQ(context.operations()[0], std::string("image ") +
                                           (state == kui::kOnState ? "checked" : "unchecked") +
                                           " from (0, 0, 18, 16) to (0, 7, 18, 16) opacity 1");
    EXPECT_EQ(context.operations()[1].find("text \"ab\" at (22, 7.5, "), 0u) << context.operations()[1];
  }
}

TEST_F(ButtonTest, ACheckBoxShowsEachPictureAtItsOwnSize) {
  auto both = add(ButtonType::kSwitch, Rect(10, 10, 100, 30));
  both->setImage({"unchecked", {18, 16}});
  both->setAlternateImage({"checked", {24, 20}});
  // With only an alternate picture, the off state falls back to the drawn box, whose first
  // operation is a stroke, and the on state shows the picture.
  auto onlyOn = add(ButtonType::kSwitch, Rect(10, 50, 100, 30));
  onlyOn->setAlternateImage({"checked", {24, 20}});
  struct Case {
    Button* box;
    int state;
    kui::Size size;       // with the title "ab": two 6-point characters, one 15-point line
    const char* mark;     // the first drawing operation
    const char* titleAt;  // where the title starts
  };
  const double gap = Button::kBoxGap;
  // The size and the title follow the picture now shown, not the larger of the two: the title
  // starts at 18 + 4 = 22 when off and at 24 + 4 = 28 when on. The drawn box is 14 wide, which
  // puts it at 18.
  for (const Case& c : {
           Case{both.get(), kui::kOffState, {18 + gap + 12, 16},
                "image unchecked from (0, 0, 18, 16) to (0, 7, 18, 16) opacity 1", "text \"ab\" at (22, "},
           Case{both.get(), kui::kOnState, {24 + gap + 12, 20},
                "image checked from (0, 0, 24, 20) to (0, 5, 24, 20) opacity 1", "text \"ab\" at (28, "},
           Case{onlyOn.get(), kui::kOffState, {Button::kBoxSize + gap + 12, 15}, "stroke ",
                "text \"ab\" at (18, "},
           Case{onlyOn.get(), kui::kOnState, {24 + gap + 12, 20},
                "image checked from (0, 0, 24, 20) to (0, 5, 24, 20) opacity 1", "text \"ab\" at (28, "},
       }) {
    c.box->setTitle("ab");
    c.box->setState(c.state);
    EXPECT_EQ(c.box->intrinsicContentSize(), c.size) << c.state;
    kui::RecordingDrawContext context;
    c.box->drawRect(context, c.box->bounds());
    // The drawn box may take several operations, so only the first and the last are looked at: the
    // mark comes first, the title last.
    ASSERT_GE(context.operations().size(), 2u);
    EXPECT_EQ(context.operations().front().find(c.mark), 0u) << context.operations().front();
    EXPECT_EQ(context.operations().back().find(c.titleAt), 0u) << context.operations().back();
  }
  // Clears any layout still pending, so that needsLayout below can only come from the state
  // change, which shrinks the width by 6 and the height by 4.
  window->layoutIfNeeded();
  both->setState(kui::kOffState);  // back to the smaller picture: laid out again
  EXPECT_TRUE(both->needsLayout());
}

TEST_F(ButtonTest, ATitleIsInTheMiddleUnlessItAlignsItself) {
  auto button = add(ButtonType::kMomentaryChange, Rect(10, 10, 100, 30));
  button->setBordered(false);
  struct Case {
    std::optional<kui::TextAlignment> alignment;
    // The free width is 100 - 12 = 88: half of it, 44, puts the title in the middle, all of it at
    // the right edge and none at the left.
    double x;
  };
  // "OK" is 12 wide and 15 high.
  for (const Case& c :
       {Case{std::nullopt, 44}, Case{kui::TextAlignment::kNatural, 44}, Case{kui::TextAlignment::kCenter, 44},
        Case{kui::TextAlignment::kRight, 88}, Case{kui::TextAlignment::kLeft, 0}}) {
    kui::TextAttributes attributes;
    // Without an alignment the paragraph style stays unset, which is a case of its own: it must
    // come out like kNatural, in the middle.
    if (c.alignment) attributes.paragraphStyle = kui::ParagraphStyle{*c.alignment};
    button->setAttributedTitle(kui::AttributedText("OK", attributes));
    kui::RecordingDrawContext context;
    button->drawRect(context, button->bounds());
    ASSERT_EQ(context.operations().size(), 1u);
    std::string at = "text \"OK\" at (" + kui::formatNumber(c.x) + ", 7.5, 12, 15)";
    EXPECT_EQ(context.operations()[0].find(at), 0u) << context.operations()[0];
  }
  // Too wide for the button: cut at its edges, still one line in the middle.
  button->setTitle(std::string(20, 'w'));
  kui::RecordingDrawContext context;
  button->drawRect(context, button->bounds());
  ASSERT_EQ(context.operations().size(), 1u);
  // Sixteen 6-point characters make 96 and a seventeenth would pass 100, so 15 letters and the
  // ellipsis (the three escaped bytes in UTF-8) remain.
  EXPECT_EQ(context.operations()[0].find("text \"wwwwwwwwwwwwwww\xE2\x80\xA6\" at (0, 7.5, 96, 15)"), 0u)
      << context.operations()[0];
}

}  // namespace
