/*
 * Saves a wrapped draft through its context, by the server or the local path, and records the
 * outcome in its flags.
 */
#include "core/model/draft_object.h"

#include <utility>

#include "core/model/kestrun_context.h"

DraftObject::GenericKestrunObject(KestrunContext* context, libkestrun::internal::Draft draft, bool fromServer)
    : KestrunObject(context, false), draft_(std::move(draft)), fromServer_(fromServer) {}

void DraftObject::save() {
  // Removal returns early, leaving the inserted and updated flags untouched.
  if (isDeleted()) {
    context()->remove(draft_, fromServer_);
    return;
  }
  const bool written = fromServer_ ? context()->save_from_server(draft_) : context()->save(draft_);
  setInserted(written);
  setUpdated(!written);
}
