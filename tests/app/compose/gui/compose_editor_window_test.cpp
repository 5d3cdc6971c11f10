// The compose editor in a real window (WebKitGTK): the shipped page passes the integrity check,
// loads with its scripts in their own world and answers the bridge; a draft's body goes in and
// comes back; typing through the X server reaches the view in the page's next push; a forwarded
// body's own scripts run nothing; Command-K over a selection puts a link there; the page's
// signature follows the sender until the user writes in it, and a reopened draft keeps its one
// signature; what the engine pastes or drops itself is cleaned as the application's paste is, a
// drag inside the body excepted; an address list goes in as checked links, and an attached file
// shows as a token whose remove icon takes it out of the draft. The round trip a close makes right
// after the last keys finds every letter in the view. The core has no server. The
// pictures are kept for a developer to look at.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/attachment_files.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_page_round_trip.h"
#include "app/compose/compose_view.h"
#include "app/controls/integrity_checker.h"
#include "jsonette/json.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ComposeView;

class ComposeEditorWindowTest : public ::testing::Test {
 protected:
  ComposeEditorWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.compose-editor-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);

    kestrun::Draft draft = kestrun::LibKestrun::getNewDraft(std::nullopt, std::nullopt);
    draft.setType(kestrun::email_send_type::kNew);
    view_ = ComposeView::make({}, draft, false, nullptr);
    window_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 520), kui::kWindowStyleTitled);
    window_->setContentView(view_);
  }

  void TearDown() override {
    if (window_) window_->close();
    view_.reset();
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  // The page's answer to a handler, once it comes.
  std::optional<Json> ask(const std::string& handler) {
    auto answer = std::make_shared<std::optional<Json>>();
    view_->bridge().callHandler(handler, Json::object{{"sendType", 3}},
                                [answer](const Json& value) { *answer = value; });
    if (!kui::testing::waitFor([&] { return answer->has_value(); })) return std::nullopt;
    return *answer;
  }

  // A script's result in the page's world, once it comes; null on an error.
  Json evaluate(const std::string& script) {
    auto answer = std::make_shared<std::optional<Json>>();
    view_->composeWebView()->webView().evaluate(script, "kestrun", [answer](const kui::WebResult& result) {
      *answer = result.ok() ? result.value : Json();
    });
    kui::testing::waitFor([&] { return answer->has_value(); });
    return answer->value_or(Json());
  }

  void keepPicture(const std::string& name) {
    ASSERT_TRUE(kui::testing::waitForFrame(*window_));
    if (std::optional<kui::testing::Picture> picture = kui::testing::capture(*window_)) {
      kui::testing::savePicture(*picture, name);
    }
  }

  TempDir dir_;
  ScopedEnv caches_;
  std::shared_ptr<ComposeView> view_;
  std::shared_ptr<kui::Window> window_;
};

TEST_F(ComposeEditorWindowTest, ThePageLoadsTakesADraftAndHearsTheUser) {
  ASSERT_TRUE(kestrun::KTIntegrityChecker::checkIntegrity(*kui::Bundle::main(),
                                                          kestrun::KTIntegrityChecker::shippedDigests()));
  int compose = 0;
  for (const kestrun::ResourceDigest& digest : kestrun::KTIntegrityChecker::shippedDigests()) {
    if (digest.resource == "ComposeHTMLView.html" || digest.resource == "WebViewBridge.js.txt" ||
        digest.resource == "compose-base.min.js" || digest.resource == "compose.min.js.txt" ||
        digest.resource == "compose.css.txt") {
      ++compose;
    }
  }
  EXPECT_EQ(compose, 5) << "the compose page's files are checked";

  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  // An untouched new message: only the signature, which the page does not count as written.
  std::optional<Json> email = ask("getEmail");
  ASSERT_TRUE(email);
  EXPECT_NE((*email)["message"].string_value().find("kestrun_signature"), std::string::npos);
  EXPECT_EQ((*ask("getMessage"))["message"], Json(""));
  EXPECT_EQ(view_->freezeDraft().message, "");

  // A mailto template's body counts as written: it is pushed, as text.
  view_->callJSFunctionWithName("populateBodyWithPlainText", Json::object{{"body", "Line one\nLine <two>"}});
  ASSERT_TRUE(kui::testing::waitFor([&] { return !view_->freezeDraft().message.empty(); }));
  EXPECT_EQ(view_->freezeDraft().message.rfind("<div>Line one<br>Line &lt;two&gt;</div>", 0), 0u)
      << view_->freezeDraft().message;

  view_->callJSFunctionWithName("unfreezeDraft",
                                Json::object{{"html", "<div>Hello <b>there</b></div>"}, {"isFullBody", false}});
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message == "<div>Hello <b>there</b></div>"; }))
      << view_->freezeDraft().message;
  EXPECT_EQ((*ask("getEmail"))["message"], Json("<div>Hello <b>there</b></div>"));
  keepPicture("compose-editor-draft");

  // Focused by the view, the page takes what is typed, which reaches the view in the next push.
  kui::testing::RealInput input(*window_);
  view_->focusComposer();
  EXPECT_EQ(window_->firstResponder(), &view_->composeWebView()->webView());
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));  // the frame gives the page the keyboard
  ASSERT_TRUE(kui::testing::waitFor([&] { return evaluate("document.hasFocus() && document.activeElement.id") == Json("kestrun-editor"); }));
  ASSERT_EQ(evaluate("var t = document.getElementById('kestrun-editor').querySelector('b').firstChild;"
                     "window.getSelection().collapse(t, t.data.length); true"),
            Json(true));
  for (const char* key : {"space", "a", "b", "c"}) ASSERT_TRUE(input.key(key));
  const bool typed = kui::testing::waitFor([&] { return view_->freezeDraft().message.find("abc") != std::string::npos; });
  keepPicture("compose-editor-typed");
  ASSERT_TRUE(typed) << view_->freezeDraft().message;

  // Command-K over the typed word puts a link there. The word is selected from the page's world,
  // which places it exactly, whatever the keyboard's word boundaries.
  ASSERT_EQ(evaluate("var t = document.getElementById('kestrun-editor').querySelector('b').firstChild;"
                     "var r = document.createRange(); r.setStart(t, t.data.length - 3); r.setEnd(t, t.data.length);"
                     "window.getSelection().removeAllRanges(); window.getSelection().addRange(r); r.toString()"),
            Json("abc"));
  ASSERT_TRUE(input.key("ctrl+k"));
  ASSERT_TRUE(kui::testing::waitFor([&] { return window_->attachedSheet() != nullptr; }));
  std::shared_ptr<kestrun::LinkDialogView> dialog = view_->composeWebView()->linkDialogView();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(view_->composeWebView()->dialogWindow()->makeFirstResponder(dialog->urlTextField().get()));
  dialog->urlTextField()->insertText("example.com");
  ASSERT_TRUE(dialog->okBtn()->isEnabled());
  dialog->okBtn()->performClick();
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return view_->freezeDraft().message.find("<a href=\"http://example.com\">abc</a>") != std::string::npos;
  })) << view_->freezeDraft().message;
  keepPicture("compose-editor-link");

  // Three selected lines become a bulleted list of three items.
  view_->callJSFunctionWithName("unfreezeDraft",
                                Json::object{{"html", "<div>one</div><div>two</div><div>three</div>"}, {"isFullBody", false}});
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("three") != std::string::npos; }));
  ASSERT_EQ(evaluate("var lines = document.getElementById('kestrun-editor').querySelectorAll('div');"
                     "var r = document.createRange(); r.setStart(lines[0].firstChild, 0);"
                     "r.setEnd(lines[2].firstChild, 5);"
                     "window.getSelection().removeAllRanges(); window.getSelection().addRange(r); r.toString()"),
            Json("onetwothree")) << "a range's own text has no line breaks; the selection's has";
  view_->composeWebView()->insertBullet(nullptr);
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return view_->freezeDraft().message.find("<ul><li>one</li><li>two</li><li>three</li></ul>") != std::string::npos;
  })) << view_->freezeDraft().message;
  keepPicture("compose-editor-list");
}

// An attached file is a token under the text: no bullet before it, and its size set apart from
// its name, which is cut short rather than pushing the size out of the token.
TEST_F(ComposeEditorWindowTest, AnAttachedFileIsATokenWithItsSizeApartFromItsName) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  kestrun::AttachmentDescriptor file;
  file.attachmentFilename = "route-notes.txt";
  file.displayFilename = "route-notes.txt";
  file.filesize = 22;
  file.filesizeWithFormat = "22 bytes";
  file.fileMimeType = "text/plain";
  kestrun::AttachmentDescriptor longName = file;
  longName.displayFilename = std::string(200, 'n') + ".txt";
  const std::string footer = view_->generateAttachmentHTMLFromFileInfo(file, false) +
                             view_->generateAttachmentHTMLFromFileInfo(longName, false);
  view_->callJSFunctionWithName("populateAttachments", Json::object{{"attachments", ""}, {"attachFooter", footer}});
  ASSERT_TRUE(kui::testing::waitFor(
      [&] { return evaluate("document.querySelectorAll('li.item-attachment').length") == Json(2); }));
  // For each token: its marker, the gap between name and size, and whether the size lies inside it.
  const Json tokens = evaluate(
      "Array.prototype.map.call(document.querySelectorAll('li.item-attachment'), function (li) {"
      "  var name = li.querySelector('.attachment-filename').getBoundingClientRect();"
      "  var size = li.querySelector('.attachment-size').getBoundingClientRect();"
      "  var box = li.getBoundingClientRect();"
      "  return [getComputedStyle(li).listStyleType, size.left - name.right,"
      "          size.right <= box.right && size.top < name.bottom];"
      "})");
  ASSERT_TRUE(tokens.is_array()) << tokens.dump();
  ASSERT_EQ(tokens.array_items().size(), 2u);
  for (const Json& token : tokens.array_items()) {
    EXPECT_EQ(token[0].string_value(), "none") << tokens.dump();
    EXPECT_GE(token[1].number_value(), 4) << "name and size run together: " << tokens.dump();
    EXPECT_EQ(token[2], Json(true)) << "the size on the name's line, inside the token: " << tokens.dump();
  }
  keepPicture("compose-editor-attachments");
}

// A click on a token's remove icon takes that file out of the body and the draft; the last one
// takes the list with it. A click elsewhere on a token removes nothing.
TEST_F(ComposeEditorWindowTest, TheRemoveIconTakesItsFileOutOfTheDraft) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  std::string footer;
  for (const char* name : {"route-notes.txt", "budget.txt"}) {
    kestrun::AttachmentDescriptor file;
    file.attachmentFilename = name;
    file.displayFilename = name;
    file.filesize = 22;
    file.filesizeWithFormat = "22 bytes";
    file.fileMimeType = "text/plain";
    footer += view_->generateAttachmentHTMLFromFileInfo(file, false);
  }
  view_->callJSFunctionWithName("populateAttachments",
                                Json::object{{"attachments", ""}, {"attachFooter", footer}});
  ASSERT_TRUE(kui::testing::waitFor(
      [&] { return view_->freezeDraft().message.find("budget.txt") != std::string::npos; }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));

  kui::testing::RealInput input(*window_);
  // Clicks the middle of the part of the first token that `selector` names.
  const auto clickFirstToken = [&](const std::string& selector) {
    const Json point = evaluate("var r = document.querySelector('li.item-attachment " + selector +
                                "').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
    ASSERT_TRUE(point.is_array()) << selector;
    ASSERT_TRUE(input.click(view_->composeWebView()->webView().convertPointToView(
        {point[0].number_value(), point[1].number_value()}, nullptr)));
  };
  const auto names = [&] {
    return evaluate(
        "Array.prototype.map.call(document.querySelectorAll('li.item-attachment'),"
        " function (li) { return li.getAttribute('data-filename'); })");
  };

  ASSERT_NO_FATAL_FAILURE(clickFirstToken(".attachment-filename"));
  ASSERT_NO_FATAL_FAILURE(clickFirstToken(".ks-remove img"));
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return view_->freezeDraft().message.find("route-notes") == std::string::npos;
  })) << view_->freezeDraft().message;
  EXPECT_EQ(names(), Json(Json::array{"budget.txt"})) << "the name's click removed nothing";
  EXPECT_NE(view_->freezeDraft().message.find("data-filename=\"budget.txt\""), std::string::npos);
  keepPicture("compose-editor-attachment-removed");

  ASSERT_NO_FATAL_FAILURE(clickFirstToken(".ks-remove"));
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return view_->freezeDraft().message.find("budget") == std::string::npos;
  })) << view_->freezeDraft().message;
  EXPECT_EQ(evaluate("document.querySelectorAll('ul.kestrun_attachments').length"), Json(0));
  EXPECT_EQ(view_->freezeDraft().message.find("item-attachment"), std::string::npos)
      << view_->freezeDraft().message;
}

TEST_F(ComposeEditorWindowTest, AForwardedBodyRunsNothingAndASanitizedPasteKeepsOnlyTheBasics) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  // Whatever ran would rename the document, which this world reads; the addresses hide their
  // scheme behind a tab, a line break, a control character and case.
  const std::string hostile =
      "<p>Forwarded</p><img src=\"missing.png\" onerror=\"document.title='ran'\">"
      "<script>document.title='ran'</script>"
      "<a href=\"javascript:alert(1)\">link</a><a href=\"jav&#9;ascript:alert(2)\">tab</a>"
      "<a href=\"java&#10;script:alert(3)\">line</a><a href=\"\x01 JavaScript:alert(4)\">control</a>"
      "<img src=\" \tvbscript:x\">";
  view_->callJSFunctionWithName("populateForwarded", Json::object{{"forwardedBody", hostile},
                                                                  {"forwardHeaderText", "Begin forwarded message:<br>"},
                                                                  {"signatureText", ""},
                                                                  {"showForwarded", true},
                                                                  {"autoRevealForwardedText", true}});
  std::optional<Json> email;
  ASSERT_TRUE(kui::testing::waitFor([&] {
    email = ask("getEmail");
    return email && (*email)["message"].string_value().find("Forwarded") != std::string::npos;
  }));
  const std::string body = (*email)["message"].string_value();
  EXPECT_EQ(body.find("onerror"), std::string::npos) << body;
  EXPECT_EQ(body.find("<script"), std::string::npos) << body;
  for (const char* scheme : {"ascript:", "Script:", "vbscript"}) EXPECT_EQ(body.find(scheme), std::string::npos) << body;
  EXPECT_TRUE((*email)["isFullBody"].bool_value());
  // The engine's parser also drops script addresses while page scripts are off, so the cleaner's
  // own check is asked directly: it reads an address as the URL parser does.
  const std::pair<std::string, bool> addresses[] = {
      {"javascript:x", true},       {"jav\tascript:x", true},    {"java\nscript:x", true},
      {"\r\n javascript:x", true},  {"\x01 JavaScript:x", true}, {" \x1f\x7fvbscript:x", false},
      {"\x1f VBScript:x", true},     {"java script:x", false},    {"https://example.com/javascript:x", false},
      {"mailto:q@example.com", false},
  };
  for (const auto& [address, unsafe] : addresses) {
    EXPECT_EQ(evaluate("kestrunEditorBase.isUnsafeAttribute('href', " + Json(address).dump() + ")"), Json(unsafe))
        << Json(address).dump();
  }
  // Past the cleaner: markup put in from this world keeps its handler, and the page still runs
  // nothing. This world hears the image fail after the handler's turn.
  ASSERT_EQ(evaluate("var img = document.createElement('span'); img.innerHTML = '<img src=\"gone.png\" "
                     "onerror=\"document.title=\\'ran\\'\">'; img = img.firstChild;"
                     "img.addEventListener('error', function () { window.kestrunImageFailed = true; });"
                     "document.getElementById('kestrun-error').appendChild(img); true"),
            Json(true));
  ASSERT_TRUE(kui::testing::waitFor([&] { return evaluate("window.kestrunImageFailed === true") == Json(true); }));
  EXPECT_EQ(evaluate("document.title"), Json("Compose")) << "no page script ran";
  // The quote is the application's: the message still counts as untouched, and nothing else pushed.
  EXPECT_EQ(view_->freezeDraft().message, "");
  EXPECT_EQ((*ask("getMessage"))["message"], Json(""));
  keepPicture("compose-editor-forwarded");

  // A sanitized paste keeps text, links and the simple styles, and is written.
  view_->callJSFunctionWithName(
      "sanitizeAndPaste",
      Json::object{{"html", "<div style=\"color:red\" onclick=\"x()\"><form><input value=\"f\"></form>"
                            "<span class=\"c\">pasted <b>text</b></span><img src=\"javascript:x\">"
                            "<table><tr><td>cell</td></tr></table><a href=\"https://example.com/\">ok</a></div>"},
                   {"shouldSanitize", true}});
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("pasted") != std::string::npos; }));
  const std::string message = view_->freezeDraft().message;
  const std::string pasted = message.substr(message.find("pasted"));
  EXPECT_NE(message.find("Forwarded"), std::string::npos);
  for (const char* kept : {"pasted <b>text</b>", "cell", "<a href=\"https://example.com/\">ok</a>"}) {
    EXPECT_NE(pasted.find(kept), std::string::npos) << kept << " in " << pasted;
  }
  for (const char* dropped : {"style=", "onclick", "<form", "<input", "class=\"c\"", "<img", "<table", "javascript"}) {
    EXPECT_EQ(pasted.find(dropped), std::string::npos) << dropped << " in " << pasted;
  }
}

// Markup that reaches the body past the application's paste command, by the engine's own paste (its
// editing command, as its key or menu item runs it) or by a drop of another program's text, is
// sanitized as that command's paste is; plain text still goes in as text.
TEST_F(ComposeEditorWindowTest, TheEnginesOwnPasteAndDropAreSanitized) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  view_->focusComposer();
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return evaluate("document.hasFocus() && document.activeElement.id") == Json("kestrun-editor"); }));
  const std::string hostile =
      "<div style=\"color:red\" onclick=\"x()\"><style>p{}</style><form><input value=\"f\"></form>"
      "<iframe src=\"https://example.com/\"></iframe><object data=\"x\"></object>"
      "<span class=\"c\">%s <b>bold</b></span> <a href=\"https://example.com/\" onmouseover=\"y()\">ok</a>"
      "<img src=\"https://example.com/a.png\" onerror=\"z()\"><script>document.title='ran'</script></div>";
  const auto markup = [&](const char* word) {
    std::string text = hostile;
    return text.replace(text.find("%s"), 2, word);
  };
  // What the user's paste or drop added, before the signature the page put in.
  const auto expectClean = [&](const char* word) {
    const std::string message = view_->freezeDraft().message;
    const std::string body = message.substr(0, message.find("<div class=\"kestrun_signature\""));
    const size_t at = body.find(word);
    ASSERT_NE(at, std::string::npos) << message;
    const std::string added = body.substr(at);
    for (const char* kept : {"<b>bold</b>", "<a href=\"https://example.com/\">ok</a>", "<img src=\"https://example.com/a.png\">"}) {
      EXPECT_NE(added.find(kept), std::string::npos) << kept << " in " << added;
    }
    for (const char* dropped : {"style", "onclick", "onmouseover", "onerror", "<form", "<input", "<iframe", "<object",
                                "class=", "<script", "ran"}) {
      EXPECT_EQ(body.find(dropped), std::string::npos) << dropped << " in " << body;
    }
  };

  // The engine pastes the clipboard itself when no one takes its paste command.
  kui::DragPayload clipboard;
  clipboard.html = markup("enginepaste");
  clipboard.text = "enginepaste bold ok";
  kui::AppServices::shared()->setClipboard(clipboard);
  kui::WebView& page = view_->composeWebView()->webView();
  kui::WebViewDelegate* delegate = page.delegate();
  page.setDelegate(nullptr);
  EXPECT_TRUE(page.perform("paste", nullptr));
  page.setDelegate(delegate);
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("enginepaste") != std::string::npos; }))
      << view_->freezeDraft().message;
  expectClean("enginepaste");

  // A drop of markup at the caret's place; the engine's own insertion does not happen.
  const Json dropped = evaluate(
      "var data = new DataTransfer(); data.setData('text/html', " + Json(markup("enginedrop")).dump() + ");"
      "var box = document.getElementById('kestrun-editor').getBoundingClientRect();"
      "document.getElementById('kestrun-editor').dispatchEvent(new DragEvent('drop', {dataTransfer: data,"
      " bubbles: true, cancelable: true, clientX: box.left + 2, clientY: box.top + 2}))");
  EXPECT_EQ(dropped, Json(false)) << "the page took the drop";
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("enginedrop") != std::string::npos; }))
      << view_->freezeDraft().message;
  expectClean("enginedrop");

  // Plain text is the engine's to insert, as text.
  const Json plain = evaluate(
      "var data = new DataTransfer(); data.setData('text/plain', '<b>as text</b>');"
      "document.getElementById('kestrun-editor').dispatchEvent(new ClipboardEvent('paste', {clipboardData: data,"
      " bubbles: true, cancelable: true}))");
  EXPECT_EQ(plain, Json(true)) << "left to the engine";
}

// A drag that starts in the body is a move inside it, the engine's to make; the drop of another
// program's markup after it is sanitized again, also when the move took the drag's source out of
// the document, so that the source's dragend no longer reaches the document, or no dragend came.
TEST_F(ComposeEditorWindowTest, ADragInsideTheBodyIsTheEnginesAndTheNextDropIsSanitizedAgain) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  view_->callJSFunctionWithName(
      "unfreezeDraft",
      Json::object{{"html", "<div>one <b>two</b> <img src=\"https://example.com/a.png\"></div>"}, {"isFullBody", false}});
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("two") != std::string::npos; }));
  // Sends a drag event to a node; true when the page left it to the engine.
  ASSERT_EQ(evaluate("window.fire = function (type, node, html) {"
                     "  var data = new DataTransfer(); if (html) data.setData('text/html', html);"
                     "  var box = document.getElementById('kestrun-editor').getBoundingClientRect();"
                     "  return node.dispatchEvent(new DragEvent(type, {dataTransfer: data, bubbles: true,"
                     "    cancelable: true, clientX: box.left + 2, clientY: box.top + 2}));"
                     "}; window.editor = document.getElementById('kestrun-editor'); true"),
            Json(true));
  struct Case {
    const char* name;
    const char* move;  // the steps of the drag inside the body, as the engine takes them
    const char* word;  // in the outside drop after it
  };
  const Case cases[] = {
      {"an image moved: its dragend fires on it after it left",
       "var img = editor.querySelector('img'); fire('dragstart', img); img.remove(); fire('dragend', img)", "dropone"},
      {"a bold word moved: the drop, and no dragend",
       "var b = editor.querySelector('b'); fire('dragstart', b) && fire('drop', editor, '<b>two</b>') && !b.remove()",
       "droptwo"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(evaluate(c.move), Json(true)) << c.name << ": the engine's";
    const std::string markup = std::string("<span style=\"color:red\" onclick=\"x()\">") + c.word +
                               "</span><iframe src=\"https://example.com/\"></iframe>";
    EXPECT_EQ(evaluate("fire('drop', editor, " + Json(markup).dump() + ")"), Json(false)) << c.name << ": taken";
    ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find(c.word) != std::string::npos; }))
        << c.name << ": " << view_->freezeDraft().message;
    const std::string message = view_->freezeDraft().message;
    for (const char* dropped : {"style", "onclick", "<iframe"}) {
      EXPECT_EQ(message.find(dropped), std::string::npos) << c.name << ": " << dropped << " in " << message;
    }
  }
}

// A paste or drop that carries only addresses goes in as links, and only a web or mail address
// keeps its link: left to itself, the engine puts in a local file's link as it stands.
TEST_F(ComposeEditorWindowTest, AnAddressListGoesInAsLinksOnlyForTheWebAndMail) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  view_->focusComposer();
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return evaluate("document.hasFocus() && document.activeElement.id") == Json("kestrun-editor"); }));
  const auto expectLinks = [&](const char* how, const std::vector<std::string>& links, const std::vector<std::string>& texts) {
    const std::string message = view_->freezeDraft().message;
    for (const std::string& link : links) EXPECT_NE(message.find(link), std::string::npos) << how << ": " << link << " in " << message;
    for (const std::string& text : texts) EXPECT_NE(message.find(text), std::string::npos) << how << ": " << text << " in " << message;
    for (const char* scheme : {"href=\"javascript", "href=\"file", "href=\" javascript", "href=\"data"}) {
      EXPECT_EQ(message.find(scheme), std::string::npos) << how << ": " << scheme << " in " << message;
    }
  };

  // The engine's own paste of a local file's address, which it does not show the page.
  kui::DragPayload clipboard;
  clipboard.filePaths = {"/etc/hosts"};
  kui::AppServices::shared()->setClipboard(clipboard);
  ASSERT_EQ(evaluate("document.addEventListener('paste', function (event) {"
                     "  window.pasteTaken = event.defaultPrevented; }); true"),
            Json(true));
  kui::WebView& page = view_->composeWebView()->webView();
  kui::WebViewDelegate* delegate = page.delegate();
  page.setDelegate(nullptr);
  EXPECT_TRUE(page.perform("paste", nullptr));
  page.setDelegate(delegate);
  ASSERT_TRUE(kui::testing::waitFor([&] { return evaluate("window.pasteTaken !== undefined") == Json(true); }));
  EXPECT_EQ(evaluate("window.pasteTaken"), Json(true));
  EXPECT_EQ((*ask("getEmail"))["message"].string_value().find("hosts"), std::string::npos) << "nothing went in";

  // A drop of a list, with a comment line, a script address behind a space and a data address.
  const Json dropped = evaluate(
      "var data = new DataTransfer(); data.setData('text/uri-list', '# dragged\\r\\nhttps://example.com/a?b=1&c=\"2\"\\r\\n"
      " javascript:alert(1)\\r\\nmailto:q@example.com\\r\\ndata:text/html,<b>x</b>\\r\\n');"
      "var box = document.getElementById('kestrun-editor').getBoundingClientRect();"
      "document.getElementById('kestrun-editor').dispatchEvent(new DragEvent('drop', {dataTransfer: data,"
      " bubbles: true, cancelable: true, clientX: box.left + 2, clientY: box.top + 2}))");
  EXPECT_EQ(dropped, Json(false)) << "the page took the drop";
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("mailto") != std::string::npos; }))
      << view_->freezeDraft().message;
  expectLinks("a drop",
              {"<a href=\"https://example.com/a?b=1&amp;c=&quot;2&quot;\">https://example.com/a?b=1&amp;c=\"2\"</a>",
               "<a href=\"mailto:q@example.com\">mailto:q@example.com</a>"},
              {"javascript:alert(1)", "data:text/html,&lt;b&gt;x&lt;/b&gt;"});
  EXPECT_EQ(view_->freezeDraft().message.find("dragged"), std::string::npos) << "a comment line is no address";
}

TEST_F(ComposeEditorWindowTest, TheUsersSignatureTextStaysAndAReopenedDraftGetsNoSecondSignature) {
  kestrun::LibKestrun::setEmailSignature("First", "");
  auto newMessage = [](const std::optional<std::string>& content) {
    kestrun::Draft draft = kestrun::LibKestrun::getNewDraft(std::nullopt, std::nullopt);
    draft.setType(kestrun::email_send_type::kNew);
    draft.setContent(content);
    return ComposeView::make({}, draft, false, nullptr);
  };
  view_ = newMessage(std::nullopt);
  window_->setContentView(view_);
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  auto body = [&] { return (*ask("getEmail"))["message"].string_value(); };
  ASSERT_NE(body().find("First"), std::string::npos);

  // Untouched, the page's own signature follows the sender's.
  kestrun::LibKestrun::setEmailSignature("Second", "");
  view_->updateTitleBarButton();
  EXPECT_NE(body().find("Second"), std::string::npos);
  EXPECT_EQ(view_->freezeDraft().message, "") << "still untouched";

  // Typed at the signature's end, where a click below the text puts the caret: written, and the
  // signature is the user's now.
  kui::testing::RealInput input(*window_);
  view_->focusComposer();
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return evaluate("document.hasFocus() && document.activeElement.id") == Json("kestrun-editor"); }));
  ASSERT_EQ(evaluate("var s = document.querySelector('.kestrun_signature'); var r = document.createRange();"
                     "r.selectNodeContents(s); r.collapse(false);"
                     "window.getSelection().removeAllRanges(); window.getSelection().addRange(r); true"),
            Json(true));
  ASSERT_TRUE(input.key("x"));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->freezeDraft().message.find("Secondx") != std::string::npos; }))
      << "the push after typing is the body: " << view_->freezeDraft().message;
  kestrun::LibKestrun::setEmailSignature("Third", "");
  view_->updateTitleBarButton();
  const std::string kept = body();
  EXPECT_NE(kept.find("Secondx"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("Third"), std::string::npos) << kept;
  keepPicture("compose-editor-signature");

  // The saved body, reopened as a new message, keeps its one signature.
  view_ = newMessage(view_->freezeDraft().message);
  window_->setContentView(view_);
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  const std::string reopened = body();
  EXPECT_EQ(evaluate("document.querySelectorAll('.kestrun_signature').length"), Json(1)) << reopened;
  EXPECT_NE(reopened.find("Secondx"), std::string::npos) << reopened;
  EXPECT_EQ(reopened.find("Third"), std::string::npos) << reopened;
  EXPECT_EQ(view_->freezeDraft().message, reopened);
}

// The round trip a close makes before it keeps the draft, started right after GTK gave the page
// the last letters typed: the page takes its keys one at a time, later than they come (on a loaded
// machine, seconds over the burst), and the view holds every letter all the same once the round
// trip is over.
TEST_F(ComposeEditorWindowTest, TheRoundTripOfACloseFindsTheLettersTypedLast) {
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view_->bridge().isPageLoaded(); }));
  kui::testing::RealInput input(*window_);
  view_->focusComposer();
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return evaluate("document.hasFocus() && document.activeElement.id") == Json("kestrun-editor");
  }));

  auto& page = static_cast<kui::gtk::GtkWebView&>(view_->composeWebView()->webView());
  kui::testing::KeyPresses presses(GTK_WIDGET(page.webView()));
  const std::string typed = "bringthecopperwireonsaturday";
  ASSERT_TRUE(kui::testing::xdotool({"type", "--delay", "0", typed}));
  ASSERT_TRUE(kui::testing::waitFor([&] { return presses.count() == static_cast<int>(typed.size()); }))
      << presses.count();
  std::optional<std::string> kept;
  const std::shared_ptr<kestrun::PageRoundTrip> wait =
      kestrun::afterPageRoundTrip(*view_, [&] { kept = view_->freezeDraft().message; });
  ASSERT_TRUE(kui::testing::waitFor([&] { return kept.has_value(); }));
  EXPECT_NE(kept->find(typed), std::string::npos) << *kept;
}

}  // namespace
}  // namespace kestrun_test
