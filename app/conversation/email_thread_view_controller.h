// The conversation pane's controller as the main window reaches it: the shared instance, the
// conversation on display and its tear-down. A stand-in until the conversation view lands: a plain
// view, the displayed id kept, every call recorded in calls().
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class EmailThreadViewController {
 public:
  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<EmailThreadViewController> instance();
  static std::shared_ptr<EmailThreadViewController> createdInstance();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  // Shows the conversation of `itemID` (none clears the pane); `navigatedBy` 1 by keyboard.
  void displayItem(const std::optional<std::string>& itemID, int navigatedBy);
  const std::optional<std::string>& displayedItemID() const { return displayedItemID_; }
  // Forgets the shown item.
  void tearDown();

  const std::shared_ptr<kui::View>& view() const { return view_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::shared_ptr<kui::View> view_ = std::make_shared<kui::View>();
  std::optional<std::string> displayedItemID_;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
