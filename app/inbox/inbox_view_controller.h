// The inbox list's controller as the shell and the main window reach it: the shared instance and
// the place it shows. This is a stand-in until the inbox lands: a plain view, the place kept, and
// every call recorded in calls() for tests and the run program to read.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class InboxViewController {
 public:
  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<InboxViewController> inboxViewController();
  static std::shared_ptr<InboxViewController> createdInboxViewController();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  // The place shown, an `ItemGestureContextType` (1 inbox ... 9 search results ...); 1 at first.
  int32_t itemContextType() const { return itemContextType_; }
  // Shows the place `type` (list id for place 5, account id for place 6, else ignored).
  void refreshInboxWithType(int32_t type, const std::string& param);
  void tearDown();

  const std::shared_ptr<kui::View>& view() const { return view_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::shared_ptr<kui::View> view_ = std::make_shared<kui::View>();
  int32_t itemContextType_ = 1;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
