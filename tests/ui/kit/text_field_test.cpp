// Text fields: the keys reach the delegate first (Return, Tab, Escape, arrows), then the field's
// own rules; editing in place with UTF-16 ranges; the session's begin, change and end; a secure
// field that never lets its text out; labels and search fields as they show.
#include "ui/kit/text_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/app_services.h"
#include "ui/kit/button.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/label.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/search_field.h"
#include "ui/kit/secure_text_field.h"
#include "ui/kit/table_view.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::TextField;
using kui::TextMovement;
using kui::TextRange;

// Notes every delegate call; takes the commands it is told to.
class Journal : public kui::TextFieldDelegate {
 public:
  void controlTextDidBeginEditing(TextField&) override { lines.push_back("begin"); }
  void controlTextDidChange(TextField& field) override { lines.push_back("change " + field.stringValue()); }
  void controlTextDidEndEditing(TextField&, TextMovement movement) override {
    lines.push_back("end " + std::to_string(static_cast<int>(movement)));
  }
  bool controlTextShouldEndEditing(TextField&) override { return allowEnd; }
  bool doCommandBySelector(TextField&, const std::string& command) override {
    lines.push_back("command " + command);
    return std::find(taken.begin(), taken.end(), command) != taken.end();
  }

  std::vector<std::string> lines;
  std::vector<std::string> taken;
  bool allowEnd = true;
};

// The end of the window's chain, and the action's target.
class Owner : public kui::WindowController {
 public:
  Owner() {
    handleAction("fieldAction", [this](kui::Responder*) {
      heard.push_back("action");
      if (onAction) onAction();
    });
    handleAction("returnButton", [this](kui::Responder*) { heard.push_back("return button"); });
  }
  bool keyDown(const Event& event) override {
    heard.push_back("key " + std::to_string(event.keyCode));
    return takesKeys;
  }
  std::vector<std::string> heard;
  std::function<void()> onAction;
  bool takesKeys = true;
};

class TextFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kui::AppServices::setShared(services);
    window = std::make_shared<kui::Window>(kui::Rect(0, 0, 400, 300), kui::kWindowStyleTitled);
    owner = std::make_shared<Owner>();
    owner->setWindow(window);
    field = std::make_shared<TextField>(kui::Rect(10, 10, 200, 22));
    next = std::make_shared<TextField>(kui::Rect(10, 40, 200, 22));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(next);
    field->setNextKeyView(next);
    next->setNextKeyView(field);
    field->setDelegate(&journal);
    field->setTarget(owner.get());
    field->setAction("fieldAction");
    window->makeKeyAndOrderFront();
  }
  void TearDown() override {
    field->setDelegate(nullptr);
    field->setTarget(nullptr);
    window->close();
    kui::AppServices::setShared(nullptr);
  }

  void type(const std::string& text) {
    for (char c : text) window->sendEvent(Event::key(EventType::kKeyDown, 0, std::string(1, c)));
  }
  void key(uint16_t code, const std::string& characters, uint64_t modifiers = 0) {
    window->sendEvent(Event::key(EventType::kKeyDown, code, characters, modifiers));
  }
  void arrow(char32_t which, uint64_t modifiers = 0) {
    window->sendEvent(Event::arrowKey(EventType::kKeyDown, which, modifiers));
  }

  std::shared_ptr<kui::RecordingAppServices> services = std::make_shared<kui::RecordingAppServices>();
  std::shared_ptr<kui::Window> window;
  std::shared_ptr<Owner> owner;
  std::shared_ptr<TextField> field;
  std::shared_ptr<TextField> next;
  Journal journal;
};

TEST_F(TextFieldTest, KeysReachTheDelegateFirst) {
  window->makeFirstResponder(field.get());
  journal.taken = {"insertNewline", "insertTab", "cancelOperation", "moveUp", "moveDown"};
  key(kui::keycode::kReturn, "\r");
  key(kui::keycode::kTab, "\t");
  key(kui::keycode::kEscape, "\x1b");
  arrow(kui::kUpArrowCharacter);
  arrow(kui::kDownArrowCharacter);
  EXPECT_EQ(journal.lines,
            (std::vector<std::string>{"command insertNewline", "command insertTab", "command cancelOperation",
                                      "command moveUp", "command moveDown"}));
  // Taken by the delegate: nothing else happened.
  EXPECT_TRUE(owner->heard.empty());
  EXPECT_EQ(window->firstResponder(), field.get());
}

// A value set during an edit: restyling the same text leaves the caret and selection alone, new
// text puts the caret at its end.
TEST_F(TextFieldTest, AValueSetWhileEditingKeepsTheSelectionOnlyForTheSameText) {
  window->makeFirstResponder(field.get());
  type("Hello!");
  field->setSelectedRange({2, 3});
  kui::TextAttributes red;
  red.foregroundColor = kui::Color::rgb255(200, 0, 0);
  field->setAttributedStringValue(kui::AttributedText("Hello!", red));
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 3}));
  field->setStringValue("Hello!");
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 3}));
  EXPECT_TRUE(field->isEditing());
  field->setStringValue("Bye");
  EXPECT_EQ(field->selectedRange(), (TextRange{3, 0}));
}

TEST_F(TextFieldTest, WhatTheDelegateLeavesTheFieldDoes) {
  window->makeFirstResponder(field.get());
  type("Wo");
  key(kui::keycode::kReturn, "\r");  // ends editing, sends the action, keeps the keyboard
  EXPECT_EQ(window->firstResponder(), field.get());
  EXPECT_EQ(field->selectedRange(), (TextRange{0, 2}));  // a new session: all selected
  key(kui::keycode::kEscape, "\x1b");  // nothing takes cancelOperation: the key goes up the chain
  key(kui::keycode::kTab, "\t");       // to the next key view
  EXPECT_EQ(window->firstResponder(), next.get());
  EXPECT_EQ(journal.lines,
            (std::vector<std::string>{"begin", "change W", "change Wo", "command insertNewline", "end 16",
                                      "command cancelOperation", "command insertTab", "end 17"}));
  EXPECT_EQ(owner->heard, (std::vector<std::string>{"action", "key 53"}));
  EXPECT_EQ(field->stringValue(), "Wo");
}

TEST_F(TextFieldTest, ReturnWhoseActionMovesTheKeyboardEndsEditingOnce) {
  // A sign-in form: Return in the field submits, and the submission moves the keyboard on.
  owner->onAction = [this] { window->makeFirstResponder(next.get()); };
  window->makeFirstResponder(field.get());
  type("x");
  key(kui::keycode::kReturn, "\r");
  EXPECT_EQ(window->firstResponder(), next.get());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"begin", "change x", "command insertNewline", "end 16"}));
  EXPECT_EQ(field->stringValue(), "x");
}

// A form whose Return button submits it: Return in a field that does nothing with it presses the
// button; the field keeps its text and the keyboard. A field that performs its action keeps Return.
TEST_F(TextFieldTest, ReturnTheFieldDoesNothingWithPressesTheWindowsReturnButton) {
  owner->takesKeys = false;
  auto button = std::make_shared<kui::Button>(kui::Rect(10, 80, 80, 24));
  button->setKeyEquivalent("\r");
  button->setTarget(owner.get());
  button->setAction("returnButton");
  window->contentView()->addSubview(button);
  struct Case {
    const char* name;
    const char* action;  // "" for none
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"no action", "", {"key 36", "return button"}},
      {"an action nobody performs", "nobodyPerformsThis", {"key 36", "return button"}},
      {"an action performed", "fieldAction", {"action"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setAction(c.action);
    field->setTarget(std::string(c.action) == "fieldAction" ? owner.get() : nullptr);
    field->setStringValue("");
    owner->heard.clear();
    window->makeFirstResponder(field.get());
    type("Wo");
    key(kui::keycode::kReturn, "\r");
    EXPECT_EQ(owner->heard, c.heard);
    EXPECT_EQ(window->firstResponder(), field.get());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->stringValue(), "Wo");
  }
}

TEST_F(TextFieldTest, EditingInPlaceCountsInUtf16) {
  field->setStringValue("a😀b");
  window->makeFirstResponder(field.get());
  EXPECT_EQ(field->selectedRange(), (TextRange{0, 4}));  // the emoji is two code units
  arrow(kui::kRightArrowCharacter);                      // collapses to the end
  arrow(kui::kLeftArrowCharacter);
  arrow(kui::kLeftArrowCharacter, kui::kShiftKeyMask);  // selects the emoji, whole
  EXPECT_EQ(field->selectedRange(), (TextRange{1, 2}));
  type("é");
  EXPECT_EQ(field->stringValue(), "aéb");
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
  key(kui::keycode::kDelete, "\x7f");
  arrow(kui::kUpArrowCharacter);  // a single line: to the start
  EXPECT_EQ(field->selectedRange(), (TextRange{0, 0}));
  EXPECT_EQ(field->stringValue(), "ab");
  // Copy and paste go through the clipboard.
  key(0, "a", kui::kCommandKeyMask);
  key(0, "c", kui::kCommandKeyMask);
  EXPECT_EQ(services->clipboard().text, "ab");
  key(0, "v", kui::kCommandKeyMask);
  key(0, "v", kui::kCommandKeyMask);
  EXPECT_EQ(field->stringValue(), "abab");
}

TEST_F(TextFieldTest, ARefusedEndKeepsTheKeyboard) {
  window->makeFirstResponder(field.get());
  type("x");
  journal.allowEnd = false;
  EXPECT_FALSE(window->makeFirstResponder(next.get()));
  EXPECT_EQ(window->firstResponder(), field.get());
  journal.allowEnd = true;
  EXPECT_TRUE(window->makeFirstResponder(next.get()));
  EXPECT_EQ(journal.lines.back(), "end 0");
  // Without edits a session still ends (Return in an untouched field).
  journal.lines.clear();
  window->makeFirstResponder(field.get());
  key(kui::keycode::kReturn, "\r");
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"command insertNewline", "end 16"}));
}

// Taking the edited field out of the window, itself or with an ancestor, ends its editing once,
// as handing the keyboard on does; the delegate cannot keep a field that has left the window.
TEST_F(TextFieldTest, LeavingTheWindowEndsEditingOnce) {
  enum class Removal { kField, kAncestor, kContentView };
  for (Removal removal : {Removal::kField, Removal::kAncestor, Removal::kContentView}) {
    for (bool allowEnd : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << "removal " << static_cast<int>(removal) << ", allowEnd " << allowEnd);
      auto content = std::make_shared<kui::View>(kui::Rect(0, 0, 400, 300));
      auto box = std::make_shared<kui::View>(kui::Rect(0, 0, 300, 100));
      window->setContentView(content);
      content->addSubview(box);
      box->addSubview(field);
      window->makeFirstResponder(field.get());
      type("x");
      journal.lines.clear();
      journal.allowEnd = allowEnd;
      int notified = 0;
      kui::NotificationCenter::defaultCenter().addObserver(
          &notified, kui::kControlTextDidEndEditingNotification, field.get(),
          [&](const kui::Notification&) { ++notified; });
      switch (removal) {
        case Removal::kField:
          field->removeFromSuperview();
          break;
        case Removal::kAncestor:
          box->removeFromSuperview();
          break;
        case Removal::kContentView:
          window->setContentView(std::make_shared<kui::View>());
          break;
      }
      EXPECT_EQ(journal.lines, (std::vector<std::string>{"end 0"}));
      EXPECT_EQ(notified, 1);
      EXPECT_FALSE(field->isEditing());
      EXPECT_EQ(field->stringValue(), "x");
      EXPECT_EQ(window->firstResponder(), window.get());
      // Ended already: nothing more to tell when the field goes on elsewhere.
      journal.allowEnd = true;
      window->contentView()->addSubview(field);
      field->removeFromSuperview();
      EXPECT_EQ(journal.lines, (std::vector<std::string>{"end 0"}));
      kui::NotificationCenter::defaultCenter().removeObserver(&notified);
      field->setStringValue("");
    }
  }
}

TEST_F(TextFieldTest, ASecureFieldNeverLetsItsTextOut) {
  kui::testing::LogCapture log;
  kui::Log::setMinimumLevel(kui::LogLevel::kDebug);
  auto secret = std::make_shared<kui::SecureTextField>(kui::Rect(10, 70, 200, 22));
  window->contentView()->addSubview(secret);
  window->makeFirstResponder(secret.get());
  type("hunter2");
  EXPECT_EQ(secret->stringValue(), "hunter2");
  EXPECT_FALSE(secret->accessibilityValue());
  EXPECT_EQ(field->accessibilityValue(), "");
  key(0, "a", kui::kCommandKeyMask);
  key(0, "c", kui::kCommandKeyMask);
  key(0, "x", kui::kCommandKeyMask);
  EXPECT_FALSE(services->clipboard().text);
  EXPECT_EQ(secret->stringValue(), "hunter2");
  kui::RecordingDrawContext drawn;
  kui::renderLayer(secret->layer(), drawn);
  std::string all;
  for (const std::string& op : drawn.operations()) all += op + "\n";
  EXPECT_NE(all.find("•••••••"), std::string::npos);
  EXPECT_EQ(all.find("hunter2"), std::string::npos);
  for (const kui::LogRecord& record : log.records())
    EXPECT_EQ(record.message.find("hunter2"), std::string::npos);
  kui::Log::setMinimumLevel(kui::LogLevel::kInfo);
}

// One row, 40 high, whose cell is the view given.
class OneCellTable : public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  explicit OneCellTable(std::shared_ptr<kui::View> cell) : cell_(std::move(cell)) {}
  int64_t numberOfRowsInTableView(kui::TableView&) override { return 1; }
  double heightOfRow(kui::TableView&, int64_t) override { return 40; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView&, const kui::TableColumn*, int64_t) override {
    return cell_;
  }

 private:
  std::shared_ptr<kui::View> cell_;
};

// A click in a table's cell: an editable field keeps the keyboard it gets (the table, which takes
// the keyboard on a click in its rows, does not hear the click), a label passes the click on and
// the table takes the keyboard and selects the row.
TEST(TextFieldInATableTest, AClickedFieldKeepsTheKeyboardALabelGivesItToTheTable) {
  struct Case {
    const char* name;
    bool editable;
  };
  for (const Case& c : {Case{"editable field", true}, Case{"label", false}}) {
    SCOPED_TRACE(c.name);
    auto window = std::make_shared<kui::Window>(kui::Size{300, 200});
    auto scroll = std::make_shared<kui::ScrollView>();
    window->setContentView(scroll);
    auto table = std::make_shared<kui::TableView>();
    scroll->setDocumentView(table);
    auto field = std::make_shared<TextField>(kui::Rect(10, 5, 200, 22));
    field->setEditable(c.editable);
    field->setSelectable(c.editable);
    field->setStringValue("Maya Lind");
    auto cell = std::make_shared<kui::View>();
    cell->addSubview(field);
    OneCellTable model(cell);
    table->setDataSource(&model);
    table->setDelegate(&model);
    table->reloadData();
    window->layoutIfNeeded();
    ASSERT_EQ(table->viewAtRow(0, false), cell);

    const kui::Point at = field->convertPointToView({100, 11}, nullptr);
    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, at));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, at));
    if (c.editable) {
      EXPECT_EQ(window->firstResponder(), field.get());
      EXPECT_TRUE(field->isEditing());
      window->sendEvent(Event::key(EventType::kKeyDown, 0, "M"));
      EXPECT_EQ(field->stringValue(), "M");
      EXPECT_EQ(table->selectedRow(), -1);
    } else {
      EXPECT_EQ(window->firstResponder(), table.get());
      EXPECT_EQ(table->selectedRow(), 0);
    }
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
}

TEST(LabelTest, ShowsItsTextAsItIsAsked) {
  auto label = kui::Label::labelWithString("Hello world of labels");
  EXPECT_FALSE(label->acceptsFirstResponder());
  // Fixed metrics: 12-point text is 6 points a character, 15 points a line (fixed_text_measurer.h).
  kui::Size natural = label->intrinsicContentSize();
  EXPECT_EQ(natural.height, std::ceil(kui::TextMeasurer::current()->metrics(label->font()).lineHeight));
  label->setFrame(kui::Rect(0, 0, 60, 40));
  label->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  label->setVerticallyCentered(true);
  kui::RecordingDrawContext drawn;
  label->drawRect(drawn, label->bounds());
  ASSERT_EQ(drawn.operations().size(), 1u);
  EXPECT_NE(drawn.operations()[0].find("…"), std::string::npos);  // cut at the tail
  double lineHeight = natural.height;
  std::string centred = kui::formatNumber((40 - lineHeight) / 2);
  EXPECT_NE(drawn.operations()[0].find("at (0, " + centred), std::string::npos) << drawn.operations()[0];
  // Wrapped at a preferred width, the label grows in height.
  label->setUsesSingleLineMode(false);
  label->setLineBreakMode(kui::LineBreakMode::kWordWrapping);
  label->setMaximumNumberOfLines(0);
  label->setPreferredMaxLayoutWidth(60);
  EXPECT_GT(label->intrinsicContentSize().height, lineHeight);
}

// The field's line spacing joins an attributed value's own paragraph style, without replacing it.
TEST(LabelTest, LineSpacingKeepsAnAttributedValuesOwnStyle) {
  auto label = std::make_shared<kui::Label>(kui::Rect(0, 0, 100, 40));
  kui::ParagraphStyle centred;
  centred.alignment = kui::TextAlignment::kCenter;
  centred.minimumLineHeight = 20;
  kui::TextAttributes own;
  own.paragraphStyle = centred;
  label->setAttributedStringValue(kui::AttributedText("Hi", own));
  label->setLineSpacing(2);
  kui::RecordingDrawContext drawn;
  label->drawRect(drawn, label->bounds());
  ASSERT_EQ(drawn.operations().size(), 1u);
  // 12-point text, 6 points a character, centred, on a line 20 high.
  EXPECT_NE(drawn.operations()[0].find("\"Hi\" at (44, 0, 12, 20)"), std::string::npos) << drawn.operations()[0];
}

// A subclass that reshapes what it is given, reached through the field's own interface.
TEST(LabelTest, ASubclassSeesEveryValueSet) {
  class Shouting : public kui::Label {
   public:
    void setStringValue(std::string value) override { Label::setStringValue(value + "!"); }
    void setAttributedStringValue(kui::AttributedText value) override {
      ++attributed;
      Label::setAttributedStringValue(std::move(value));
    }
    int attributed = 0;
  };
  auto label = std::make_shared<Shouting>();
  kui::TextField& field = *label;
  field.setStringValue("hey");
  EXPECT_EQ(field.stringValue(), "hey!");
  EXPECT_EQ(label->attributed, 0);  // the plain setter does not go through the attributed one
  field.setAttributedStringValue(kui::AttributedText("ho"));
  EXPECT_EQ(label->attributed, 1);
  EXPECT_EQ(field.stringValue(), "ho");
}

// On an emphasized background only text in the default colour turns to the selected-text colour:
// a colour the field was given, and an attributed value's own, stay as they are.
TEST(LabelTest, TextInTheDefaultColourTurnsOnAnEmphasizedBackground) {
  const kui::Color red = kui::Color::rgb255(200, 0, 0);
  struct Case {
    const char* what;
    std::function<void(kui::Label&)> set;
    kui::BackgroundStyle style;
    kui::Color drawn;
  };
  std::vector<Case> cases = {
      {"default colour, normal", [](kui::Label&) {}, kui::BackgroundStyle::kNormal, TextField::defaultTextColor()},
      {"default colour, emphasized", [](kui::Label&) {}, kui::BackgroundStyle::kEmphasized,
       TextField::selectedTextColor()},
      {"own colour, emphasized", [&](kui::Label& l) { l.setTextColor(red); }, kui::BackgroundStyle::kEmphasized, red},
      {"attributed value, emphasized",
       [&](kui::Label& l) {
         kui::TextAttributes attributes;
         attributes.foregroundColor = red;
         l.setAttributedStringValue(kui::AttributedText("Row", attributes));
       },
       kui::BackgroundStyle::kEmphasized, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto label = kui::Label::labelWithString("Row");
    label->setFrame(kui::Rect(0, 0, 60, 20));
    c.set(*label);
    label->setBackgroundStyle(c.style);
    kui::RecordingDrawContext drawn;
    label->drawRect(drawn, label->bounds());
    ASSERT_EQ(drawn.operations().size(), 1u);
    EXPECT_NE(drawn.operations()[0].find(c.drawn.hex()), std::string::npos) << drawn.operations()[0];
  }
}

// A field with a bezel or a border keeps its text off the line by the bezel's inset and the
// text's padding, and its natural size holds both; a plain label draws from its edge.
TEST(LabelTest, AFramedFieldKeepsItsTextOffTheLine) {
  struct Case {
    const char* what;
    bool bezeled;
    bool bordered;
    double textX;
    double extraWidth;
  };
  const double framed = TextField::kBezelInset + TextField::kTextPadding;
  std::vector<Case> cases = {
      {"bezeled", true, false, framed, 2 * framed},
      {"bordered", false, true, framed, 2 * framed},
      {"plain", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto field = std::make_shared<TextField>(kui::Rect(0, 0, 100, 24));
    field->setStringValue("abc");
    field->setBezeled(c.bezeled);
    field->setBordered(c.bordered);
    field->setDrawsBackground(false);
    EXPECT_EQ(field->textRect().minX(), c.textX);
    EXPECT_EQ(field->intrinsicContentSize().width, 18 + c.extraWidth);  // three 6-point characters
    kui::RecordingDrawContext drawn;
    field->drawRect(drawn, field->bounds());
    std::string all;
    for (const std::string& op : drawn.operations()) all += op + "\n";
    EXPECT_NE(all.find("text \"abc\" at (" + kui::formatNumber(c.textX) + ", "), std::string::npos) << all;
  }
}

TEST_F(TextFieldTest, ASearchFieldsCancelButtonEmptiesItAndItsSpinnerTurns) {
  kui::testing::ScopedMainLoop loop;
  auto search = std::make_shared<kui::SearchField>(kui::Rect(10, 100, 200, 28));
  window->contentView()->addSubview(search);
  search->setDelegate(&journal);
  search->setTarget(owner.get());
  search->setAction("fieldAction");
  window->makeFirstResponder(search.get());
  type("inv");
  EXPECT_TRUE(search->showsCancelButton());
  kui::Rect cancel = search->cancelButtonRect();
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {10 + cancel.midX(), 100 + cancel.midY()}));
  EXPECT_EQ(search->stringValue(), "");
  EXPECT_EQ(journal.lines.back(), "change ");
  EXPECT_EQ(owner->heard, (std::vector<std::string>{"action"}));
  search->setShowsSpinner(true);
  EXPECT_TRUE(search->spinner()->isAnimating());
  int before = search->spinner()->step();
  loop->advance(std::chrono::milliseconds(250));
  EXPECT_EQ(search->spinner()->step(), (before + 3) % kui::Spinner::kSteps);
  search->setShowsSpinner(false);
  EXPECT_FALSE(search->spinner()->isAnimating());
  search->setDelegate(nullptr);
}

}  // namespace
