// The welcome window in a real window under the program's main menu, whose bar is wider than the
// window: the window stays 320 points wide, so its steps are laid out at the width they are made
// for, and the bar takes none of the height of its title bar and its 460-point step.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/shell/kt_main_menu.h"
#include "app/shell/welcome/welcome_window.h"
#include "ui/kit/application.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/view.h"

namespace kestrun {
namespace {

class WelcomeWindowRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    menu_ = makeMainMenu({});
    kui::Application::shared().setMainMenu(menu_.menu.get());
  }
  void TearDown() override {
    window_->close();
    uninstallMainMenu(menu_);
    kui::Bundle::setMain(nullptr);
  }

  MainMenu menu_;
  std::shared_ptr<WelcomeWindow> window_ = std::make_shared<WelcomeWindow>();
};

TEST_F(WelcomeWindowRealTest, KeepsItsSizeUnderTheMainMenusBar) {
  auto step = std::make_shared<kui::View>(kui::Rect(0, 0, WelcomeWindow::kWidth, WelcomeWindow::kHeight));
  window_->setContentView(step);
  ASSERT_TRUE(kui::testing::showAndWait(window_));
  ASSERT_TRUE(kui::testing::waitForFrame(*window_));

  GtkWidget* box = gtk_window_get_child(kui::gtk::presenter()->hostOf(*window_)->gtkWindow());
  GtkWidget* bar = gtk_widget_get_first_child(box);
  ASSERT_NE(bar, kui::gtk::presenter()->canvasOf(*window_)->widget());  // the bar is shown
  int minimum = 0, natural = 0;
  gtk_widget_measure(bar, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_GT(natural, WelcomeWindow::kWidth);  // else the window tests nothing

  // The canvas holds the window's own title bar above the step.
  const kui::Size canvasSize{WelcomeWindow::kWidth, WelcomeWindow::kHeight + KTWindow::kTitleBarHeight};
  GtkWidget* canvas = kui::gtk::presenter()->canvasOf(*window_)->widget();
  EXPECT_EQ(gtk_widget_get_width(canvas), canvasSize.width);
  EXPECT_EQ(gtk_widget_get_height(canvas), canvasSize.height);
  EXPECT_EQ(gtk_widget_get_width(box), canvasSize.width);
  EXPECT_EQ(window_->contentSize(), canvasSize);
  EXPECT_EQ(step->frame().size, kui::Size(WelcomeWindow::kWidth, WelcomeWindow::kHeight));
  if (std::optional<kui::testing::Picture> picture = kui::testing::capture(box)) {
    kui::testing::savePicture(*picture, "welcome_window_under_menu_bar");
  }
}

}  // namespace
}  // namespace kestrun
