// The stack of view names whose top is the "view" of most analytics events. It starts as
// ["loading"]; the shell makes "inbox" the root on entering the inbox, the sidebar makes each place
// it moves to the root, and the full-body message window pushes "detail_message". It never empties.
//
// Threads: main thread only (unguarded process-wide state).
#pragma once

#include <string>

namespace kestrun {

class PVViewStack {
 public:
  PVViewStack() = delete;

  static void push(const std::string& view);
  // Removes the top unless it is the only entry.
  static void pop();
  // Makes `view` the only entry.
  static void resetRoot(const std::string& view);
  // The top.
  static std::string current();
  // The entry below the top; the root when there is only one.
  static std::string last();
  static std::string root();
};

}  // namespace kestrun
