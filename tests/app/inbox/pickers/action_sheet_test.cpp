/*
 * Checks a sheet of titled buttons first on its own and then inside the popover that presents it.
 * The lone sheet is filled, sized and laid out by hand, and its drawing is read back as lines of
 * text, which ties geometry and colours to exact numbers. One recorder is the delegate of both
 * sheet and popover, so the order of a button's report and the completion after it shows in a
 * single list. The popover tests send keys and clicks to the bubble's window, where the focused
 * view decides what a key does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/pickers/kt_action_sheet_button.h"
#include "app/inbox/pickers/kt_action_sheet_popover.h"
#include "app/inbox/pickers/kt_action_sheet_view.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/event.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using Titles = std::vector<KTActionSheetView::ButtonTitle>;

// Records the sheet's reports and the popover's, in the order they come.
class Recorder : public KTActionSheetViewDelegate, public PickerPopoverDelegate {
 public:
  // The press is recorded before onClick runs, so the report is kept even when the callback fills
  // the sheet again and replaces the button that sent it.
  void didClickButtonAtIndex(KTActionSheetView& actionSheet, size_t index) override {
    calls.push_back("didClickButtonAtIndex " + std::to_string(index));
    if (onClick) onClick(actionSheet);
  }
  void popoverDidComplete() override { calls.push_back("popoverDidComplete"); }
  void popoverDidCancel() override { calls.push_back("popoverDidCancel"); }
  void popoverDidFinishPickingWithSnoozeType(int) override { calls.push_back("snoozeType"); }
  void popoverDidFinishPickingWithDate(double) override { calls.push_back("date"); }
  void popoverDidFinishPickingWithListID(const std::string&) override { calls.push_back("listID"); }
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string&, int, const std::string&,
                                                  const std::string&, kestrun::ItemState, int,
                                                  std::optional<double>, const std::string&) override {
    calls.push_back("autoSwipe");
  }
  void popoverDidHandleAutoSwipeSuggetion(bool, const std::string&) override {
    calls.push_back("suggestion");
  }

  std::vector<std::string> calls;
  // Run after a press is recorded.
  std::function<void(KTActionSheetView&)> onClick;
};

// The font is set here because the sheet shows the font its title text brings along; the expected
// title width and height are worked out for this one.
kui::AttributedText title(const std::string& text) {
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::actionSheetTitleDefaultFont();
  return kui::AttributedText(text, attributes);
}

class ActionSheetTest : public ::testing::Test {
 protected:
  // Fills the sheet, then sizes and lays it out as a popover does with a view that has no frame.
  void fill(ImageRef image, const Titles& titles, kui::AttributedText sheetTitle = title("Which e-mail?")) {
    // The order matters: the fitting size depends on the title, image and buttons just filled in,
    // and the layout places them within the frame set from that size.
    sheet->fillWithTitle(std::move(sheetTitle), std::move(image), titles, PellavineColor::kestrunBlueColor());
    sheet->setFrameSize(sheet->fittingSize());
    sheet->layoutSubtreeIfNeeded();
  }

  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<KTActionSheetView> sheet = std::make_shared<KTActionSheetView>();
};

// "Which e-mail?" in h3 under the fixed measurer: 13 characters of 7 points, 17.5 high (18 as a
// label wants it).
constexpr double kTitleWidth = 91;
constexpr double kTitleHeight = 18;

TEST_F(ActionSheetTest, ThreeButtonsWithoutImageStackBelowTheTitle) {
  fill(nullptr, {"First", "Second", "Third"});

  // The height is 8 + 18 + 8 + 96 + 8 = 138. The title is centred across the width of 256, so its
  // left edge is at (256 - 91) / 2 = 82.5.
  EXPECT_EQ(sheet->frame().size, kui::Size(256, 8 + kTitleHeight + 8 + 3 * 32 + 8));
  EXPECT_EQ(sheet->titleLabel()->frame(), kui::Rect((256 - kTitleWidth) / 2, 8, kTitleWidth, kTitleHeight));
  ASSERT_EQ(sheet->buttons().size(), 3u);
  // The first button starts at 34, so the tops are 34, 66 and 98 with no gap between them. The
  // last one ends at 130, which leaves the bottom margin of 8 in a height of 138.
  const double firstTop = 8 + kTitleHeight + 8;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet->buttons()[i]->frame(), kui::Rect(8, firstTop + 32 * i, 240, 32));
  }
  EXPECT_EQ(sheet->buttons().back()->frame().maxY() + 8, sheet->frame().height());
  EXPECT_EQ(sheet->buttons()[1]->title(), "Second");
}

TEST_F(ActionSheetTest, AnImagePushesTheTitleAndTheButtonsDown) {
  fill(std::make_shared<const kui::Image>(kui::Image{"sheet_picture", {40, 40}}), {"Only"});

  // The image is centred at (256 - 40) / 2 = 108 with 32 above it and 16 below, so the title
  // starts at 88. With the title's 18 and another 16 the button starts at 122 and ends at 154, and
  // the sheet is 162 high.
  EXPECT_EQ(sheet->imageView()->frame(), kui::Rect(108, 32, 40, 40));
  EXPECT_EQ(sheet->titleLabel()->frame().minY(), 32 + 40 + 16);
  ASSERT_EQ(sheet->buttons().size(), 1u);
  EXPECT_EQ(sheet->buttons()[0]->frame(), kui::Rect(8, 88 + kTitleHeight + 16, 240, 32));
  EXPECT_EQ(sheet->frame().height(), sheet->buttons()[0]->frame().maxY() + 8);
  EXPECT_EQ(drawn(*sheet->imageView()),
            std::vector<std::string>{"image sheet_picture from (0, 0, 40, 40) to (0, 0, 40, 40) opacity 1"});
}

TEST_F(ActionSheetTest, FillingAgainReplacesButtonsAndLayout) {
  fill(std::make_shared<const kui::Image>(kui::Image{"sheet_picture", {40, 40}}), {"A", "B", "C", "D"});
  // This copy of the vector holds the first four buttons alive through the second filling, so they
  // can still be examined and clicked after the sheet has let go of them.
  std::vector<std::shared_ptr<KTActionSheetButton>> old = sheet->buttons();
  fill(nullptr, {"Yes", "No"});

  ASSERT_EQ(sheet->buttons().size(), 2u);
  // The old buttons, still held here, are out of the sheet and send nothing to anyone.
  Recorder recorder;
  // The delegate is set after the second filling, so a report could come only from the clicks
  // below. With target and action cleared, an old button has nobody to tell.
  sheet->setDelegate(&recorder);
  for (const std::shared_ptr<KTActionSheetButton>& button : old) {
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(button->target(), nullptr);
    EXPECT_EQ(button->action(), "");
    button->performClick();
  }
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(sheet->titleLabel()->frame().minY(), 8);
  EXPECT_EQ(sheet->buttons()[0]->frame().minY(), 8 + kTitleHeight + 8);
  // Two buttons without an image give 8 + 18 + 8 + 64 + 8 = 106, so nothing of the taller first
  // layout may remain. The image view stays in place but draws nothing.
  EXPECT_EQ(sheet->frame().height(), 8 + kTitleHeight + 8 + 2 * 32 + 8);
  EXPECT_EQ(drawn(*sheet->imageView()), std::vector<std::string>{});
}

TEST_F(ActionSheetTest, OnlyTheOuterCornersAreRoundedWithLinesBetween) {
  fill(nullptr, {"First", "Second", "Third"});
  // The separator takes the last point of a button's 32, at y = 31. The last button has none, as
  // its outline closes the column there.
  const std::string line = "fill rect(0, 31, 240, 1) #E2E6E6FF";
  // The outline's unrounded ends run out of the clip, so only the column's outer corners show.
  const std::vector<std::vector<std::string>> faces = {
      {"stroke roundedRect((0.5, 0.5, 239, 63) radii 4 4 4 4) #E2E6E6FF width 1", line,
       "text \"First\" at (102.5, 7.25, 35, 17.5) Helvetica Neue 14 w6 #494F50FF"},
      {"stroke roundedRect((0.5, -31.5, 239, 95) radii 4 4 4 4) #E2E6E6FF width 1", line,
       "text \"Second\" at (99, 7.25, 42, 17.5) Helvetica Neue 14 w6 #494F50FF"},
      {"stroke roundedRect((0.5, -31.5, 239, 63) radii 4 4 4 4) #E2E6E6FF width 1",
       "text \"Third\" at (102.5, 7.25, 35, 17.5) Helvetica Neue 14 w6 #494F50FF"},
  };
  // The outline runs past the 32-point clip on a side that has a neighbour. The first goes from
  // 0.5 to 63.5, the middle from -31.5 to 63.5 and the last from -31.5 to 31.5. Titles are centred
  // in the face: "First" is 5 x 7 = 35 wide, so it starts at (240 - 35) / 2 = 102.5.
  for (size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::string> expected = {"save", "clip rect(0, 0, 240, 32)"};
    expected.insert(expected.end(), faces[i].begin(), faces[i].end());
    expected.push_back("restore");
    EXPECT_EQ(drawn(*sheet->buttons()[i]), expected);
  }

  // One button alone is rounded at both ends and draws no line.
  fill(nullptr, {"Alone"});
  // With no neighbour on either side the outline lies wholly inside the clip, from 0.5 to 31.5, so
  // the four corners all show.
  EXPECT_EQ(drawn(*sheet->buttons()[0]),
            (std::vector<std::string>{
                "save", "clip rect(0, 0, 240, 32)",
                "stroke roundedRect((0.5, 0.5, 239, 31) radii 4 4 4 4) #E2E6E6FF width 1",
                "text \"Alone\" at (102.5, 7.25, 35, 17.5) Helvetica Neue 14 w6 #494F50FF", "restore"}));
}

// The fill of the middle button's face (none when it draws no fill) and its title's colour.
struct Face {
  // Both strings are colours written as # and eight hex digits, or "none" when the drawing has no
  // such operation.
  std::string fill;
  std::string title;
};

// Takes the last nine characters of a matching line, the # and eight digits, so the colour must
// end the line. The prefix "fill roundedRect" leaves out the separator, which is a "fill rect",
// and the outline, which is a stroke.
Face face(KTActionSheetButton& button) {
  Face seen{"none", "none"};
  for (const std::string& op : drawn(button)) {
    if (op.rfind("fill roundedRect", 0) == 0) seen.fill = op.substr(op.size() - 9);
    if (op.rfind("text", 0) == 0) seen.title = op.substr(op.size() - 9);
  }
  return seen;
}

TEST_F(ActionSheetTest, FaceFollowsFocusPressAndState) {
  fill(nullptr, {"First", "Second", "Third"});
  KTActionSheetButton& button = *sheet->buttons()[1];
  const std::string dark = "#494F50FF";
  const std::string lightest = "#F6F8F8FF";
  const std::string blue = "#51B9DBFF";
  const std::string white = "#FFFFFFFF";

  EXPECT_EQ(face(button).fill, "none");
  button.becomeFirstResponder();
  EXPECT_EQ(face(button).fill, lightest);
  EXPECT_EQ(face(button).title, dark);
  // The button still has the focus here, so the pressed fill must win over the focus fill. The
  // title stays dark, because it turns white with the on state and not with the highlight.
  button.highlight(true);  // the mouse is down on it
  EXPECT_EQ(face(button).fill, blue);
  EXPECT_EQ(face(button).title, dark);
  button.highlight(false);
  // Highlight and focus are both taken away first, so the blue fill after the click below can come
  // only from the on state.
  button.resignFirstResponder();
  EXPECT_EQ(face(button).fill, "none");
  button.performClick();  // on: the pressed colour and the white title
  EXPECT_EQ(button.state(), kui::kOnState);
  EXPECT_EQ(face(button).fill, blue);
  EXPECT_EQ(face(button).title, white);
}

TEST_F(ActionSheetTest, AttributedTitleKeepsItsOwnLook) {
  kui::TextAttributes own;
  own.font = PellavineFont::h1();
  own.foregroundColor = PellavineColor::kestrunRedColor();
  const kui::AttributedText attributed("Delete", own);
  // The sheet's title, too, shows each filling's own font over the label's.
  fill(nullptr, {"Keep"});
  // This first filling shows the default font in the label. The second one must replace it with
  // h1, which would fail if the label kept the font it had.
  EXPECT_EQ(sheet->titleLabel()->attributedStringValue().runs().front().attributes.font,
            PellavineFont::actionSheetTitleDefaultFont());
  fill(nullptr, {attributed, "Keep"}, kui::AttributedText("Sure?", own));
  EXPECT_EQ(sheet->titleLabel()->attributedStringValue().runs().front().attributes.font, PellavineFont::h1());

  KTActionSheetButton& custom = *sheet->buttons()[0];
  ASSERT_TRUE(custom.attributedTitle());
  EXPECT_EQ(*custom.attributedTitle(), attributed);
  // Turning on changes the font colour of a plain title, but an attributed one must come through
  // unchanged, its red included.
  custom.performClick();  // on, it still shows its own title
  EXPECT_EQ(custom.displayedTitle(), attributed);

  // A plain title is dressed in the sheet's font, centred, dark grey; white once on.
  KTActionSheetButton& plain = *sheet->buttons()[1];
  const kui::TextAttributes normal = plain.displayedTitle().runs().front().attributes;
  EXPECT_EQ(normal.font, PellavineFont::actionSheetButtonDefaultFont());
  EXPECT_EQ(normal.foregroundColor, PellavineColor::kestrunDarkestGrayColor());
  ASSERT_TRUE(normal.paragraphStyle);
  EXPECT_EQ(normal.paragraphStyle->alignment, kui::TextAlignment::kCenter);
  plain.performClick();
  const kui::TextAttributes on = plain.displayedTitle().runs().front().attributes;
  EXPECT_EQ(on.font, PellavineFont::actionSheetButtonDefaultFont());
  EXPECT_EQ(on.foregroundColor, kui::Color::white());
  EXPECT_EQ(plain.displayedTitle().text(), "Keep");
}

TEST_F(ActionSheetTest, PressOnItsOwnReportsAndStays) {
  Recorder recorder;
  fill(nullptr, {"First", "Second"});
  sheet->setDelegate(&recorder);
  sheet->buttons()[1]->performClick();
  // A sender that is not among the sheet's buttons has no index, so the call is ignored and the
  // list below still has a single report.
  sheet->buttonPressed(sheet.get());  // not one of its buttons
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"didClickButtonAtIndex 1"});
  EXPECT_EQ(sheet->buttons().size(), 2u);

  // A delegate may fill the sheet again while the pressed button, its only owner the sheet, is
  // still being clicked: the press is reported once and the next step's buttons take its place.
  recorder.calls.clear();
  recorder.onClick = [](KTActionSheetView& actionSheet) {
    actionSheet.fillWithTitle(title("Then?"), nullptr, {"Next", "Back", "Stop"},
                              PellavineColor::kestrunBlueColor());
  };
  // A weak pointer is used so that the test does not keep the button alive. It must last through
  // its own click although the refill drops it from the sheet, and must be gone once the click is
  // over; expired() shows the second part.
  const std::weak_ptr<KTActionSheetButton> pressed = sheet->buttons()[0];
  sheet->buttons()[0]->performClick();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"didClickButtonAtIndex 0"});
  EXPECT_TRUE(pressed.expired());
  ASSERT_EQ(sheet->buttons().size(), 3u);
  // The new buttons must be off: the on state of the pressed button may not pass to the one that
  // now stands at its index.
  for (const std::shared_ptr<KTActionSheetButton>& button : sheet->buttons()) {
    EXPECT_EQ(button->superview(), sheet.get());
    EXPECT_EQ(button->state(), kui::kOffState);
  }
  EXPECT_EQ(sheet->buttons()[2]->title(), "Stop");
}

TEST_F(ActionSheetTest, ASheetOutlivingItsPopoverReportsToNoOne) {
  auto popover = std::make_shared<KTActionSheetPopover>();
  popover->fillWithTitle(title("Which e-mail?"), nullptr, {"First"}, PellavineColor::kestrunBlueColor());
  // The test's own pointer keeps the popover's view alive when the popover is released below,
  // which is the case being checked.
  sheet = popover->view();
  ASSERT_EQ(sheet->delegate(), popover.get());
  ASSERT_EQ(sheet->popover(), popover);

  popover.reset();
  EXPECT_EQ(sheet->delegate(), nullptr);
  EXPECT_EQ(sheet->popover(), nullptr);
  sheet->buttons()[0]->performClick();  // reports nothing and closes nothing
  // The click still turns the button on. With the delegate and popover pointers cleared, only the
  // reports fall away.
  EXPECT_EQ(sheet->buttons()[0]->state(), kui::kOnState);
}

// The sheet in its popover, presented over a parent window that has the keyboard.
class ActionSheetPopoverTest : public ::testing::Test {
 protected:
  // The parent is made key before anything is presented. The recorder takes both delegate roles,
  // so index reports and popover reports land in the same list.
  ActionSheetPopoverTest() {
    parent->makeKeyAndOrderFront();
    popover->setDelegate(&recorder);
    popover->setActionSheetDelegate(&recorder);
  }
  // Popovers are dismissed and the loop drained before the parent closes, so work queued by the
  // dismissal runs while the parent and the recorder still exist.
  ~ActionSheetPopoverTest() override {
    PickerPopover::dismissAllPopovers();
    loop->drain();
    parent->close();
  }

  // The sheet is filled before it is presented, because the bubble takes its size and its first
  // focus from the content.
  void present(const Titles& titles) {
    popover->fillWithTitle(title("Which e-mail?"), nullptr, titles, PellavineColor::kestrunBlueColor());
    popover->presentAtPoint({300, 200}, parent, kui::PopoverSide::kBelow, 5, false, true, false, nullptr);
    // As before the bubble's first frame is drawn.
    if (popover->view()->window() != nullptr) bubble().layoutIfNeeded();
  }

  // Valid only while the sheet is in a window, so present must come first; the helpers below that
  // send events or read the focus go through it.
  kui::Window& bubble() { return *popover->view()->window(); }
  void key(const kui::Event& event) { bubble().sendEvent(event); }
  void arrow(char32_t character) { key(kui::Event::arrowKey(kui::EventType::kKeyDown, character)); }
  kui::Responder* focused() { return bubble().firstResponder(); }
  kui::Responder* button(size_t i) { return popover->view()->buttons()[i].get(); }

  // Declared first, the loop is constructed before the windows and popover and destroyed after
  // them, so it exists for as long as they do.
  kui::testing::ScopedMainLoop loop;
  std::shared_ptr<kui::Window> parent =
      std::make_shared<kui::Window>(kui::Rect(100, 122, 800, 600), kui::kWindowStyleTitled);
  std::shared_ptr<KTActionSheetPopover> popover = std::make_shared<KTActionSheetPopover>();
  Recorder recorder;
};

TEST_F(ActionSheetPopoverTest, OpensAtItsFittingSizeWithTheLastButtonFocused) {
  present({"First", "Second", "Third"});
  EXPECT_EQ(popover->pickerView(), popover->view());
  EXPECT_EQ(popover->view()->frame().size, kui::Size(256, 8 + kTitleHeight + 8 + 3 * 32 + 8));
  ASSERT_NE(popover->view()->window(), nullptr);
  EXPECT_EQ(focused(), button(2));
  EXPECT_EQ(face(*popover->view()->buttons()[2]).fill, "#F6F8F8FF");
}

TEST_F(ActionSheetPopoverTest, ArrowsMoveTheFocusAndStopAtTheEnds) {
  present({"First", "Second", "Third"});
  // The steps build on one another: the focus starts on button 2 and goes 2, 1, 0, 0, 1. It does
  // not wrap round at either end.
  const struct {
    char32_t arrow;
    size_t focused;
  } steps[] = {
      {kui::kDownArrowCharacter, 2},  // the last stays the last
      {kui::kUpArrowCharacter, 1},   {kui::kUpArrowCharacter, 0},
      {kui::kUpArrowCharacter, 0},  // the first stays the first
      {kui::kDownArrowCharacter, 1},
  };
  for (const auto& step : steps) {
    arrow(step.arrow);
    EXPECT_EQ(focused(), button(step.focused)) << "after moving to " << step.focused;
  }
  // Only the focused button shows the focus fill.
  EXPECT_EQ(face(*popover->view()->buttons()[0]).fill, "none");
  EXPECT_EQ(face(*popover->view()->buttons()[1]).fill, "#F6F8F8FF");
  EXPECT_EQ(face(*popover->view()->buttons()[2]).fill, "none");
}

TEST_F(ActionSheetPopoverTest, WithoutAFocusedButtonDownTakesTheFirstAndUpTheLast) {
  present({"First", "Second", "Third"});
  // A click on the sheet beside its title gives the sheet itself the keyboard.
  const kui::Point beside = popover->view()->convertPointToView({20, 12}, nullptr);
  key(kui::Event::mouse(kui::EventType::kLeftMouseDown, beside));
  key(kui::Event::mouse(kui::EventType::kLeftMouseUp, beside));
  ASSERT_EQ(focused(), popover->view().get());
  EXPECT_EQ(face(*popover->view()->buttons()[2]).fill, "none");
  arrow(kui::kDownArrowCharacter);
  EXPECT_EQ(focused(), button(0));
  // Down has just moved the focus to the first button, so the sheet is given the keyboard again to
  // test Up from the same starting point.
  bubble().makeFirstResponder(popover->view().get());
  arrow(kui::kUpArrowCharacter);
  EXPECT_EQ(focused(), button(2));
}

TEST_F(ActionSheetPopoverTest, ReturnReportsTheIndexThenCompletes) {
  present({"First", "Second", "Third"});
  // The last button, index 2, has the focus on opening. One step up makes it 1, so the index
  // reported shows that Return presses the focused button and not the default one.
  arrow(kui::kUpArrowCharacter);
  key(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"didClickButtonAtIndex 1", "popoverDidComplete"}));
  EXPECT_FALSE(popover->isOpen());
  EXPECT_EQ(popover->view()->buttons()[1]->state(), kui::kOnState);
  // Escape after the result reports nothing more.
  key(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(ActionSheetPopoverTest, AClickReportsTheIndexThenCompletes) {
  present({"First", "Second"});
  // The button's frame is in the sheet's coordinates. With two buttons the first is at (8, 34,
  // 240, 32), so the click goes to its centre, (128, 50), converted for the window.
  const kui::Rect first = popover->view()->buttons()[0]->frame();
  const kui::Point at = popover->view()->convertPointToView({first.midX(), first.midY()}, nullptr);
  key(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
  key(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"didClickButtonAtIndex 0", "popoverDidComplete"}));
}

TEST_F(ActionSheetPopoverTest, OtherKeysAndEscapeCancel) {
  present({"First", "Second"});
  // A letter and a sideways arrow must neither move the focus from the last button nor report
  // anything; Escape is then the one key here that ends the popover.
  key(kui::Event::key(kui::EventType::kKeyDown, 0, "a"));
  arrow(kui::kLeftArrowCharacter);
  EXPECT_EQ(focused(), button(1));
  EXPECT_TRUE(recorder.calls.empty());
  key(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"popoverDidCancel"});
}

TEST_F(ActionSheetPopoverTest, WithoutButtonsTheSheetHasTheKeyboardAndArrowsDoNothing) {
  // With no buttons the height is 8 + 18 + 8 = 34, so the gap before the buttons serves as the
  // bottom margin and is not added twice. The keyboard goes to the sheet, as there is no last
  // button to take it.
  present({});
  // The title alone, with the same margins above and below.
  EXPECT_EQ(popover->view()->frame().size, kui::Size(256, 8 + kTitleHeight + 8));
  EXPECT_EQ(focused(), popover->view().get());
  arrow(kui::kDownArrowCharacter);
  arrow(kui::kUpArrowCharacter);
  EXPECT_EQ(focused(), popover->view().get());
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
}  // namespace kestrun
