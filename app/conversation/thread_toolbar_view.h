// The conversation toolbar in the main window's title bar: the action bar (app/controls) of the
// conversation on display, with the title bar's triage pictures on 32 x 32 buttons 8 points apart.
// The button of the place where the conversation is stays lit; the whole bar hides while no single
// conversation is on display, and dims to 0.6 while its window is not the main window.
//
// Clicks go to the bar's target and action with the bar as the sender (action_bar.h); the bar
// tells nobody else. The delegate is kept for the owner; the bar sends it nothing.
//
// Made with KTActionBarView::create<ThreadToolbarView>(), which leaves it hidden. Threads: main
// thread only.
#pragma once

#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/action_bar.h"

namespace kestrun {

class ThreadToolbarDelegate {
 protected:
  ~ThreadToolbarDelegate() = default;
};

class ThreadToolbarView : public KTActionBarView {
 public:
  static constexpr double kButtonSize = 32;
  static constexpr double kButtonSpacing = 8;
  static constexpr double kInactiveAlpha = 0.6;

  // Asks to hear when its window becomes or stops being main.
  ThreadToolbarView();

  // With an item: shown, the item kept, and the button of the item's place lit (every button off
  // for a place without one). Without: hidden and the item dropped.
  void updateItem(const std::optional<Item>& item);
  const std::optional<Item>& item() const { return item_; }
  std::optional<std::string> itemID() const;
  // Lights the kept item's own place again, after a picker opened from a button was cancelled.
  void cancelHighlight();

  ThreadToolbarDelegate* delegate() const { return delegate_; }
  void setDelegate(ThreadToolbarDelegate* delegate) { delegate_ = delegate; }

  void initializeSubviews() override;
  // Grey when off, in colour when on or pressed; empty for a gesture without a button.
  kui::Image imageForGesture(GestureState gesture, int state) const override;
  kui::Size buttonSizeForGesture(GestureState gesture) const override;
  double buttonSpacing() const override { return kButtonSpacing; }

 protected:
  void parentWindowDidBecomeMain() override;
  void parentWindowDidResignMain() override;

 private:
  std::optional<Item> item_;
  ThreadToolbarDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
