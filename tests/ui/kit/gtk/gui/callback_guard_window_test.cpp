// A view that throws while the window lays it out, draws it or hands it a click does not take the
// program down: each throw is logged with what() and the window goes on drawing and taking input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

// Throws from layout, drawing and a click while `failing`; otherwise notes that it was reached.
class FailingView : public View {
 public:
  using View::View;
  void layout() override {
    View::layout();
    if (failing) throw std::runtime_error("layout failed");
  }
  void drawRect(DrawContext&, const Rect&) override {
    if (failing) throw std::runtime_error("drawing failed");
    drawn = true;
  }
  void mouseDown(const Event&) override {
    if (failing) throw std::runtime_error("click failed");
    clicked = true;
  }
  bool failing = true;
  bool drawn = false;
  bool clicked = false;
};

bool logged(const LogCapture& log, const std::string& what) {
  std::vector<std::string> errors = log.messages(LogLevel::kError);
  return std::any_of(errors.begin(), errors.end(),
                     [&](const std::string& message) { return message.find(what) != std::string::npos; });
}

TEST(CallbackGuardWindowTest, ThrowsFromLayoutDrawingAndInputAreLoggedAndTheWindowGoesOn) {
  ASSERT_TRUE(installRealBackend());
  LogCapture log;
  auto window = std::make_shared<Window>(Rect(0, 0, 240, 160), kWindowStyleTitled);
  auto view = std::make_shared<FailingView>(Rect(0, 0, 240, 160));
  window->setContentView(view);
  ASSERT_TRUE(showAndWait(window));
  view->setNeedsLayout();
  view->setNeedsDisplay();
  ASSERT_TRUE(waitFor([&] { return logged(log, "std::runtime_error: layout failed"); }));
  ASSERT_TRUE(waitFor([&] { return logged(log, "std::runtime_error: drawing failed"); }));
  RealInput input(*window);
  ASSERT_TRUE(input.click({120, 80}));
  ASSERT_TRUE(waitFor([&] { return logged(log, "std::runtime_error: click failed"); }));

  // The same window still lays out, draws and takes clicks.
  // Posted, as the program's own changes come: the turn of the run loop asks for a frame.
  MainQueue::post([view] {
    view->failing = false;
    view->setNeedsLayout();
    view->setNeedsDisplay();
  });
  ASSERT_TRUE(waitFor([&] { return view->drawn; }));
  ASSERT_TRUE(input.click({100, 60}));  // elsewhere: a move to where the pointer is waits in vain
  EXPECT_TRUE(waitFor([&] { return view->clicked; }));
  window->close();
}

// Draws nothing, and throws doing it: the child under it is never reached.
class ThrowingParent : public View {
 public:
  using View::View;
  void drawRect(DrawContext&, const Rect&) override {
    ++draws;
    throw std::runtime_error("drawing failed");
  }
  int draws = 0;
};

TEST(CallbackGuardWindowTest, AViewWhoseDrawingThrowsIsNotDrawnAgainUntilSomethingChanges) {
  ASSERT_TRUE(installRealBackend());
  LogCapture log;
  auto window = std::make_shared<Window>(Rect(0, 0, 240, 160), kWindowStyleTitled);
  auto parent = std::make_shared<ThrowingParent>(Rect(0, 0, 240, 160));
  parent->addSubview(std::make_shared<View>(Rect(20, 20, 40, 40)));
  window->setContentView(parent);
  ASSERT_TRUE(showAndWait(window));
  gtk::WindowCanvas* canvas = gtk::presenter()->canvasOf(*window);
  ASSERT_TRUE(waitFor([&] { return parent->draws > 0 && canvas->isSettled(); }));

  // Every turn of the run loop asks for a frame; one with nothing changed draws nothing, or a
  // view whose drawing posts work (an image to load) would be drawn, and throw, for ever.
  int draws = parent->draws;
  bool turned = false;
  MainQueue::post([&] { turned = true; });
  ASSERT_TRUE(waitFor([&] { return turned && canvas->isSettled(); }));
  EXPECT_EQ(parent->draws, draws);

  parent->setNeedsDisplay();
  MainQueue::post([] {});
  EXPECT_TRUE(waitFor([&] { return parent->draws > draws; })) << "a change draws it again";
  window->close();
}

}  // namespace
}  // namespace kui::testing
