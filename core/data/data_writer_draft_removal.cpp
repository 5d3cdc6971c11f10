// Removing a draft: from the store, from its conversation, and from the server.
#include <memory>
#include <optional>

#include "core/data/data_writer_routines.h"
#include "core/model/user_manager.h"
#include "core/sync/server_client.h"
#include "core/sync/user_item_commands.h"

namespace libkestrun::internal {

void internalDeleteDraft(const Draft& given, DBContext& context) {
  // One version for the row's deletion, the record and the server's removal, and it covers the
  // stored copy: the caller may hold an older copy than a concurrent edit stored since, and a
  // removal that did not cover that edit would leave a record its own echo never clears.
  Draft draft = given;
  if (std::optional<Draft> stored = context.draftAsQueued(draft.get_draft_id());
      stored && !(stored->get_version() < draft.get_version())) {
    VectorClock version = draft.get_version().joined(stored->get_version());
    if (version == stored->get_version()) version = version.incremented(user_manager_get_device_id());
    draft.set_version(std::move(version));
  }
  context.deleteDraft(draft);
  context.removeDraft(draft.get_draft_id(), false);
  // Supersedes a stored save or removal of the draft with an older version.
  server_client_send_command(std::make_unique<UserItemRemove>(draft));
}

}  // namespace libkestrun::internal
