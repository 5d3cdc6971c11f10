#include "core/data/data_center.h"

#include <sqlite3.h>

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "brelt/log.h"
#include "core/foundation/code_timer.h"
#include "core/foundation/notification_names.h"
#include "core/foundation/semaphore.h"
#include "core/locales/texts.h"
#include "core/services/sync_status_manager.h"
#include "core/store/cpp_sqlite3_exception.h"
#include "jsonette/json.h"
#include "localization/localization.h"

const char* const KestrunDataCenter::kSavedNotification = libkestrun::kDataCenterSaved;
const char* const KestrunDataCenter::kWillResetNotification = libkestrun::kDataCenterWillReset;
const char* const KestrunDataCenter::kDidResetNotification = libkestrun::kDataCenterDidReset;

namespace {

using Results = std::vector<std::string>;

struct DataCenterState {
  std::mutex mutex;  // guards the four fields: initialize writes them while other threads queue
  brelt::UvThread* thread = nullptr;
  std::shared_ptr<libkestrun::NotificationCenter> center;
  std::shared_ptr<DBContext> context = std::make_shared<DBContext>();
  std::shared_ptr<MemoryContext> memory = std::make_shared<MemoryContext>();
};

DataCenterState& data_center_state() {
  static DataCenterState instance;
  return instance;
}

// The core a task is queued to, kept by the task until it has run.
struct Core {
  brelt::UvThread* thread;
  std::shared_ptr<libkestrun::NotificationCenter> center;
  std::shared_ptr<DBContext> context;
  std::shared_ptr<MemoryContext> memory;
};

// On a core thread, the core that initialize opened there, released with the thread; empty on any
// other thread. A core's own thread thus keeps queuing to and reading its own database after a
// later core has taken the data center over, and its completions still run on it.
thread_local Core own_core{};

// Per core thread, as tasks run on it: the failure of the task whose completions run, and whether
// the user has been told of the failures since the last stored task.
thread_local const KestrunDataCenter::TaskFailure* running_failure = nullptr;
thread_local bool failure_shown = false;

Core current() {
  if (own_core.thread != nullptr) return own_core;
  DataCenterState& s = data_center_state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return {s.thread, s.center, s.context, s.memory};
}

void post(const Core& core, const char* name) {
  if (core.center) core.center->post_notification(name, jsonette::Json());
}

// Logs a failure and says what it was.
KestrunDataCenter::TaskFailure describe_failure(const std::string& what, std::exception_ptr failure) {
  KestrunDataCenter::TaskFailure described;
  try {
    std::rethrow_exception(failure);
  } catch (const CppSQLite3Exception& e) {
    described = {e.errorCode(), e.errorMessage()};
  } catch (const std::exception& e) {
    described.message = e.what();
  } catch (...) {
  }
  brelt::log_error("data_center",
                   what + " failed" + (described.message.empty() ? "" : ": " + described.message));
  return described;
}

// Runs `work`; a throw is logged, handed to `recover` and goes no further.
template <class Work, class Recover>
void guarded(const char* what, Work&& work, Recover&& recover) {
  try {
    work();
  } catch (...) {
    recover(describe_failure(what, std::current_exception()));
  }
}

// Tells the user once per run of failures; a stored task ends the run.
void show_failure(const KestrunDataCenter::TaskFailure& failure) {
  if (failure_shown) return;
  failure_shown = true;
  libkestrun::sync_status_manager_post_generic_message(
      failure.diskFull()
          ? LOCALIZED_STRING(libkestrun::text::kChangesNotSavedDiskFull,
                             "the local store could not be written: disk full")
          : LOCALIZED_STRING(libkestrun::text::kChangesNotSaved, "the local store could not be written"));
}

// A failed task or commit leaves nothing half done: an open transaction is rolled back (its rows
// were never recorded as committed) and the pending changes are dropped, so the next task starts
// from what the database holds.
void recover_data_context(DBContext& context) {
  guarded(
      "rollback",
      [&] {
        if (!context.database().isAutoCommit()) context.database().execDML("ROLLBACK;");
      },
      [](const KestrunDataCenter::TaskFailure&) {});
  context.reset();
}

void complete(const KestrunDataCenter::Completion& first, const KestrunDataCenter::Completion& second,
              Results& results) {
  const auto ignore = [](const KestrunDataCenter::TaskFailure&) {};
  if (first)
    guarded(
        "completion", [&] { first(results); }, ignore);
  if (second)
    guarded(
        "completion", [&] { second(results); }, ignore);
}

void queue(const Core& core, KSDataTaskBlockPriority priority, std::function<void()> closure) {
  brelt::UvThread& thread = *core.thread;
  if (priority == KSDataTaskBlockPrioritySync) {
    thread.post_sync(closure);
  } else if (priority == KSDataTaskBlockPriorityNormal) {
    thread.post(std::move(closure));
  } else {
    thread.post_low(std::move(closure));
  }
}

// Opens a fresh context on the core thread and hands it back; the store's error is rethrown here.
std::shared_ptr<DBContext> open_on(brelt::UvThread& thread, const std::string& path,
                                   const std::optional<std::string>& key, std::optional<int64_t> pageCacheBytes) {
  auto context = std::make_shared<DBContext>();
  std::exception_ptr failure;
  patch::semaphore opened;
  thread.post([&] {
    try {
      context->open(path, key, pageCacheBytes);
    } catch (...) {
      failure = std::current_exception();
    }
    opened.notify();
  });
  opened.wait();
  if (failure) std::rethrow_exception(failure);
  return context;
}

}  // namespace

void KestrunDataCenter::initialize(brelt::UvThread* thread,
                                   std::shared_ptr<libkestrun::NotificationCenter> center,
                                   const std::string& path, const std::optional<std::string>& key,
                                   std::optional<int64_t> pageCacheBytes) {
  patch::code_timer timer("start_data_thread");
  std::shared_ptr<DBContext> opened = open_on(*thread, path, key, pageCacheBytes);
  // The old contexts go when the last task queued to their core has run. Search results live in a
  // store shared by every memory context: a new core starts without the old one's.
  std::shared_ptr<MemoryContext> memory;
  thread->post_sync([&] {
    DataCenterState& s = data_center_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.thread = thread;
    s.center = std::move(center);
    std::swap(s.context, opened);
    s.memory->clearStore();
    memory = std::exchange(s.memory, std::make_shared<MemoryContext>());
    own_core = {s.thread, s.center, s.context, s.memory};
  });
}

void KestrunDataCenter::performDataTask(DataTask task, KSDataTaskBlockPriority priority, Completion first,
                                        Completion second) {
  const Core core = current();
  queue(core, priority, [core, task = std::move(task), first = std::move(first), second = std::move(second)] {
    Results results;
    std::optional<TaskFailure> failure;
    {
      patch::code_timer timer("perform_data_task");
      DBContext& context = *core.context;
      guarded(
          "data task",
          [&] {
            if (task) task(results, context);
            libkestrun::ChangeSet changes;
            context.commit(changes);
          },
          [&](const TaskFailure& failed) {
            recover_data_context(context);
            failure = failed;
          });
      post(core, kSavedNotification);
    }
    if (failure) {
      results.clear();
      show_failure(*failure);
    } else {
      failure_shown = false;
    }
    // Nested (synchronous) tasks keep the outer task's failure for its completions.
    const TaskFailure* outer = std::exchange(running_failure, failure ? &*failure : nullptr);
    complete(first, second, results);
    running_failure = outer;
  });
}

void KestrunDataCenter::performNormalDataTask(DataTask task, Completion first, Completion second) {
  performDataTask(std::move(task), KSDataTaskBlockPriorityNormal, std::move(first), std::move(second));
}

void KestrunDataCenter::performLowPriorityDataTask(DataTask task, Completion first, Completion second) {
  performDataTask(std::move(task), KSDataTaskBlockPriorityLow, std::move(first), std::move(second));
}

void KestrunDataCenter::performSyncDataTask(DataTask task) {
  performDataTask(std::move(task), KSDataTaskBlockPrioritySync, nullptr, nullptr);
}

void KestrunDataCenter::performMemoryDataTask(MemoryTask task, KSDataTaskBlockPriority priority,
                                              Completion first, Completion second) {
  const Core core = current();
  queue(core, priority, [core, task = std::move(task), first = std::move(first), second = std::move(second)] {
    Results results;
    MemoryContext& memory = *core.memory;
    guarded(
        "memory task",
        [&] {
          if (task) task(results, memory);
          libkestrun::ChangeSet changes;
          memory.commit(changes);
        },
        [&](const TaskFailure&) { memory.reset(); });
    complete(first, second, results);
  });
}

void KestrunDataCenter::resetAllDataToDefaultState() {
  const Core core = current();
  brelt::UvThread& thread = *core.thread;
  auto rebuild = [core] {
    performNormalDataTask(
        [core](Results&, DBContext& context) {
          context.reset();
          context.recreate();
          core.memory->reset();
          post(core, kDidResetNotification);
        },
        nullptr, nullptr);
  };
  if (thread.is_current_thread()) {
    thread.clear();
    post(core, kWillResetNotification);
    rebuild();
    return;
  }
  post(core, kWillResetNotification);
  // Queued behind the delivery, so its listeners have run when the queue is dropped.
  thread.post_sync([&] {
    thread.clear();
    rebuild();
  });
}

void KestrunDataCenter::clearMemoryStore() {
  const Core core = current();
  core.thread->post([memory = core.memory] { memory->clearStore(); });
}

bool KestrunDataCenter::TaskFailure::diskFull() const { return (code & 0xFF) == SQLITE_FULL; }

const KestrunDataCenter::TaskFailure* KestrunDataCenter::taskFailure() { return running_failure; }

DBContext* KestrunDataCenter::getDBContext() { return current().context.get(); }

MemoryContext* KestrunDataCenter::getMemoryContext() { return current().memory.get(); }
