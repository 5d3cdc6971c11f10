// The fixture of the preferences' tests without a core: the bundle's resources as built, a
// headless main loop, recording desktop services (the beep, the mailto handler), and helpers that
// play the user on a window and read what a view draws.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/preferences/preference_pane_view_controller.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace kestrun_test {

// A pane that notes the window controller's messages in a list the test keeps.
class RecordingPane : public kestrun::PreferencePaneViewController {
 public:
  explicit RecordingPane(std::shared_ptr<std::vector<std::string>> heard = nullptr)
      : heard_(heard ? std::move(heard) : std::make_shared<std::vector<std::string>>()) {}

  void init() override { setView(std::make_shared<kui::View>()); }
  void commitChanges() override { heard_->push_back("commitChanges"); }
  void tearDown() override { heard_->push_back("tearDown"); }
  const std::vector<std::string>& heard() const { return *heard_; }

 private:
  std::shared_ptr<std::vector<std::string>> heard_;
};

// The operations of `view`'s drawRect over its bounds.
inline std::vector<std::string> drawnBy(kui::View& view) {
  kui::RecordingDrawContext context;
  view.drawRect(context, view.bounds());
  return context.operations();
}

// A press and release at a point of the window.
inline void clickAt(kui::Window& window, kui::Point at) {
  window.sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
  window.sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
}

// A view's point in its window's coordinates.
inline kui::Point inWindow(const kui::View& view, kui::Point point) {
  return view.convertPointToView(point, nullptr);
}

class PreferencesUiTest : public ::testing::Test {
 protected:
  PreferencesUiTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.preferences-test", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    kui::AppServices::setShared(services_);
  }
  ~PreferencesUiTest() override {
    kui::AppServices::setShared(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  // How often the beep sounded.
  size_t beeps() const {
    size_t count = 0;
    for (const std::string& line : services_->journal()) count += line == "beep";
    return count;
  }

  kui::testing::ScopedMainLoop loop_;
  std::shared_ptr<kui::RecordingAppServices> services_ = std::make_shared<kui::RecordingAppServices>();
};

}  // namespace kestrun_test
