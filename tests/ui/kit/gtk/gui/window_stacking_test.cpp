// The window system learns which window a window belongs to: a child window (a picker's bubble)
// and a window given a transient parent are transient for their parent's GTK window, so that the
// window system keeps them with it and tools that walk the windows find the parent.
#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

GtkWindow* stackingGtkWindow(const Window& window) {
  auto presenter = std::dynamic_pointer_cast<gtk::GtkPresenter>(Presenter::current());
  gtk::WindowHost* host = presenter ? presenter->hostOf(window) : nullptr;
  return host != nullptr ? host->gtkWindow() : nullptr;
}

class WindowStackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installRealBackend());
    parent = std::make_shared<Window>(Rect(100, 100, 300, 200), kWindowStyleTitled);
    ASSERT_TRUE(showAndWait(parent));
  }
  void TearDown() override {
    for (const auto& window : {other, parent}) {
      if (window) window->orderOut();
    }
  }

  std::shared_ptr<Window> parent;
  std::shared_ptr<Window> other;
};

TEST_F(WindowStackingTest, ChildAndTransientWindowsAreTransientForTheirParent) {
  for (bool child : {true, false}) {
    SCOPED_TRACE(child ? "child window" : "transient parent");
    other = std::make_shared<Window>(Rect(120, 120, 100, 60), kWindowStyleBorderless);
    if (child) {
      parent->addChildWindow(other);
    } else {
      other->setTransientParent(parent);
    }
    ASSERT_TRUE(showAndWait(other));
    ASSERT_NE(stackingGtkWindow(*other), nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(stackingGtkWindow(*other)), stackingGtkWindow(*parent));
    other->orderOut();
    if (child) parent->removeChildWindow(*other);
    other.reset();
  }
}

TEST_F(WindowStackingTest, AnUnrelatedWindowHasNoTransientParent) {
  other = std::make_shared<Window>(Rect(120, 120, 100, 60), kWindowStyleTitled);
  ASSERT_TRUE(showAndWait(other));
  ASSERT_NE(stackingGtkWindow(*other), nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(stackingGtkWindow(*other)), nullptr);
}

}  // namespace
}  // namespace kui::testing
