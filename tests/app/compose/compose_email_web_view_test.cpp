// The compose editor's own commands over a recording page: Command-K with the link sheet and its
// dialog, the list commands, paste keeping the style and drops, each acting in the page's answer
// about the selection.
#include "app/compose/compose_email_web_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/compose/compose_editor_text.h"
#include "app/compose/link_dialog_view.h"
#include "compose_page_fixture.h"
#include "ui/kit/app_services.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ComposeEmailWebView;
using kestrun::EditorSelection;

// Notes each call as one short line in a shared list, so a test can compare which calls came, in
// what order and with what, in a single check. Tests set the paste answer to steer what the editor
// gets back.
class RecordingEditorDelegate : public kestrun::ComposeEmailWebViewDelegate {
 public:
  void populateComposeViewWithAttachmentFilenames(const std::vector<std::string>& paths) override {
    heard.push_back("files " + std::to_string(paths.size()));
    files = paths;
  }
  void populateComposeViewWithImageUrls(const std::vector<std::string>& urls) override {
    // Only the first address is noted, and the list must not be empty.
    heard.push_back("urls " + urls.front());
  }
  bool handlePaste(const kui::DragPayload& pasteboard, bool sanitize) override {
    // The note ends in "sanitized" only when the editor asked for it, so the flag is checked
    // together with the text.
    heard.push_back("paste " + pasteboard.text.value_or("") + (sanitize ? " sanitized" : ""));
    return pasteAnswer;
  }
  void handlePasteRetain(kui::Responder*) override { heard.emplace_back("paste retain"); }

  std::vector<std::string> heard;
  std::vector<std::string> files;
  bool pasteAnswer = false;
};

// What the page answers about a selection.
Json selection(bool sameContainer, bool collapsed, const std::string& text, const std::string& href = "",
               const std::string& lineText = "", bool inListItem = false) {
  Json::array lines;
  size_t start = 0;
  // Splits at line breaks and keeps empty pieces: "one\n\ntwo" gives "one", "" and "two". An empty
  // text gives one empty line, so the list of lines is never empty.
  for (size_t at = text.find('\n'); ; at = text.find('\n', start)) {
    // The piece is stored before the loop can end. Otherwise the last line, which has no break
    // after it, would be lost.
    lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  // Whether the selection is a link follows from the address, so the two parts of an answer cannot
  // contradict each other.
  return Json::object{{"sameContainer", sameContainer}, {"collapsed", collapsed}, {"text", text},
                      {"href", href},                   {"isLink", !href.empty()}, {"lines", lines},
                      {"lineText", lineText},           {"inListItem", inListItem}};
}

// Puts an editor in a window with recording services and a recording delegate. A test gives a
// command, which makes the editor ask the page about the selection, then supplies the answer and
// looks at what the editor did with it.
class ComposeEmailWebViewTest : public ::testing::Test {
 protected:
  ComposeEmailWebViewTest() {
    kui::AppServices::setShared(services_);
    window_->setContentView(editor_);
    editor_->setComposeWebviewDelegate(&delegate_);
  }
  // The delegate is declared last and so destroyed first, while the editor still exists. Unhooking
  // it here keeps the editor from calling a dead object. The check is for a test that has already
  // let go of the editor.
  ~ComposeEmailWebViewTest() override {
    if (editor_) editor_->setComposeWebviewDelegate(nullptr);
    kui::AppServices::setShared(nullptr);
  }

  // The cast holds only with the headless kit, where the editor's web view is a recording one.
  kui::RecordingWebView& page() { return static_cast<kui::RecordingWebView&>(editor_->webView()); }

  // Answers the page's last question about the selection.
  void answerSelection(const Json& answer, bool forList) {
    const auto& evaluations = page().evaluations();
    ASSERT_FALSE(evaluations.empty());
    const std::string expected = std::string("kestrunEditor.selectionInfo(") + (forList ? "true" : "false") + ")";
    // Only the most recent script is answered, so it must be the expected question. An answer
    // given to some other call would make the test pass or fail for the wrong reason.
    ASSERT_EQ(evaluations.back().script, expected);
    EXPECT_EQ(evaluations.back().world, "kestrun");
    // The second part of the answer is the error, left empty here: the page replied normally.
    ASSERT_TRUE(page().answerEvaluation(evaluations.size() - 1, {answer, std::nullopt}));
  }

  // Takes the whole path up to the sheet: the key press, the question it sends to the page, and
  // the answer. With an answer inside one container the link sheet is up when this returns.
  void commandK(const Json& answer) {
    EXPECT_TRUE(editor_->keyDown(kui::Event::key(kui::EventType::kKeyDown, ComposeEmailWebView::kLinkKeyCode, "k",
                                                 kui::kCommandKeyMask)));
    answerSelection(answer, false);
  }

  // Types into the dialog's field as the user does, over all its text.
  void type(const std::string& typed) {
    auto field = editor_->linkDialogView()->urlTextField();
    // The focus is taken away and given back so that the field gains it anew with all its text
    // selected. The insert then replaces the old text instead of adding to it.
    editor_->dialogWindow()->makeFirstResponder(nullptr);
    ASSERT_TRUE(editor_->dialogWindow()->makeFirstResponder(field.get()));
    field->insertText(typed);
  }
  // Leaves the sheet closed when the typed text enables OK. Otherwise the click does nothing and
  // the sheet stays.
  void typeAndOK(const std::string& typed) {
    type(typed);
    editor_->linkDialogView()->okBtn()->performClick();
  }

  std::shared_ptr<kui::RecordingAppServices> services_ = std::make_shared<kui::RecordingAppServices>();
  std::vector<std::string> finderAsked_;
  std::shared_ptr<ComposeEmailWebView> editor_ = std::make_shared<ComposeEmailWebView>(
      [this](const std::string& text) {
        finderAsked_.push_back(text);
        return text.find('.') != std::string::npos;
      });
  std::shared_ptr<kui::Window> window_ =
      std::make_shared<kui::Window>(kui::Rect(0, 0, 600, 400), kui::kWindowStyleTitled);
  RecordingEditorDelegate delegate_;
};

TEST_F(ComposeEmailWebViewTest, CommandKInALinkShowsItsAddressAndOKRewritesOnlyItsAddress) {
  // A caret without selected text, inside a link. The address in the answer is what makes OK
  // rewrite the link instead of inserting a new one.
  commandK(selection(true, true, "", "https://old.example/"));
  ASSERT_TRUE(editor_->linkDialogView());
  EXPECT_EQ(window_->attachedSheet(), editor_->dialogWindow());
  EXPECT_EQ(editor_->linkDialogView()->urlTextField()->stringValue(), "https://old.example/");
  EXPECT_FALSE(editor_->linkDialogView()->okBtn()->isEnabled()) << "only the user's edits enable OK";

  typeAndOK("new.example/path");
  EXPECT_EQ(window_->attachedSheet(), nullptr);
  const std::vector<Json> rewrites = functionCalls(page(), "kestrunEditor.setLinkAddress");
  ASSERT_EQ(rewrites.size(), 1u);
  EXPECT_EQ(rewrites[0], (Json::array{"http://new.example/path"}));
  EXPECT_TRUE(functionCalls(page(), "kestrunEditor.insertHTML").empty());
  EXPECT_EQ(editor_->linkDialogView()->urlTextField()->stringValue(), "new.example/path") << "kept after a rewrite";

  // The next Command-K reuses the sheet; Cancel ends it and empties the field.
  auto sheet = editor_->dialogWindow();
  // No address in this answer, so the reused sheet now stands for a new link and nothing of the
  // last one may decide what OK does.
  commandK(selection(true, true, ""));
  EXPECT_EQ(editor_->dialogWindow(), sheet);
  editor_->linkDialogView()->cancelBtn()->performClick();
  EXPECT_EQ(window_->attachedSheet(), nullptr);
  EXPECT_EQ(editor_->linkDialogView()->urlTextField()->stringValue(), "");
}

TEST_F(ComposeEmailWebViewTest, OKInsertsALinkReadingTheSelectionOrWhatWasTyped) {
  struct Case {
    Json answer;
    std::string typed;
    std::string markup;
  };
  const Case cases[] = {
      {selection(true, true, ""), "example.com", "<a href=\"http://example.com\">example.com</a>"},
      {selection(true, false, "our site"), "example.com", "<a href=\"http://example.com\">our site</a>"},
      {selection(true, true, ""), "quinn@example.com", "<a href=\"mailto:quinn@example.com\">quinn@example.com</a>"},
      // The link's address and text are escaped: the page gets markup, never an attribute break-out.
      {selection(true, false, "<b>&"), "a.example/?q=\"x\"'",
       "<a href=\"http://a.example/?q=&quot;x&quot;&#39;\">&lt;b&gt;&amp;</a>"},
  };
  for (const Case& c : cases) {
    commandK(c.answer);
    typeAndOK(c.typed);
    const std::vector<Json> inserted = functionCalls(page(), "kestrunEditor.insertHTML");
    ASSERT_FALSE(inserted.empty());
    // All cases share one editor and its page keeps earlier calls, so the last insertion is the
    // one that belongs to this case.
    EXPECT_EQ(inserted.back(), (Json::array{c.markup})) << c.typed;
    EXPECT_EQ(editor_->linkDialogView()->urlTextField()->stringValue(), "") << "emptied after a new link";
  }
}

// The address field has no action of its own: Return in it presses the sheet's OK.
TEST_F(ComposeEmailWebViewTest, ReturnInTheAddressFieldPressesOK) {
  commandK(selection(true, true, ""));
  type("example.com");
  // The key is sent to the sheet, not to the button, so it takes the way of a real key press,
  // starting at the field that has the focus.
  editor_->dialogWindow()->sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  const std::vector<Json> inserted = functionCalls(page(), "kestrunEditor.insertHTML");
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted.back(), (Json::array{"<a href=\"http://example.com\">example.com</a>"}));
}

TEST_F(ComposeEmailWebViewTest, OKFollowsTheLinkFinderAndASelectionAcrossNodesBeeps) {
  // A selection that spans containers cannot become one link, so the editor beeps and never
  // creates the dialog.
  commandK(selection(false, false, "two\nnodes"));
  EXPECT_EQ(services_->journal(), std::vector<std::string>{"beep"});
  EXPECT_FALSE(editor_->linkDialogView()) << "no sheet";

  commandK(selection(true, true, ""));
  // The state follows each edit in both directions: off for "exa", on for "example.com", off again
  // once emptied. The empty text comes last because the click below needs a disabled OK.
  for (const auto& [typed, enabled] :
       std::vector<std::pair<std::string, bool>>{{"exa", false}, {"example.com", true}, {"", false}}) {
    type(typed);
    EXPECT_EQ(editor_->linkDialogView()->okBtn()->isEnabled(), enabled) << typed;
  }
  // The finder is asked once per edit with the field's full text, the empty one included.
  EXPECT_EQ(finderAsked_, (std::vector<std::string>{"exa", "example.com", ""}));
  // A disabled OK does nothing, Return included.
  editor_->linkDialogView()->okBtn()->performClick();
  EXPECT_TRUE(functionCalls(page(), "kestrunEditor.insertHTML").empty());
  EXPECT_EQ(window_->attachedSheet(), editor_->dialogWindow());

  // Any other key reaching the view is dropped without asking the page.
  const size_t asked = page().evaluations().size();
  // The right key without Command, then Command with another key. Both are reported as handled, so
  // they travel no further, yet neither starts a question to the page.
  EXPECT_TRUE(editor_->keyDown(kui::Event::key(kui::EventType::kKeyDown, ComposeEmailWebView::kLinkKeyCode, "k")));
  EXPECT_TRUE(editor_->keyDown(kui::Event::key(kui::EventType::kKeyDown, 0, "a", kui::kCommandKeyMask)));
  EXPECT_EQ(page().evaluations().size(), asked);
}

// The sheet goes with its editor: taken out of its window, itself or with the view that holds it,
// the editor ends its sheet, and the window is free for the next one.
TEST_F(ComposeEmailWebViewTest, TheLinkSheetEndsWhenItsEditorLeavesTheWindow) {
  // The editor sits inside a host view so that it can leave in two ways: taken out itself, or
  // carried along when the window gets other content.
  auto host = std::make_shared<kui::View>();
  host->addSubview(editor_);
  window_->setContentView(host);
  const std::vector<std::function<void()>> departures = {
      [&] { editor_->removeFromSuperview(); },
      [&] { window_->setContentView(std::make_shared<kui::View>()); },
  };
  for (size_t i = 0; i < departures.size(); ++i) {
    // The first departure took the editor out of its host and the second replaces the host, so
    // each round restores both before it opens the sheet again.
    if (editor_->superview() == nullptr) host->addSubview(editor_);
    window_->setContentView(host);
    commandK(selection(true, true, ""));
    // The sheet must really be up before the editor leaves. Otherwise the checks after it would
    // hold without anything having ended.
    ASSERT_EQ(window_->attachedSheet(), editor_->dialogWindow()) << i;
    departures[i]();
    EXPECT_EQ(editor_->window(), nullptr) << i;
    EXPECT_EQ(window_->attachedSheet(), nullptr) << i;
    // The tie is undone on both sides: the window has no sheet, and the sheet has no parent.
    EXPECT_EQ(editor_->dialogWindow()->sheetParent(), nullptr) << i;
  }
}

// A window that goes while the sheet shows lets go of the sheet itself: the editor, taken out of
// the dying window, asks nothing of it and takes the sheet off the screen, and goes later unharmed.
TEST_F(ComposeEmailWebViewTest, TheLinkSheetLeavesTheScreenWithAWindowThatGoes) {
  commandK(selection(true, true, ""));
  // Held separately so the sheet can still be looked at after the window, and then the editor, are
  // gone.
  const std::shared_ptr<kui::Sheet> sheet = editor_->dialogWindow();
  ASSERT_EQ(window_->attachedSheet(), sheet);
  ASSERT_TRUE(sheet->isVisible());
  const std::weak_ptr<kui::Window> gone = window_;
  window_.reset();
  // Proves that the test held the last reference. If the sheet or the editor owned the window, it
  // would live on and the checks below would say nothing about a window that goes.
  ASSERT_TRUE(gone.expired());
  EXPECT_EQ(editor_->window(), nullptr);
  EXPECT_EQ(sheet->sheetParent(), nullptr);
  EXPECT_FALSE(sheet->isVisible());
  // Done by hand because the fixture's destructor skips an editor that is already gone.
  editor_->setComposeWebviewDelegate(nullptr);
  editor_.reset();
  EXPECT_EQ(sheet->sheetParent(), nullptr);
}

TEST_F(ComposeEmailWebViewTest, ListsAreBuiltFromTheSelection) {
  struct Case {
    const char* name;
    bool bullet;
    Json answer;
    Json::array call;  // none: the page is not called
  };
  // Several selected lines become one item each, and empty ones are dropped: "one", "", "two " and
  // "three" give three items, with the space after "two" kept. A single line comes from the line's
  // text and is trimmed. The number after the items is 1 for bullets and 0 for the other list.
  const Case cases[] = {
      {"three lines", true, selection(false, false, "one\n\ntwo \nthree"),
       {"<li>one</li><li>two </li><li>three</li>", 1}},
      {"one line, trimmed", false, selection(true, true, "", "", "  a line \n"), {"<li>a line</li>", 0}},
      {"a blank line outside a list", true, selection(true, true, "", "", " "), {"<li></li>", 1}},
      {"a blank line in a list item", true, selection(true, true, "", "", "", true), {}},
      {"quotes and markup arrive as text", false, selection(true, true, "", "", "don't <stop>"),
       {"<li>don&#39;t &lt;stop&gt;</li>", 0}},
  };
  for (const Case& c : cases) {
    // Calls pile up across the cases, so the count before the command tells whether this one added
    // a call.
    const size_t before = functionCalls(page(), "insertList").size();
    if (c.bullet) {
      // The commands are sent by selector name, the way a menu item reaches the view, and not
      // called as methods.
      EXPECT_TRUE(editor_->tryToPerform("insertBullet:", nullptr));
    } else {
      EXPECT_TRUE(editor_->tryToPerform("insertList:", nullptr));
    }
    answerSelection(c.answer, true);
    const std::vector<Json> calls = functionCalls(page(), "insertList");
    if (c.call.empty()) {
      // A blank line already in a list item leaves the page alone, while a blank line elsewhere
      // starts an empty item.
      EXPECT_EQ(calls.size(), before) << c.name;
    } else {
      ASSERT_EQ(calls.size(), before + 1) << c.name;
      EXPECT_EQ(calls.back(), Json(c.call)) << c.name;
    }
  }
  // The item with "'" reaches the page as one JSON string: the evaluated text parses back.
  EXPECT_NE(page().evaluations().back().script.find("insertList(\"<li>don&#39;t"), std::string::npos);
}

TEST_F(ComposeEmailWebViewTest, PasteKeepingTheStyleAndDrops) {
  kui::DragPayload html;
  html.html = "<b>bold</b>";
  services_->setClipboard(html);
  // With markup on the clipboard the editor hands it to the page unchanged. With plain text only,
  // as in the second paste, it leaves the work to the delegate.
  editor_->pasteAndRetainStyle(nullptr);
  EXPECT_EQ(functionCalls(page(), "kestrunEditor.pasteHTML"), (std::vector<Json>{Json::array{"<b>bold</b>"}}));
  kui::DragPayload text;
  text.text = "plain";
  services_->setClipboard(text);
  editor_->pasteAndRetainStyle(nullptr);
  EXPECT_EQ(delegate_.heard, std::vector<std::string>{"paste retain"});

  delegate_.heard.clear();
  kui::DraggingInfo files;
  files.payload.filePaths = {"/home/q/a.pdf", "/home/q/b.png"};
  // The drop carries an address for one of the files as well. The paths win: the delegate hears of
  // the two files and not of the address.
  files.payload.urls = {"file:///home/q/a.pdf"};
  EXPECT_TRUE(editor_->performDragOperation(files));
  EXPECT_EQ(delegate_.files, files.payload.filePaths);
  kui::DraggingInfo link;
  link.payload.urls = {"https://example.com/a.png"};
  EXPECT_TRUE(editor_->performDragOperation(link));
  kui::DraggingInfo words;
  words.payload.text = "words";
  // Dropped words go the way of a sanitized paste, and the drop reports whatever the delegate
  // answered: false at first, true once the answer is switched.
  EXPECT_FALSE(editor_->performDragOperation(words)) << "the paste's answer";
  delegate_.pasteAnswer = true;
  EXPECT_TRUE(editor_->performDragOperation(words));
  kui::DraggingInfo inside = files;
  // The same files again, but dragged from the editor itself. The drop is accepted without telling
  // the delegate, so "files 2" stands only once in the list below.
  inside.source = editor_.get();
  EXPECT_TRUE(editor_->performDragOperation(inside)) << "taken, and nothing happens";
  EXPECT_EQ(delegate_.heard, (std::vector<std::string>{"files 2", "urls https://example.com/a.png",
                                                       "paste words sanitized", "paste words sanitized"}));
}

TEST(ComposeEditorTextTest, LinkAddressPrefixes) {
  const std::pair<std::string, std::string> cases[] = {
      {"example.com", "http://example.com"},
      {"quinn@example.com", "mailto:quinn@example.com"},
      {"https://example.com", "https://example.com"},
      {"see HTTPS://Example.com", "see HTTPS://Example.com"},
      {"MailTo:q@example.com", "MailTo:q@example.com"},
      {"ftp://example.com", "http://ftp://example.com"},
  };
  for (const auto& [typed, address] : cases) EXPECT_EQ(kestrun::linkAddressForText(typed), address) << typed;
}

// There are two ways to pass. A web or mail address may stand among other words, but a bare host
// name must be the whole text once surrounding blanks are cut, so "example com.org" fails although
// its second word alone has the form of one.
TEST(ComposeEditorTextTest, TheLinkDialogTakesWhatTheDetectorFindsOrABareHostName) {
  // A bare host name needs at least one dot and no empty part: "localhost" has no dot, while
  // "example..com", ".example.com" and "example.com." each have an empty part. An underscore is
  // not accepted either.
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/a", true},
      {"see www.example.com here", true},
      {"quinn@example.com", true},
      {"mailto:quinn@example.com", true},
      {"example.com", true},
      {"  mail.example-host.co.uk \n", true},
      {"localhost", false},
      {"example..com", false},
      {".example.com", false},
      {"example.com.", false},
      {"example com.org", false},
      {"example_host.com", false},
      {"just words", false},
      {"", false},
      {" \t\n", false},
  };
  // The text is printed in quotes because some cases are empty or only blanks and would be
  // invisible in a failure message.
  for (const auto& [text, holds] : cases) EXPECT_EQ(kestrun::holdsLink(text), holds) << '"' << text << '"';
}

}  // namespace
}  // namespace kestrun_test
