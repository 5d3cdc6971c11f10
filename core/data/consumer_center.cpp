#include "core/data/consumer_center.h"

#include <malloc.h>

#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brelt/log.h"
#include "core/foundation/code_timer.h"
#include "core/foundation/semaphore.h"
#include "core/model/query_updater.h"

namespace {

using libkestrun::ChangeSet;
using libkestrun::ConsumerChangeType;
using libkestrun::TableChangeSet;

struct ConsumerState {
  ConsumerState() {
    context->setReadMutex(&mutex);
    memory.setReadMutex(&mutex);
  }

  brelt::UvThread* thread = nullptr;  // set by initialize, before any other use
  // The consumer mutex guards everything below. Recursive: the objects of both contexts take it
  // for their lazy reads (kestrun_context.h), also inside a pass that holds it.
  std::recursive_mutex mutex;
  std::unique_ptr<DBContext> context = std::make_unique<DBContext>();
  MemoryContext memory;
  std::unordered_map<std::string, std::unique_ptr<KestrunConsumerCenter::ObjectQuery>> objectQueries;
  std::unordered_map<std::string, std::unique_ptr<KestrunConsumerCenter::ConvoItemQuery>> convoQueries;
};

ConsumerState& consumer_state() {
  static ConsumerState instance;
  return instance;
}

// The commit hook's instance: commits of the data center's contexts land here.
class ConsumerQueryUpdater : public libkestrun::QueryUpdater {
 public:
  void update_queries(ChangeSet changes, bool force) override {
    KestrunConsumerCenter::update_queries(changes, force);
  }
};

// A pass over a large result frees what it built for the pass alone (the maps of ids that match
// the two results, the cache of the pass before, the observer's sections, a fetch's rows that
// the commit touched) into the core thread's allocator arena, which glibc keeps for that thread:
// with 100,000 rows in the inbox, tens of megabytes for as long as the program runs. Past this
// many fetched rows, the pass hands free pages back to the system. A pass that kept its rows
// unfetched freed nothing, and the trim walks every free chunk of every arena: it is skipped.
constexpr size_t kTrimmedPassRows = 10000;

// Runs one pass and returns whether it fetched; a throw is logged so that the other queries of
// the commit still run.
template <class Query>
bool run_pass(Query& query, const TableChangeSet& changes, bool force) {
  try {
    return query.update(changes, force);
  } catch (const std::exception& e) {
    brelt::log_error("consumer_center", "query " + query.name + " failed: " + e.what());
  } catch (...) {
    brelt::log_error("consumer_center", "query " + query.name + " failed");
  }
  return false;
}

// The conversation queries' change set: the e-mail ids and the draft ids, key by key.
TableChangeSet conversation_changes(const ChangeSet& changes) {
  TableChangeSet merged;
  auto emails = changes.find("KSEMAIL");
  if (emails != changes.end()) merged = emails->second;
  auto drafts = changes.find("Draft");
  if (drafts != changes.end()) {
    for (const auto& [kind, ids] : drafts->second) merged[kind].insert(ids.begin(), ids.end());
  }
  return merged;
}

}  // namespace

void KestrunConsumerCenter::initialize(brelt::UvThread* thread, const std::string& path,
                                       const std::optional<std::string>& key,
                                       std::optional<int64_t> pageCacheBytes) {
  ConsumerState& s = consumer_state();
  s.thread = thread;
  patch::code_timer timer("start_consumer_thread");
  auto fresh = std::make_unique<DBContext>();
  fresh->setReadMutex(&s.mutex);
  std::exception_ptr failure;
  patch::semaphore opened;
  thread->post([&] {
    try {
      fresh->open(path, key, pageCacheBytes);
    } catch (...) {
      failure = std::current_exception();
    }
    opened.notify();
  });
  opened.wait();
  if (failure) std::rethrow_exception(failure);

  std::unique_ptr<DBContext> previous;
  decltype(ConsumerState::objectQueries) objects;
  decltype(ConsumerState::convoQueries) convos;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    objects.swap(s.objectQueries);
    convos.swap(s.convoQueries);
    previous = std::exchange(s.context, std::move(fresh));
    s.memory.reset();
  }
  libkestrun::query_updater_set_instance(std::make_shared<ConsumerQueryUpdater>(), thread);
}

void KestrunConsumerCenter::resetToDefaultState() {
  // At the lowest priority, so every data task still waiting runs (and is stored) first.
  consumer_state().thread->post_low([] {
    ConsumerState& s = consumer_state();
    decltype(ConsumerState::objectQueries) dropped;
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    dropped.swap(s.objectQueries);
    s.context->reset();
    s.memory.reset();
  });
}

brelt::UvThread* KestrunConsumerCenter::thread() { return consumer_state().thread; }

DBContext& KestrunConsumerCenter::getDBContext() { return *consumer_state().context; }

void KestrunConsumerCenter::withDBContext(const std::function<void(DBContext&)>& read) {
  ConsumerState& s = consumer_state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  read(*s.context);
}

void KestrunConsumerCenter::addQuery(const std::string& queryID, const std::string& objectType,
                                     std::unique_ptr<ObjectQuery> query, bool inMemory) {
  ConsumerState& s = consumer_state();
  std::unique_ptr<ObjectQuery> replaced;  // destroyed after the mutex is released
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  query->context = inMemory ? static_cast<KestrunContext*>(&s.memory) : s.context.get();
  query->object_type = objectType;
  query->update();
  s.context->reset();  // the rows are the query's now
  replaced = std::exchange(s.objectQueries[queryID], std::move(query));
}

void KestrunConsumerCenter::addConvoItemQuery(const std::string& queryID,
                                              std::unique_ptr<ConvoItemQuery> query) {
  ConsumerState& s = consumer_state();
  std::unique_ptr<ConvoItemQuery> replaced;
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  query->context = s.context.get();
  query->object_type = "CONVO_ITEM";
  query->update();
  s.context->reset();  // the rows are the query's now
  replaced = std::exchange(s.convoQueries[queryID], std::move(query));
}

void KestrunConsumerCenter::update_queries(const ChangeSet& changes, bool force) {
  patch::code_timer timer("update_queries");
  ConsumerState& s = consumer_state();
  static const TableChangeSet none;
  bool large = false;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // New objects for every row a commit touched, while each query's previous rows keep theirs:
    // the change filters compare the two. Untouched rows keep their objects (data_query.h).
    s.context->reset();
    for (auto& [id, query] : s.objectQueries) {
      if (!query->active) continue;
      auto found = changes.find(query->object_type);
      const bool unlisted = query->changed_unlisted_by(changes);
      bool fetched;
      if (found != changes.end()) {
        fetched = run_pass(*query, found->second, force || unlisted);
      } else if (force || unlisted) {
        fetched = run_pass(*query, none, true);
      } else {
        continue;
      }
      large = large || (fetched && query->results && query->results->size() >= kTrimmedPassRows);
    }
    // Between and after the passes the cache would only hold a second reference to every row the
    // queries hold, with a copy of each id for its key: the reads between commits fetch from the
    // store.
    s.context->reset();
    if (force || changes.count("KSEMAIL") != 0 || changes.count("Draft") != 0) {
      const TableChangeSet merged = conversation_changes(changes);
      for (auto& [id, query] : s.convoQueries) run_pass(*query, merged, force);
      s.context->reset();
    }
  }
  // Outside the lock: the UI thread's reads wait on it, and the trim takes long over a large heap.
  if (large) malloc_trim(0);  // returns whether it freed any: nothing to check
}

void KestrunConsumerCenter::pauseQuery(const std::string& queryID) {
  ConsumerState& s = consumer_state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto found = s.objectQueries.find(queryID);
  if (found == s.objectQueries.end()) return;
  found->second->active = false;
  found->second->forget_probe();
}

void KestrunConsumerCenter::resumeQuery(const std::string& queryID) {
  ConsumerState& s = consumer_state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto found = s.objectQueries.find(queryID);
  if (found == s.objectQueries.end()) return;
  found->second->active = true;
  found->second->forget_probe();
}

void KestrunConsumerCenter::endQuery(const std::string& queryID) {
  ConsumerState& s = consumer_state();
  std::unique_ptr<ObjectQuery> object;
  std::unique_ptr<ConvoItemQuery> convo;
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto found = s.objectQueries.find(queryID);
  if (found != s.objectQueries.end()) {
    object = std::move(found->second);
    s.objectQueries.erase(found);
  }
  auto convoFound = s.convoQueries.find(queryID);
  if (convoFound != s.convoQueries.end()) {
    convo = std::move(convoFound->second);
    s.convoQueries.erase(convoFound);
  }
}
