// Which account a new message goes from: the one whose own inbox the main list shows. The list
// belongs to the inbox, which compose stands beside and may not reach; the list answers through
// this interface, and the shell registers it as the process's source where it wires the main
// window. With none registered, or while the list shows another place, a new message goes from the
// default account.
//
// Threads: current() and setCurrent() from any thread; the source is called on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kestrun {

class ShownInboxAccount {
 public:
  virtual ~ShownInboxAccount() = default;

  // The id of the account whose own inbox is shown; empty while another place is.
  virtual std::optional<std::string> shownInboxAccountID() const = 0;

  // The registered source while it lives, or null.
  static std::shared_ptr<ShownInboxAccount> current();
  // Replaces it (held weakly: the list has its own owner); an empty one takes it out.
  static void setCurrent(std::weak_ptr<ShownInboxAccount> source);
};

}  // namespace kestrun
