// A window that draws its own title bar in a real display: GTK gives it no decoration, its canvas
// covers the whole frame, a press its title bar leaves to the window is handed to the window
// system as a move (the kit hears no drag of it), and a button of its title bar can close it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/draw_context.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/presenter.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/view.h"

namespace kui::testing {
namespace {

// A grey title bar: a press on its red square closes the window, one elsewhere moves it.
class TitleBar : public View {
 public:
  using View::View;
  static constexpr Rect kCloseBox{10, 10, 20, 20};

  void drawRect(DrawContext& context, const Rect&) override {
    context.setFillColor(Color::white(0.8));
    context.fillRect(bounds());
    context.setFillColor(Color::rgb255(255, 0, 0));
    context.fillRect(kCloseBox);
  }
  void mouseDown(const Event& event) override {
    heard.push_back("down");
    if (kCloseBox.contains(event.locationInWindow)) {
      window()->close();
    } else {
      window()->performWindowDrag(event);
    }
  }
  void mouseDragged(const Event&) override { heard.push_back("dragged"); }
  void mouseUp(const Event&) override { heard.push_back("up"); }

  std::vector<std::string> heard;
};

class OwnTitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installRealBackend());
    window = std::make_shared<Window>(Rect(100, 100, 300, 200), kWindowStyleTitled | kWindowStyleClosable);
    window->setDrawsOwnTitleBar(true);
    bar = std::make_shared<TitleBar>(Rect(0, 0, 300, 40));
    window->contentView()->addSubview(bar);
  }
  void TearDown() override {
    if (window) window->orderOut();
  }

  GtkWindow* gtkWindow() const {
    auto presenter = std::dynamic_pointer_cast<gtk::GtkPresenter>(Presenter::current());
    gtk::WindowHost* host = presenter ? presenter->hostOf(*window) : nullptr;
    return host ? host->gtkWindow() : nullptr;
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<TitleBar> bar;
};

TEST_F(OwnTitleBarTest, UndecoratedAndDrawnToTheTop) {
  ASSERT_TRUE(showAndWait(window));
  ASSERT_NE(gtkWindow(), nullptr);
  EXPECT_FALSE(gtk_window_get_decorated(gtkWindow()));
  std::optional<Picture> picture = capture(*window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "own-title-bar");
  ASSERT_EQ(picture->height(), 200);
  // The title bar's close box is the first thing under the top edge.
  EXPECT_EQ(picture->at(20, 20), picture->at(15, 15));
  EXPECT_NE(picture->at(20, 20), picture->at(100, 20));
}

TEST_F(OwnTitleBarTest, APressOnTheBarIsHandedToTheWindowSystem) {
  ASSERT_TRUE(showAndWait(window));
  RealInput input(*window);
  ASSERT_TRUE(input.drag({150, 20}, {180, 40}, 5));
  ASSERT_TRUE(waitFor([&] { return !bar->heard.empty(); }));
  waitForFrame(*window);
  EXPECT_FALSE(window->isDraggingWindow());
  EXPECT_EQ(bar->heard, (std::vector<std::string>{"down"}));
}

TEST_F(OwnTitleBarTest, ItsCloseBoxClosesTheWindow) {
  ASSERT_TRUE(showAndWait(window));
  RealInput input(*window);
  ASSERT_TRUE(input.click({20, 20}));
  ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
  EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_visible(GTK_WIDGET(gtkWindow())); }));
}

}  // namespace
}  // namespace kui::testing
