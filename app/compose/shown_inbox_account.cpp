/*
 * Holds the single process-wide weak slot behind current() and setCurrent(); it is built on first
 * use, so either may be called first and both reach the same slot.
 */
#include "app/compose/shown_inbox_account.h"

#include <utility>

#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

kui::WeakProcessSlot<ShownInboxAccount>& shownInboxAccountSlot() {
  static auto* const source = new kui::WeakProcessSlot<ShownInboxAccount>;  // never destroyed: any thread
  return *source;
}

}  // namespace

std::shared_ptr<ShownInboxAccount> ShownInboxAccount::current() { return shownInboxAccountSlot().get(); }

void ShownInboxAccount::setCurrent(std::weak_ptr<ShownInboxAccount> source) {
  shownInboxAccountSlot().set(std::move(source));
}

}  // namespace kestrun
