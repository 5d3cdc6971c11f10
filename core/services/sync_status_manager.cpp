/*
 * Turns changes in two persisted send counters and a set of account ids into notifications. A
 * started send raises both counters; an ended one lowers only the first, and when that reaches 0
 * the second is reported as the burst's total and zeroed. The archive-all set reports just its
 * edges, from empty to filled and back. The methods that touch this state hold mutex_ while they
 * post, whereas the new-mail threshold works apart from it as a single atomic. The free functions
 * at the end forward to one process-wide instance.
 */
#include "core/services/sync_status_manager.h"

#include "core/foundation/process_instance.h"

namespace libkestrun {

SyncStatusManager::SyncStatusManager(std::shared_ptr<NotificationCenter> center,
                                     std::shared_ptr<KvStore> store)
    : notificationCenter_(std::move(center)),
      currentlySending_("sync.status.manager.num.currently.sending", store, 0),
      displayedSending_("sync.status.manager.num.displayed.sending", store, 0) {
  archiveAll_.max_load_factor(1.0);
  // A count stored negative by an older build would keep the sent status from ever being posted.
  if (currentlySending_.get() < 0) currentlySending_ = 0;
}

void SyncStatusManager::post(const std::string& name, const jsonette::Json& payload) {
  if (notificationCenter_) notificationCenter_->post_notification(name, payload);
}

// Must not take mutex_, here or in an override: the send and archive-all methods call it with that
// non-recursive mutex held, so locking again would deadlock.
void SyncStatusManager::postStatus(const std::string& name, int primaryCount, int secondaryCount) {
  if (primaryCount < 0 && secondaryCount < 0) {
    post(name, nullptr);
    return;
  }
  jsonette::Json::object payload;
  // Zero is a real value and stays in: (0, 0) from the archive-all methods sends both members,
  // while (3, -1) from the send methods sends only primaryCount 3.
  if (primaryCount >= 0) payload["primaryCount"] = primaryCount;
  if (secondaryCount >= 0) payload["secondaryCount"] = secondaryCount;
  post(name, jsonette::Json(std::move(payload)));
}

void SyncStatusManager::postGenericMessage(const std::string& text) {
  post(kSyncGenericMessage, jsonette::Json::object{{"genericMessage", text}});
}

void SyncStatusManager::startedSendingMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The read and the write are separate operations on the stored value; the lock keeps two threads
  // from both reading 1 and both storing 2.
  currentlySending_ = currentlySending_.get() + 1;
  displayedSending_ = displayedSending_.get() + 1;
  postStatus(kSyncSendingMessages, displayedSending_.get(), -1);
}

void SyncStatusManager::finishedSendingMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (currentlySending_.get() <= 0) return;
  // Only this counter falls. Two starts give 2 and 2, one end 1 and 2, another start 2 and 3; two
  // more ends reach 0 and 3, so the sent status carries 3.
  currentlySending_ = currentlySending_.get() - 1;
  if (currentlySending_.get() != 0) return;
  postStatus(kSyncSentMessages, displayedSending_.get(), -1);
  // Zeroed after the post, which reads it; the other order would report 0.
  displayedSending_ = 0;
}

void SyncStatusManager::repostSendingStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (displayedSending_.get() > 0) postStatus(kSyncSendingMessages, displayedSending_.get(), -1);
}

void SyncStatusManager::archiveAllStarted(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken before the insert, so a second account, or a repeated start of the same one, posts
  // nothing. The set keeps an id once, so one finish ends even a repeated start.
  const bool wasEmpty = archiveAll_.empty();
  archiveAll_.insert(accountID);
  if (wasEmpty) postStatus(kSyncArchiveAllOngoing, 0, 0);
}

void SyncStatusManager::archiveAllFinished(const std::string& accountID) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without this test, finishing an account on an already empty set, for example after reset,
  // would post a completion for nothing.
  const bool hadMembers = !archiveAll_.empty();
  archiveAll_.erase(accountID);
  if (hadMembers && archiveAll_.empty()) postStatus(kSyncArchiveAllComplete, 0, 0);
}

bool SyncStatusManager::isArchiveAllOngoing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !archiveAll_.empty();
}

void SyncStatusManager::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  currentlySending_ = 0;
  displayedSending_ = 0;
  archiveAll_.clear();
}

int64_t SyncStatusManager::updateNewEmailTimestampThreshold(int64_t newestThreadTimestamp) {
  // Needs no mutex because no other field has to agree with it. The value is replaced as given,
  // even by a lower one.
  newEmailTimestampThreshold_ = newestThreadTimestamp;
  return newestThreadTimestamp;
}

bool SyncStatusManager::isNewEmailTimestamp(int64_t timestamp) {
  if (timestamp == 0) return false;
  // Loaded once, so both tests below use the same threshold even if another thread replaces it in
  // between.
  const int64_t threshold = newEmailTimestampThreshold_;
  // With a threshold of 1000, the times 1000 and 1001 are new and 999 is not.
  return threshold == 0 || timestamp >= threshold;
}

namespace {
ProcessInstance<SyncStatusManager> syncStatusManagerInstance;
}  // namespace

void sync_status_manager_set_instance(std::shared_ptr<SyncStatusManager> manager, const void* setter) {
  syncStatusManagerInstance.set(std::move(manager), setter);
}

void sync_status_manager_post_status(const std::string& name, int primaryCount, int secondaryCount) {
  syncStatusManagerInstance.call(&SyncStatusManager::postStatus, name, primaryCount, secondaryCount);
}

void sync_status_manager_post_generic_message(const std::string& text) {
  syncStatusManagerInstance.call(&SyncStatusManager::postGenericMessage, text);
}

void sync_status_manager_started_sending_message() {
  syncStatusManagerInstance.call(&SyncStatusManager::startedSendingMessage);
}

void sync_status_manager_finished_sending_message() {
  syncStatusManagerInstance.call(&SyncStatusManager::finishedSendingMessage);
}

void sync_status_manager_archive_all_started(const std::string& accountID) {
  syncStatusManagerInstance.call(&SyncStatusManager::archiveAllStarted, accountID);
}

void sync_status_manager_archive_all_finished(const std::string& accountID) {
  syncStatusManagerInstance.call(&SyncStatusManager::archiveAllFinished, accountID);
}

bool sync_status_manager_is_archive_all_ongoing() {
  return syncStatusManagerInstance.call(&SyncStatusManager::isArchiveAllOngoing);
}

void sync_status_manager_reset() { syncStatusManagerInstance.call(&SyncStatusManager::reset); }

int64_t sync_status_manager_update_new_email_timestamp_threshold(int64_t newestThreadTimestamp) {
  return syncStatusManagerInstance.call(&SyncStatusManager::updateNewEmailTimestampThreshold,
                                        newestThreadTimestamp);
}

bool sync_status_manager_is_new_email_timestamp(int64_t timestamp) {
  return syncStatusManagerInstance.call(&SyncStatusManager::isNewEmailTimestamp, timestamp);
}

}  // namespace libkestrun
