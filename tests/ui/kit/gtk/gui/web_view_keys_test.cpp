// Keys reach a focused web page the way a user's do: an editable page that is the window's first
// responder takes the caret keys (arrows, Home, End) and what is typed, a menu's key equivalent
// the page does not take acts after the keys before it, and a key the page does not take goes on
// up the responder chain; a page that only
// shows leaves the arrows to the window. The page has the keyboard as soon as it becomes first
// responder, with no frame drawn in between. The window hears the modifiers held, also when a
// release goes astray.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/menu.h"
#include "ui/kit/testing/gtk/real_window.h"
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
    web->addMessageHandler("ready", "kestrun", [this](const jsonette::Json&) { ready = true; });
    web->addUserScript({"window.webkit.messageHandlers.ready.postMessage(true);", "kestrun",
                        UserScriptInjectionTime::kAtDocumentEnd, true});
    web->loadHTML(
        "<html><body style='margin:0; font: 16px Helvetica Neue'>"
        "<div id='editor' contenteditable='true' style='height: 150px'></div></body></html>",
        "kestrun://editor/");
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

  // Waits, bounded, until the editor holds `wanted`; answers what it holds then.
  std::string waitForText(const std::string& wanted) {
    std::string now;
    waitFor([&] { return (now = text()) == wanted; });
    return now;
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
    web->evaluate("document.getElementById('editor').textContent", "kestrun", [&](const WebResult& result) {
      read = result.ok() && result.value.is_string() ? result.value.string_value() : "?";
    });
  };
  const std::string typed = "Bring the copper wire on Saturday";
  ASSERT_TRUE(xdotool({"type", "--delay", "0", typed}));
  ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+r"}));
  ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
  EXPECT_EQ(*read, typed);
  EXPECT_EQ(holder->replies, 1);
  EXPECT_EQ(text(), typed) << "the key equivalent went into the page";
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
