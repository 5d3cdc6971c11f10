/*
 * Runs snapshot cycles: asks the server for each account's documents, has the replies applied to
 * the local data and reports one combined status. A request records its id in in_flight_ and its
 * progress in states_; the reply passes through handleSnapshotResponse to the data centre and back
 * to the core thread, and removing the last state ends the cycle. states_mutex_ guards this data,
 * and helpers such as requestSnapshot and updateSnapshotStatus expect the caller to hold it. Where
 * both mutexes are needed, it is taken before completion_mutex_. Late callbacks check alive_ and,
 * for snapshots being applied, connection_ends_.
 */
#include "core/sync/snapshot_server_client_impl.h"

#include <algorithm>
#include <cstdlib>

#include "brelt/log.h"
#include "brelt/uuid.h"
#include "core/data/data_center.h"
#include "core/foundation/utility.h"
#include "core/services/offline_manager.h"
#include "core/sync/auto_auth_connection.h"
#include "core/sync/user_snapshot.h"

namespace libkestrun::internal {

const char* const SnapshotServerClientImpl::kLastSnapshotSyncKey = "ks.snapshot.client.last.snapshot.sync";
const char* const SnapshotServerClientImpl::kUserItemSyncStateKey = "ks.snapshot.client.user_item_sync_state";

namespace {

constexpr int kExcludeLimit = 2048;
constexpr uint64_t kMaxRetries = 4;
constexpr char kSnapshotClientTag[] = "SnapshotServerClient";
constexpr char kAccountSnapshot[] = "ACCOUNT_SNAPSHOT";
constexpr char kBackgroundAccountSnapshot[] = "BACKGROUND_ACCOUNT_SNAPSHOT";

brelt::ApiClient::Options naming_snapshot_methods(brelt::ApiClient::Options options) {
  options.large_reply_methods = SnapshotServerClientImpl::snapshot_methods();
  return options;
}

// updateSnapshotStatus takes the largest value, so a failure (6) outranks the pending and done
// statuses, which run from 1 to 5.
SnapshotSyncStatus contribution(const SnapshotServerClientImpl::SnapshotState& s) {
  if (!s.is_finished()) return s.pending_status;
  return s.failed ? 6 : s.done_status;
}

// "since" is 30 below the token, never below 0.
jsonette::Json since(uint64_t token) {
  // Worked out in double because an unsigned subtraction would wrap: token 100 gives 70, while
  // token 20 gives -10 and so 0.
  double value = static_cast<double>(token) - 30.0;
  return value > 0 ? value : 0.0;
}

// Maps each id to its saved time as a JSON number; without saved times the result is an empty
// object, not null.
jsonette::Json excluded(const DBContext::SavedTimes& times) {
  jsonette::Json::object ids;
  for (const auto& [id, saved] : times) ids[id] = static_cast<double>(saved);
  return ids;
}

// Text that does not start with a number counts as 0.
int count_of(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

// An account whose first sync is awaited needs three signals, in whatever order they come: its
// applied snapshot, the inbox and the archive. A failure finishes the state at once, whatever is
// still outstanding.
bool SnapshotServerClientImpl::SnapshotState::is_finished() const {
  if (failed) return true;
  if (!await_initial_sync) return processed;
  return processed && archive_done && inbox_done;
}

const std::vector<std::string>& SnapshotServerClientImpl::snapshot_methods() {
  static const std::vector<std::string> methods{kAccountSnapshot, kBackgroundAccountSnapshot};
  return methods;
}

// n_.users is dereferenced here and n_.server on the first request, so both must be set. The
// accounts, changes, badges, status and perf neighbours may be null and are tested before use.
SnapshotServerClientImpl::SnapshotServerClientImpl(std::shared_ptr<KvStore> store, Neighbours neighbours,
                                                   brelt::ApiClient::Options options, brelt::UvThread& thread,
                                                   Timing timing)
    : store_(store),
      n_(std::move(neighbours)),
      thread_(thread),
      timing_(std::move(timing)),
      disconnecting_client_(thread,
                            std::make_unique<AutoAuthConnectionFactory>(*n_.users, nullptr, thread.get_loop(),
                                                                        naming_snapshot_methods(options))),
      user_item_sync_state_(kUserItemSyncStateKey, store, 0) {
  // A stored time that is missing, not a number or not above 0 is ignored, as if no snapshot had
  // been taken.
  std::optional<jsonette::Json> last = store_.get_json(kLastSnapshotSyncKey);
  if (last && last->is_number() && last->number_value() > 0)
    last_snapshot_sync_ = static_cast<uint64_t>(last->number_value());
}

// Posted callbacks share the alive_ flag, so they can still read it after the client is gone and
// then leave its members alone. The retry timers capture the client without that check and
// therefore have to be stopped here.
SnapshotServerClientImpl::~SnapshotServerClientImpl() {
  *alive_ = false;
  for (auto& [id, state] : states_) stopTimer(state);
}

int64_t SnapshotServerClientImpl::now() const { return timing_.now ? timing_.now() : Utility::now_ms(); }

uint64_t SnapshotServerClientImpl::lastSnapshotSync() {
  std::lock_guard<std::mutex> lock(states_mutex_);
  return last_snapshot_sync_;
}

void SnapshotServerClientImpl::stopTimer(SnapshotState& state) {
  if (state.retry_timer) state.retry_timer->stop();
}

void SnapshotServerClientImpl::requestAllSnapshots() {
  std::unique_lock<std::mutex> lock(states_mutex_);
  // A clock set back (last sync in the future) is not stale: only a real age counts.
  const int64_t t = now();
  // With the last sync at 1000 and a limit of 500, a request at 1501 is stale, while requests at
  // 1500 or 900 go ahead. A last sync of 0 means none is known and is not stale. Comparing first
  // also keeps the unsigned subtraction from wrapping.
  if (last_snapshot_sync_ != 0 && t > static_cast<int64_t>(last_snapshot_sync_) &&
      static_cast<uint64_t>(t) - last_snapshot_sync_ > static_cast<uint64_t>(timing_.stale.count())) {
    // Unlocked first, because a listener that calls resetLastSnapshotSync or asks for snapshots
    // again would block on this mutex. Nothing is requested in the stale case.
    lock.unlock();
    for (auto& listener : stale_data_listeners) listener();
    return;
  }
  if (n_.perf) n_.perf->startTiming(PERF_LOGGER_METRIC_ACCOUNT_SNAPSHOT_TIME);
  std::shared_ptr<std::vector<std::string>> accounts = primaryAccountIDs();
  // addSnapshotState clears these only while states_ is empty, so a round that starts with older
  // states still waiting needs them cleared here.
  has_new_objects_ = false;
  new_email_count_ = 0;
  new_item_count_ = 0;
  for (const std::string& account : *accounts) requestSnapshot(account, stateFor(account));
  // Without accounts the cycle ends when the drafts are applied.
  cycle_open_ = accounts->empty();
  // The drafts always go over the main connection, also during a background sync.
  auto snapshot =
      std::make_unique<UserSnapshot>(user_item_sync_state_.get(), std::map<std::string, uint64_t>{});
  snapshot->result_callback = [this, alive = alive_](UserSnapshotResult&& result) {
    if (!*alive) return;
    const uint64_t syncState = result.sync_state;
    KestrunDataCenter::processServerBatch(std::move(result.updates), [this, alive, syncState] {
      // The server client may have destroyed this client while the task waited: then not even
      // its thread member may be read.
      if (!*alive) return;
      thread_.post([this, alive, syncState] {
        if (*alive) userSnapshotApplied(syncState);
      });
    });
  };
  n_.server->send_command(std::move(snapshot));
}

// The sync state moves on only after the batch was processed, so a client destroyed before that
// asks from the old state next time. The lock ends before the listeners run, which leaves them
// free to call back into the client.
void SnapshotServerClientImpl::userSnapshotApplied(uint64_t syncState) {
  user_item_sync_state_ = syncState;
  {
    std::lock_guard<std::mutex> lock(states_mutex_);
    if (cycle_open_ && states_.empty()) endCycle();
  }
  for (auto& listener : user_snapshot_listeners) listener();
}

void SnapshotServerClientImpl::request_all_snapshots_safe() {
  thread_.post([this, alive = alive_] {
    if (*alive) requestAllSnapshots();
  });
}

// No tokens are looked up, and the status is 5 while pending and 2 when done. If the account
// already has a state, that one stays in states_ and the one built here only shapes the request.
void SnapshotServerClientImpl::requestInitialSnapshot(const std::string& accountID, bool awaitInitialSync) {
  std::lock_guard<std::mutex> lock(states_mutex_);
  SnapshotState state;
  state.pending_status = 5;
  state.done_status = 2;
  state.await_initial_sync = awaitInitialSync;
  requestSnapshot(accountID, state);
}

void SnapshotServerClientImpl::requestAccountSnapshot(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(states_mutex_);
  requestSnapshot(accountID, stateFor(accountID));
}

// One non-zero token is enough to treat the request as an update (3 while pending, 1 when done);
// only an account with all three at 0 counts as a first sync (4, then 2).
SnapshotServerClientImpl::SnapshotState SnapshotServerClientImpl::stateFor(const std::string& accountID) {
  const Tokens tokens = tokensOf(accountID);
  SnapshotState state;
  if (tokens.items || tokens.emails || tokens.lists) {
    state.pending_status = 3;
    state.done_status = 1;
    state.item_token = tokens.items;
    state.email_token = tokens.emails;
    state.list_token = tokens.lists;
  } else {
    state.pending_status = 4;
    state.done_status = 2;
  }
  return state;
}

// The caller holds states_mutex_. Without a database context the exclude lists stay empty and the
// request still goes out.
void SnapshotServerClientImpl::requestSnapshot(const std::string& accountID, SnapshotState s) {
  DBContext* context = KestrunDataCenter::getDBContext();
  addSnapshotState(accountID, s);
  DBContext::SavedTimes items, emails, lists;
  if (context) {
    items = context->itemSavedTimesSince(accountID, static_cast<int64_t>(s.item_token), kExcludeLimit);
    emails = context->emailSavedTimesSince(accountID, static_cast<int64_t>(s.email_token), kExcludeLimit);
    lists = context->accountListSavedTimesSince(accountID, static_cast<int64_t>(s.list_token), kExcludeLimit);
  }
  jsonette::Json params = jsonette::Json::object{
      {"account_id", accountID},
      {"sync_state",
       jsonette::Json::object{
           {"item", jsonette::Json::object{{"since", since(s.item_token)}, {"exclude_ids", excluded(items)}}},
           {"email",
            jsonette::Json::object{{"since", since(s.email_token)}, {"exclude_ids", excluded(emails)}}},
           {"list",
            jsonette::Json::object{{"since", since(s.list_token)}, {"exclude_ids", excluded(lists)}}}}}};
  const std::string id = brelt::generate_uuid_lower();

  // Held through the send, so the route matches background_completion_: while a completion waits,
  // the request uses the separate connection, otherwise the main one. The id is recorded before
  // sending, so that the reply can be matched to its account.
  std::lock_guard<std::recursive_mutex> completion(completion_mutex_);
  if (!background_completion_) {
    in_flight_[id] = InFlight{accountID, kAccountSnapshot};
    n_.server->send(kAccountSnapshot, params, id, true);
    return;
  }
  in_flight_[id] = InFlight{accountID, kBackgroundAccountSnapshot};
  disconnecting_client_.send(kBackgroundAccountSnapshot, params, id,
                             [this, id, accountID](jsonette::Json error, jsonette::Json result) {
                               // A background request that brings no result fails its account at
                               // once, without the retries that handleSnapshotResponse gives to
                               // errors.
                               if (!result.is_null()) {
                                 handleSnapshotResponse(kBackgroundAccountSnapshot, id, std::move(result),
                                                        error);
                                 return;
                               }
                               {
                                 // Scoped, since markSnapshotFailed below takes the same mutex,
                                 // which is not recursive.
                                 std::lock_guard<std::mutex> lock(states_mutex_);
                                 in_flight_.erase(id);
                               }
                               markSnapshotFailed(accountID);
                             });
}

void SnapshotServerClientImpl::addSnapshotState(const std::string& accountID, const SnapshotState& state) {
  if (states_.empty()) {
    has_new_objects_ = false;
    new_email_count_ = 0;
    new_item_count_ = 0;
    current_status_ = 0;
  }
  // An existing entry is left alone by emplace, so a resend keeps its retry count, its timer and
  // the initial-sync parts already done.
  states_.emplace(accountID, state);
  updateSnapshotStatus(accountID);
}

// Posts the largest contribution when it has changed, then drops this account's state if it is
// finished. With two accounts at 3, the first to finish contributes 1, the maximum stays 3 and
// nothing is posted; when the second finishes, the maximum is 1 and is posted with the totals of
// both. A finished state must be counted before it is erased, or its result would not be shown.
void SnapshotServerClientImpl::updateSnapshotStatus(const std::string& accountID) {
  SnapshotSyncStatus status = 0;
  for (const auto& [id, state] : states_) status = std::max(status, contribution(state));
  if (status != current_status_) {
    current_status_ = status;
    postStatus(status);
  }
  auto it = states_.find(accountID);
  if (it == states_.end() || !it->second.is_finished()) return;
  stopTimer(it->second);
  states_.erase(it);
  if (states_.empty()) endCycle();
}

// Called with states_mutex_ held, also when the last state ended in failure. A waiting background
// completion gets 1 if an applied snapshot of the cycle had objects, otherwise 2.
void SnapshotServerClientImpl::endCycle() {
  cycle_open_ = false;
  current_status_ = 0;
  last_snapshot_sync_ = static_cast<uint64_t>(std::max<int64_t>(now(), 0));
  if (n_.perf) n_.perf->stopTiming(PERF_LOGGER_METRIC_ACCOUNT_SNAPSHOT_TIME);
  store_.set_json(kLastSnapshotSyncKey, static_cast<double>(last_snapshot_sync_));
  n_.server->stop_trouble_timer();
  completeBackgroundSync(has_new_objects_ ? 1 : 2);
}

// Only status 1 carries counts; the others pass -1 for both. Status 3 is shown as downloading when
// the launch badge exceeds the cached one, such as 5 against 3, and otherwise as checking. Status
// 0 posts nothing.
void SnapshotServerClientImpl::postStatus(SnapshotSyncStatus status) {
  const char* name = nullptr;
  int primary = -1, secondary = -1;
  switch (status) {
    case 1:
      name = kSyncReceivedNewMessages;
      primary = new_email_count_;
      secondary = new_item_count_;
      break;
    case 2:
      name = kSyncInitialSyncCompleted;
      break;
    case 3:
      name = n_.badges && n_.badges->getLaunchBadgeCount() > n_.badges->getCachedBadgeCount()
                 ? kSyncDownloadingMessages
                 : kSyncCheckingForMessages;
      break;
    case 4:
      name = kSyncUpdatingAccounts;
      break;
    case 5:
      name = kSyncInitialSyncStarted;
      break;
    case 6:
      name = kSyncHavingTroubleConnecting;
      break;
    default:
      return;
  }
  if (n_.status) {
    n_.status->postStatus(name, primary, secondary);
  } else {
    sync_status_manager_post_status(name, primary, secondary);
  }
}

// This helper and the two below use the neighbour given to the constructor when there is one, and
// otherwise a free function.
std::shared_ptr<std::vector<std::string>> SnapshotServerClientImpl::primaryAccountIDs() {
  return n_.accounts ? n_.accounts->allPrimaryAccountIDs() : account_manager_all_primary_account_ids();
}

Tokens SnapshotServerClientImpl::tokensOf(const std::string& accountID) {
  return n_.changes ? n_.changes->getTokens(accountID) : changes_manager_get_tokens(accountID);
}

void SnapshotServerClientImpl::invalidate(const std::string& accountID) {
  if (n_.accounts) {
    n_.accounts->invalidateAccount(accountID);
  } else {
    account_manager_invalidate_account(accountID);
  }
}

// The in-flight entry is erased as soon as it is matched, so a second reply to the same id is
// dropped. The lock is released before the reply is handled, because the retry and failure paths
// take it again.
void SnapshotServerClientImpl::handleSnapshotResponse(const std::string& method, const std::string& id,
                                                      jsonette::Json result, const jsonette::Json& error) {
  std::string requested;
  {
    std::lock_guard<std::mutex> lock(states_mutex_);
    auto it = in_flight_.find(id);
    if (it == in_flight_.end() || it->second.method != method) {
      brelt::log_error(kSnapshotClientTag,
                       "dropped a " + method + " reply to \"" + id + "\", which no request in flight has");
      return;
    }
    requested = it->second.account;
    in_flight_.erase(it);
  }
  const bool background = method == kBackgroundAccountSnapshot;
  if (!result.is_null()) {
    const jsonette::Json& account = result["account_id"];
    if (account.is_string() && account.string_value() != requested) {
      brelt::log_error(kSnapshotClientTag,
                       "the snapshot reply to \"" + id + "\" speaks for another account; asking again");
      retrySnapshot(requested);
      return;
    }
    // Without documents or an account id the reply cannot be applied, and the account fails
    // without a retry.
    if (!result["docs"].is_object() || !account.is_string()) {
      markSnapshotFailed(requested);
      return;
    }
    // Copied before the members are moved out of result; account is a reference into result and is
    // not used after that either.
    const jsonette::Json syncState = result["sync_state"];
    jsonette::Json::object members = jsonette::Json::take_object_items(std::move(result));
    processSnapshotCompletion(requested, std::move(members["docs"]), syncState, background);
    return;
  }
  if (error.is_null()) return;
  std::string code = error["code"].is_string() ? error["code"].string_value() : "";
  // This code invalidates the account, so asking again is pointless; other errors, including those
  // without a text code, lead to a retry.
  if (code == "U0") {
    invalidate(requested);
    markSnapshotFailed(requested);
    return;
  }
  retrySnapshot(requested);
}

void SnapshotServerClientImpl::processSnapshotCompletion(const std::string& accountID, jsonette::Json docs,
                                                         const jsonette::Json& syncState, bool background) {
  // Counted only once the snapshot is in the store: a background sync whose snapshots all failed
  // to apply brought nothing new.
  const bool hasObjects = KestrunDataCenter::snapshotHasObjects(docs);
  // Remembered so that the callbacks below can tell when resetSnapshotStates has run in the
  // meantime; the counter has then moved on and their result is dropped.
  const uint64_t connection = connectionEnds();
  // Taken as the reply arrives: the snapshot was computed before the changes still unanswered
  // now reached the server, and may be applied after their replies.
  libkestrun::HeldFields held = offline_manager_all_held_fields();
  if (!background) {
    std::lock_guard<std::mutex> lock(states_mutex_);
    // The entry is false while the snapshot is being applied and turns true afterwards;
    // handleAccountStatus uses it up in either state.
    status_due_[accountID] = false;
  }
  KestrunDataCenter::processDocumentSnapshot(
      std::move(docs), syncState, accountID,
      [this, alive = alive_, accountID, hasObjects, connection](std::vector<std::string>& v) {
        if (!*alive || !sameConnection(connection)) return;
        // An applied snapshot yields two texts, the number of new e-mails and of new items; fewer
        // mean that it was not applied.
        if (v.size() < 2) {
          {
            std::lock_guard<std::mutex> lock(states_mutex_);
            status_due_.erase(accountID);
          }
          // Not applied, and its tokens not stored: the same request goes out again, so a store
          // that cannot take the snapshot ends the state by the retry rules instead of never.
          thread_.post([this, alive, accountID] {
            if (*alive) retrySnapshot(accountID);
          });
          return;
        }
        {
          std::lock_guard<std::mutex> lock(states_mutex_);
          if (hasObjects) has_new_objects_ = true;
          new_email_count_ += count_of(v[0]);
          new_item_count_ += count_of(v[1]);
        }
        thread_.post([this, alive, accountID, connection] {
          // Checked again, since the client or the connection may have ended while the task
          // waited.
          if (!*alive || !sameConnection(connection)) return;
          // The state is settled first, which may end the cycle and run the background completion;
          // the listeners follow, and the account becomes streamable last, when its snapshot is
          // already applied.
          markSnapshotProcessed(accountID);
          {
            std::lock_guard<std::mutex> lock(states_mutex_);
            auto due = status_due_.find(accountID);
            if (due != status_due_.end()) due->second = true;
          }
          for (auto& listener : account_snapshot_listeners) listener(accountID);
          n_.server->markAccountAsStreamable(accountID);
        });
      },
      nullptr, !background, std::move(held));
}

// Takes states_mutex_ through connectionEnds, so it must not be called with that mutex held.
bool SnapshotServerClientImpl::sameConnection(uint64_t ends) { return ends == connectionEnds(); }

// For an account that awaits its initial sync this flag is not enough, and the state stays until
// handleInitialSyncDone has set the other two.
void SnapshotServerClientImpl::markSnapshotProcessed(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(states_mutex_);
  auto it = states_.find(accountID);
  if (it != states_.end()) it->second.processed = true;
  updateSnapshotStatus(accountID);
}

void SnapshotServerClientImpl::markSnapshotFailed(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(states_mutex_);
  auto it = states_.find(accountID);
  if (it != states_.end()) it->second.failed = true;
  updateSnapshotStatus(accountID);
}

void SnapshotServerClientImpl::retrySnapshot(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(states_mutex_);
  auto it = states_.find(accountID);
  if (it != states_.end()) {
    SnapshotState& s = it->second;
    // The first four calls for a state each schedule another request; the fifth raises the count
    // to 5, above the limit, and marks the state failed, so the update at the end removes it.
    if (++s.retry_count > kMaxRetries) {
      s.failed = true;
    } else {
      s.processed = false;
      s.failed = false;
      stopTimer(s);
      SnapshotState again = s;
      // The copy kept by the new timer lets go of the previous timer, which would otherwise stay
      // alive with it.
      again.retry_timer.reset();
      s.retry_timer = std::make_shared<brelt::Timer>(
          thread_.get_loop(), static_cast<uint64_t>(timing_.retry.count()), false, [this, accountID, again] {
            // The repeat uses the same tokens but reads the exclude lists anew, and the mutex is
            // taken here because the timer fires long after retrySnapshot has released it.
            std::lock_guard<std::mutex> relock(states_mutex_);
            requestSnapshot(accountID, again);
          });
      s.retry_timer->start();
    }
  }
  updateSnapshotStatus(accountID);
}

// Listeners hear only the first status that follows an applied snapshot. A status that comes
// earlier removes the entry without telling them, and the snapshot applied later then finds no
// entry to set.
void SnapshotServerClientImpl::handleAccountStatus(const std::string& accountID) {
  {
    std::lock_guard<std::mutex> lock(states_mutex_);
    auto due = status_due_.find(accountID);
    if (due == status_due_.end()) return;
    const bool applied = due->second;
    status_due_.erase(due);
    if (!applied) return;
  }
  for (auto& listener : snapshot_status_listeners) listener(accountID);
}

void SnapshotServerClientImpl::handleInitialSyncDone(const jsonette::Json& params) {
  if (!params["acct_id"].is_string() || !params["location"].is_string()) return;
  const std::string account = params["acct_id"].string_value();
  const std::string location = params["location"].string_value();
  std::lock_guard<std::mutex> lock(states_mutex_);
  auto it = states_.find(account);
  if (it != states_.end()) {
    // Either part may be reported before the snapshot is applied; its flag then waits in the
    // state. Other locations set nothing.
    if (location == "INBOX") it->second.inbox_done = true;
    if (location == "ARCHIVE") it->second.archive_done = true;
  }
  updateSnapshotStatus(account);
}

void SnapshotServerClientImpl::requestBackgroundSnapshots(
    std::function<void(BackgroundFetchResult)> completion) {
  {
    std::lock_guard<std::recursive_mutex> lock(completion_mutex_);
    // The pending one is replaced, so every completion is called exactly once.
    completeBackgroundSync(-3);
    background_completion_ = std::move(completion);
  }
  // Called after the lock has ended: it takes states_mutex_ and then completion_mutex_, and
  // holding the second one here would reverse that order and risk a deadlock.
  requestAllSnapshots();
}

bool SnapshotServerClientImpl::hasPendingBackgroundSync() {
  std::lock_guard<std::recursive_mutex> lock(completion_mutex_);
  return static_cast<bool>(background_completion_);
}

// The completion is moved out and the member cleared before the call, so one that registers a
// successor does not lose it. The recursive mutex lets requestBackgroundSnapshots call this while
// holding the lock. When endCycle is the caller, states_mutex_ is held as well, so a completion
// must not request snapshots directly.
void SnapshotServerClientImpl::completeBackgroundSync(BackgroundFetchResult result) {
  std::lock_guard<std::recursive_mutex> lock(completion_mutex_);
  if (!background_completion_) return;
  std::function<void(BackgroundFetchResult)> completion = std::move(background_completion_);
  background_completion_ = nullptr;
  completion(result);
}

// Raising connection_ends_ makes snapshots still being applied count as belonging to an ended
// connection, and clearing in_flight_ makes late replies unknown. The timers are stopped before
// their states go, as they would otherwise send requests for the old cycle.
void SnapshotServerClientImpl::resetSnapshotStates() {
  std::lock_guard<std::mutex> lock(states_mutex_);
  ++connection_ends_;
  has_new_objects_ = false;
  new_email_count_ = 0;
  new_item_count_ = 0;
  current_status_ = 0;
  cycle_open_ = false;
  for (auto& [id, state] : states_) stopTimer(state);
  states_.clear();
  in_flight_.clear();
  status_due_.clear();
}

uint64_t SnapshotServerClientImpl::connectionEnds() {
  std::lock_guard<std::mutex> lock(states_mutex_);
  return connection_ends_;
}

// The time is cleared in memory and in the store, so a restart does not bring it back, and the
// drafts start from 0 too. A time of 0 also passes the stale check, so the next
// requestAllSnapshots goes out.
void SnapshotServerClientImpl::resetLastSnapshotSync() {
  {
    std::lock_guard<std::mutex> lock(states_mutex_);
    last_snapshot_sync_ = 0;
  }
  store_.erase(kLastSnapshotSyncKey);
  user_item_sync_state_ = 0;
}

}  // namespace libkestrun::internal
