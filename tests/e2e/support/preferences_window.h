// The preferences window as a test opens it from the main window: Ctrl+, and a click on a row of
// its sidebar, and the names the server gives the preferences its panes set.
//
// Threads: main thread only, as EndToEndTest.
#pragma once

#include <optional>

#include "e2e/support/end_to_end_test.h"
#include "ui/kit/testing/gtk/picture.h"

namespace e2e {

// What the server calls the preferences the panes set, and the values tests give them.
inline constexpr char kHoursForLaterToday[] = "hours_for_later_today";
// "Mark swipes as read": 1 marks them read (the default), 2 leaves them as they were.
inline constexpr char kSwipesReadPreference[] = "state_change_action";
inline constexpr int kSwipesMarkedRead = 1;
inline constexpr int kSwipesLeftUnread = 2;

class PreferencesWindowTest : public EndToEndTest {
 protected:
  // The preferences window, opened with Ctrl+, from the main window, switched to the pane of
  // sidebar row `panel` (PreferencesWindowController's panels) with a click; none after kWait (the
  // test failed, saying which rows the sidebar selected). The window is clicked once its sidebar
  // shows "Accounts" selected, and has switched once it shows only row `panel` selected: the
  // sidebar takes the selection back when the pane stays, in the same turn. The picture then is in
  // `shown`. paneTop() is the window's from then on.
  std::optional<TopLevel> openPreferences(int panel, std::optional<kui::testing::Picture>* shown = nullptr);

  // The top of the pane's scroll view, from the preferences window's top.
  int paneTop() const { return paneTop_; }

 private:
  int paneTop_ = 0;
};

}  // namespace e2e
