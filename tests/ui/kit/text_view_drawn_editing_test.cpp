// Text views edited as drawn: attachments drawn by cells against the typeset baseline and taking
// the mouse, temporary background colours that follow their characters, the caret, and the hooks
// where a subclass takes over the standard actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/app_services.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/text_attachment_cell.h"
#include "ui/kit/text_view.h"
#include "ui/kit/window.h"

namespace {

using kui::AttributedText;
using kui::Event;
using kui::EventType;
using kui::Rect;
using kui::TextRange;
using kui::TextView;

// 20 x 14, its bottom 3 points below the baseline; outlines its frame and notes the mouse.
class Badge : public kui::TextAttachmentCell {
 public:
  kui::Size cellSize() const override { return {20, 14}; }
  kui::Point cellBaselineOffset() const override { return {0, -3}; }
  void drawWithFrame(kui::DrawContext& context, const Rect& frame, kui::View&) override { context.strokeRect(frame); }
  bool wantsToTrackMouse() const override { return true; }
  bool trackMouse(const Event&, const Rect& frame, kui::View&, bool untilMouseUp) override {
    tracked.push_back(frame);
    EXPECT_TRUE(untilMouseUp);
    return true;
  }
  std::vector<Rect> tracked;
};

class FixedBaseline : public kui::Typesetter {
 public:
  void willSetLineFragmentRect(const Rect&, TextRange, const Rect&, double& baselineOffset) override {
    baselineOffset = 12;
  }
};

kui::TextAttributes tenPoint() {
  kui::TextAttributes plain;
  plain.font = kui::Font{"Helvetica Neue", 10};  // characters 5 wide, ascender 10, descender -2.5
  return plain;
}

// "ab", a badge, "cd" in an editable view that the kit draws, 20 from the window's left.
class DrawnEditingTest : public ::testing::Test {
 protected:
  DrawnEditingTest() {
    window->contentView()->addSubview(view);
    view->setUsesNativeEditor(false);
    view->setDrawsBackground(false);
    view->setFont(kui::Font{"Helvetica Neue", 10});
    view->setTypesetter(std::make_shared<FixedBaseline>());
    AttributedText text("ab", tenPoint());
    text.append(AttributedText::attachmentWithCell(badge));
    text.append("cd", tenPoint());
    view->setAttributedString(text);
  }

  std::vector<std::string> drawn() {
    kui::RecordingDrawContext context;
    view->drawRect(context, view->bounds());
    std::vector<std::string> ops;
    for (const std::string& op : context.operations()) ops.push_back(op.substr(0, op.find(" Helvetica")));
    return ops;
  }

  std::shared_ptr<kui::Window> window =
      std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect(20, 0, 200, 100));
  std::shared_ptr<Badge> badge = std::make_shared<Badge>();
};

TEST_F(DrawnEditingTest, ACellIsDrawnBetweenTheTextAgainstTheTypesetBaselineAndTakesTheMouse) {
  // The badge stands 14 high on the baseline, so the line is 16.5 high; the typesetter puts the
  // baseline 12 down, and the badge's bottom 3 below that.
  const Rect badgeFrame(10, 12 + 3 - 14, 20, 14);
  EXPECT_EQ(view->attachmentFrame(2), badgeFrame);
  EXPECT_EQ(view->attachmentFrame(0), std::nullopt) << "no attachment there";
  // Text pieces are moved up to the typeset baseline, from the 14 of their layout.
  EXPECT_EQ(drawn(), (std::vector<std::string>{"text \"ab\" at (0, -2, 10, 12.5)",
                                               "stroke rect(10, 1, 20, 14) #000000FF width 1",
                                               "text \"cd\" at (30, -2, 10, 12.5)"}));

  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {20 + 15, 8}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {20 + 15, 8}));
  EXPECT_EQ(badge->tracked, (std::vector<Rect>{badgeFrame}));
  EXPECT_EQ(view->selectedRange(), (TextRange{5, 0})) << "the cell took the click; the caret stays";
  EXPECT_EQ(window->firstResponder(), view.get());

  // Editable, but drawn: a click elsewhere places the caret, a drag selects.
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {20 + 31, 8}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {20 + 36, 8}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {20 + 36, 8}));
  EXPECT_EQ(view->selectedRange(), (TextRange{3, 1}));
}

TEST_F(DrawnEditingTest, TheCaretIsDrawnWhileTheViewIsFirstResponderAndNothingIsSelected) {
  auto hasCaret = [&](const std::string& rect) {
    std::vector<std::string> ops = drawn();
    return std::find(ops.begin(), ops.end(), "fill " + rect + " #000000FF") != ops.end();
  };
  EXPECT_FALSE(hasCaret("rect(40, 2, 1, 12.5)")) << "not first responder";
  window->makeFirstResponder(view.get());
  EXPECT_TRUE(hasCaret("rect(40, 2, 1, 12.5)")) << "at the end, from ascender to descender";
  view->setSelectedRange({0, 0});
  EXPECT_TRUE(hasCaret("rect(0, 2, 1, 12.5)"));
  view->setSelectedRange({0, 2});
  EXPECT_FALSE(hasCaret("rect(0, 2, 1, 12.5)"));
  view->setString("");
  EXPECT_TRUE(hasCaret("rect(0, 2, 1, 12.5)")) << "an empty text's caret stands on the first baseline";
  view->setUsesNativeEditor(true);
  EXPECT_FALSE(hasCaret("rect(0, 2, 1, 12.5)")) << "the native editor draws its own";
}

TEST_F(DrawnEditingTest, TextTypedAfterAnAttachmentIsPlainText) {
  view->setSelectedRange({3, 0});  // right after the badge
  view->insertText("x");
  EXPECT_EQ(view->string(), "ab\xEF\xBF\xBCxcd");
  EXPECT_FALSE(view->attributedString().attributesAt(5).attachment) << "the badge stays its own character's";
  view->setAttributedString(AttributedText::attachmentWithCell(badge));
  view->insertText("y");
  EXPECT_FALSE(view->attributedString().attributesAt(3).attachment) << "nor after a text that ends in one";
}

TEST(TextViewTemporaryColorTest, ColoursFollowTheirCharactersAndGoWithThem) {
  auto view = std::make_shared<TextView>(Rect(0, 0, 200, 50));
  view->setDrawsBackground(false);
  view->setAttributedString(AttributedText("abcdef", tenPoint()));
  const kui::Color red = kui::Color::rgb255(255, 0, 0);
  view->addTemporaryBackgroundColor({1, 2}, red);  // "b", "c"
  auto colouredUnits = [&] {
    std::vector<size_t> units;
    for (size_t u = 0; u < 10; ++u) {
      if (view->temporaryBackgroundColorAt(u)) units.push_back(u);
    }
    return units;
  };
  kui::RecordingDrawContext context;
  view->drawRect(context, view->bounds());
  ASSERT_GE(context.operations().size(), 2u);
  EXPECT_EQ(context.operations()[0], "fill rect(5, 0, 5, 12.5) " + red.hex()) << "behind the text";
  EXPECT_EQ(context.operations()[1], "fill rect(10, 0, 5, 12.5) " + red.hex());

  view->setSelectedRange({0, 0});
  view->insertText("X");  // "Xabcdef": "b", "c" now at 2, 3
  EXPECT_EQ(colouredUnits(), (std::vector<size_t>{2, 3}));
  view->setSelectedRange({2, 1});
  view->doCommandBySelector("deleteBackward");  // "Xacdef": the "b" went with its colour
  EXPECT_EQ(colouredUnits(), (std::vector<size_t>{2}));
  view->replaceCharactersInRange({0, 1}, AttributedText("\xF0\x9F\x98\x80", tenPoint()));  // two units
  EXPECT_EQ(colouredUnits(), (std::vector<size_t>{3}));
  view->removeTemporaryBackgroundColor({3, 1});
  EXPECT_TRUE(colouredUnits().empty());
  view->addTemporaryBackgroundColor({0, 99}, red);  // cut at the text's end
  EXPECT_EQ(colouredUnits().size(), 7u);
  view->setString("new");
  EXPECT_TRUE(colouredUnits().empty()) << "a new text has none";
}

// Takes Return, writes and reads the pasteboard in its own way, and notes the hooks in order.
class HookedView : public TextView {
 public:
  HookedView() : TextView(Rect(0, 0, 200, 50)) {}
  std::vector<std::string> log;

 protected:
  bool performTextCommand(const std::string& command) override {
    log.push_back("command " + command);
    if (command == "insertNewline") return true;
    return TextView::performTextCommand(command);
  }
  void didChangeText() override {
    log.push_back("didChangeText " + string());
    TextView::didChangeText();
  }
  void selectionDidChange(TextRange oldRange) override {
    log.push_back("selection " + std::to_string(oldRange.location) + "+" + std::to_string(oldRange.length) +
                  " -> " + std::to_string(selectedRange().location) + "+" + std::to_string(selectedRange().length));
  }
  bool writeSelectionToPasteboard() override {
    kui::DragPayload payload;
    payload.text = "<" + string().substr(selectedRange().location, selectedRange().length) + ">";
    kui::AppServices::shared()->setClipboard(payload);
    return true;
  }
  bool readSelectionFromPasteboard() override {
    log.push_back("read");
    return TextView::readSelectionFromPasteboard();
  }
};

class ChangeJournal : public kui::TextViewDelegate {
 public:
  explicit ChangeJournal(std::vector<std::string>& log) : log_(log) {}
  void textDidChange(TextView& view) override { log_.push_back("delegate " + view.string()); }
  bool doCommandBySelector(TextView&, const std::string& command) override { return command == "cancelOperation"; }

 private:
  std::vector<std::string>& log_;
};

TEST(TextViewHookTest, SubclassesSeeCommandsChangesSelectionsAndThePasteboardInOrder) {
  auto window = std::make_shared<kui::Window>(Rect(0, 0, 300, 200), kui::kWindowStyleTitled);
  auto view = std::make_shared<HookedView>();
  window->contentView()->addSubview(view);
  ChangeJournal journal(view->log);
  view->setDelegate(&journal);
  window->makeFirstResponder(view.get());
  auto press = [&](uint16_t code, const std::string& characters) {
    window->sendEvent(Event::key(EventType::kKeyDown, code, characters));
  };
  press(0, "a");
  press(kui::keycode::kReturn, "\r");  // taken by the subclass: no line break
  press(kui::keycode::kEscape, "\x1b");  // taken by the delegate first: the subclass never sees it
  view->setSelectedRange({0, 1});
  view->doCommandBySelector("copy");
  view->setSelectedRange({1, 0});
  view->doCommandBySelector("paste");
  EXPECT_EQ(view->string(), "a<a>");
  EXPECT_EQ(view->log, (std::vector<std::string>{
                           "selection 0+0 -> 1+0", "didChangeText a", "delegate a",  // the caret moves first
                           "command insertNewline",
                           "selection 1+0 -> 0+1", "command copy",
                           "selection 0+1 -> 1+0", "command paste", "read",
                           "selection 1+0 -> 4+0", "didChangeText a<a>", "delegate a<a>"}));
  view->setDelegate(nullptr);
}

}  // namespace
