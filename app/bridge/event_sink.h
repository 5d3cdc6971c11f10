// Where the bridge, the controls and the shell's signed-in user send their analytics events. The
// event logger implements it and the shell installs it; tests install a recorder. Without a sink
// the events are dropped.
//
// Threads: setShared and shared from any thread; the bridge reports on the main thread.
#pragma once

#include <memory>
#include <string>

namespace kestrun {

class BridgeEventSink {
 public:
  virtual ~BridgeEventSink() = default;

  // The core met a server document it could not place; `id` is the document's "_id".
  virtual void badDataReceivedWithId(const std::string& id) = 0;
  // The user undid the last triage step.
  virtual void undoAction() = 0;
  // The maker account was signed out; `reason` is "local" for a sign-out on this device.
  virtual void unlinkedHarnvikWithReason(const std::string& reason) = 0;

  // The installed sink, or null.
  static std::shared_ptr<BridgeEventSink> shared();
  // Null removes it.
  static void setShared(std::shared_ptr<BridgeEventSink> sink);
};

}  // namespace kestrun
