#include "app/conversation/compose_window_opener.h"

#include <utility>

#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

// Held weakly: the opener (the main window controller) has its own owner.
kui::WeakProcessSlot<ComposeWindowOpener>& slot() {
  static auto* const opener = new kui::WeakProcessSlot<ComposeWindowOpener>;  // never destroyed: any thread
  return *opener;
}

}  // namespace

std::shared_ptr<ComposeWindowOpener> ComposeWindowOpener::current() { return slot().get(); }

void ComposeWindowOpener::setCurrent(std::weak_ptr<ComposeWindowOpener> opener) { slot().set(std::move(opener)); }

}  // namespace kestrun
