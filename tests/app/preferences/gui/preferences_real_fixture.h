// The fixture of the preferences window's real-window tests: the sample main window (see
// sample_main_window.h) whose command opens the preferences window, points to click in it, the
// pane it shows, and its pictures kept or compared with the expected ones. The window is torn down
// after each test so that the next one opens a new one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/preferences/preferences_window_controller.h"
#include "tests/app/inbox/gui/sample_main_window.h"
#include "ui/kit/application.h"
#include "ui/kit/testing/gtk/picture.h"

namespace kestrun {

class PreferencesRealTest : public SampleMainWindowTest {
 protected:
  static constexpr int kTolerance = 24;  // per channel, for antialiasing that a renderer update may move
  static constexpr size_t kStrayPixels = 4;

  using SampleMainWindowTest::SampleMainWindowTest;

  void TearDown() override {
    if (auto preferences = PreferencesWindowController::createdPreferencesWindowController())
      preferences->tearDown();
    SampleMainWindowTest::TearDown();
  }

  // Opens the preferences window with the main window's command, as its menu item sends it, and
  // shows it; sets `preferences_` and `window_`.
  void openPreferences() {
    ASSERT_TRUE(kui::Application::shared().sendAction("showPreferencesWindow", controller_.get(), nullptr));
    preferences_ = PreferencesWindowController::createdPreferencesWindowController();
    ASSERT_TRUE(preferences_ && preferences_->window());
    window_ = preferences_->window();
    ASSERT_TRUE(kui::testing::showAndWait(window_));
  }

  // The pane shown, when it is a `Pane`; null otherwise.
  template <class Pane>
  std::shared_ptr<Pane> currentPane() const {
    return std::dynamic_pointer_cast<Pane>(preferences_->currentViewController());
  }

  // A point of a view in its window.
  static kui::Point inWindow(const kui::View& view, kui::Point point) {
    return view.convertPointToView(point, nullptr);
  }
  static kui::Point middle(const kui::View& view) {
    return inWindow(view, {view.bounds().midX(), view.bounds().midY()});
  }
  // The middle of a row of the sidebar, in the window.
  kui::Point sidebarRow(int64_t row) const {
    const std::shared_ptr<KSTableView>& table = preferences_->sidebarController()->tableView();
    const kui::Rect r = table->rectOfRow(row);
    return inWindow(*table, {r.midX(), r.midY()});
  }

  // Keeps a picture of the window for a developer to look at.
  static void snapshot(const kui::Window& window, const std::string& name) {
    ASSERT_TRUE(kui::testing::waitForFrame(window));
    std::optional<kui::testing::Picture> picture = kui::testing::capture(window);
    ASSERT_TRUE(picture);
    kui::testing::savePicture(*picture, name);
  }
  // Keeps a picture of the window and compares it with the expected one of the same name.
  static void expectPicture(const kui::Window& window, const std::string& name) {
    ASSERT_TRUE(kui::testing::waitForFrame(window));
    std::optional<kui::testing::Picture> shown = kui::testing::capture(window);
    ASSERT_TRUE(shown);
    kui::testing::savePicture(*shown, name);
    std::optional<kui::testing::Picture> wanted = kui::testing::expectedPicture(
        std::string(KESTRUN_SOURCE_DIR) + "/tests/app/preferences/gui/expected", name, *shown);
    ASSERT_TRUE(wanted) << "no expected picture: run with KUI_UPDATE_PICTURES=1 and look at it";
    kui::testing::PictureDifference difference = shown->compare(*wanted, kTolerance);
    EXPECT_FALSE(difference.sizesDiffer);
    EXPECT_LE(difference.differingPixels, kStrayPixels)
        << "largest channel difference " << difference.largest;
  }

  std::shared_ptr<PreferencesWindowController> preferences_;
  std::shared_ptr<kui::Window> window_;
};

}  // namespace kestrun
