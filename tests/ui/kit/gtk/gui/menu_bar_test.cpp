// The main menu's bar above a window that can be main takes no room from the window's content:
// whether the bar comes before the window is shown or after, goes, or the kit resizes the window
// under it, the canvas GTK allocates is the kit window's content size. A window narrower than the
// bar keeps its width and cuts the bar off. A key pressed as the bar is replaced (the main menu
// changed) still reaches the window.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/menu.h"
#include "tests/ui/kit/gtk/gui/key_recorder.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kui::testing {
namespace {

// Long enough for the window system to resize a window; a wrong size stays wrong.
constexpr Duration kSettle = std::chrono::seconds(5);

GtkWidget* findMenuBar(GtkWidget* widget) {
  if (GTK_IS_POPOVER_MENU_BAR(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* bar = findMenuBar(child)) return bar;
  }
  return nullptr;
}

// The menu the bar shows open, or null.
GtkWidget* openMenuOf(GtkWidget* widget) {
  if (GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* menu = openMenuOf(child)) return menu;
  }
  return nullptr;
}

// The menu bar GTK shows in the window, or null.
GtkWidget* menuBarOf(const Window& window) {
  return findMenuBar(gtk_window_get_child(gtk::presenter()->hostOf(window)->gtkWindow()));
}

Size allocatedCanvas(const Window& window) {
  GtkWidget* canvas = gtk::presenter()->canvasOf(window)->widget();
  return {static_cast<double>(gtk_widget_get_width(canvas)),
          static_cast<double>(gtk_widget_get_height(canvas))};
}

// Once the bar is shown (or gone), the canvas is allocated `size` and the kit window has kept it
// as its content size.
void expectCanvasOfSize(const Window& window, bool withBar, Size size) {
  waitFor(
      [&] {
        GtkWidget* bar = menuBarOf(window);
        bool shown = withBar ? bar != nullptr && gtk_widget_get_height(bar) > 0 : bar == nullptr;
        return shown && allocatedCanvas(window) == size;
      },
      kSettle);
  ASSERT_TRUE(waitForFrame(window));
  EXPECT_EQ(menuBarOf(window) != nullptr, withBar);
  EXPECT_EQ(allocatedCanvas(window), size);
  EXPECT_EQ(window.contentSize(), size);
}

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installRealBackend());
    std::shared_ptr<Menu> message = Menu::create("Message");
    message->addItemWithTitle("Reply", "reply", "r");
    menu->addItemWithTitle("Message", "", "")->setSubmenu(message);
  }
  void TearDown() override {
    Application::shared().setMainMenu(nullptr);
    if (window) window->close();
  }

  std::shared_ptr<Menu> menu = Menu::create("Main");
  std::shared_ptr<Window> window =
      std::make_shared<Window>(Rect(0, 0, 360, 280), kWindowStyleTitled | kWindowStyleClosable);
};

// As the application starts: the main menu is set before its first window is shown.
TEST_F(MenuBarTest, AWindowShownWithTheBarGetsItsContentSize) {
  Application::shared().setMainMenu(menu.get());
  ASSERT_TRUE(showAndWait(window));
  expectCanvasOfSize(*window, true, {360, 280});
}

TEST_F(MenuBarTest, TheBarComingAndGoingLeavesTheContentSize) {
  ASSERT_TRUE(showAndWait(window));
  expectCanvasOfSize(*window, false, {360, 280});

  Application::shared().setMainMenu(menu.get());
  gtk::presenter()->noteActivity();
  expectCanvasOfSize(*window, true, {360, 280});

  // The kit resizes the window under its bar.
  window->setFrame(window->frameRectForContentRect(Rect({0, 0}, Size{400, 320})));
  expectCanvasOfSize(*window, true, {400, 320});

  // Without the bar the window is no taller than its content.
  Application::shared().setMainMenu(nullptr);
  gtk::presenter()->noteActivity();
  expectCanvasOfSize(*window, false, {400, 320});
}

// GTK gives a window's first focusable widget, the bar's, its keyboard focus as the window shows,
// and a menu open from the bar holds the keyboard. A bar taken out keeps both until GTK moves them,
// later or never, and a key pressed meanwhile would go to the bar, out of the window: as the main
// menu changes, the key still reaches the first responder, with a menu open or not.
TEST_F(MenuBarTest, AKeyPressedAsTheBarIsReplacedReachesTheWindow) {
  auto recorder = std::make_shared<KeyRecorder>(Rect(0, 0, 10, 10));
  window->contentView()->addSubview(recorder);
  Application::shared().setMainMenu(menu.get());
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitFor([&] { return menuBarOf(*window) != nullptr; }));
  ASSERT_TRUE(window->makeFirstResponder(recorder.get()));
  RealInput input(*window);
  GtkWindow* gtkWindow = gtk::presenter()->hostOf(*window)->gtkWindow();

  std::vector<std::shared_ptr<Menu>> menus;
  for (bool menuOpen : {false, true}) {
    SCOPED_TRACE(menuOpen ? "a menu open" : "no menu open");
    recorder->keys.clear();
    ASSERT_TRUE(waitForFrame(*window));
    gtk::GObjectRef<GtkWidget> bar = gtk::GObjectRef<GtkWidget>::retain(menuBarOf(*window));
    if (menuOpen) {
      ASSERT_TRUE(input.click({20, -gtk_widget_get_height(bar.get()) / 2.0}));
      ASSERT_TRUE(waitFor([&] { return openMenuOf(bar.get()) != nullptr; }));
    } else {
      // Else the case tests nothing.
      GtkWidget* scroller = gtk_widget_get_ancestor(bar.get(), GTK_TYPE_SCROLLED_WINDOW);
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow));
      ASSERT_TRUE(focus != nullptr && (focus == scroller || gtk_widget_is_ancestor(focus, scroller)))
          << "the bar has no focus";
    }

    // A bar whose first menu has an item, so that it opens in the next case.
    std::shared_ptr<Menu> mailbox = Menu::create("Mailbox");
    mailbox->addItemWithTitle("Archive", "archive", "e");
    menus.push_back(Menu::create("Main"));
    menus.back()->addItemWithTitle("Mailbox", "", "")->setSubmenu(mailbox);
    Application::shared().setMainMenu(menus.back().get());
    gtk::presenter()->noteActivity();
    // The presenter's turn replaces the bar, ahead of GTK's frame.
    ASSERT_TRUE(waitFor([&] { return menuBarOf(*window) != bar.get(); }));
    ASSERT_TRUE(input.key("x"));
    ASSERT_TRUE(waitFor([&] { return !recorder->keys.empty(); }));
    EXPECT_EQ(recorder->keys, std::vector<std::string>{"x"});
  }
}

// The bar's titles need more width than the window has: the window stays as wide as its content,
// and the bar is cut off at its edge rather than widening it.
TEST_F(MenuBarTest, AWindowNarrowerThanTheBarKeepsItsWidth) {
  for (const char* title : {"Mailbox", "Conversation", "Formatting", "Window", "Help"}) {
    menu->addItemWithTitle(title, "", "")->setSubmenu(Menu::create(title));
  }
  window->setFrame(window->frameRectForContentRect(Rect({0, 0}, Size{200, 150})));
  Application::shared().setMainMenu(menu.get());
  ASSERT_TRUE(showAndWait(window));
  expectCanvasOfSize(*window, true, {200, 150});

  GtkWidget* bar = menuBarOf(*window);
  int minimum = 0, natural = 0;
  gtk_widget_measure(bar, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_GT(minimum, 200);  // else the window tests nothing
  GtkWidget* box = gtk_window_get_child(gtk::presenter()->hostOf(*window)->gtkWindow());
  EXPECT_EQ(gtk_widget_get_width(box), 200);
  EXPECT_EQ(gtk_widget_get_height(box), 150 + gtk_widget_get_height(gtk_widget_get_first_child(box)));
  if (std::optional<Picture> picture = capture(box)) savePicture(*picture, "menu_bar_narrow_window");

  // The cut bar still opens its menus: a click on its first title shows that title's menu.
  RealInput input(*window);
  ASSERT_TRUE(input.click({20, -gtk_widget_get_height(bar) / 2.0}));
  EXPECT_TRUE(waitFor([bar] { return openMenuOf(bar) != nullptr; }));
}

}  // namespace
}  // namespace kui::testing
