/*
 * Keeps undo and redo steps on two stacks, newest at the back, and runs them from there. What a
 * step registers while it runs goes to the opposite stack, chosen by the flag set around the call.
 */
#include "ui/kit/undo_manager.h"

#include <algorithm>
#include <utility>

namespace kui {

void UndoManager::registerUndo(std::weak_ptr<const void> target, Step step) {
  ++changes_;
  if (undoing_) {
    redoStack_.push_back({std::move(target), std::move(step)});
    return;
  }
  // A fresh edit drops the undone steps; a redo keeps those still waiting to be redone.
  if (!redoing_) redoStack_.clear();
  undoStack_.push_back({std::move(target), std::move(step)});
  if (undoStack_.size() > kLevelsOfUndo) undoStack_.erase(undoStack_.begin());
}

bool UndoManager::undo() { return runNewest(undoStack_, undoing_); }

bool UndoManager::redo() { return runNewest(redoStack_, redoing_); }

bool UndoManager::hasLiveStep(const std::vector<Entry>& stack) {
  return std::any_of(stack.begin(), stack.end(), [](const Entry& entry) { return !entry.target.expired(); });
}

bool UndoManager::runNewest(std::vector<Entry>& stack, bool& flag) {
  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    // Held while the step runs: the step may drop the last other reference to its target.
    std::shared_ptr<const void> target = entry.target.lock();
    if (!target) continue;
    ++changes_;
    flag = true;
    const bool ran = entry.step();
    flag = false;
    // A step that returns false is gone from its stack, and the next older one is tried in the
    // same call.
    if (ran) return true;
  }
  return false;
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
  auto of = [target](const Entry& entry) {
    std::shared_ptr<const void> held = entry.target.lock();
    // Entries whose target has expired are swept out too.
    return !held || held.get() == target;
  };
  ++changes_;
  std::erase_if(undoStack_, of);
  std::erase_if(redoStack_, of);
}

void UndoManager::removeAllActions() {
  ++changes_;
  undoStack_.clear();
  redoStack_.clear();
}

}  // namespace kui
