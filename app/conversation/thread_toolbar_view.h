// The conversation toolbar in the main window's title bar: an action bar (app/controls) whose
// buttons fit the state of the conversation on display. Its target-action sends the action with
// the toolbar as the sender; gestureClicked, buttonClicked, didLongClick and didRightClick tell the
// click. A stand-in until the conversation view lands: every button shows for any item.
//
// Made with KTActionBarView::create<ThreadToolbarView>(). Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/action_bar.h"

namespace kestrun {

class ThreadToolbarView : public KTActionBarView {
 public:
  static constexpr double kButtonSpacing = 8;

  // Shows the buttons for the item; none shows no button.
  void updateItem(const std::optional<Item>& item);
  const std::optional<std::string>& itemID() const { return itemID_; }
  // Turns the highlighted button off.
  void cancelHighlight();

  void initializeSubviews() override;
  kui::Image imageForGesture(int gesture, int state) const override;
  double buttonSpacing() const override { return kButtonSpacing; }

 private:
  std::optional<std::string> itemID_;
};

}  // namespace kestrun
