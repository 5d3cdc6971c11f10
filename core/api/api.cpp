// Construction and teardown of the core facade. The order of the steps is the design's (see
// docs/design.md, "The core facade"); comments say why a step sits where it does.
#include "core/api/api.h"

#include "core/api/api_core.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "brelt/log.h"
#include "brelt/semaphore.h"
#include "core/accounts/account_status_manager.h"
#include "core/data/consumer_center.h"
#include "core/data/data_center.h"
#include "core/foundation/leveldb_store.h"
#include "core/foundation/thread_pool.h"
#include "core/model/db_context.h"
#include "core/model/db_kestrun_object.h"
#include "core/model/query_updater.h"
#include "core/services/sanity.h"
#include "core/store/cpp_sqlite3_db.h"
#include "core/store/cpp_sqlite3_exception.h"
#include "core/store/encrypting_vfs.h"
#include "core/sync/account_server_client.h"
#include "core/sync/auto_swipe_server_client.h"
#include "core/sync/kestrun_object_server_client.h"
#include "core/sync/snapshot_server_client.h"
#include "core/sync/user_server_client.h"

namespace libkestrun {

namespace {

// A data directory where the store cannot be made (missing, not writable, not a directory) is
// reported to the host as the defaults being unreadable; the store's own words go to the log.
std::shared_ptr<Defaults> make_defaults(const Config& config, const Overrides& overrides) {
  if (overrides.kv_store) return std::make_shared<Defaults>(overrides.kv_store);
  try {
    return std::make_shared<Defaults>(config.data_directory);
  } catch (const LeveldbStore::IOError& error) {
    brelt::log_error("Api", error.what());
    throw InaccessibleFsError("Unable to read Defaults");
  }
}

template <class T>
std::shared_ptr<T> or_default(const std::shared_ptr<T>& given) {
  return given ? given : std::make_shared<T>();
}

// The limit of the decrypted pages every keyed connection shares. A negative one means nothing and
// is refused by name, as a connection's own page cache refuses it, rather than read as "keep
// nothing".
size_t shared_page_limit(const Config& config) {
  if (!config.decrypted_page_cache_bytes) return internal::DecryptedPageCache::kDefaultLimitBytes;
  const int64_t bytes = *config.decrypted_page_cache_bytes;
  if (bytes < 0) {
    const std::string detail = "shared page cache limit of " + std::to_string(bytes) + " bytes is below 0";
    throw CppSQLite3Exception(CPPSQLITE_ERROR, detail.c_str());
  }
  return static_cast<size_t>(bytes);
}

ServerUrls urls_of(const ServerEnv& env) {
  ServerUrls urls;
  env.copy_urls(urls);
  return urls;
}

// Withdraws every process-wide instance that the core on `core` (its thread, the name it sets them
// by) registered, and those its server client's set-up published for the sub-clients; an
// instance that a later core has set in the meantime stays.
void withdraw_instances(const void* core) {
  account_manager_set_instance(nullptr, core);
  pref_manager_set_instance(nullptr, core);
  sync_status_manager_set_instance(nullptr, core);
  counts_manager_set_instance(nullptr, core);
  file_manager_set_instance(nullptr, core);
  offline_manager_set_instance(nullptr, core);
  account_status_manager_set_instance(nullptr, core);
  attachment_manager_set_instance(nullptr, core);
  changes_manager_set_instance(nullptr, core);
  email_resource_manager_set_instance(nullptr, core);
  search_data_manager_set_instance(nullptr, core);
  SnoozeTimeCalculator::setGlobalInstance(nullptr, core);
  undo_manager_set_instance(nullptr, core);
  list_ordering_manager_set_instance(nullptr, core);
  user_manager_set_instance(nullptr, core);
  internal::server_client_set_instance(nullptr, core);
  internal::auto_swipe_server_client_set_instance(nullptr, core);
  internal::kestrun_object_server_client_set_instance(nullptr, core);
  query_updater_set_instance(nullptr, core);
  DBKestrunObject::setNotificationCenter(nullptr, core);
  notification_center_set_instance(nullptr, core);
}

}  // namespace

Api::Api(Config config, Overrides overrides, DownloadHook download_hook, UploadHook upload_hook,
         StopHooks stop_hooks)
    : brelt::UvThread(true), core_(std::make_unique<Core>(*this, config, overrides, std::move(stop_hooks))) {
  core_->start(config, std::move(download_hook), std::move(upload_hook));
}

Api::~Api() { core_->shut_down(); }

Api::Core::Core(brelt::UvThread& core_thread, const Config& config, const Overrides& overrides,
                StopHooks stop)
    : thread(core_thread),
      notification_center(std::make_shared<NotificationCenter>(thread)),
      defaults(make_defaults(config, overrides)),
      kv_store(defaults->get_store()),
      file_utility(or_default(overrides.file_utility)),
      date_utility(or_default(overrides.date_utility)),
      ui_utility(std::make_shared<UiUtility>()),
      task_manager(overrides.task_manager ? overrides.task_manager : std::make_shared<LoggingTaskManager>()),
      managers(thread, config.server_env.signing_key, config.data_directory, config.resource_directory,
               urls_of(config.server_env), config.zero_inbox_base_url, config.connection_type,
               notification_center, kv_store, defaults, file_utility, task_manager, thread),
      perf_logger(std::make_shared<PerfLogger>(deviceTypeToString(config.device_type), config.app_version)),
      server_client(std::make_shared<internal::ServerClientImpl>(
          thread, config.server_env, config.device_type, config.bundle_id, config.app_version,
          notification_center, kv_store, &managers, perf_logger)),
      controller_links(std::make_shared<internal::ServerControllerLinks>(internal::ServerControllerClients{
          *server_client, server_client->snapshot_client(), server_client->account_client(),
          server_client->user_client(), server_client->preference_client(), server_client->push_client()})),
      controller(thread, config.device_type,
                 internal::ControllerManagers{
                     managers.counts_manager, *managers.account_manager, *managers.user_manager, *managers.user_manager,
                     *managers.pref_manager, *managers.offline_manager, *managers.changes_manager,
                     *managers.counts_manager, *managers.list_ordering_manager, *managers.badge_count_manager,
                     *managers.undo_manager, *managers.sync_status_manager, *managers.attachment_manager,
                     [email = managers.email_resource_manager] { email->sendQueuedAttachments(); }},
                 notification_center, task_manager, controller_links),
      stop_hooks(std::move(stop)) {}

void Api::Core::start(const Config& config, DownloadHook download_hook, UploadHook upload_hook) {
  try {
    // Every process-wide registration names this core by its thread: its teardown withdraws what
    // it set and leaves what a later core set in its place.
    const void* const core = &thread;
    sanity::initialize(task_manager, config.data_directory, config.sanity_dump_url, core);
    // Fetched before anything is registered or started.
    std::optional<std::string> key;
    if (config.encrypt_database) key = defaults->get_encryption_key();

    notification_center_set_instance(notification_center, core);
    // The HTTP request queue restored its saved requests while the managers were built, but holds
    // them until start(): the hooks are in place before any worker can take a transfer. The pool
    // is shared with any other core; what this core's thread posts to it is this core's.
    KSHttp::Downloader::initialize(std::move(download_hook), core);
    KSHttp::Uploader::initialize(std::move(upload_hook), core);
    thread_pool::join(core, 2);
    joined_pool = true;
    thread.post_sync([core] { thread_pool::attach_thread(core); });
    managers.http_manager->start();

    account_manager_set_instance(managers.account_manager, core);
    pref_manager_set_instance(managers.pref_manager, core);
    sync_status_manager_set_instance(managers.sync_status_manager, core);
    counts_manager_set_instance(managers.counts_manager, core);
    file_manager_set_instance(managers.file_manager, core);
    offline_manager_set_instance(managers.offline_manager, core);
    account_status_manager_set_instance(managers.account_status_manager, core);
    attachment_manager_set_instance(managers.attachment_manager, core);
    changes_manager_set_instance(managers.changes_manager, core);
    email_resource_manager_set_instance(managers.email_resource_manager, core);
    search_data_manager_set_instance(managers.search_data_manager, core);
    SnoozeTimeCalculator::setGlobalInstance(managers.snooze_time_calculator, core);
    undo_manager_set_instance(managers.undo_manager, core);
    list_ordering_manager_set_instance(managers.list_ordering_manager, core);
    user_manager_set_instance(managers.user_manager, core);

    managers.file_manager->initialize();
    const std::unordered_set<std::string> doomed = managers.account_manager->load();
    perf_logger->setDeviceId(managers.user_manager->getDeviceId());
    managers.attachment_manager->rebuildIndex();
    DBKestrunObject::setNotificationCenter(notification_center, core);

    open_database(config, key, doomed);
  } catch (...) {
    shut_down();
    throw;
  }
}

// The schema check, then the data center, the server client's instance and the consumer center,
// each opening its own connection on the core thread. A shared in-memory database lives only
// while a connection holds it, so a connection of our own stays open until both centers have
// theirs.
void Api::Core::open_database(const Config& config, const std::optional<std::string>& key,
                              const std::unordered_set<std::string>& doomed_accounts) {
  // Before anything is opened, so a refused limit leaves the database as it was.
  const size_t shared_limit = shared_page_limit(config);
  std::string path;
  std::unique_ptr<CppSQLite3DB> keep_alive;
  if (config.in_memory_database) {
    path = "file:" + config.database_name + "?mode=memory&cache=shared";
    keep_alive = std::make_unique<CppSQLite3DB>();
    keep_alive->open(path.c_str());
    if (key) DBContext::set_key(*keep_alive, *key);
  } else {
    path = file_utility->join(config.data_directory, config.database_name);
  }
  // Connections open with URI names allowed, which the in-memory path needs.
  DBContext::check_schema_version(path, config.in_memory_database, key, [this] {
    server_client->reset_last_snapshot_sync();
    managers.changes_manager->clear();
  });
  // Set at every open: the cache outlives this core, and an earlier one may have had another limit.
  internal::decrypted_page_cache().set_limit(shared_limit);
  KestrunDataCenter::initialize(&thread, notification_center, path, key, config.database_page_cache_bytes);
  internal::server_client_set_instance(server_client, &thread);
  KestrunConsumerCenter::initialize(&thread, path, key, config.database_page_cache_bytes);
  for (const std::string& account_id : doomed_accounts)
    controller.remove_email_account(
        account_id, false, [](const std::string&) {}, [](AccountActionErrorType) {});
}

void Api::Core::drain() {
  brelt::Semaphore drained;
  thread.post_low([&] { drained.notify(); });
  drained.wait();
}

void Api::Core::shut_down() noexcept {
  // Everything queued so far runs first, the lowest priority included: a change the user made
  // just before shutting down is committed and in the outgoing queue before anything stops.
  drain();

  // A transfer stalled in the host's hook would hold its worker, and leaving the pool waits for
  // this core's running transfers: the hooks end first, with status 0, and later transfers fail
  // at once. This core leaves the pool from this thread so that a worker handing its outcome to
  // the core thread is served meanwhile; its queued transfers are dropped, and the workers stop
  // unless another core uses them. The send functions go too, unless a later core installed its
  // own.
  const void* const core = &thread;
  if (stop_hooks) stop_hooks();
  if (joined_pool) thread_pool::leave(core);
  KSHttp::setDownloadFunction(nullptr, core);
  KSHttp::setUploadFunction(nullptr, core);
  // A trace upload asked for in this run holds a task of the task manager, which the trace would
  // otherwise keep until the process exits; ending it then would call into the destroyed core.
  sanity::shut_down(core);
  // Behind the outcomes the transfers posted, which still find every manager. A later core that
  // opened the consumer center holds its own queries there, which stay.
  if (KestrunConsumerCenter::thread() == &thread) KestrunConsumerCenter::resetToDefaultState();
  drain();

  // The sub-clients' request timers belong to the core thread.
  thread.post_sync([core] {
    internal::account_server_client_set_instance(nullptr, core);
    internal::user_server_client_set_instance(nullptr, core);
  });
  withdraw_instances(core);
}

}  // namespace libkestrun
