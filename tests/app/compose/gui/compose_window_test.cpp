// A compose window in a real window system: it opens with its draft in the page, stays in front of
// the main window (its transient parent), and the main window behind it dims to the darkest grey
// at half strength. The core has no server. The pictures are kept for a developer to look at.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_windows_controller.h"
#include "app/controls/palette.h"
#include "support/temp_dir.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "ui/kit/bundle.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_host.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::ComposeWindow;
using kestrun::ComposeWindowsController;
using kui::testing::Picture;

constexpr int kTolerance = 6;

class ComposeWindowTest : public ::testing::Test {
 protected:
  ComposeWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.compose-window-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    main_->setContentView(std::make_shared<kui::View>());
  }

  void TearDown() override {
    if (auto controller = ComposeWindowsController::createdComposeWindowsController()) {
      for (const auto& window : controller->windows()) window->close();
      controller->tearDown();
    }
    main_->close();
    kestrun::Api::shutDown();
    kui::Bundle::setMain(nullptr);
  }

  static GtkWindow* gtkWindowOf(const kui::Window& window) {
    auto presenter = std::dynamic_pointer_cast<kui::gtk::GtkPresenter>(kui::Presenter::current());
    kui::gtk::WindowHost* host = presenter ? presenter->hostOf(window) : nullptr;
    return host ? host->gtkWindow() : nullptr;
  }

  TempDir dir_;
  ScopedEnv caches_;
  std::shared_ptr<kui::Window> main_ = std::make_shared<kui::Window>(kui::Rect(0, 0, 900, 700), kui::kWindowStyleTitled);
};

TEST_F(ComposeWindowTest, AComposeWindowOpensOverTheDimmedMainWindow) {
  ASSERT_TRUE(kui::testing::showAndWait(main_));
  main_->makeKeyAndOrderFront();

  kestrun::Draft draft = kestrun::LibKestrun::getNewDraft(std::nullopt, std::nullopt);
  draft.setType(kestrun::email_send_type::kNew);
  draft.setSubject("Lunch on Friday");
  draft.setContent("<div>Shall we try the new place by the river?</div>");
  const std::shared_ptr<ComposeWindow> window =
      ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithDraft(draft, true);
  ASSERT_TRUE(kui::testing::waitFor([&] { return window->composeView()->bridge().isPageLoaded(); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  EXPECT_EQ(gtkWindowOf(*window) != nullptr ? gtk_window_get_transient_for(gtkWindowOf(*window)) : nullptr,
            gtkWindowOf(*main_));
  if (std::optional<Picture> picture = kui::testing::capture(*window)) {
    kui::testing::savePicture(*picture, "compose-window");
  } else {
    ADD_FAILURE() << "no picture of the compose window";
  }

  // Once the fade-in is over the main window shows white through the darkest grey at half alpha.
  const std::shared_ptr<kestrun::FocusBackdropWindow> backdrop =
      ComposeWindowsController::composeWindowsController()->focusBackdropWindow();
  ASSERT_TRUE(backdrop);
  ASSERT_TRUE(kui::testing::waitFor([&] { return backdrop->displaying(); }));
  ASSERT_TRUE(kui::testing::waitForFrame(*main_));
  std::optional<Picture> dimmed = kui::testing::capture(*main_);
  ASSERT_TRUE(dimmed);
  kui::testing::savePicture(*dimmed, "compose-window-backdrop");
  const kui::Color grey = kestrun::PellavineColor::kestrunDarkestGrayColor();
  const uint32_t middle = dimmed->at(dimmed->width() / 2, dimmed->height() / 2);
  const double expected[] = {(1 + grey.red) / 2, (1 + grey.green) / 2, (1 + grey.blue) / 2};
  for (int channel = 1; channel <= 3; ++channel) {
    EXPECT_NEAR(Picture::channel(middle, channel), expected[channel - 1] * 255, kTolerance) << channel;
  }
}

}  // namespace
}  // namespace kestrun_test
