#include "e2e/support/preferences_window.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_window.h"
#include "app/preferences/preferences_window_controller.h"

namespace e2e {
namespace {

using kestrun::PreferencesSidebarViewController;
using kestrun::PreferencesWindowController;
using kui::testing::Picture;

constexpr double kRow = PreferencesSidebarViewController::kRowHeight;
// A sidebar row is looked at left of its title, where only the selected row's plate draws.
constexpr int kPlateProbe = 4;

// Whether the pixel is the selected row's plate, the lightest grey (rows not selected are white).
bool isPlate(uint32_t pixel) {
  const kui::Color& plate = kestrun::PellavineColor::kestrunLightestGrayColor();
  const double wanted[] = {plate.red, plate.green, plate.blue};
  for (int channel = 0; channel < 3; ++channel) {
    if (std::abs(Picture::channel(pixel, channel + 1) -
                 static_cast<int>(std::lround(255 * wanted[channel]))) > 1)
      return false;
  }
  return true;
}

// The sidebar rows that show the selected row's plate in the preferences window's picture.
std::vector<int> selectedRows(const Picture& picture) {
  const int windowTop = picture.height() - static_cast<int>(kestrun::PreferencesWindow::kHeight);
  const int x = static_cast<int>(PreferencesWindowController::kSidebarInset) + kPlateProbe;
  std::vector<int> rows;
  for (int row = 0; row < PreferencesWindowController::kPanelCount; ++row) {
    const int y =
        windowTop + static_cast<int>(PreferencesWindowController::kSidebarInset + row * kRow + kRow / 2);
    if (y >= 0 && y < picture.height() && x < picture.width() && isPlate(picture.at(x, y)))
      rows.push_back(row);
  }
  return rows;
}

// The rows' titles, for a failure's message.
std::string titlesOf(const std::vector<int>& rows) {
  if (rows.empty()) return "no row";
  std::string text;
  for (int row : rows) {
    if (!text.empty()) text += ", ";
    text += "\"" + PreferencesSidebarViewController::titles()[static_cast<size_t>(row)] + "\"";
  }
  return text;
}

}  // namespace

std::optional<TopLevel> PreferencesWindowTest::openPreferences(int panel, std::optional<Picture>* shown) {
  focus(*main_);
  key("ctrl+comma");
  // Its title carries the badge, as every window that can be main does.
  std::optional<TopLevel> window =
      waitForWindow(*program_, [](const TopLevel& listed) { return listed.title.rfind("Preferences", 0) == 0; });
  if (!window) return std::nullopt;
  const int windowTop = window->height - static_cast<int>(kestrun::PreferencesWindow::kHeight);
  paneTop_ = windowTop + static_cast<int>(PreferencesWindowController::kPaneTop);
  // Each wait below ends on a picture with exactly the awaited row selected: a pane that draws late
  // (the Accounts pane's signature editor) changes the picture without any click.
  const std::string& title = PreferencesSidebarViewController::titles()[static_cast<size_t>(panel)];
  std::vector<int> seen;
  auto selects = [&seen](int row) {
    return [&seen, row](const Picture& picture) {
      seen = selectedRows(picture);
      return seen == std::vector<int>{row};
    };
  };
  const std::optional<Picture> accounts =
      waitForPicture(*window, selects(PreferencesWindowController::kAccountsPanel));
  if (!accounts) {
    ADD_FAILURE() << "the Preferences window did not open on \"Accounts\"; its sidebar selects "
                  << titlesOf(seen);
    return std::nullopt;
  }
  click(*window, static_cast<int>(PreferencesWindowController::kSidebarInset + PreferencesSidebarViewController::kWidth / 2),
        windowTop + static_cast<int>(PreferencesWindowController::kSidebarInset + panel * kRow + kRow / 2));
  movePointerAway();
  const std::optional<Picture> switched = panel == PreferencesWindowController::kAccountsPanel
                                              ? accounts
                                              : waitForPicture(*window, selects(panel));
  if (!switched) {
    ADD_FAILURE() << "the click on the Preferences sidebar's \"" << title
                  << "\" did not select it; the sidebar selects " << titlesOf(seen);
    return std::nullopt;
  }
  if (shown) *shown = switched;
  return window;
}

}  // namespace e2e
