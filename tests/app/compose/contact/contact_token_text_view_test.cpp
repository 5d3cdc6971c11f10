// The recipient token view in a window of two recipient fields (To above Cc), over the real core
// and bridge with the sample mailbox synced from the local sync server and two contacts of our
// own, "Ann Lee" and "Anna Berg": what typing, pasting and setting text leaves, the keys, the focus
// with and without a highlighted suggestion, and the tokens as drawn (fixed metrics: the token
// font is 7 points a character).
#include "app/compose/contact/contact_token_text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/fields/kt_contact_field.h"
#include "app/controls/palette.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/compose/contact/token_text.h"
#include "tests/app/compose/fields/field_recorder.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/application.h"
#include "ui/kit/key_view_loop.h"
#include "ui/kit/popover.h"

namespace kestrun_test {
namespace {

using kestrun::ContactTokenTextView;
using kestrun::KTContactField;
using kui::Rect;

using Lines = std::vector<std::string>;

class ContactTokenTextViewTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    Json::array contacts{Json::object{{"address", "ann@x.com"}, {"name", "Ann Lee"}},
                         Json::object{{"address", "anna.berg@relay.example"}, {"name", "Anna Berg"}}};
    FinishedRecorder added;
    kestrun::Api::createContactsFromList(Json(contacts), added.block());
    ASSERT_TRUE(drain_calls(added));
    ASSERT_NO_FATAL_FAILURE(settle());

    window_ = std::make_shared<kui::Window>(Rect(100, 100, 600, 300), kui::kWindowStyleTitled);
    double top = 0;
    for (const std::shared_ptr<KTContactField>& field : {to_, cc_}) {
      field->setTranslatesAutoresizingMaskIntoConstraints(true);
      field->setFrame({0, top, 600, 35});
      window_->contentView()->addSubview(field);
      field->installConstraints();
      field->setDelegate(&recorder_);
      top += 40;
    }
    window_->contentView()->layoutSubtreeIfNeeded();
    kui::recalculateKeyViewLoop(*window_);
    window_->makeKeyAndOrderFront();
    ASSERT_TRUE(window_->makeFirstResponder(&to()));
  }
  void TearDown() override {
    to().cancelOperation();
    cc().cancelOperation();
    to_->setDelegate(nullptr);
    cc_->setDelegate(nullptr);
    window_->close();
  }

  ContactTokenTextView& to() const { return *to_->contactField(); }
  ContactTokenTextView& cc() const { return *cc_->contactField(); }
  kui::Window& window() const { return *window_; }

  // Empties the To field and gives it the keyboard; a dropdown left open by the last case is closed
  // by the emptying alone.
  void restart() {
    window_->makeFirstResponder(&to());
    to().removeAllTokens();
    EXPECT_FALSE(to().activeDropdown());
    recorder_.lines.clear();
  }

  // One step of a case: "type:<keys>", "paste:<text>", "set:<content>", "caret:<unit>", "return",
  // "escape", "clear" (removeAllTokens), "suggest" (waits for the dropdown's highlighted contact),
  // "leave" (the keyboard goes to Cc).
  void perform(const std::string& step) {
    const size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (verb == "type") type(window(), argument);
    if (verb == "paste") paste(window(), argument);
    if (verb == "set") to().setContent(argument);
    if (verb == "caret") to().setSelectedRange({std::stoul(argument), 0});
    if (verb == "return") pressReturn(window());
    if (verb == "escape") press(window(), kui::keycode::kEscape, "\x1b");
    if (verb == "clear") to().removeAllTokens();
    if (verb == "leave") window().makeFirstResponder(&cc());
    if (verb == "suggest") {
      EXPECT_TRUE(drain_until([&] { return to().activeDropdown() && to().activeDropdown()->currentlySelectedContact(); }));
    }
  }

  // Types the text and waits for the dropdown to show with a highlighted contact.
  std::optional<kestrun::Contact> suggestionFor(const std::string& text) {
    type(window(), text);
    EXPECT_TRUE(drain_until([&] { return to().activeDropdown() && to().activeDropdown()->currentlySelectedContact(); }))
        << text;
    return to().activeDropdown() ? to().activeDropdown()->currentlySelectedContact() : std::nullopt;
  }

  std::shared_ptr<kui::Window> window_;
  std::shared_ptr<KTContactField> to_ = std::make_shared<KTContactField>("To:");
  std::shared_ptr<KTContactField> cc_ = std::make_shared<KTContactField>("Cc:");
  FieldRecorder recorder_;
};

TEST_F(ContactTokenTextViewTest, TypedPastedAndSetTextBecomesTokensAtCommasLineBreaksAndCommits) {
  struct Case {
    std::vector<std::string> steps;
    std::string shown;
    bool dropdown;
  };
  for (const Case& c : std::vector<Case>{
           {{"type:ann@x.com,"}, "[ann@x.com]^", false},
           {{"type:a, b, c"}, "[a][b]c^", true},  // the space after each comma typed nothing
           {{"type:a, ,  ,b,"}, "[a][b]^", false},
           {{"type:a;b c,"}, "[a;b c]^", false},  // semicolons and spaces do not split
           {{"type:<a@x.com>,"}, "[a@x.com]^", false},
           // A quoted name's comma splits like any other; the rest holds an "@" and is committed.
           {{"paste:\"Lee, Ann\" <ann@x.com>"}, "[\"Lee][Ann\" <ann@x.com>]^", false},
           {{"paste:A <a@x.com>, B <b@y.com>"}, "[A <a@x.com>][B <b@y.com>]^", false},
           {{"paste:a@x.com\nb@y.com"}, "[a@x.com][b@y.com]^", false},
           {{"paste:carl"}, "carl^", true},  // no "@": left to type on
           {{"set:Ann Lee <ann@x.com>, bob"}, "[Ann Lee <ann@x.com>][bob]^", false},
           {{"set:a@x.com, b@y.com"}, "[a@x.com][b@y.com]^", false},
           // A run between two tokens, committed, lands after the last.
           {{"set:a@x.com, b@y.com", "caret:1", "type:c", "escape", "return"}, "[a@x.com][b@y.com][c]^", false},
           // Emptied under a highlighted suggestion: nothing is left for Return to take.
           {{"type:ann", "suggest", "set:", "return"}, "^", false},
           {{"type:ann", "suggest", "clear", "return"}, "^", false},
           {{"type:ann", "suggest", "set:bob", "return"}, "^[bob]", false},  // Return moved on to Cc
           // Outside ASCII: two-, three- and four-byte characters (the emoji two UTF-16 units).
           {{"paste:Zoë 😀 <zoë@x.com>, 李雷 <li@x.com>", "type:é😀,bö"}, "[Zoë 😀 <zoë@x.com>][李雷 <li@x.com>][é😀]bö^", true},
           // Unicode white space is trimmed: no-break (pasted from a web page) and ideographic spaces.
           {{"paste:Ann Lee\u00A0<ann@x.com>\u00A0,\u3000b@y.com\u3000"}, "[Ann Lee <ann@x.com>][b@y.com]^", false},
           {{"type:\u00A0a@x.com\u2003,"}, "[a@x.com]^", false},
           // The caret moved within the run: the suggestion stays for it.
           {{"type:ann", "suggest", "caret:1"}, "a^nn", true},
           // The caret moved off the run: the suggestion goes, Return moves on, and leaving turns the
           // text left behind into a token in its place.
           {{"set:a@x.com", "type:ann", "suggest", "caret:0", "return"}, "^[a@x.com][ann]", false},
           {{"set:a@x.com, b@y.com", "caret:1", "type:carl", "caret:0", "leave"}, "^[a@x.com][carl][b@y.com]", false},
       }) {
    restart();
    SCOPED_TRACE(c.steps.back());
    for (const std::string& step : c.steps) perform(step);
    EXPECT_EQ(tokenText(to()), c.shown);
    EXPECT_EQ(to().activeDropdown() != nullptr, c.dropdown);
  }
}

// Edits join the field's delegate's undo manager: a run of typing is one step, and a token made
// by a comma goes back with the typing that made it. Undo and Redo are enabled only while there is
// something to take back or put back, and go no further up the chain.
TEST_F(ContactTokenTextViewTest, EditsAreUndoneThroughTheFieldsDelegate) {
  recorder_.lendsUndo = true;
  kui::Application& app = kui::Application::shared();
  app.setKeyWindow(window_);
  kui::UserInterfaceItem undo{"undo", 0, std::nullopt};
  kui::UserInterfaceItem redo{"redo", 0, std::nullopt};
  EXPECT_FALSE(app.validate(undo));
  type(window(), "ann@x.com,bo");
  ASSERT_EQ(tokenText(to()), "[ann@x.com]bo^");
  ASSERT_TRUE(recorder_.undo.canUndo()) << "the steps are the delegate's";
  const struct {
    const char* action;
    const char* shown;
  } steps[] = {
      {"undo", "[ann@x.com]^"}, {"undo", "^"}, {"redo", "[ann@x.com]^"}, {"redo", "[ann@x.com]bo^"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.action) + " to " + step.shown);
    kui::UserInterfaceItem item{step.action, 0, std::nullopt};
    EXPECT_TRUE(app.validate(item));
    recorder_.lines.clear();
    app.sendAction(step.action, nullptr, nullptr);
    EXPECT_EQ(tokenText(to()), step.shown);
    EXPECT_EQ(recorder_.lines, Lines{"change To:"});
  }
  EXPECT_FALSE(app.validate(redo)) << "nothing left to redo";
  app.setKeyWindow(nullptr);
}

TEST_F(ContactTokenTextViewTest, RecipientsAreReadFromTokensOnly) {
  to().setContent("Ann Lee <ann@x.com>, b@y.com");
  to().setSelectedRange({1, 0});
  type(window(), "carl");
  EXPECT_EQ(tokenText(to()), "[Ann Lee <ann@x.com>]carl^[b@y.com]");
  EXPECT_EQ(to().emails(), (Lines{"ann@x.com", "b@y.com"}));
  ASSERT_EQ(to().sendingDicts().size(), 2u);
  EXPECT_EQ(to().sendingDicts()[0], Json(Json::object{{"address", "ann@x.com"}, {"name", "Ann Lee"}}));
  ASSERT_EQ(to().emailNames().size(), 2u);
  EXPECT_EQ(to().emailNames()[1].name(), "b@y.com");
  EXPECT_EQ(to().contactDicts().size(), 2u);
  EXPECT_TRUE(to().hasToken());
  EXPECT_EQ(to().currentQueryString(), "carl");
}

TEST_F(ContactTokenTextViewTest, AddedRecipientsKeepTheirOrderAndTellTheField) {
  to().addEmail("");
  to().addEmailName(std::nullopt);
  to().addContact(std::nullopt);
  EXPECT_TRUE(recorder_.lines.empty()) << "nothing added, nothing told";
  to().addEmail("a@x.com");
  to().addEmailName(kestrun::EmailName::initWithName(std::nullopt, "b@y.com"));
  to().addEmailName(kestrun::EmailName::initWithName("Carl", "c@z.com"));
  to().addEmailName(kestrun::EmailName::initWithName("Nobody", std::nullopt));  // no address: no token
  EXPECT_EQ(tokenText(to()), "[a@x.com][b@y.com][Carl <c@z.com>]^");
  EXPECT_EQ(recorder_.lines, (Lines{"change To:", "change To:", "change To:"}));
  to().removeAllTokens();
  EXPECT_FALSE(to().hasToken());
}

TEST_F(ContactTokenTextViewTest, ReturnSpaceAndTheArrowsAsTheFieldNeedsThem) {
  // Return with nothing typed and no dropdown moves on and changes nothing.
  pressReturn(window());
  EXPECT_EQ(window().firstResponder(), &cc());
  EXPECT_EQ(tokenText(to()), "^");

  // Space in an empty field, or right after a token, types nothing.
  restart();
  type(window(), " ");
  EXPECT_EQ(tokenText(to()), "^");
  to().setContent("a@x.com, b@y.com");
  type(window(), " ");
  EXPECT_EQ(tokenText(to()), "[a@x.com][b@y.com]^");

  // Down at the end and Up at the start reach the field; elsewhere they move the caret.
  recorder_.lines.clear();
  auto arrow = [&](char32_t key) { window().sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, key)); };
  arrow(kui::kDownArrowCharacter);
  to().setSelectedRange({1, 0});
  arrow(kui::kUpArrowCharacter);
  EXPECT_EQ(tokenText(to()), "^[a@x.com][b@y.com]") << "the caret went up to the start";
  arrow(kui::kUpArrowCharacter);
  EXPECT_EQ(recorder_.lines, (Lines{"show To:", "hide To:"}));

  // With a dropdown open they go to the dropdown only, at the end and the start of the text alike
  // (the caret moved within the run the dropdown looked up).
  to().removeAllTokens();
  type(window(), "x");
  ASSERT_TRUE(to().activeDropdown());
  recorder_.lines.clear();
  arrow(kui::kDownArrowCharacter);
  to().setSelectedRange({0, 0});
  arrow(kui::kUpArrowCharacter);
  EXPECT_TRUE(std::none_of(recorder_.lines.begin(), recorder_.lines.end(),
                           [](const std::string& line) { return !line.starts_with("change"); }))
      << recorder_.lines.back();
  EXPECT_TRUE(to().activeDropdown());
  // Escape closes it.
  press(window(), kui::keycode::kEscape, "\x1b");
  EXPECT_FALSE(to().activeDropdown());
}

TEST_F(ContactTokenTextViewTest, BackspaceAndAClickedTokenGoInOneStroke) {
  to().setContent("a@x.com, b@y.com");
  press(window(), kui::keycode::kDelete, "\x7f");
  EXPECT_EQ(tokenText(to()), "[a@x.com]^");

  to().setContent("a@x.com, b@y.com, c@z.com");
  window().contentView()->layoutSubtreeIfNeeded();
  // The second token: 70 wide after the first's 70, 50 in from the field's left.
  std::optional<Rect> frame = to().attachmentFrame(3);
  ASSERT_EQ(frame, Rect(70, 0, 70, 24));
  const kui::Point click = to().convertPointToView({frame->midX(), frame->midY()}, nullptr);
  window().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, click));
  window().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, click));
  EXPECT_EQ(to().selectedRange(), (kui::TextRange{1, 1}));
  const std::string blue = kestrun::PellavineColor::kestrunBlueColor().hex();
  Lines strokes;
  for (const std::string& op : kestrun::drawn(to())) {
    if (op.starts_with("stroke")) strokes.push_back(op.find(blue) != std::string::npos ? "blue" : "grey");
  }
  EXPECT_EQ(strokes, (Lines{"grey", "blue", "grey"}));

  press(window(), kui::keycode::kDelete, "\x7f");
  EXPECT_EQ(tokenText(to()), "[a@x.com]^[c@z.com]");
  strokes.clear();
  for (const std::string& op : kestrun::drawn(to())) {
    if (op.starts_with("stroke")) strokes.push_back(op.find(blue) != std::string::npos ? "blue" : "grey");
  }
  EXPECT_EQ(strokes, (Lines{"grey", "grey"})) << "no token is left outlined";
}

TEST_F(ContactTokenTextViewTest, CopyWritesTokensAndTrimmedTextJoinedByCommas) {
  to().setContent("Ann Lee <ann@x.com>");
  to().insertText("  carl ");
  to().addEmailName(kestrun::EmailName::initWithName(std::nullopt, "bob@x.com"));
  press(window(), 0, "a", kui::kCommandKeyMask);
  press(window(), 8, "c", kui::kCommandKeyMask);
  EXPECT_EQ(kui::AppServices::shared()->clipboard().text, "Ann Lee <ann@x.com>, carl, bob@x.com");

  // Selected typed characters are coloured one by one, behind the text; the tokens are outlined.
  const kui::Color selection = kui::TextView::selectedTextBackgroundColor();
  Lines drawnOps = kestrun::drawn(to());
  EXPECT_EQ(std::count_if(drawnOps.begin(), drawnOps.end(),
                          [&](const std::string& op) { return op.starts_with("fill") && op.ends_with(selection.hex()); }),
            7);

  // Text typed into the empty field and text typed right after a token are styled apart; side by
  // side they are one piece of typed text all the same.
  restart();
  type(window(), "ab");
  to().setSelectedRange({0, 0});
  to().addEmailName(kestrun::EmailName::initWithName(std::nullopt, "x@y.com"));
  type(window(), "cd");
  ASSERT_EQ(tokenText(to()), "[x@y.com]cd^ab");
  press(window(), 0, "a", kui::kCommandKeyMask);
  press(window(), 8, "c", kui::kCommandKeyMask);
  EXPECT_EQ(kui::AppServices::shared()->clipboard().text, "x@y.com, cdab");
}

TEST_F(ContactTokenTextViewTest, CharactersOutsideAsciiAreSelectedCopiedAndClickedWhole) {
  // Tokens with "ë", CJK and an emoji (two UTF-16 units), and a run of an emoji and "b" between them.
  to().setContent("Zoë 😀 <zoë@x.com>, 李雷 <li@x.com>");
  to().setSelectedRange({1, 0});
  type(window(), "😀b");
  ASSERT_EQ(tokenText(to()), "[Zoë 😀 <zoë@x.com>]😀b^[李雷 <li@x.com>]");
  EXPECT_EQ(to().contiguousRangeContaingCursor(), (kui::TextRange{1, 3}));
  EXPECT_EQ(to().currentQueryString(), "😀b");

  // The emoji alone is one coloured character; all of it, the emoji and "b".
  const kui::Color selection = kui::TextView::selectedTextBackgroundColor();
  auto fills = [&] {
    Lines ops = kestrun::drawn(to());
    return std::count_if(ops.begin(), ops.end(),
                         [&](const std::string& op) { return op.starts_with("fill") && op.ends_with(selection.hex()); });
  };
  to().setSelectedRange({1, 2});
  EXPECT_EQ(fills(), 1);
  press(window(), 0, "a", kui::kCommandKeyMask);
  EXPECT_EQ(fills(), 2);
  press(window(), 8, "c", kui::kCommandKeyMask);
  EXPECT_EQ(kui::AppServices::shared()->clipboard().text, "Zoë 😀 <zoë@x.com>, 😀b, 李雷 <li@x.com>");

  // A click on the token after the emoji selects it (UTF-16 unit 4), and Delete takes it alone.
  window().contentView()->layoutSubtreeIfNeeded();
  std::optional<Rect> frame = to().attachmentFrame(3 + 4 + 1);
  ASSERT_TRUE(frame);
  const kui::Point click = to().convertPointToView({frame->midX(), frame->midY()}, nullptr);
  window().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, click));
  window().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, click));
  EXPECT_EQ(to().selectedRange(), (kui::TextRange{4, 1}));
  press(window(), kui::keycode::kDelete, "\x7f");
  EXPECT_EQ(tokenText(to()), "[Zoë 😀 <zoë@x.com>]😀b^");
  EXPECT_EQ(fills(), 0) << "no colour is left behind the deleted token's neighbours";
}

TEST_F(ContactTokenTextViewTest, LeavingTakesTheHighlightedSuggestion) {
  std::optional<kestrun::Contact> suggested = suggestionFor("ann");
  ASSERT_TRUE(suggested);
  window().makeFirstResponder(&cc());
  EXPECT_EQ(tokenText(to()), "^[" + suggested->fullDisplayName() + " <" + suggested->emailAddress() + ">]")
      << "the typed text replaced, the caret put at the start";
  EXPECT_FALSE(to().activeDropdown());

  // Return takes it too, and the keyboard stays.
  window().makeFirstResponder(&to());
  EXPECT_EQ(to().selectedRange(), (kui::TextRange{1, 0})) << "the caret at the end when the field is entered";
  suggested = suggestionFor("anna");
  ASSERT_TRUE(suggested);
  pressReturn(window());
  EXPECT_EQ(to().emails().back(), suggested->emailAddress());
  EXPECT_EQ(window().firstResponder(), &to());
  EXPECT_FALSE(to().activeDropdown());
}

TEST_F(ContactTokenTextViewTest, ARecipientAddedWhileTheDropdownIsOpenClosesIt) {
  ASSERT_TRUE(suggestionFor("ann"));
  to().addEmail("d@w.com");
  EXPECT_FALSE(to().activeDropdown()) << "its run is no longer at the caret";
  pressReturn(window());  // moves on to the next field, which commits the text left behind
  std::string tokens = tokenText(to());
  std::erase(tokens, '^');
  EXPECT_EQ(tokens, "[ann][d@w.com]") << "what was typed, not the suggestion";
}

TEST_F(ContactTokenTextViewTest, WithoutAHighlightedSuggestionTheTypedTextIsKept) {
  // Leaving before the query answered: the dropdown shows nothing highlighted.
  type(window(), "zed@x.com");
  ASSERT_TRUE(to().activeDropdown());
  ASSERT_FALSE(to().activeDropdown()->currentlySelectedContact());
  window().makeFirstResponder(&cc());
  EXPECT_EQ(tokenText(to()), "^[zed@x.com]");
  EXPECT_FALSE(to().activeDropdown());

  // Return alike.
  window().makeFirstResponder(&to());
  type(window(), "amy@x.com");
  pressReturn(window());
  EXPECT_EQ(tokenText(to()), "[zed@x.com][amy@x.com]^");
  EXPECT_EQ(window().firstResponder(), &to());

  // A query that finds nothing closes and releases the dropdown.
  type(window(), "qqqzzz");
  ASSERT_TRUE(to().activeDropdown());
  EXPECT_TRUE(drain_until([&] { return to().activeDropdown() == nullptr; }));
  EXPECT_EQ(tokenText(to()), "[zed@x.com][amy@x.com]qqqzzz^");
}

TEST_F(ContactTokenTextViewTest, TokensStandOnTheFixedBaselineAndTheFieldGrowsAsTheyWrap) {
  to().setContent("a@x.com, b@y.com");
  to().insertText("carl");
  window().contentView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(to().intrinsicContentSize().height, 25) << "one line";
  Lines ops = kestrun::drawn(to());
  Lines texts;
  for (const std::string& op : ops) {
    if (op.starts_with("stroke")) texts.push_back(op.substr(0, op.find(" #")));
    if (op.starts_with("text")) texts.push_back(op.substr(0, op.find(" Helvetica")));
  }
  // The outlines start at the line's top (baseline 17, their bottoms 7 below it); the titles 8 in;
  // the typed text, a line 25 high with its baseline 21.5 down, moved up to put it at 17 too.
  EXPECT_EQ(texts, (Lines{"stroke roundedRect((0.5, 0.5, 64, 23) radii 4 4 4 4)", "text \"a@x.com\" at (8, 0, 49, 17.5)",
                          "stroke roundedRect((70.5, 0.5, 64, 23) radii 4 4 4 4)", "text \"b@y.com\" at (78, 0, 49, 17.5)",
                          "text \"carl\" at (140, -4.5, 28, 25)"}));

  // 550 wide: seven tokens of 70 fill the first line, the eighth wraps 30 below it.
  to().setContent("a1@x.com, a2@x.com, a3@x.com, a4@x.com, a5@x.com, a6@x.com, a7@x.com, a8@x.com");
  EXPECT_EQ(to().preferredMaxLayoutWidth(), 550);
  EXPECT_EQ(to().intrinsicContentSize().height, 25 + 5 + 25);
  EXPECT_EQ(to().attachmentFrame(7 * 3), Rect(0, 30, 77, 24));
  window().contentView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(to_->fittingSize().height, 55 + 5) << "the field grows with it";
}

}  // namespace
}  // namespace kestrun_test
