#include "e2e/support/preferences_window.h"

#include <string>

#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_window.h"
#include "app/preferences/preferences_window_controller.h"

namespace e2e {

using kestrun::PreferencesSidebarViewController;
using kestrun::PreferencesWindowController;
using kui::testing::Picture;

std::optional<TopLevel> PreferencesWindowTest::openPreferences(int panel, std::optional<Picture>* shown) {
  focus(*main_);
  key("ctrl+comma");
  // Its title carries the badge, as every window that can be main does.
  std::optional<TopLevel> window =
      waitForWindow(*program_, [](const TopLevel& listed) { return listed.title.rfind("Preferences", 0) == 0; });
  if (!window) return std::nullopt;
  const int windowTop = window->height - static_cast<int>(kestrun::PreferencesWindow::kHeight);
  paneTop_ = windowTop + static_cast<int>(PreferencesWindowController::kPaneTop);
  const std::optional<Picture> accounts = waitForPicture(*window, [](const Picture&) { return true; });
  if (!accounts) return std::nullopt;
  constexpr double kRow = PreferencesSidebarViewController::kRowHeight;
  click(*window, static_cast<int>(PreferencesWindowController::kSidebarInset + PreferencesSidebarViewController::kWidth / 2),
        windowTop + static_cast<int>(PreferencesWindowController::kSidebarInset + panel * kRow + kRow / 2));
  movePointerAway();
  const std::optional<Picture> switched =
      panel == PreferencesWindowController::kAccountsPanel
          ? accounts
          : waitForPicture(*window, [&](const Picture& picture) { return !picture.compare(*accounts, 0).matches(); });
  if (!switched) return std::nullopt;
  if (shown) *shown = switched;
  return window;
}

}  // namespace e2e
