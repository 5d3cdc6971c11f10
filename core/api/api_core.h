// What the core facade holds behind its one pointer: every component of the core it builds, in
// construction order, and the steps of its start and teardown. Only the facade's own sources
// include this header; the application sees api.h alone.
//
// Ownership: the facade owns the Core; the Core owns its members (shared with the components that
// received copies). The members are released in reverse order when the facade destroys the Core,
// after the teardown and while the core thread still runs.
//
// Threads: built and destroyed on the host's thread, as the facade is. The members say where they
// run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "brelt/uv_thread.h"
#include "core/api/api.h"
#include "core/api/core_managers.h"
#include "core/data/ui_utility.h"
#include "core/foundation/defaults.h"
#include "core/foundation/notification_center.h"
#include "core/sync/controller.h"
#include "core/sync/perf_logger.h"
#include "core/sync/server_client_impl.h"
#include "core/sync/server_controller_links.h"

namespace libkestrun {

struct Api::Core {
  // Steps 1 to 3 of the construction (docs/design.md, "The core facade"): the members, built in
  // their declaration order. Throws what a member's constructor throws; the members already built
  // are then released and nothing is registered yet.
  Core(brelt::UvThread& core_thread, const Config& config, const Overrides& overrides, StopHooks stop);

  // Steps 4 to 8: the protocol trace, the process-wide instances, the hooks, the worker pool, the
  // stored state and the database. On a failure it runs shut_down and rethrows.
  void start(const Config& config, DownloadHook download_hook, UploadHook upload_hook);
  // The teardown of the destructor and of a failed start; see docs/design.md.
  void shut_down() noexcept;

  // The core thread: the facade itself.
  brelt::UvThread& thread;
  const std::shared_ptr<NotificationCenter> notification_center;
  const std::shared_ptr<Defaults> defaults;
  const std::shared_ptr<KvStore> kv_store;
  const std::shared_ptr<FileUtility> file_utility;
  const std::shared_ptr<DateUtility> date_utility;
  const std::shared_ptr<UiUtility> ui_utility;
  const std::shared_ptr<TaskManager> task_manager;
  CoreManagers managers;
  const std::shared_ptr<PerfLogger> perf_logger;
  const std::shared_ptr<internal::ServerClientImpl> server_client;
  const std::shared_ptr<internal::ServerControllerLinks> controller_links;
  internal::Controller controller;
  const StopHooks stop_hooks;
  // This core is a user of the worker pool (core/foundation/thread_pool.h).
  bool joined_pool = false;

 private:
  void open_database(const Config& config, const std::optional<std::string>& key,
                     const std::unordered_set<std::string>& doomed_accounts);
  // Returns once everything queued on the core thread so far, low priority included, has run.
  void drain();
};

}  // namespace libkestrun
