// An undo manager of editing: two stacks of steps, each a closure that puts its target back as it
// was. A change registers the step that undoes it; undo() pops and runs the newest step, during
// which the step registers the one that redoes it (it lands on the redo stack), and redo() does the
// same the other way. A new change made outside undo and redo clears the redo stack. The undo
// stack keeps the newest kLevelsOfUndo steps.
//
// Each step names its target by a weak reference: a step whose target has gone is dropped unrun,
// so a text view may go while the undo manager it registered with (its delegate's) stays. A step
// that answers false could not run (its target refused) and is passed over like one whose target
// has gone.
//
// Ownership: the stacks own their steps; the targets are not owned. Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kui {

class UndoManager {
 public:
  // True when it ran; one that answers false registers nothing.
  using Step = std::function<bool()>;
  static constexpr size_t kLevelsOfUndo = 100;

  UndoManager() = default;
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  // Registers the step that undoes the change just made to `target` (or, while undoing, redoes it).
  void registerUndo(std::weak_ptr<const void> target, Step step);

  // Whether a step of a target still alive waits on the stack.
  bool canUndo() const { return hasLiveStep(undoStack_); }
  bool canRedo() const { return hasLiveStep(redoStack_); }
  // Runs the newest step of a live target; false when there is none.
  bool undo();
  bool redo();
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }
  // Counts the registrations, undos, redos and removals: unchanged since a registration, the
  // newest undo step is still that one (a typist's run of keys may join it).
  uint64_t changeCount() const { return changes_; }

  // Forgets the steps of `target` (a whole new text, say); those of other targets stay.
  void removeAllActionsWithTarget(const void* target);
  void removeAllActions();

 private:
  struct Entry {
    std::weak_ptr<const void> target;
    Step step;
  };

  static bool hasLiveStep(const std::vector<Entry>& stack);
  // Pops steps until one of a live target runs, with `flag` set while it runs.
  bool runNewest(std::vector<Entry>& stack, bool& flag);

  std::vector<Entry> undoStack_;
  std::vector<Entry> redoStack_;
  bool undoing_ = false;
  bool redoing_ = false;
  uint64_t changes_ = 0;
};

}  // namespace kui
