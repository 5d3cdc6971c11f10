/*
 * Asks the core for a pending step before undoing it, and tells the event sink only after the undo
 * has been performed.
 */
#include "app/controls/undo_manager.h"

#include <memory>

#include "app/bridge/event_sink.h"
#include "app/bridge/lib_kestrun.h"

namespace kestrun {

bool KTUndoManager::canUndo() const { return LibKestrun::hasActionToUndo(); }

void KTUndoManager::undo() {
  if (!LibKestrun::hasActionToUndo()) return;
  LibKestrun::performUndoAction();
  // Without a sink the step is still undone, just not reported.
  if (std::shared_ptr<BridgeEventSink> sink = BridgeEventSink::shared()) sink->undoAction();
}

}  // namespace kestrun
