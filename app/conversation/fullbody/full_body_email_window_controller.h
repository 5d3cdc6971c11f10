// Opens e-mails in windows of their own, at most one window per e-mail, new ones cascaded.
//
// (Contract for the conversation's e-mail rows; the full description follows with the
// implementation.)
//
// Ownership: one process-wide controller, made on first use; it holds its open windows until they
// close. Threads: main thread only.
#pragma once

#include <memory>

#include "app/bridge/conversation_values.h"

namespace kestrun {

class FullBodyEmailWindowController {
 public:
  static std::shared_ptr<FullBodyEmailWindowController> instance();

  // Logs the opened detail every time; opens the e-mail's window unless it is open.
  void openEmail(const Email& email);
};

}  // namespace kestrun
