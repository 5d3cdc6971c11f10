/*
 * Keeps per-account mail counts in four buckets, two per-list maps and four auto-swipe totals, and
 * answers sums over them. Server documents come in through updateCounts, which passes the four
 * kinds to the setters and so to setCount, and the lists to updateListCounts; local moves go
 * through updateCountsForStateChange, which asks movableBucket whether a count may move. The
 * getters sum the stored maps under the shared mutex and round, where asked, after releasing it.
 * The free functions at the end pass their calls to one process-wide manager.
 */
#include "core/services/counts_manager.h"

#include <cmath>
#include <cstdlib>

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {

// A JSON number as a count; nothing for other values and numbers outside the 32-bit range.
std::optional<int32_t> countOf(const jsonette::Json& value) { return JsonKvStore::_json_get<int32_t>(value); }

}  // namespace

// allExact is not stored under a key of its own, so it has to be derived here from the flags that
// the member initializers have just restored.
CountsManager::Bucket::Bucket(const std::string& countKey, const std::string& exactKey,
                              const std::shared_ptr<KvStore>& store)
    : counts(countKey, store, {}), exact(exactKey, store, {}) {
  recompute();
}

// Must run after every change to the flags, since isExact reads the cached allExact rather than
// the map. Starts from true, so a bucket without flags counts as exact, and an account that has a
// count but no flag has no influence. Callers hold mutex_, except during construction.
void CountsManager::Bucket::recompute() {
  allExact = true;
  for (const auto& [account, flag] : exact.get()) allExact = allExact && flag;
}

// Takes no lock itself; both callers, CountsManager::total and isExact, already hold mutex_.
int CountsManager::Bucket::total() const {
  int sum = 0;
  for (const auto& [account, count] : counts.get()) sum += count;
  return sum;
}

// The key strings are where earlier runs left their values, so renaming one loses the counts saved
// under it. The store is passed on as an lvalue because every durable member needs it; only the
// centre is moved.
CountsManager::CountsManager(std::shared_ptr<NotificationCenter> center, std::shared_ptr<KvStore> store)
    : notificationCenter_(std::move(center)),
      active_("kscounts.active.defaults.key", "kscounts.active.exact.defaults.key", store),
      completed_("kscounts.completed.defaults.key", "kscounts.completed.exact.defaults.key", store),
      deleted_("kscounts.deleted.defaults.key", "kscounts.deleted.exact.defaults.key", store),
      sent_("kscounts.sent.defaults.key", "kscounts.sent.exact.defaults.key", store),
      listCounts_("kscounts.lists.counts.defaults.key", store, {}),
      listExact_("kscounts.lists.exact.defaults.key", store, {}),
      archiveAutoSwipe_("kscounts.archive.auto.swipe.defaults.key", store, 0),
      deleteAutoSwipe_("kscounts.delete.auto.swipe.defaults.key", store, 0),
      deferAutoSwipe_("kscounts.defer.auto.swipe.defaults.key", store, 0),
      listAutoSwipe_("kscounts.list.auto.swipe.defaults.key", store, 0) {}

// Called with mutex_ held. That works because posting only queues: an observer run inside this
// call would block as soon as it used a getter.
void CountsManager::post() {
  if (notificationCenter_) notificationCenter_->post_notification(kCountsUpdated, nullptr);
}

// Count, flag and allExact change under one lock, so a getter on another thread cannot see the new
// count with the old flag. Posts on every call, even when the values equal those already stored.
// Storing a flag, true or false, is also what marks the account as reported for movableBucket.
void CountsManager::setCount(Bucket& bucket, const std::string& accountID, int count, bool exact) {
  std::lock_guard<std::mutex> lock(mutex_);
  bucket.counts.set(accountID, count);
  bucket.exact.set(accountID, exact);
  bucket.recompute();
  post();
}

void CountsManager::setActiveCount(const std::string& accountID, int count, bool exact) {
  setCount(active_, accountID, count, exact);
}
void CountsManager::setCompletedCount(const std::string& accountID, int count, bool exact) {
  setCount(completed_, accountID, count, exact);
}
void CountsManager::setDeletedCount(const std::string& accountID, int count, bool exact) {
  setCount(deleted_, accountID, count, exact);
}
void CountsManager::setSentCount(const std::string& accountID, int count, bool exact) {
  setCount(sent_, accountID, count, exact);
}

void CountsManager::updateCounts(const jsonette::Json& counts, const std::string& accountID) {
  if (!counts.is_object() || accountID.empty()) return;
  using Setter = void (CountsManager::*)(const std::string&, int, bool);
  // Pointers to virtual methods still dispatch virtually, so a subclass that overrides a setter
  // sees the updates made from here as well.
  static const std::pair<const char*, Setter> kinds[] = {{"completed", &CountsManager::setCompletedCount},
                                                         {"active", &CountsManager::setActiveCount},
                                                         {"deleted", &CountsManager::setDeletedCount},
                                                         {"sent", &CountsManager::setSentCount}};
  // No lock is held in this loop because each setter locks for itself. Every kind stored posts
  // once, so a complete document posts four times.
  for (const auto& [key, setter] : kinds) {
    const jsonette::Json& entry = counts[key];
    std::optional<int32_t> count = countOf(entry["count"]);
    // A kind without a usable count keeps its earlier count and flag; it is not reset to 0.
    if (!count) continue;
    const bool exact = entry["exact"].is_bool() && entry["exact"].bool_value();
    (this->*setter)(accountID, *count, exact);
  }
  // Runs whatever the four kinds held. A document whose "lists" is not an array therefore empties
  // the account's list counts, unlike a missing kind above.
  updateListCounts(accountID, counts["lists"]);
}

// Builds both maps from scratch and then swaps them in, so a list the server no longer names
// disappears. Anything but an array leaves them empty. If a name occurs twice, the later usable
// element wins in both maps, which keeps count and flag from the same element.
void CountsManager::updateListCounts(const std::string& accountID, const jsonette::Json& lists) {
  std::lock_guard<std::mutex> lock(mutex_);
  CountMap counts;
  ExactMap exact;
  if (lists.is_array()) {
    for (const jsonette::Json& element : lists.array_items()) {
      const jsonette::Json& name = element["name"];
      std::optional<int32_t> count = countOf(element["count"]);
      if (!name.is_string() || !count) continue;
      counts[name.string_value()] = *count;
      exact[name.string_value()] = element["exact"].is_bool() && element["exact"].bool_value();
    }
  }
  listCounts_.set(accountID, std::move(counts));
  listExact_.set(accountID, std::move(exact));
}

// The inner block ends the lock before setActiveCount, which locks the same non-recursive mutex
// through setCount. An account without a flag is treated like an inexact one: the new count is
// ignored.
void CountsManager::updateActiveCountIfExact(const std::string& accountID, int count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto flag = active_.exact.get().find(accountID);
    if (flag == active_.exact.get().end() || !flag->second) return;
  }
  setActiveCount(accountID, count, true);
}

// The caller must hold mutex_ and keep holding it while using the returned pointer, which points
// at one of this object's own members.
CountsManager::Bucket* CountsManager::movableBucket(ItemState state, const std::string& accountID) {
  Bucket* bucket = nullptr;
  switch (state) {
    case ItemState::Inbox:
      bucket = &active_;
      break;
    case ItemState::Archive:
      bucket = &completed_;
      break;
    case ItemState::Trash:
      bucket = &deleted_;
      break;
    // States such as Later and List have no bucket here, so a move from Inbox to Later only lowers
    // the active count.
    default:
      return nullptr;
  }
  const bool reported = bucket->exact.get().count(accountID) != 0;
  // An empty snapshotAccount_ equals no account ID, so outside a snapshot even reported counts
  // move.
  if (reported && snapshotAccount_ == accountID) return nullptr;
  return bucket;
}

// Each side is decided separately. With 5 active and no completed count, Inbox to Archive leaves 4
// and 1. During a snapshot of an account whose active count alone is reported, the same move
// leaves 5 and 1. No flags are written, so an estimate stays unreported and allExact needs no
// recompute.
void CountsManager::updateCountsForStateChange(ItemState from, ItemState to, const std::string& accountID) {
  if (from == to) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (Bucket* bucket = movableBucket(from, accountID)) {
    auto count = bucket->counts.get().find(accountID);
    // A missing or zero count is left as it is, yet the target bucket below still gains one.
    if (count != bucket->counts.get().end() && count->second > 0)
      bucket->counts.set(accountID, count->second - 1);
  }
  if (Bucket* bucket = movableBucket(to, accountID)) {
    auto count = bucket->counts.get().find(accountID);
    bucket->counts.set(accountID, count == bucket->counts.get().end() ? 1 : count->second + 1);
  }
  post();
}

// Remembers a single account: a second call replaces the first, and one endSnapshot ends the
// bracket, so snapshots cannot be nested.
void CountsManager::beginSnapshot(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  snapshotAccount_ = accountID;
}

void CountsManager::endSnapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  snapshotAccount_.reset();
}

// Dropping flags can change the answer for the accounts that remain: once the only inexact account
// is gone, recompute turns allExact back to true. The auto-swipe totals are not per account and
// stay.
void CountsManager::removeCountsForAccount(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Bucket* bucket : {&active_, &completed_, &deleted_, &sent_}) {
    bucket->counts.erase(accountID);
    bucket->exact.erase(accountID);
    bucket->recompute();
  }
  listCounts_.erase(accountID);
  listExact_.erase(accountID);
  post();
}

// With the flags gone, updateActiveCountIfExact ignores every account until setActiveCount or
// resetActiveCountForAccount stores a flag again, while state changes start counting from nothing.
void CountsManager::clearActiveCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  active_.counts.clear();
  active_.exact.clear();
  active_.recompute();
  post();
}

// Unlike clearActiveCounts this leaves a true flag behind, so updateActiveCountIfExact keeps
// working for the account and a snapshot of it will not move the count.
void CountsManager::resetActiveCountForAccount(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_.counts.set(accountID, 0);
  active_.exact.set(accountID, true);
  active_.recompute();
  post();
}

// Posts once for the whole reset. snapshotAccount_ is left alone, so an open snapshot bracket
// stays open.
void CountsManager::clearAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Durable<int32_t>* total : {&archiveAutoSwipe_, &deleteAutoSwipe_, &deferAutoSwipe_, &listAutoSwipe_})
    *total = 0;
  for (Bucket* bucket : {&active_, &completed_, &deleted_, &sent_}) {
    bucket->counts.clear();
    bucket->exact.clear();
    bucket->recompute();
  }
  listCounts_.clear();
  listExact_.clear();
  post();
}

// The totals given replace the stored ones and are not added to them; a state that is absent or
// has an unusable value keeps its old total.
void CountsManager::processAutoSwipeCounts(const jsonette::Json& totals) {
  if (!totals.is_object()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : totals.object_items()) {
    std::optional<int32_t> total = countOf(value);
    if (!total) continue;
    // The key's leading decimal integer is an item state.
    switch (static_cast<ItemState>(std::strtol(key.c_str(), nullptr, 10))) {
      case ItemState::Later:
        deferAutoSwipe_ = *total;
        break;
      case ItemState::Archive:
        archiveAutoSwipe_ = *total;
        break;
      case ItemState::Trash:
        deleteAutoSwipe_ = *total;
        break;
      case ItemState::List:
        listAutoSwipe_ = *total;
        break;
      // A key without leading digits parses as 0 and ends here, as do states that have no
      // auto-swipe total.
      default:
        break;
    }
  }
}

int CountsManager::total(const Bucket& bucket) {
  std::lock_guard<std::mutex> lock(mutex_);
  return bucket.total();
}

// Flag and sum are read under one lock so that they belong together. A total of 0 counts as exact
// even when some flag is false.
bool CountsManager::isExact(const Bucket& bucket) {
  std::lock_guard<std::mutex> lock(mutex_);
  return bucket.allExact || bucket.total() == 0;
}

int CountsManager::totalActiveCount() { return total(active_); }
int CountsManager::totalCompletedCount() { return total(completed_); }
int CountsManager::totalDeletedCount() { return total(deleted_); }
int CountsManager::totalSentCount() { return total(sent_); }
// Rounds the finished sum, not each account: two accounts with 1234 each give 2468 and so 2500.
int CountsManager::totalSignificantActiveCount() { return roundToSignificantDigits(totalActiveCount(), 2); }
int CountsManager::totalSignificantCompletedCount() {
  return roundToSignificantDigits(totalCompletedCount(), 2);
}
int CountsManager::totalSignificantDeletedCount() { return roundToSignificantDigits(totalDeletedCount(), 2); }
int CountsManager::totalSignificantSentCount() { return roundToSignificantDigits(totalSentCount(), 2); }
bool CountsManager::activeIsExact() { return isExact(active_); }
bool CountsManager::completedIsExact() { return isExact(completed_); }
bool CountsManager::deletedIsExact() { return isExact(deleted_); }
bool CountsManager::sentIsExact() { return isExact(sent_); }

int CountsManager::activeCountForAccount(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto count = active_.counts.get().find(accountID);
  return count == active_.counts.get().end() ? 0 : count->second;
}

int CountsManager::totalSignificantActiveCountForAccount(const std::string& accountID) {
  return roundToSignificantDigits(activeCountForAccount(accountID), 2);
}

bool CountsManager::activeIsExactForAccount(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto flag = active_.exact.get().find(accountID);
  return flag != active_.exact.get().end() && flag->second;
}

// Rounds each inexact account before adding, so known counts keep their full precision: 1234 exact
// plus 1234 inexact gives 1234 + 1200 = 2434. A count without a flag is rounded too.
int CountsManager::accumulateActiveCountForAllAccounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  int sum = 0;
  for (const auto& [account, count] : active_.counts.get()) {
    auto flag = active_.exact.get().find(account);
    const bool exact = flag != active_.exact.get().end() && flag->second;
    sum += exact ? count : roundToSignificantDigits(count, 2);
  }
  return sum;
}

int CountsManager::totalListCountForList(const std::string& listName) {
  std::lock_guard<std::mutex> lock(mutex_);
  int sum = 0;
  for (const auto& [account, lists] : listCounts_.get()) {
    auto count = lists.find(listName);
    if (count != lists.end()) sum += count->second;
  }
  return sum;
}

int CountsManager::totalSignificantListCountForList(const std::string& listName) {
  return roundToSignificantDigits(totalListCountForList(listName), 2);
}

// Accounts that do not report the list are passed over here, whereas listIsExactForAccount answers
// false for them.
bool CountsManager::listIsExactForList(const std::string& listName) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [account, lists] : listExact_.get()) {
    auto flag = lists.find(listName);
    if (flag != lists.end() && !flag->second) return false;
  }
  return true;
}

bool CountsManager::listIsExactForAccount(const std::string& accountID, const std::string& listName) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto lists = listExact_.get().find(accountID);
  if (lists == listExact_.get().end()) return false;
  auto flag = lists->second.find(listName);
  return flag != lists->second.end() && flag->second;
}

int CountsManager::archiveAutoSwipeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return archiveAutoSwipe_.get();
}
int CountsManager::deleteAutoSwipeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return deleteAutoSwipe_.get();
}
int CountsManager::deferAutoSwipeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return deferAutoSwipe_.get();
}
int CountsManager::listAutoSwipeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return listAutoSwipe_.get();
}
// Reads all four under one lock instead of calling the getters above, which would each lock again
// and could mix totals from before and after an update.
int CountsManager::totalAutoSwipeCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return deleteAutoSwipe_.get() + archiveAutoSwipe_.get() + deferAutoSwipe_.get() + listAutoSwipe_.get();
}

int CountsManager::roundToSignificantDigits(int value, int digits) {
  // Zero has to leave first, because its logarithm is minus infinity and cannot be converted to an
  // int.
  if (value == 0) return 0;
  const int exponent = static_cast<int>(std::ceil(std::log10(std::fabs(static_cast<double>(value)))));
  if (exponent <= digits) return value;
  // The dropped digits are rounded off in integers: dividing by an inexact negative power of ten
  // and truncating turns 1,000,001 into 999,999.
  int64_t unit = 1;
  // One factor of ten for each digit to drop: 12345 has exponent 5, so two digits give unit 1000,
  // and (12345 + 500) / 1000 * 1000 = 12000.
  for (int i = digits; i < exponent; ++i) unit *= 10;
  // Widened to 64 bits because adding half a unit can pass the int range: 2147483647 + 50000000
  // does, although the result, 2100000000, fits again.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
  const int64_t rounded = (magnitude + unit / 2) / unit * unit;  // halves away from zero
  return static_cast<int>(value < 0 ? -rounded : rounded);
}

namespace {
// Shared by all the free functions below. They hand it pointers to virtual methods, so a subclass
// installed as the instance has its overrides called.
ProcessInstance<CountsManager> countsManagerInstance;
}  // namespace

void counts_manager_set_instance(std::shared_ptr<CountsManager> manager, const void* setter) {
  countsManagerInstance.set(std::move(manager), setter);
}

void counts_manager_set_active_count(const std::string& accountID, int count, bool exact) {
  countsManagerInstance.call(&CountsManager::setActiveCount, accountID, count, exact);
}
void counts_manager_set_completed_count(const std::string& accountID, int count, bool exact) {
  countsManagerInstance.call(&CountsManager::setCompletedCount, accountID, count, exact);
}
void counts_manager_set_deleted_count(const std::string& accountID, int count, bool exact) {
  countsManagerInstance.call(&CountsManager::setDeletedCount, accountID, count, exact);
}
void counts_manager_set_sent_count(const std::string& accountID, int count, bool exact) {
  countsManagerInstance.call(&CountsManager::setSentCount, accountID, count, exact);
}
void counts_manager_remove_counts_for_account(const std::string& accountID) {
  countsManagerInstance.call(&CountsManager::removeCountsForAccount, accountID);
}
void counts_manager_update_counts_for_state_change(ItemState from, ItemState to,
                                                   const std::string& accountID) {
  countsManagerInstance.call(&CountsManager::updateCountsForStateChange, from, to, accountID);
}
void counts_manager_begin_snapshot(const std::string& accountID) {
  countsManagerInstance.call(&CountsManager::beginSnapshot, accountID);
}
void counts_manager_end_snapshot() { countsManagerInstance.call(&CountsManager::endSnapshot); }
void counts_manager_clear_active_counts() { countsManagerInstance.call(&CountsManager::clearActiveCounts); }
void counts_manager_reset_active_count_for_account(const std::string& accountID) {
  countsManagerInstance.call(&CountsManager::resetActiveCountForAccount, accountID);
}
int counts_manager_total_active_count() {
  return countsManagerInstance.call(&CountsManager::totalActiveCount);
}
int counts_manager_total_significant_active_count() {
  return countsManagerInstance.call(&CountsManager::totalSignificantActiveCount);
}
// Answers false while no instance is set, whereas a manager without any counts answers true.
bool counts_manager_active_is_exact() { return countsManagerInstance.call(&CountsManager::activeIsExact); }
int counts_manager_total_completed_count() {
  return countsManagerInstance.call(&CountsManager::totalCompletedCount);
}
int counts_manager_total_significant_completed_count() {
  return countsManagerInstance.call(&CountsManager::totalSignificantCompletedCount);
}
bool counts_manager_completed_is_exact() {
  return countsManagerInstance.call(&CountsManager::completedIsExact);
}
int counts_manager_total_deleted_count() {
  return countsManagerInstance.call(&CountsManager::totalDeletedCount);
}
int counts_manager_total_significant_deleted_count() {
  return countsManagerInstance.call(&CountsManager::totalSignificantDeletedCount);
}
bool counts_manager_deleted_is_exact() { return countsManagerInstance.call(&CountsManager::deletedIsExact); }
int counts_manager_total_sent_count() { return countsManagerInstance.call(&CountsManager::totalSentCount); }
int counts_manager_total_significant_sent_count() {
  return countsManagerInstance.call(&CountsManager::totalSignificantSentCount);
}
bool counts_manager_sent_is_exact() { return countsManagerInstance.call(&CountsManager::sentIsExact); }
int counts_manager_active_count_for_account(const std::string& accountID) {
  return countsManagerInstance.call(&CountsManager::activeCountForAccount, accountID);
}
int counts_manager_total_significant_active_count_for_account(const std::string& accountID) {
  return countsManagerInstance.call(&CountsManager::totalSignificantActiveCountForAccount, accountID);
}
int counts_manager_accumulate_active_count_for_all_accounts() {
  return countsManagerInstance.call(&CountsManager::accumulateActiveCountForAllAccounts);
}
bool counts_manager_active_is_exact_for_account(const std::string& accountID) {
  return countsManagerInstance.call(&CountsManager::activeIsExactForAccount, accountID);
}
int counts_manager_total_list_count_for_list(const std::string& listName) {
  return countsManagerInstance.call(&CountsManager::totalListCountForList, listName);
}
int counts_manager_total_significant_list_count_for_list(const std::string& listName) {
  return countsManagerInstance.call(&CountsManager::totalSignificantListCountForList, listName);
}
// Here too a missing instance gives false, while a manager in which no account reports the list
// gives true.
bool counts_manager_list_is_exact_for_list(const std::string& listName) {
  return countsManagerInstance.call(&CountsManager::listIsExactForList, listName);
}

}  // namespace libkestrun
