// The sync status strip that the sidebar hosts, as the main window drives it. A stand-in until the
// sidebar lands: a labelled placeholder as large as its label, which keeps whether it listens and
// records every call in calls().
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

  // The list is being pulled down to reveal the connection state / the pull ended. Recorded only:
  // what the flag means is the real strip's business.
  void userDraggedToShowState(bool dragged);
  void userDoneDraggingToShowState();

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  bool listening_ = false;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
