// Text views: lines, the delegate's say over each change, the selection in UTF-16, and the
// session's begin, change and end.
#include "ui/kit/text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::TextRange;
using kui::TextView;

class TextViewJournal : public kui::TextViewDelegate {
 public:
  void textDidBeginEditing(TextView&) override { lines.push_back("begin"); }
  void textDidChange(TextView& view) override { lines.push_back("change " + view.string()); }
  void textDidEndEditing(TextView&) override { lines.push_back("end"); }
  bool shouldChangeTextInRange(TextView&, TextRange range, const std::string& replacement) override {
    lines.push_back("should " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" +
                    replacement + "'");
    return replacement != "!";
  }
  bool doCommandBySelector(TextView&, const std::string& command) override {
    return command == "cancelOperation";
  }
  std::vector<std::string> lines;
};

TEST(TextViewTest, EditsLinesAsTheDelegateAllows) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 300, 200));
  window->contentView()->addSubview(view);
  TextViewJournal journal;
  view->setDelegate(&journal);
  view->setString("😀b");
  EXPECT_TRUE(journal.lines.empty());  // the program's change tells no one
  window->makeFirstResponder(view.get());
  view->setSelectedRange({2, 0});  // after the emoji
  auto press = [&](uint16_t code, const std::string& characters) {
    window->sendEvent(Event::key(EventType::kKeyDown, code, characters));
  };
  press(kui::keycode::kReturn, "\r");
  press(0, "!");  // refused
  press(0, "x");
  EXPECT_EQ(view->string(), "😀\nxb");
  EXPECT_EQ(view->insertionPoint(), 4u);
  window->sendEvent(
      Event::arrowKey(EventType::kKeyDown, kui::kUpArrowCharacter));  // the line above, column 1
  EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));
  press(kui::keycode::kEscape, "\x1b");  // taken by the delegate
  window->makeFirstResponder(nullptr);
  EXPECT_EQ(journal.lines,
            (std::vector<std::string>{"should 2+0 '\n'", "begin", "change 😀\nb", "should 3+0 '!'",
                                      "should 3+0 'x'", "change 😀\nxb", "end"}));
  // Not editable: keys move, nothing changes.
  view->setEditable(false);
  window->makeFirstResponder(view.get());
  press(0, "y");
  EXPECT_EQ(view->string(), "😀\nxb");
  view->setDelegate(nullptr);
}

TEST(TextViewTest, ACharacterReplacedByOneEndingInTheSameByteChangesWhole) {
  // "é" (C3 A9) and "©" (C2 A9) share their last byte: the change is still the whole character.
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 300, 200));
  TextViewJournal journal;
  view->setDelegate(&journal);
  view->setString("a\u00E9b");
  const kui::Color red = kui::Color::rgb255(255, 0, 0);
  view->addTemporaryBackgroundColor({2, 1}, red);  // "b"
  view->setSelectedRange({1, 1});
  view->insertText("\u00A9");
  EXPECT_EQ(view->string(), "a\u00A9b");
  EXPECT_EQ(journal.lines.front(), "should 1+1 '\u00A9'");
  EXPECT_FALSE(view->temporaryBackgroundColorAt(1));
  EXPECT_EQ(view->temporaryBackgroundColorAt(2), red) << "the colour stayed on the b";
  view->setDelegate(nullptr);
}

TEST(TextViewTest, LeavingTheWindowEndsEditingOnce) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  auto box = std::make_shared<kui::View>(kui::Rect(0, 0, 300, 200));
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 300, 200));
  window->contentView()->addSubview(box);
  box->addSubview(view);
  TextViewJournal journal;
  view->setDelegate(&journal);
  window->makeFirstResponder(view.get());
  window->sendEvent(Event::key(EventType::kKeyDown, 0, "x"));
  box->removeFromSuperview();
  window->contentView()->addSubview(view);  // back, not edited: nothing more to end
  view->removeFromSuperview();
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"should 0+0 'x'", "begin", "change x", "end"}));
  EXPECT_EQ(window->firstResponder(), window.get());
  view->setDelegate(nullptr);
}

TEST(TextViewTest, SizesToItsText) {
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 60, 10));
  view->setTextContainerInset({2, 3});
  view->setString("one two three four");  // 6 points a character: 9 characters a 56-point line
  EXPECT_EQ(view->intrinsicContentSize(), (kui::Size{60, 3 * 15 + 6}));
  view->setFont(kui::Font{"Helvetica Neue", 24});
  EXPECT_EQ(view->attributedString().runs()[0].attributes.font->size, 24);
}

// Puts every baseline a fixed distance below its line's top and records the lines it saw.
class Baseline : public kui::Typesetter {
 public:
  void willSetLineFragmentRect(const kui::Rect& lineRect, TextRange range, const kui::Rect&, double& offset) override {
    seen.push_back(lineRect);
    ranges.push_back(range);
    offset = 12;
  }
  std::vector<kui::Rect> seen;
  std::vector<TextRange> ranges;
};

TEST(TextViewTest, ATypesetterMovesEachBaselineAndTheDrawingFollows) {
  // 10-point text: 5 points a character, lines 12.5 high with the baseline 10 below the top.
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 40, 100));
  view->setTextContainerInset({5, 4});
  view->setDrawsBackground(false);
  view->setFont(kui::Font{"Helvetica Neue", 10});
  view->setString("aaaa bbbb");  // wraps after the space at 30 points
  kui::TextLayout natural = view->lineFragments();
  ASSERT_EQ(natural.lines.size(), 2u);
  EXPECT_EQ(natural.lines[1].baseline, 22.5);

  auto typesetter = std::make_shared<Baseline>();
  view->setTypesetter(typesetter);
  kui::TextLayout placed = view->lineFragments();
  EXPECT_EQ(typesetter->seen, (std::vector<kui::Rect>{{0, 0, 30, 12.5}, {0, 12.5, 30, 12.5}}));
  EXPECT_EQ(typesetter->ranges, (std::vector<TextRange>{natural.lines[0].range, natural.lines[1].range}));
  EXPECT_EQ(placed.lines[0].baseline, 12);
  EXPECT_EQ(placed.lines[1].baseline, 24.5);
  EXPECT_EQ(placed.lines[1].rect, natural.lines[1].rect);  // the line stays where it was

  // Drawn 2 points lower than the measurer would, inside the insets.
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, view->bounds());
  ASSERT_EQ(drawn.operations().size(), 2u);
  EXPECT_NE(drawn.operations()[0].find("\"aaaa\" at (5, 6, 20, 12.5)"), std::string::npos) << drawn.operations()[0];
  EXPECT_NE(drawn.operations()[1].find("\"bbbb\" at (5, 18.5, 20, 12.5)"), std::string::npos) << drawn.operations()[1];
}

// A line moved by the typesetter is drawn where its paragraph placed it: a centred line stays
// centred, and is not centred again in the space it is redrawn in.
TEST(TextViewTest, ATypesetLineKeepsItsPlaceAcrossTheLine) {
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 100, 40));
  view->setDrawsBackground(false);
  kui::ParagraphStyle centred;
  centred.alignment = kui::TextAlignment::kCenter;
  kui::TextAttributes attributes;
  attributes.font = kui::Font{"Helvetica Neue", 10};
  attributes.paragraphStyle = centred;
  view->setAttributedString(kui::AttributedText("ab", attributes));
  view->setTypesetter(std::make_shared<Baseline>());
  ASSERT_EQ(view->lineFragments().lines.size(), 1u);
  EXPECT_EQ(view->lineFragments().lines[0].rect, (kui::Rect{45, 0, 10, 12.5}));
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, view->bounds());
  ASSERT_EQ(drawn.operations().size(), 1u);
  EXPECT_NE(drawn.operations()[0].find("\"ab\" at (45, 2, 10, 12.5)"), std::string::npos) << drawn.operations()[0];
}

class Links : public kui::TextViewDelegate {
 public:
  bool clickedOnLink(TextView&, const std::string& link, size_t byteIndex) override {
    clicks.push_back(link + " at " + std::to_string(byteIndex));
    return take;
  }
  void textViewDidChangeSelection(TextView& view) override {
    clicks.push_back("selection " + std::to_string(view.selectedRange().location) + "+" +
                     std::to_string(view.selectedRange().length));
  }
  std::vector<std::string> clicks;
  bool take = true;
};

// A text only to read: 10-point characters 5 points wide, "see é.example now" with the link on
// "é.example" (bytes 4-13, units 4-12), in a view 20 points from the window's left, inset 5.
class ReadOnlyTextTest : public ::testing::Test {
 protected:
  ReadOnlyTextTest() {
    window->contentView()->addSubview(view);
    view->setTextContainerInset({5, 0});
    view->setEditable(false);
    kui::TextAttributes plain;
    plain.font = kui::Font{"Helvetica Neue", 10};
    kui::AttributedText text("see \xC3\xA9.example now", plain);
    kui::TextAttributes link;
    link.link = "https://xn--9ca.example/";
    text.addAttributes({4, 10}, link);
    view->setAttributedString(text);
    view->setDelegate(&delegate);
  }
  ~ReadOnlyTextTest() override { view->setDelegate(nullptr); }

  void click(double x, double y, uint64_t modifiers = 0) {
    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {x, y}, 0, modifiers));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {x, y}, 0, modifiers));
  }

  std::shared_ptr<kui::Window> window =
      std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  std::shared_ptr<TextView> view = std::make_shared<TextView>(kui::Rect(20, 0, 200, 100));
  Links delegate;
};

TEST_F(ReadOnlyTextTest, CharactersAreFoundUnderThePoint) {
  struct Case {
    kui::Point point;  // in the view
    std::optional<size_t> byte;
  };
  for (const Case& c : std::vector<Case>{{{5, 5}, 0u},
                                         {{4, 5}, std::nullopt},  // in the inset
                                         {{27, 5}, 4u},           // the "é", two bytes
                                         {{31, 5}, 6u},
                                         {{89, 5}, 17u},          // the last "w"
                                         {{90, 5}, std::nullopt},
                                         {{10, 13}, std::nullopt}}) {  // below the line
    EXPECT_EQ(view->characterIndexForPoint(c.point), c.byte) << c.point.x << ", " << c.point.y;
  }
}

TEST_F(ReadOnlyTextTest, ALinkClickGoesToTheDelegateAndOtherClicksSelect) {
  click(20 + 5 + 5 * 4 + 1, 5);  // on "é"
  EXPECT_EQ(delegate.clicks, (std::vector<std::string>{"https://xn--9ca.example/ at 4"}));
  EXPECT_EQ(view->selectedRange(), (TextRange{17, 0})) << "the caret stays at the end";

  delegate.clicks.clear();
  delegate.take = false;  // not taken: the click places the caret, nearer the "é"'s left edge
  click(20 + 5 + 5 * 4 + 2, 5);
  EXPECT_EQ(delegate.clicks, (std::vector<std::string>{"https://xn--9ca.example/ at 4", "selection 4+0"}));

  delegate.clicks.clear();
  click(20 + 5 + 2, 5);  // a click off the link: no link asked about
  EXPECT_EQ(delegate.clicks, (std::vector<std::string>{"selection 0+0"}));
}

TEST_F(ReadOnlyTextTest, ADragFromALinkSelectsAndALinkFollowsOnlyOnTheMouseUp) {
  const kui::Point onLink{20 + 5 + 5 * 4 + 1, 5};
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, onLink));
  EXPECT_TRUE(delegate.clicks.empty()) << "not yet";
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {onLink.x + 1, onLink.y}));  // within the slop
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {onLink.x + 1, onLink.y}));
  EXPECT_EQ(delegate.clicks, (std::vector<std::string>{"https://xn--9ca.example/ at 4"}));

  delegate.clicks.clear();
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, onLink));
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {onLink.x + 20, onLink.y}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {onLink.x + 20, onLink.y}));
  EXPECT_EQ(view->selectedRange(), (TextRange{4, 4}));
  EXPECT_EQ(delegate.clicks.back(), "selection 4+4");
  EXPECT_EQ(std::count(delegate.clicks.begin(), delegate.clicks.end(), "https://xn--9ca.example/ at 4"), 0);
}

// A long text is laid out once: a draw reaches only the lines in the dirty rectangle, and the text
// laid out again only when it changes.
TEST(TextViewTest, DrawingAReadOnlyTextDrawsTheLinesItIsAskedFor) {
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 100, 1000));
  view->setEditable(false);
  view->setFont(kui::Font{"Helvetica Neue", 10});  // lines 12.5 high
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  view->setString(text);
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, kui::Rect(0, 25, 100, 25));  // lines 2 and 3
  std::vector<std::string> texts;
  for (const std::string& op : drawn.operations()) {
    if (op.starts_with("text")) texts.push_back(op.substr(0, op.find(" at")));
  }
  // The lines the dirty rectangle reaches, with the slop kept for glyphs that overhang.
  EXPECT_EQ(texts, (std::vector<std::string>{"text \"line 1\"", "text \"line 2\"", "text \"line 3\"",
                                             "text \"line 4\""}));
  EXPECT_EQ(view->lineFragments().lines.size(), 40u);
  view->setString("changed");
  EXPECT_EQ(view->lineFragments().lines.size(), 1u) << "the kept layout goes with the text";
}

// A view lower than its text shows the line its bottom cuts, clipped there, not only the lines
// that fit whole.
TEST(TextViewTest, ALineTheBoundsCutShowsItsUpperPart) {
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 100, 20));
  view->setEditable(false);
  view->setDrawsBackground(false);
  view->setFont(kui::Font{"Helvetica Neue", 10});  // lines 12.5 high
  view->setString("one\ntwo\nthree");
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, view->bounds());
  std::vector<std::string> ops;
  for (const std::string& op : drawn.operations()) {
    if (!op.starts_with("text")) ops.push_back(op);
    else ops.push_back(op.substr(0, op.find(" at")));
  }
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(ops.front(), "save");
  EXPECT_TRUE(ops[1].starts_with("clip")) << ops[1];
  EXPECT_EQ(std::vector<std::string>(ops.begin() + 2, ops.end()),
            (std::vector<std::string>{"text \"one\"", "text \"two\"", "restore"}));

  view->setFrameSize({100, 50});
  kui::RecordingDrawContext whole;
  view->drawRect(whole, view->bounds());
  EXPECT_TRUE(std::none_of(whole.operations().begin(), whole.operations().end(),
                           [](const std::string& op) { return op.starts_with("clip"); }))
      << "nothing cut, nothing clipped";
}

TEST_F(ReadOnlyTextTest, DraggingAndShiftClickingSelectAndTheSelectionIsDrawn) {
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {20 + 5 + 2, 5}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {20 + 5 + 14, 5}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {20 + 5 + 14, 5}));
  EXPECT_EQ(view->selectedRange(), (TextRange{0, 3}));
  click(20 + 5 + 5 * 15, 5, kui::kShiftKeyMask);
  EXPECT_EQ(view->selectedRange(), (TextRange{0, 15}));
  view->setDrawsBackground(false);
  kui::RecordingDrawContext drawn;
  view->drawRect(drawn, view->bounds());
  ASSERT_FALSE(drawn.operations().empty());
  EXPECT_EQ(drawn.operations()[0], "fill rect(5, 0, 75, 12.5) " + TextView::selectedTextBackgroundColor().hex());

  // Editable text is the native editor's on screen: the mouse goes on.
  view->setEditable(true);
  click(20 + 5 + 5 * 4 + 1, 5);
  EXPECT_EQ(view->selectedRange(), (TextRange{0, 15}));
}

TEST(TextViewTest, TheDefaultParagraphStyleGoesToPlainTextAndTyping) {
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 100, 40));
  view->setString("before");
  kui::ParagraphStyle left;
  left.alignment = kui::TextAlignment::kLeft;
  view->setDefaultParagraphStyle(left);
  EXPECT_FALSE(view->attributedString().runs()[0].attributes.paragraphStyle);  // text already there
  EXPECT_EQ(view->typingAttributes().paragraphStyle, left);
  view->setString("after");
  EXPECT_EQ(view->attributedString().runs()[0].attributes.paragraphStyle, left);
}

// Undo: a run of typing or of deleting is one step, a command or a paste another; undo puts back
// text and selection and tells the delegate; the program's whole new text forgets the steps; a
// delegate's undo manager takes the steps in place of the view's own.
TEST(TextViewTest, UndoTakesBackRunsOfTypingAndCommands) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  auto view = std::make_shared<TextView>(kui::Rect(0, 0, 300, 200));
  window->contentView()->addSubview(view);
  TextViewJournal journal;
  view->setDelegate(&journal);
  window->makeFirstResponder(view.get());
  view->setString("ab");
  view->setSelectedRange({1, 0});
  auto type = [&](const std::string& characters) { window->sendEvent(Event::key(EventType::kKeyDown, 0, characters)); };
  auto backspace = [&] { window->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kDelete, "\x7f")); };
  type("x");
  EXPECT_FALSE(view->respondsTo("undo")) << "a view that does not allow undo keeps no steps";
  view->setString("ab");
  view->setAllowsUndo(true);
  view->setSelectedRange({1, 0});
  type("x");
  type("y");
  backspace();
  type("z");
  backspace();
  backspace();
  EXPECT_EQ(view->string(), "ab");

  const struct {
    const char* action;
    const char* text;
    TextRange selection;
  } steps[] = {
      {"undo", "axzb", {3, 0}}, {"undo", "axb", {2, 0}}, {"undo", "axyb", {3, 0}}, {"undo", "ab", {1, 0}},
      {"redo", "axyb", {3, 0}}, {"redo", "axb", {2, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.action) + " to " + step.text);
    journal.lines.clear();
    ASSERT_TRUE(view->respondsTo(step.action));
    ASSERT_TRUE(window->firstResponder()->tryToPerform(step.action, nullptr));
    EXPECT_EQ(view->string(), step.text);
    EXPECT_EQ(view->selectedRange(), step.selection);
    EXPECT_EQ(journal.lines, std::vector<std::string>{std::string("change ") + step.text});
  }
  type("q");
  EXPECT_FALSE(view->respondsTo("redo")) << "a new change ends redo";

  // Typing after the caret went away and came back starts a step of its own.
  view->setSelectedRange({0, 0});
  view->setSelectedRange({3, 0});
  type("r");
  ASSERT_TRUE(view->tryToPerform("undo", nullptr));
  EXPECT_EQ(view->string(), "axqb");

  // The program's change is a step of its own: undoing the user's edit after it keeps it, and
  // undoing the user's edit before it never takes it away unseen.
  view->replaceCharactersInRange({0, 0}, kui::AttributedText("P"));
  type("s");
  EXPECT_EQ(view->string(), "Paxqsb");
  ASSERT_TRUE(view->tryToPerform("undo", nullptr));
  EXPECT_EQ(view->string(), "Paxqb");
  ASSERT_TRUE(view->tryToPerform("undo", nullptr));
  EXPECT_EQ(view->string(), "axqb");

  // A view that can no longer be edited is left as it is.
  view->setEditable(false);
  EXPECT_FALSE(view->respondsTo("undo"));
  view->setEditable(true);

  view->setString("new");
  EXPECT_FALSE(view->respondsTo("undo")) << "the program's whole text forgets the steps";

  class Lending : public TextViewJournal {
   public:
    kui::UndoManager* undoManagerForTextView(TextView&) override { return &manager; }
    kui::UndoManager manager;
  } lending;
  view->setDelegate(&lending);
  type("s");
  EXPECT_TRUE(lending.manager.canUndo());
  ASSERT_TRUE(lending.manager.undo());
  EXPECT_EQ(view->string(), "new");
  view->setDelegate(nullptr);
}

}  // namespace
