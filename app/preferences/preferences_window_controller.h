// The preferences window's one controller: the window (made on the first launch() and again after
// a close), the sidebar on its left and, on its right, the box in a scroll view that shows the pane
// of the chosen row. Rows: 0 Accounts, 1 Auto-Swipe, 2 Lists, 3 Snoozes, 4 Advanced.
//
// A pane is made anew each time its row is chosen. Before a pane is replaced the window must take
// first-responder status from whatever has it, which ends an edit in the pane; when that refuses,
// the beep sounds and the pane, its edits and the sidebar's highlight stay. Otherwise the old pane
// gets commitChanges() and tearDown() and goes. Closing the window (its close button or
// tearDown()) does the same to the pane on show, once, and drops the window's views; the next
// launch() builds them again and shows Accounts.
//
// launch() opens the window on Accounts (or only centres it and brings it to the front when it is
// open); switchToPanel() selects a row as the sidebar does, the number taken as unsigned and held
// to the last row, and does nothing without a window; tearDown() closes the window and drops the
// shared controller.
//
// Ownership: the shared controller is held by the class until tearDown(); it owns its window, the
// sidebar, the box and the pane on show. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/controls/scroll_views.h"
#include "app/preferences/preference_pane_view_controller.h"
#include "app/preferences/preferences_sidebar.h"
#include "app/preferences/preferences_window.h"
#include "ui/kit/window.h"

namespace kestrun {

class PreferencesWindowController : public kui::WindowController,
                                    public PreferencesSidebarDelegate,
                                    public kui::WindowDelegate {
 public:
  // The sidebar's distance from the window's left and top edges, and the pane's from the sidebar.
  static constexpr double kSidebarInset = 16;
  static constexpr double kSidebarToPaneGap = 32;
  // The scroll view that shows the pane, from the window's content top.
  static constexpr double kPaneTop = 8;
  static constexpr int kAccountsPanel = 0;
  static constexpr int kAutoSwipeRulesPanel = 1;
  static constexpr int kListsPanel = 2;
  static constexpr int kSnoozesPanel = 3;
  static constexpr int kAdvancedPanel = 4;
  static constexpr int kPanelCount = 5;

  // The shared controller, made on first call.
  static std::shared_ptr<PreferencesWindowController> sharedPreferencesWindowController();
  // The shared controller when there is one, without making it.
  static std::shared_ptr<PreferencesWindowController> createdPreferencesWindowController();

  ~PreferencesWindowController() override;

  void launch();
  void switchToPanel(int32_t row);
  void tearDown();

  // Rows 0 to 4 make their pane and show it; other numbers do nothing.
  void changeBoxViewController(int32_t row) override;
  // Shows the pane unless one of its class is on show or the window keeps its first responder
  // (beep; the sidebar's highlight goes back to the pane on show); true when it shows it. A pane
  // refused gets tearDown(). When the sidebar had the keys, it has them again after the switch.
  bool displayBoxViewController(const std::shared_ptr<PreferencePaneViewController>& pane);

  void windowWillClose(kui::Window& window) override;
  // So that the window can take first-responder status from an edit before a switch.
  bool acceptsFirstResponder() const override { return true; }

  const std::shared_ptr<PreferencesSidebarViewController>& sidebarController() const {
    return sidebarController_;
  }
  const std::shared_ptr<PreferencesMainView>& mainBox() const { return mainBox_; }
  const std::shared_ptr<KSScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<PreferencePaneViewController>& currentViewController() const {
    return currentViewController_;
  }

 private:
  void setupViews();
  // commitChanges and tearDown to the pane on show, which then goes.
  void leaveCurrentPane();

  std::shared_ptr<PreferencesSidebarViewController> sidebarController_;
  std::shared_ptr<PreferencesMainView> mainBox_;
  std::shared_ptr<KSScrollView> scrollView_;
  std::shared_ptr<PreferencePaneViewController> currentViewController_;
  int32_t currentRow_ = kAccountsPanel;
};

}  // namespace kestrun
