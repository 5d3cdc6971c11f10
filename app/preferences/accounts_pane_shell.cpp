/*
 * Keeps the application shell used by the accounts pane in one process-wide slot, made on first
 * use and reached by both the getter and the setter.
 */
#include "app/preferences/accounts_pane_shell.h"

#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

kui::ProcessSlot<AccountsPaneShell>& slot() {
  static auto* const current = new kui::ProcessSlot<AccountsPaneShell>;  // never destroyed: any thread
  return *current;
}

}  // namespace

std::shared_ptr<AccountsPaneShell> AccountsPaneShell::shared() { return slot().get(); }

void AccountsPaneShell::setShared(std::shared_ptr<AccountsPaneShell> shell) { slot().set(std::move(shell)); }

}  // namespace kestrun
