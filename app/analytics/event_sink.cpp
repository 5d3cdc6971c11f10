/*
 * Passes the bridge's three reports unchanged to the static event logger, so the sink object
 * itself holds no state.
 */
#include "app/analytics/event_sink.h"

#include "app/analytics/event_logger.h"

namespace kestrun {

void EventLoggerSink::badDataReceivedWithId(const std::string& id) {
  PVEventLogger::badDataReceivedWithId(id);
}

void EventLoggerSink::undoAction() { PVEventLogger::undoAction(); }

void EventLoggerSink::unlinkedHarnvikWithReason(const std::string& reason) {
  PVEventLogger::unlinkedHarnvikWithReason(reason);
}

}  // namespace kestrun
