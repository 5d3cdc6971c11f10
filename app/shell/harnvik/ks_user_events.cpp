#include "app/shell/harnvik/ks_user_events.h"

namespace kestrun {

namespace {

UnlinkedHarnvikLogger& logger() {
  static auto* slot = new UnlinkedHarnvikLogger;
  return *slot;
}

}  // namespace

void setUnlinkedHarnvikLogger(UnlinkedHarnvikLogger newLogger) { logger() = std::move(newLogger); }

void unlinkedHarnvikWithReason(const std::string& reason) {
  if (const UnlinkedHarnvikLogger& log = logger()) log(reason);
}

}  // namespace kestrun
