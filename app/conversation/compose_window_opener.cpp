#include "app/conversation/compose_window_opener.h"

#include <utility>

#include "ui/kit/process_slot.h"

namespace kestrun {
namespace {

// Held weakly: the opener (the main window controller) has its own owner.
kui::ProcessSlot<const std::weak_ptr<ComposeWindowOpener>>& slot() {
  static auto* const opener = new kui::ProcessSlot<const std::weak_ptr<ComposeWindowOpener>>;  // never destroyed: any thread
  return *opener;
}

}  // namespace

std::shared_ptr<ComposeWindowOpener> ComposeWindowOpener::current() {
  std::shared_ptr<const std::weak_ptr<ComposeWindowOpener>> opener = slot().get();
  return opener ? opener->lock() : nullptr;
}

void ComposeWindowOpener::setCurrent(std::weak_ptr<ComposeWindowOpener> opener) {
  slot().set(std::make_shared<const std::weak_ptr<ComposeWindowOpener>>(std::move(opener)));
}

}  // namespace kestrun
