/*
 * Keeps the installed sink in one process-wide slot, which setShared replaces; shared hands out a
 * shared_ptr, so a caller's sink outlives its replacement.
 */
#include "app/bridge/event_sink.h"

#include "ui/kit/process_slot.h"

namespace kestrun {

namespace {

kui::ProcessSlot<BridgeEventSink>& slot() {
  static auto* const current = new kui::ProcessSlot<BridgeEventSink>;  // never destroyed: any thread
  return *current;
}

}  // namespace

std::shared_ptr<BridgeEventSink> BridgeEventSink::shared() { return slot().get(); }

void BridgeEventSink::setShared(std::shared_ptr<BridgeEventSink> sink) { slot().set(std::move(sink)); }

}  // namespace kestrun
