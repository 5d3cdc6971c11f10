// A window that draws its own title bar in a real display: GTK gives it no decoration, its canvas
// covers the whole frame, a press its title bar leaves to the window is handed to the window
// system as a move (the kit hears no drag of it), and a button of its title bar can close it. A
// frame view under the content is drawn, its changes found and its native widgets placed.
// Without decoration a resizable window has resize edges of the canvas's: the resize cursor
// over them, and a press there that the window system takes as a resize.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/draw_context.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/text_field.h"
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

// The content under the bar: records what reaches it.
class Content : public View {
 public:
  using View::View;
  void mouseDown(const Event&) override { heard.push_back("down"); }
  void mouseUp(const Event&) override { heard.push_back("up"); }

  std::vector<std::string> heard;
};

class LiveResizeDelegate : public WindowDelegate {
 public:
  void windowWillStartLiveResize(Window&) override { ++started; }
  int started = 0;
};

constexpr uint32_t kBarGrey = 0xFFCCCCCC;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

// A frame view with a grey 40-point band at the top and the window's content below it.
class BandFrame : public View {
 public:
  void drawRect(DrawContext& context, const Rect&) override {
    context.setFillColor(Color::white(0.8));
    context.fillRect(bounds());
  }
  void layout() override {
    View::layout();
    if (window() && window()->contentView()) {
      window()->contentView()->setFrame(Rect(0, 40, bounds().width(), bounds().height() - 40));
    }
  }
};

// Content of one colour.
class Fill : public View {
 public:
  void setColor(Color color) {
    color_ = color;
    setNeedsDisplay();
  }
  void drawRect(DrawContext& context, const Rect&) override {
    context.setFillColor(color_);
    context.fillRect(bounds());
  }

 private:
  Color color_ = Color::rgb255(0, 0, 255);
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

  gtk::WindowHost* host() const {
    auto presenter = std::dynamic_pointer_cast<gtk::GtkPresenter>(Presenter::current());
    return presenter ? presenter->hostOf(*window) : nullptr;
  }
  GtkWindow* gtkWindow() const { return host() ? host()->gtkWindow() : nullptr; }
  // The name of the cursor the canvas shows; empty for the default one.
  std::string canvasCursor() const {
    GdkCursor* cursor = gtk_widget_get_cursor(host()->canvas().widget());
    const char* name = cursor != nullptr ? gdk_cursor_get_name(cursor) : nullptr;
    return name != nullptr ? name : "";
  }
  // Makes the window resizable, with content under the bar that records its events.
  void makeResizable() {
    window->setStyleMask(window->styleMask() | kWindowStyleResizable);
    content = std::make_shared<Content>(Rect(0, 40, 300, 160));
    window->contentView()->addSubview(content);
    window->setDelegate(&delegate);
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<TitleBar> bar;
  std::shared_ptr<Content> content;
  LiveResizeDelegate delegate;
};

TEST_F(OwnTitleBarTest, UndecoratedAndDrawnToTheTop) {
  ASSERT_TRUE(showAndWait(window));
  ASSERT_NE(gtkWindow(), nullptr);
  EXPECT_FALSE(gtk_window_get_decorated(gtkWindow()));
  std::optional<Picture> picture = capture(*window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "own-title-bar");
  ASSERT_EQ(picture->height(), 200);
  // The title bar is the first thing under the top edge: no decoration pushes it down.
  EXPECT_EQ(picture->at(20, 0), kBarGrey);
  EXPECT_EQ(picture->at(20, 9), kBarGrey);
  EXPECT_EQ(picture->at(20, 10), kRed);
  EXPECT_EQ(picture->at(20, 20), kRed);
  EXPECT_EQ(picture->at(100, 20), kBarGrey);
}

TEST_F(OwnTitleBarTest, APressOnTheBarIsHandedToTheWindowSystem) {
  ASSERT_TRUE(showAndWait(window));
  const Rect before = window->frame();
  RealInput input(*window);
  ASSERT_TRUE(input.moveTo({150, 20}));
  ASSERT_TRUE(input.press());
  ASSERT_TRUE(waitFor([&] { return !bar->heard.empty(); }));
  // The window system has the move: the kit's drag is over while the button is still down.
  EXPECT_FALSE(window->isDraggingWindow());
  ASSERT_TRUE(input.moveTo({165, 30}));
  ASSERT_TRUE(input.moveTo({180, 40}));
  ASSERT_TRUE(input.release());
  waitForFrame(*window);
  EXPECT_FALSE(window->isDraggingWindow());
  EXPECT_EQ(bar->heard, (std::vector<std::string>{"down"}));
  // Had the kit followed the drag itself, the frame would have moved by (30, 20).
  EXPECT_EQ(window->frame(), before);
}

TEST_F(OwnTitleBarTest, ItsCloseBoxClosesTheWindow) {
  ASSERT_TRUE(showAndWait(window));
  RealInput input(*window);
  ASSERT_TRUE(input.click({20, 20}));
  ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
  EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_visible(GTK_WIDGET(gtkWindow())); }));
}

TEST_F(OwnTitleBarTest, AFrameViewIsDrawnAndHoldsTheContentsWidgets) {
  window->setFrameView(std::make_shared<BandFrame>());
  auto fill = std::make_shared<Fill>();
  window->setContentView(fill);
  auto field = std::make_shared<TextField>(Rect(12, 8, 200, 24));
  fill->addSubview(field);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  ASSERT_TRUE(waitForFrame(*window));
  std::optional<Picture> picture = capture(*window);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->at(250, 0), kBarGrey);
  EXPECT_EQ(picture->at(250, 39), kBarGrey);
  EXPECT_EQ(picture->at(250, 40), kBlue);
  EXPECT_EQ(picture->at(250, 199), kBlue);

  // The field's native widget sits where the field's text is, below the frame view's band.
  gtk::WindowCanvas& canvas = host()->canvas();
  ASSERT_TRUE(waitFor([&] { return canvas.natives().size() == 1; }));
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), placed;
  ASSERT_TRUE(gtk_widget_compute_point(canvas.natives()[0]->widget(), canvas.widget(), &origin, &placed));
  const Rect text = field->textRect();
  EXPECT_FLOAT_EQ(placed.x, static_cast<float>(12 + text.minX()));
  EXPECT_FLOAT_EQ(placed.y, static_cast<float>(40 + 8 + text.minY()));

  // A change inside the content is found and drawn.
  fill->setColor(Color::rgb255(0, 255, 0));
  ASSERT_TRUE(waitForFrame(*window));
  picture = capture(*window);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->at(250, 100), kGreen);
  EXPECT_EQ(picture->at(250, 20), kBarGrey);
}

TEST_F(OwnTitleBarTest, AResizableWindowShowsResizeCursorsAtItsEdges) {
  makeResizable();
  ASSERT_TRUE(showAndWait(window));
  EXPECT_FALSE(gtk_window_get_decorated(gtkWindow()));
  struct Case {
    Point at;
    std::string cursor;
  };
  for (const Case& c : {Case{{150, 100}, ""}, Case{{298, 100}, "e-resize"}, Case{{1, 100}, "w-resize"},
                        Case{{150, 198}, "s-resize"}, Case{{150, 1}, "n-resize"}, Case{{298, 198}, "se-resize"},
                        Case{{290, 198}, "se-resize"}, Case{{1, 1}, "nw-resize"}, Case{{150, 20}, ""}}) {
    RealInput input(*window);
    ASSERT_TRUE(input.moveTo(c.at));
    EXPECT_TRUE(waitFor([&] { return canvasCursor() == c.cursor; }))
        << "at " << c.at.x << ", " << c.at.y << ": " << canvasCursor() << " for " << c.cursor;
  }
}

TEST_F(OwnTitleBarTest, APressAtAnEdgeResizesTheWindow) {
  makeResizable();
  ASSERT_TRUE(showAndWait(window));
  RealInput input(*window);
  // Step by step: the window system takes the pointer once it has the press, and a release sent
  // before that would not end the resize.
  ASSERT_TRUE(input.moveTo({298, 198}));
  ASSERT_TRUE(input.press());
  ASSERT_TRUE(waitFor([&] { return delegate.started == 1; }));
  ASSERT_TRUE(input.moveTo({328, 218}));
  // The corner follows the pointer, and the new size is the kit window's.
  EXPECT_TRUE(waitFor([&] { return window->contentSize() == Size{330, 220}; }))
      << window->contentSize().width << " x " << window->contentSize().height;
  ASSERT_TRUE(input.release());
  ASSERT_TRUE(waitForFrame(*window));
  // The press was the window system's: neither the content nor the bar heard of it.
  EXPECT_TRUE(content->heard.empty());
  EXPECT_TRUE(bar->heard.empty());
  // A press further in is the content's.
  ASSERT_TRUE(input.click({150, 100}));
  ASSERT_TRUE(waitFor([&] { return content->heard.size() == 2; }));
  EXPECT_EQ(delegate.started, 1);
}

TEST_F(OwnTitleBarTest, AWindowThatCannotBeResizedHasNoEdges) {
  content = std::make_shared<Content>(Rect(0, 40, 300, 160));
  window->contentView()->addSubview(content);
  window->setDelegate(&delegate);
  ASSERT_TRUE(showAndWait(window));
  RealInput input(*window);
  ASSERT_TRUE(input.click({298, 198}));
  ASSERT_TRUE(waitFor([&] { return content->heard.size() == 2; }));
  EXPECT_EQ(delegate.started, 0);
  EXPECT_EQ(canvasCursor(), "");
}

}  // namespace
}  // namespace kui::testing
