// KTUndoManager: the window's undo manager, which connects the Undo command to the core's one-step
// undo of the last triage action. It keeps no stack of its own: the core holds the one pending
// step, and Redo stays disabled. The main window controller owns one and answers the window's
// undo manager with it, so the menu's Undo command and its key equivalent reach the core.
//
// Main thread only, like the menu that calls it.
#pragma once

#include <string>

namespace kestrun {

class KTUndoManager {
 public:
  // Whether the core has a step to undo; false while no core is installed.
  bool canUndo() const;
  // Undoes the pending step and reports "user_did_undo" to the bridge's event sink; does nothing,
  // and reports nothing, when there is no step.
  void undo();
  bool canRedo() const { return false; }
  std::string description() const { return "KTUndoManager"; }
};

}  // namespace kestrun
