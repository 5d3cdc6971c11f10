// The bridge's event sink, answered by the event logger: the shell installs one with
// kestrun::BridgeEventSink::setShared at start-up.
//
// Threads: the bridge reports on the main thread, where the logger runs.
#pragma once

#include <string>

#include "app/bridge/event_sink.h"

namespace kestrun {

class EventLoggerSink : public BridgeEventSink {
 public:
  void badDataReceivedWithId(const std::string& id) override;
  void undoAction() override;
  void unlinkedHarnvikWithReason(const std::string& reason) override;
};

}  // namespace kestrun
