// The sync status strip that the sidebar hosts, as the main window drives it. A stand-in until the
// sidebar lands: a labelled placeholder that keeps whether it listens and whether the list is
// being pulled down, and records every call in calls().
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class SyncStatusView : public kui::View {
 public:
  SyncStatusView();

  // Starts listening to the core's sync notifications / stops, and ends its fade timer.
  void registerForSyncNotifications();
  void tearDown();
  bool isListening() const { return listening_; }

  // The list is being pulled down to reveal the connection state / the pull ended.
  void userDraggedToShowState(bool dragged);
  void userDoneDraggingToShowState();
  bool isDragging() const { return dragging_; }

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  bool listening_ = false;
  bool dragging_ = false;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
