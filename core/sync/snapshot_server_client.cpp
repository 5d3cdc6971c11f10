/*
 * Keeps the process-wide snapshot client in an instance holder and forwards the reset of the last
 * snapshot time to it, so callers need no client of their own.
 */
#include "core/sync/snapshot_server_client.h"

#include "core/foundation/process_instance.h"

namespace libkestrun::internal {

namespace {
ProcessInstance<SnapshotServerClient> snapshotServerClientInstance;
}  // namespace

void snapshot_server_client_set_instance(std::shared_ptr<SnapshotServerClient> client, const void* setter) {
  snapshotServerClientInstance.set(std::move(client), setter);
}

void snapshot_server_client_reset_last_snapshot_sync() {
  snapshotServerClientInstance.call(&SnapshotServerClient::resetLastSnapshotSync);
}

}  // namespace libkestrun::internal
