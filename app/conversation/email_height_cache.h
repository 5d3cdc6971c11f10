// The e-mails that the conversation view must show as unread although the core has them read (the
// user marked them so). A stand-in until the conversation view lands: a process-wide set of ids.
//
// Threads: main thread only.
#pragma once

#include <string>

namespace kestrun {

class EmailHeightCache {
 public:
  static void markEmailIDAsUnread(const std::string& emailID);
  static void unmarkEmailIDAsUnread(const std::string& emailID);
  static bool isEmailIDMarkedUnread(const std::string& emailID);
  // Forgets every mark, as a new process would (tests).
  static void reset();
};

}  // namespace kestrun
