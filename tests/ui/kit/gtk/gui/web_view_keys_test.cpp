// Keys reach a focused web page the way a user's do: an editable page that is the window's first
// responder takes the caret keys (arrows, Home, End) and what is typed, a menu's key equivalent
// the page does not take acts after the keys before it, keys typed right after a click or a double
// click go in where it put the caret, also when the engine sends the press late, and a late report
// of an earlier press does not let them go; while the page has not reported the press they wait,
// also when the window's own loop was held up past the cap, then go in order (Tab, shift-Tab and
// Escape to the window), or nowhere when the page has gone; and a key the page does not take goes
// on up the responder chain. A page that only shows leaves the arrows to the window. The page has
// the keyboard as soon as it becomes first responder, with no frame drawn in between. The window
// hears the modifiers held, also when a release goes astray, and hears once of a key the page
// declines, with the modifiers of its time, however late it comes.
// Work waiting for the keys finds every letter GTK gave the page in it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/log.h"
#include "ui/kit/menu.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/web_view.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

// The web view's superview, as an editor's view holds its page: it performs "reply" and notes
// every key that comes up the chain to it, and drops them all.
class Holder : public View {
 public:
  using View::View;
  bool keyDown(const Event& event) override {
    keys.push_back(event);
    return true;
  }
  void flagsChanged(const Event& event) override { flags.push_back(event.modifierFlags); }
  bool respondsTo(const std::string& action) const override {
    return action == "reply" || View::respondsTo(action);
  }
  bool perform(const std::string& action, Responder* sender) override {
    if (action != "reply") return View::perform(action, sender);
    ++replies;
    if (replied) replied();
    return true;
  }
  std::vector<Event> keys;
  std::vector<uint64_t> flags;
  int replies = 0;
  std::function<void()> replied;  // what "reply" does besides, as an editor's send reads its page
};

// A view that takes the keyboard from the page, and notes the modifiers it hears of.
class Other : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  void flagsChanged(const Event& event) override { flags.push_back(event.modifierFlags); }
  std::vector<uint64_t> flags;
};

class WebViewKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installRealBackend());
    window = std::make_shared<Window>(Rect(0, 0, 420, 240), kWindowStyleTitled);
    holder = std::make_shared<Holder>(Rect(10, 40, 400, 190));
    other = std::make_shared<Other>(Rect(10, 10, 20, 20));
    web = WebView::make();
    web->setEditable(true);
    web->setFrame(Rect(0, 0, 400, 190));
    holder->addSubview(web);
    window->contentView()->addSubview(holder);
    window->contentView()->addSubview(other);
    loadEditor(*web, ready);
    menu = Menu::create("Main");
    std::shared_ptr<Menu> message = Menu::create("Message");
    message->addItemWithTitle("Reply", "reply", "r");  // command-R, Ctrl-R here
    menu->addItemWithTitle("Message", "", "")->setSubmenu(message);
    Application::shared().setMainMenu(menu.get());
    ASSERT_TRUE(showAndWait(window));
    ASSERT_TRUE(waitFor([this] { return ready; }));
  }

  void TearDown() override {
    Application::shared().setMainMenu(nullptr);
    if (window) window->close();
  }

  gtk::WindowCanvas* canvas() const { return gtk::presenter()->canvasOf(*window); }

  // Loads the editor's page into `page`, which sets `loaded` once it has.
  static void loadEditor(WebView& page, bool& loaded) {
    page.addMessageHandler("ready", "kestrun", [&loaded](const jsonette::Json&) { loaded = true; });
    page.addUserScript({"window.webkit.messageHandlers.ready.postMessage(true);", "kestrun",
                        UserScriptInjectionTime::kAtDocumentEnd, true});
    page.loadHTML(
        "<html><body style='margin:0; font: 16px Helvetica Neue'>"
        "<div id='editor' contenteditable='true' style='height: 150px'></div></body></html>",
        "kestrun://editor/");
  }

  // Makes `page` busy for `milliseconds` over the first `event` ("mousemove", "keydown") in it.
  static bool busyOnFirst(WebView& page, const std::string& event, int milliseconds) {
    bool set = false;
    page.evaluate(
        "window.addEventListener('" + event + "', function () {"
        "  if (window.busyOnce) return; window.busyOnce = true;"
        "  var start = Date.now(); while (Date.now() - start < " +
            std::to_string(milliseconds) + ") {}}, true); true",
        "kestrun", [&](const WebResult&) { set = true; });
    return waitFor([&] { return set; });
  }

  // The editor's text, "?" until the page answers.
  std::string text() {
    std::string answer = "?";
    bool answered = false;
    web->evaluate("document.getElementById('editor').textContent", "kestrun", [&](const WebResult& result) {
      if (result.ok() && result.value.is_string()) answer = result.value.string_value();
      answered = true;
    });
    waitFor([&] { return answered; });
    return answer;
  }

  // Puts the editor's text in `read` once the page answers ("?" when it answers no text).
  void readInto(std::optional<std::string>& read) {
    web->evaluate("document.getElementById('editor').textContent", "kestrun", [&read](const WebResult& result) {
      read = result.ok() && result.value.is_string() ? result.value.string_value() : "?";
    });
  }

  // Waits, bounded, until the editor holds `wanted`; answers what it holds then.
  std::string waitForText(const std::string& wanted) {
    std::string now;
    waitFor([&] { return (now = text()) == wanted; });
    return now;
  }

  // Gives the editor `content` with the caret left at its start and the focus out of it; answers
  // the point in the window just past the text, where a click puts the caret at the end, or with
  // `letters`, just past that many of its first letters.
  std::optional<Point> pointPast(const std::string& content, std::optional<size_t> letters = std::nullopt) {
    std::optional<jsonette::Json> end;
    const std::string range = letters ? "r.setStart(e.firstChild, 0); r.setEnd(e.firstChild, " +
                                            std::to_string(*letters) + "); var past = 0; "
                                      : "r.selectNodeContents(e); var past = 2; ";
    web->evaluate(
        "var e = document.getElementById('editor'); e.textContent = " + jsonette::Json(content).dump() +
            "; e.focus(); window.getSelection().collapse(e, 0); e.blur(); "
            "var r = document.createRange(); " +
            range +
            "var b = r.getBoundingClientRect(); "
            "[b.right + past, b.top + b.height / 2]",
        "kestrun", [&](const WebResult& result) { end = result.value; });
    if (!waitFor([&] { return end.has_value(); }) || !end->is_array() || end->array_items().size() != 2) {
      return std::nullopt;
    }
    return web->convertPointToView({(*end)[0].number_value(), (*end)[1].number_value()}, nullptr);
  }

  // The view no longer hears of presses (a press that the engine never reports): its handler is
  // gone from the page's view of its world.
  void stopPressReports() {
    auto handlerType = [&] {
      std::string type = "?";
      bool answered = false;
      web->evaluate("typeof window.webkit.messageHandlers.kuiPressHandled", gtk::GtkWebView::kWorld,
                    [&](const WebResult& result) {
                      if (result.ok() && result.value.is_string()) type = result.value.string_value();
                      answered = true;
                    });
      waitFor([&] { return answered; });
      return type;
    };
    ASSERT_EQ(handlerType(), "object");
    web->removeMessageHandler("kuiPressHandled", gtk::GtkWebView::kWorld);
    ASSERT_EQ(handlerType(), "undefined");
  }

  // Puts the page's focus in the editor, as a click in it would.
  void focusEditor() {
    bool done = false;
    web->evaluate("document.getElementById('editor').focus(); true", "kestrun",
                  [&](const WebResult&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<Holder> holder;
  std::shared_ptr<Other> other;
  std::shared_ptr<WebView> web;
  std::shared_ptr<Menu> menu;
  bool ready = false;
};

TEST_F(WebViewKeysTest, CaretKeysMoveInAFocusedPageWhileKeyEquivalentsWin) {
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  RealInput input(*window);

  for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(input.key(key));
  ASSERT_EQ(waitForText("abc"), "abc");
  // Caret keys, then a letter typed where the caret went.
  struct Step {
    std::vector<const char*> keys;
    const char* text;
  };
  const Step steps[] = {
      {{"Left", "X"}, "abXc"},
      {{"Home", "Y"}, "YabXc"},
      {{"End", "Z"}, "YabXcZ"},
      {{"Left", "Left", "shift+Left", "W"}, "YabWcZ"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    for (const char* key : step.keys) ASSERT_TRUE(input.key(key));
    EXPECT_EQ(waitForText(step.text), step.text);
  }
  EXPECT_TRUE(holder->keys.empty()) << holder->keys.size() << " keys went past the page";

  // The menu's key equivalent, which the page does not take.
  ASSERT_TRUE(input.key("ctrl+r"));
  ASSERT_TRUE(waitFor([&] { return holder->replies == 1; }));
  EXPECT_EQ(text(), "YabWcZ");

  // Keys the page does not take go on up the chain, once each, a function key among them, and in
  // order when they come faster than the page answers.
  ASSERT_TRUE(input.key("F2"));
  ASSERT_TRUE(input.key("Escape"));
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Escape", "F2", "Escape"}));
  ASSERT_TRUE(waitFor([&] { return holder->keys.size() == 5; })) << holder->keys.size();
  std::vector<uint16_t> codes;
  for (const Event& key : holder->keys) codes.push_back(key.keyCode);
  EXPECT_EQ(holder->keys[0].firstCharacterIgnoringModifiers(), 0xF705u);  // F2
  EXPECT_EQ(holder->keys[3].firstCharacterIgnoringModifiers(), 0xF705u);
  EXPECT_EQ(codes[1], keycode::kEscape);
  EXPECT_EQ(codes[2], keycode::kEscape);
  EXPECT_EQ(codes[4], keycode::kEscape);
  EXPECT_EQ(holder->replies, 1);
  EXPECT_EQ(text(), "YabWcZ");
}

// A key equivalent typed right behind text acts on a page that holds every letter: the page
// answers its keys one after another, later than they come, and an action that reads the page
// (an editor's send) must not overtake them.
TEST_F(WebViewKeysTest, AKeyEquivalentActsAfterTheKeysTypedBeforeIt) {
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  RealInput input(*window);
  std::optional<std::string> read;
  holder->replied = [&] {
    readInto(read);
  };
  const std::string typed = "Bring the copper wire on Saturday";
  ASSERT_TRUE(xdotool({"type", "--delay", "0", typed}));
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+r"}));
  ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
  EXPECT_EQ(*read, typed);
  EXPECT_EQ(holder->replies, 1);
  EXPECT_EQ(text(), typed) << "the key equivalent went into the page";
}

// A click in the editor puts the caret there before the keys typed right behind it go in: the
// page handles the press later than they come, and the canvas holds them until it has. A key
// equivalent among them acts after the letters ahead of it.
TEST_F(WebViewKeysTest, KeysTypedRightAfterAClickGoInWhereItPutTheCaret) {
  ASSERT_TRUE(window->makeFirstResponder(other.get()));
  const std::optional<Point> end = pointPast("Hello");
  ASSERT_TRUE(end);
  std::optional<std::string> read;
  holder->replied = [&] {
    readInto(read);
  };

  RealInput input(*window);
  ASSERT_TRUE(input.click(*end));
  for (const char* key : {"shift+m", "a", "y", "a", "ctrl+r"}) ASSERT_TRUE(input.key(key));
  ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
  EXPECT_EQ(*read, "HelloMaya");
  EXPECT_EQ(waitForText("HelloMaya"), "HelloMaya");
  EXPECT_EQ(holder->replies, 1);
  EXPECT_TRUE(holder->keys.empty()) << holder->keys.size() << " keys went past the page";
}

// What the log says while it lives (log_capture.h), searched and printed.
class RecordedLog {
 public:
  bool mentions(const std::string& words) const {
    for (const LogRecord& record : capture_.records()) {
      if (record.message.find(words) != std::string::npos) return true;
    }
    return false;
  }
  // Every message, a line each: what a failure prints of how the waits ended.
  std::string lines() const {
    std::string all;
    for (const LogRecord& record : capture_.records()) all += record.message + "\n";
    return all;
  }

 private:
  LogCapture capture_;
};

// The engine sends a press to the page only once the page has handled the pointer's last move,
// while keys go at once: with the page busy over that move (far past the bound), the keys typed
// behind the click would reach it before the press. They wait for the press's report, the canvas
// asking the busy page again and again meanwhile, and go in where it put the caret.
TEST_F(WebViewKeysTest, KeysWaitForAPressTheEngineSendsLate) {
  const RecordedLog log;
  ASSERT_TRUE(window->makeFirstResponder(other.get()));
  const std::optional<Point> end = pointPast("Hello");
  ASSERT_TRUE(end);
  ASSERT_TRUE(busyOnFirst(*web, "mousemove", 3 * gtk::kHeldKeysBound));
  RealInput input(*window);
  ASSERT_TRUE(input.click(*end));
  for (const char* key : {"shift+m", "a", "y", "a"}) ASSERT_TRUE(input.key(key));
  EXPECT_EQ(waitForText("HelloMaya"), "HelloMaya") << log.lines();
  EXPECT_FALSE(log.mentions("did not report a press")) << "the keys went before the press's report:\n"
                                                       << log.lines();
}

// A window whose own loop is held up past the cap (a long task of the program's) still asks the
// page before the keys go, whether it was held up before its first question or while a busy page
// had not answered: a cap counted from the press, or due while the loop stood, would let the keys
// go at once, before the engine had even sent the press on. (The press's report is cut, so that
// only the answers can end the wait; each case's click is a move away from the last.)
TEST_F(WebViewKeysTest, KeysWaitForThePageAlsoWhenTheWindowWasHeldUp) {
  const struct {
    const char* content;
    int busy;         // ms the page is busy over the pointer's first move
    int heldUpAfter;  // ms after the window had the press before its loop stands, past the cap
  } cases[] = {
      {"Hello", 0, 0},
      {"Hello world", 3 * static_cast<int>(gtk::kHeldKeysBound), static_cast<int>(gtk::kHeldKeysBound) + 200},
  };
  stopPressReports();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const RecordedLog log;
    ASSERT_TRUE(window->makeFirstResponder(other.get()));
    const std::optional<Point> end = pointPast(c.content);
    ASSERT_TRUE(end);
    if (c.busy > 0) {
      ASSERT_TRUE(busyOnFirst(*web, "mousemove", c.busy));
    }
    RealInput input(*window);
    ASSERT_TRUE(input.click(*end));
    for (const char* key : {"shift+m", "a", "y", "a"}) ASSERT_TRUE(input.key(key));
    ASSERT_TRUE(waitFor([&] { return window->firstResponder() == web.get(); }));  // the press came
    const auto heldUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.heldUpAfter);
    ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() >= heldUp; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(gtk::kHeldKeysCap + 200));
    const std::string typed = std::string(c.content) + "Maya";
    EXPECT_EQ(waitForText(typed), typed) << log.lines();
    EXPECT_FALSE(log.mentions("nor catch up")) << "the keys went at the cap:\n" << log.lines();
  }
}

// A report names its press: one that comes after its wait ended (here a press on another page
// ended it) does not end the wait for a later press, whose keys go in where that press put the
// caret. GTK takes the clicks and keys from the window system only once they are all typed, so
// they all reach it while the page is busy over the first move.
TEST_F(WebViewKeysTest, ALateReportDoesNotEndTheWaitForALaterPress) {
  const RecordedLog log;
  std::shared_ptr<WebView> second = WebView::make();
  second->setEditable(true);
  second->setFrame(Rect(40, 4, 300, 32));
  window->contentView()->addSubview(second);
  bool secondReady = false;
  loadEditor(*second, secondReady);
  ASSERT_TRUE(waitFor([&] { return secondReady; }));
  ASSERT_TRUE(window->makeFirstResponder(other.get()));
  const std::optional<Point> afterHello = pointPast("Hello world", 5);
  const std::optional<Point> end = pointPast("Hello world");
  ASSERT_TRUE(afterHello && end);

  ASSERT_TRUE(busyOnFirst(*web, "mousemove", 3 * gtk::kHeldKeysBound));
  RealInput input(*window);
  ASSERT_TRUE(input.click(*end));  // its report comes once the page is no longer busy
  ASSERT_TRUE(input.click(second->convertPointToView({150, 16}, nullptr)));
  ASSERT_TRUE(input.click(*afterHello));
  for (const char* key : {"shift+m", "a", "y", "a"}) ASSERT_TRUE(input.key(key));
  EXPECT_EQ(waitForText("HelloMaya world"), "HelloMaya world") << log.lines();
  EXPECT_FALSE(log.mentions("did not report a press")) << "the keys went before the press's report:\n"
                                                       << log.lines();
}

// Work waiting for the keys runs once the page has every key GTK gave it before, though the page
// takes them one at a time, later than they come and, over the burst, seconds late (as on a loaded
// machine): a read then finds every letter. A key the page declines (F2, which goes on to the
// window) is one it handled: it holds no later wait up. Nor does a key given after the work came,
// however long the page takes it.
TEST_F(WebViewKeysTest, WorkWaitingForTheKeysFindsEveryLetterInThePage) {
  const RecordedLog log;
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  bool slow = false;
  web->evaluate(
      "window.addEventListener('keydown', function (event) {"
      "  var start = Date.now(); while (Date.now() - start < (event.key == 'z' ? 3000 : 80)) {}"
      "}, true); true",
      "kestrun", [&](const WebResult&) { slow = true; });
  ASSERT_TRUE(waitFor([&] { return slow; }));
  RealInput input(*window);
  KeyPresses presses(GTK_WIDGET(static_cast<gtk::GtkWebView&>(*web).webView()));
  const std::string typed = "bringthecopperwireonsaturday";
  ASSERT_TRUE(xdotool({"type", "--delay", "0", typed}));
  ASSERT_TRUE(xdotool({"key", "F2"}));
  ASSERT_TRUE(waitFor([&] { return presses.count() == static_cast<int>(typed.size()) + 1; }))
      << presses.count();
  std::optional<std::string> read;
  web->whenKeysHandled([&] {
    readInto(read);
  });
  ASSERT_TRUE(input.key("z"));
  ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
  // The read may come after the page took the z, never before a letter typed ahead of the work.
  EXPECT_EQ(read->substr(0, typed.size()), typed) << log.lines();
  EXPECT_FALSE(log.mentions(" keys in time")) << "the wait ended without the page's reports:\n" << log.lines();
  EXPECT_EQ(waitForText(typed + "z"), typed + "z");

  ASSERT_TRUE(waitFor([&] { return holder->keys.size() == 1; })) << holder->keys.size();
  bool ran = false;
  web->whenKeysHandled([&] { ran = true; });
  EXPECT_TRUE(ran) << "a key counted twice, or never reported";
}

// A page busy past the bounds, answering nothing (as a hung one), has its keys written off, not
// forgotten: their late reports do not count for keys typed after, and a wait then still finds
// those. (Busy past the bounds once, not twice: the later wait's own would end it.)
TEST_F(WebViewKeysTest, LateReportsOfKeysPastTheBoundDoNotEndALaterWait) {
  const RecordedLog log;
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  ASSERT_TRUE(busyOnFirst(*web, "keydown",
                          static_cast<int>(gtk::GtkWebView::kKeysHandledBound + gtk::GtkWebView::kKeysHungBound) + 400));
  KeyPresses presses(GTK_WIDGET(static_cast<gtk::GtkWebView&>(*web).webView()));
  ASSERT_TRUE(xdotool({"type", "--delay", "0", "ab"}));
  ASSERT_TRUE(waitFor([&] { return presses.count() == 2; })) << presses.count();
  bool bound = false;
  web->whenKeysHandled([&] { bound = true; });
  ASSERT_TRUE(waitFor([&] { return bound; })) << "the wait for the keys of a page that answers nothing never ended";
  ASSERT_TRUE(log.mentions(" keys in time")) << "the page was not busy past the bounds";
  EXPECT_TRUE(log.mentions("no answer within")) << log.lines();

  ASSERT_TRUE(xdotool({"type", "--delay", "0", "cd"}));
  ASSERT_TRUE(waitFor([&] { return presses.count() == 4; })) << presses.count();
  std::optional<std::string> read;
  web->whenKeysHandled([&] {
    readInto(read);
  });
  ASSERT_TRUE(waitFor([&] { return read.has_value(); })) << "the work waiting for the later keys did not run";
  EXPECT_EQ(*read, "abcd") << log.lines();
}

// A page starved between two keys for several times the bound (its process busy on one key in the
// middle of a word, as on a loaded machine) is still taking keys: work asked for after the last of
// them waits for every one, and reads every letter. So it does when the view hears none of the
// page's reports (keys it never reports): it asks the page, and ends the wait only once the page
// has heard them all.
TEST_F(WebViewKeysTest, WorkWaitsForEveryKeyOfAPageStarvedPastTheBound) {
  const struct {
    const char* name;
    bool reported;      // whether the view hears the page's reports of its keys
    std::string typed;  // the page is busy over its "v"
    std::string text;   // what the editor holds then
    const char* ended;  // how the log says the wait ended; none: the reports ended it
  } cases[] = {
      {"reported", true, "starved", "starved", nullptr},
      {"never reported", false, " vapour", "starved vapour", "answered twice in a row having heard no key"},
  };
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  bool starved = false;
  web->evaluate(
      "window.addEventListener('keydown', function (event) {"
      "  if (event.key != 'v') return;"
      "  var start = Date.now(); while (Date.now() - start < " +
          std::to_string(3 * gtk::GtkWebView::kKeysHandledBound) +
          ") {}"
          "}, true); true",
      "kestrun", [&](const WebResult&) { starved = true; });
  ASSERT_TRUE(waitFor([&] { return starved; })) << "the page's slow listener was not added";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordedLog log;
    if (!c.reported) web->removeMessageHandler("kuiKeyHandled", gtk::GtkWebView::kWorld);
    KeyPresses presses(GTK_WIDGET(static_cast<gtk::GtkWebView&>(*web).webView()));
    ASSERT_TRUE(xdotool({"type", "--delay", "0", c.typed}));
    ASSERT_TRUE(waitFor([&] { return presses.count() == static_cast<int>(c.typed.size()); }))
        << presses.count();
    std::optional<std::string> read;
    web->whenKeysHandled([&] {
      readInto(read);
    });
    ASSERT_TRUE(waitFor([&] { return read.has_value(); })) << "the work did not run:\n" << log.lines();
    EXPECT_EQ(*read, c.text) << log.lines();
    if (c.ended == nullptr) {
      EXPECT_FALSE(log.mentions(" keys in time")) << "keys the page was still taking were written off:\n"
                                                  << log.lines();
    } else {
      EXPECT_TRUE(log.mentions(c.ended)) << log.lines();
    }
  }
}

// A double click selects the word: the keys typed behind it wait for the second press too, and
// replace the word.
TEST_F(WebViewKeysTest, KeysTypedRightAfterADoubleClickReplaceTheWord) {
  ASSERT_TRUE(window->makeFirstResponder(other.get()));
  std::optional<Point> end = pointPast("Hello world");
  ASSERT_TRUE(end);
  const Point inWorld{end->x - 12, end->y};
  RealInput input(*window);
  ASSERT_TRUE(input.doubleClick(inWorld));
  for (const char* key : {"shift+m", "a", "y", "a"}) ASSERT_TRUE(input.key(key));
  EXPECT_EQ(waitForText("Hello Maya"), "Hello Maya");
}

// Until the page reports the press (here it never does: its report goes unheard), the keys wait,
// then go in order once the wait ends: typed text into the page, Tab, shift-Tab and Escape on to
// the window, as keys the page declines.
TEST_F(WebViewKeysTest, KeysHeldForAnUnreportedPressGoInOrderWhenTheWaitEnds) {
  const struct {
    std::vector<const char*> keys;
    std::string text;
    std::vector<uint16_t> toWindow;  // the key codes that reached the holder
    std::vector<uint64_t> flags;     // the modifiers it heard of, as they changed
  } cases[] = {
      {{"shift+m", "a", "y", "a"}, "HelloMaya", {}, {kShiftKeyMask, 0}},
      {{"a", "Tab", "b"}, "Helloab", {keycode::kTab}, {}},
      {{"shift+Tab", "Escape", "c"}, "Helloc", {keycode::kTab, keycode::kEscape}, {kShiftKeyMask, 0}},
  };
  stopPressReports();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RecordedLog log;  // how this case's wait ended
    ASSERT_TRUE(window->makeFirstResponder(other.get()));
    holder->keys.clear();
    holder->flags.clear();
    const std::optional<Point> end = pointPast("Hello");
    ASSERT_TRUE(end);
    RealInput input(*window);
    ASSERT_TRUE(input.click(*end));
    for (const char* key : c.keys) ASSERT_TRUE(input.key(key));
    EXPECT_EQ(waitForText(c.text), c.text) << log.lines();
    ASSERT_TRUE(waitFor([&] { return holder->keys.size() >= c.toWindow.size(); })) << log.lines();
    std::vector<uint16_t> codes;
    for (const Event& key : holder->keys) codes.push_back(key.keyCode);
    EXPECT_EQ(codes, c.toWindow) << log.lines();
    EXPECT_EQ(holder->flags, c.flags) << "a held key told its own modifiers again\n" << log.lines();
  }
}

// A page that goes while its keys are held takes them with it: they reach no other view, neither
// before nor after the keys typed since. (The page is busy for 4 s over the click's move, so that
// it answers no question and the keys stay held until it has gone; the cap comes later.)
TEST_F(WebViewKeysTest, TheKeysHeldForAPageThatWentAreDropped) {
  const RecordedLog log;
  auto recorder = std::make_shared<Holder>(Rect(10, 10, 20, 20));
  window->contentView()->addSubview(recorder);
  stopPressReports();
  const std::optional<Point> end = pointPast("Hello");
  ASSERT_TRUE(end);
  ASSERT_TRUE(busyOnFirst(*web, "mousemove", gtk::kHeldKeysCap - 2 * gtk::kHeldKeysBound));
  RealInput input(*window);
  ASSERT_TRUE(input.moveTo({600, 400}));  // out of the window: the click's move is the page's first
  ASSERT_TRUE(input.click(*end));
  ASSERT_TRUE(waitFor([&] { return window->firstResponder() == web.get(); }));
  for (const char* key : {"a", "b"}) ASSERT_TRUE(input.key(key));
  ASSERT_TRUE(waitFor([&] { return canvas()->heldKeyEvents() == 4; }))  // "a" and "b", down and up
      << canvas()->heldKeyEvents() << " held\n"
      << log.lines();
  web->removeFromSuperview();
  const std::weak_ptr<View> gone = web;
  web.reset();
  ASSERT_TRUE(gone.expired()) << "the page outlived its removal: its keys would go at the bound";
  class Taker : public View {
   public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
  };
  auto taker = std::make_shared<Taker>(Rect(0, 0, 10, 10));
  recorder->addSubview(taker);
  ASSERT_TRUE(window->makeFirstResponder(taker.get()));
  ASSERT_TRUE(waitForFrame(*window));  // the frame takes GTK's focus from the page's widget
  // "c" finds the page gone: the keys held for it are dropped before "c" goes on.
  ASSERT_TRUE(input.key("c"));
  ASSERT_TRUE(waitFor([&] { return !recorder->keys.empty(); }));
  ASSERT_TRUE(waitForFrame(*window));
  std::string typed;
  for (const Event& key : recorder->keys) typed += key.characters;
  EXPECT_EQ(typed, "c");
  EXPECT_TRUE(log.mentions("an editable page went while holding its keys")) << log.lines();
}

// A page that only shows takes what is typed first, but the arrows and the menu's keys are the
// window's, as when nothing has the keyboard.
TEST_F(WebViewKeysTest, APageThatOnlyShowsLeavesTheArrowsToTheWindow) {
  web->setEditable(false);
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  ASSERT_TRUE(canvas()->natives()[0]->hasFocus());
  RealInput input(*window);

  ASSERT_TRUE(input.key("Down"));
  ASSERT_TRUE(input.key("j"));  // the page offers it back
  ASSERT_TRUE(input.key("ctrl+r"));
  ASSERT_TRUE(waitFor([&] { return holder->keys.size() == 2 && holder->replies == 1; }));
  EXPECT_EQ(holder->keys[0].keyCode, keycode::kDownArrow);
  EXPECT_EQ(holder->keys[1].keyCode, keycode::kJ);
  EXPECT_EQ(holder->replies, 1);
}

// The window hears which modifiers are held: a release that goes to a page taken out of the window
// is not lost, the window hears that none are held once it loses the keyboard, and any event that
// carries other modifiers than it heard last tells it first.
TEST_F(WebViewKeysTest, TheWindowHearsTheModifiersHeld) {
  ASSERT_TRUE(window->makeFirstResponder(other.get()));
  ASSERT_TRUE(waitForFrame(*window));
  RealInput input(*window);
  GtkRoot* root = gtk_widget_get_root(canvas()->widget());
  // The pointer starts away from both windows, wherever an earlier test left it: over this one,
  // a window shown above would hand it a crossing that carries the Ctrl held.
  ASSERT_TRUE(input.moveTo({600, 400}));
  ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return other->flags == std::vector<uint64_t>{kCommandKeyMask}; }));

  // The page, first responder with the keyboard, is hidden: its widget leaves the window, which
  // has given the keyboard to the canvas by then.
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  GtkWidget* page = canvas()->natives()[0]->widget();
  ASSERT_TRUE(canvas()->natives()[0]->hasFocus());
  GtkWidget* focusAtLeaving = nullptr;
  gulong unmapped = g_signal_connect(page, "unmap", G_CALLBACK(+[](GtkWidget* widget, GtkWidget** focus) {
                                       *focus = gtk_root_get_focus(gtk_widget_get_root(widget));
                                     }),
                                     &focusAtLeaving);
  web->setHidden(true);
  canvas()->requestFrame();
  ASSERT_TRUE(waitFor([&] { return canvas()->natives().empty(); }));
  g_signal_handler_disconnect(page, unmapped);
  EXPECT_EQ(focusAtLeaving, canvas()->widget());
  EXPECT_EQ(gtk_root_get_focus(root), canvas()->widget());
  ASSERT_TRUE(window->makeFirstResponder(other.get()));
  ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return other->flags == std::vector<uint64_t>{kCommandKeyMask, 0}; }));

  // Another window takes the keyboard while Ctrl is held, and lets it go there.
  auto front = std::make_shared<Window>(Rect(0, 0, 100, 60), kWindowStyleTitled);
  ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return other->flags.size() == 3; }));
  ASSERT_TRUE(showAndWait(front));
  ASSERT_TRUE(waitFor([&] { return other->flags.size() == 4; }));
  EXPECT_EQ(other->flags, (std::vector<uint64_t>{kCommandKeyMask, 0, kCommandKeyMask, 0}));
  // The pointer over this window, with Ctrl held and then without.
  ASSERT_TRUE(input.moveTo({300, 200}));
  ASSERT_TRUE(waitFor([&] { return other->flags.size() == 5; }));
  ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
  ASSERT_TRUE(input.moveTo({310, 210}));
  ASSERT_TRUE(waitFor([&] { return other->flags.size() == 6; }));
  EXPECT_EQ(other->flags,
            (std::vector<uint64_t>{kCommandKeyMask, 0, kCommandKeyMask, 0, kCommandKeyMask, 0}));
  front->close();
}

// The page declines a key equivalent and a function key, and the engine hands each press back
// through the window well after the keys went up, the modifier's press too: the window hears of
// each key once, as it was pressed. Heard again, the Ctrl let go would seem held (a shortcut
// overlay shown for good) and a key would seem still down, so that its next press is a repeat.
TEST_F(WebViewKeysTest, AKeyThePageDeclinesIsHeardOnceWithTheModifiersOfItsTime) {
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  RealInput input(*window);
  for (int press = 1; press <= 2; ++press) {
    ASSERT_TRUE(input.key("F2"));
    ASSERT_TRUE(waitFor([&] { return holder->keys.size() == static_cast<size_t>(press); }));
  }
  ASSERT_TRUE(input.key("ctrl+r"));
  ASSERT_TRUE(waitFor([&] { return holder->replies == 1; }));
  // Whichever came first, the Ctrl key's release or the presses handed back, the window ends with
  // Ctrl once down and once up.
  EXPECT_EQ(text(), "");
  EXPECT_EQ(holder->flags, (std::vector<uint64_t>{kCommandKeyMask, 0}));
  EXPECT_EQ(Event::currentModifierFlags() & kDeviceIndependentModifierMask, 0u);
  ASSERT_EQ(holder->keys.size(), 2u);
  for (const Event& key : holder->keys) {
    EXPECT_EQ(key.firstCharacterIgnoringModifiers(), 0xF705u);  // F2
    EXPECT_FALSE(key.isARepeat);
  }
}

// A key the page declines comes back to the window however late, behind many keys typed after it
// and once another window has the keyboard, and goes up the chain, once: a send typed into a busy
// editor, more typed, then another window chosen.
TEST_F(WebViewKeysTest, AKeyThePageDeclinesLateGoesUpTheChainAfterTheKeyboardLeft) {
  constexpr int kBusyMs = 8000;  // the page's first key, past the keyboard's leaving
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));
  focusEditor();
  ASSERT_TRUE(busyOnFirst(*web, "keydown", kBusyMs));
  RealInput input(*window);
  ASSERT_TRUE(input.moveTo({600, 400}));  // away from the window shown above
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(input.key("F2"));
  ASSERT_TRUE(xdotool({"type", "--delay", "0", std::string(40, 'x')}));
  auto front = std::make_shared<Window>(Rect(0, 0, 100, 60), kWindowStyleTitled);
  ASSERT_TRUE(showAndWait(front));
  GtkWindow* own = GTK_WINDOW(gtk_widget_get_root(canvas()->widget()));
  ASSERT_TRUE(waitFor([&] { return !gtk_window_is_active(own); })) << "the keyboard stayed";
  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kBusyMs)) {
    EXPECT_TRUE(holder->keys.empty()) << "the page answered before the keyboard left";
  }
  ASSERT_TRUE(waitFor([&] { return !holder->keys.empty(); })) << "the declined key was lost";
  // The letters behind it, which the page answers after it, could still go up the chain.
  bool handled = false;
  web->whenKeysHandled([&] { handled = true; });
  ASSERT_TRUE(waitFor([&] { return handled; }));
  ASSERT_EQ(holder->keys.size(), 1u);
  EXPECT_EQ(holder->keys[0].firstCharacterIgnoringModifiers(), 0xF705u);  // F2
  front->close();
}

// A page made first responder has the keyboard at once: keys typed before any frame is drawn reach
// it, whether its widget stood in the window already or is made for the change.
TEST_F(WebViewKeysTest, KeysTypedRightAfterThePageBecomesFirstResponderReachIt) {
  struct Case {
    const char* name;
    bool addedWithTheChange;
    const char* keys[2];
    const char* text;
  };
  const Case cases[] = {
      {"its widget stands in the window", false, {"a", "b"}, "ab"},
      {"its widget is made for the change", true, {"c", "d"}, "abcd"},
  };
  RealInput input(*window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window->makeFirstResponder(other.get()));
    if (c.addedWithTheChange) web->removeFromSuperview();
    ASSERT_TRUE(waitForFrame(*window));
    ASSERT_EQ(canvas()->natives().size(), c.addedWithTheChange ? 0u : 1u);
    focusEditor();
    // The caret at the end of what the editor holds.
    bool placed = false;
    web->evaluate(
        "var e = document.getElementById('editor'); window.getSelection().collapse(e, e.childNodes.length); "
        "true",
        "kestrun", [&](const WebResult&) { placed = true; });
    ASSERT_TRUE(waitFor([&] { return placed; }));

    uint64_t frames = canvas()->framesDrawn();
    if (c.addedWithTheChange) holder->addSubview(web);
    ASSERT_TRUE(window->makeFirstResponder(web.get()));
    ASSERT_EQ(canvas()->natives().size(), 1u);
    EXPECT_TRUE(canvas()->natives()[0]->hasFocus());
    for (const char* key : c.keys) ASSERT_TRUE(input.key(key));
    EXPECT_EQ(canvas()->framesDrawn(), frames) << "a frame was drawn before the keys were typed";
    EXPECT_EQ(waitForText(c.text), c.text);
  }
  EXPECT_TRUE(holder->keys.empty()) << holder->keys.size() << " keys went past the page";
}

// A page made first responder while nothing of it shows (its widget is not mapped) takes the
// keyboard as it comes into view.
TEST_F(WebViewKeysTest, APageOutOfSightTakesTheKeyboardAsItComesIntoView) {
  web->setFrame(Rect(0, 400, 400, 190));  // below the holder's bounds
  ASSERT_TRUE(waitForFrame(*window));
  ASSERT_EQ(canvas()->natives().size(), 1u);
  GtkWidget* widget = canvas()->natives()[0]->widget();
  ASSERT_FALSE(gtk_widget_get_mapped(widget));
  focusEditor();
  ASSERT_TRUE(window->makeFirstResponder(web.get()));
  ASSERT_TRUE(waitForFrame(*window));

  web->setFrame(Rect(0, 0, 400, 190));
  canvas()->requestFrame();
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(widget); }));
  EXPECT_TRUE(canvas()->natives()[0]->hasFocus());
  RealInput input(*window);
  for (const char* key : {"o", "k"}) ASSERT_TRUE(input.key(key));
  EXPECT_EQ(waitForText("ok"), "ok");
}

}  // namespace
}  // namespace kui::testing
