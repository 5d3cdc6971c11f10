/*
 * Holds the process-wide updater and passes each commit's changes on to it, moving the change set
 * through so that this layer makes no copy of it.
 */
#include "core/model/query_updater.h"

#include <utility>

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {
ProcessInstance<QueryUpdater> queryUpdaterInstance;
}  // namespace

void query_updater_set_instance(std::shared_ptr<QueryUpdater> updater, const void* setter) {
  queryUpdaterInstance.set(std::move(updater), setter);
}

void query_updater_update_queries(ChangeSet changes, bool force) {
  queryUpdaterInstance.call(&QueryUpdater::update_queries, std::move(changes), force);
}

}  // namespace libkestrun
