/*
 * Takes closed log files from the writer's thread and posts them from its own, with a queue of
 * paths between the two. The model holds the URL for a path, so the loop looks the path up again
 * before every attempt, and a missing entry means the file was given up. Closing a file renames,
 * queues, records and applies the budget under one hold of `mutex_`, which keeps the loop from
 * seeing a half-registered file. The start scan has to finish before closed files are taken in,
 * unless the uploader is stopped.
 */
#include "app/analytics/ledger/log_file_uploader.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/analytics/ledger/file_functions.h"
#include "app/analytics/ledger/upload_log_file.h"

namespace libledger {

namespace {

constexpr uint32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kNameTimeModulus = 1000000000000;

bool begins_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// rename(2) that fails with EEXIST instead of replacing; through a link where the file system
// has no such rename.
int rename_no_replace(const std::string& from, const std::string& to) {
  // EINVAL is the answer of a file system that lacks the no-replace flag. link(2) then gives the
  // same guarantee, failing with EEXIST when the target exists, which is the errno `give_name`
  // tests for.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  return unlink(from.c_str());
}

// "up_" + the "%.12lld%.4d" text of the second and the sequence modulo 1000.
std::string closed_file_name(int64_t second, uint64_t sequence) {
  // Zero padding makes byte order equal time order, which the sort in `start_scan` relies on.
  // Second 1700000000 with sequence 7 gives "up_0017000000000007"; sequence 1000 wraps to 0000.
  char name[40];
  std::snprintf(name, sizeof(name), "up_%.12lld%.4d", static_cast<long long>(second), static_cast<int>(sequence % 1000));
  return name;
}

// A file that cannot be examined counts as 0 bytes, so an entry whose file is missing takes
// nothing from the budget.
int64_t file_size(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

}  // namespace

LogFileUploader::LogFileUploader(LedgerModel* model, std::string folder, UrlCallback url_callback,
                                 LedgerSettings settings)
    : model_(model),
      folder_(std::move(folder)),
      url_callback_(std::move(url_callback)),
      settings_(std::move(settings)),
      clock_(clock_or_system(settings_.clock)),
      log_(log_or_stderr(settings_.log)) {
  // The state must stay within 1 to kModulus - 1. Zero would multiply to zero for good, so a seed
  // that is a multiple of the modulus becomes 1.
  const uint64_t seed = settings_.seed ? *settings_.seed : static_cast<uint64_t>(clock_->wall_ms() / 1000);
  random_state_ = static_cast<uint32_t>(seed % kModulus);
  if (random_state_ == 0) random_state_ = 1;
}

void LogFileUploader::run() {
  start_scan();
  for (;;) {
    std::string path;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (queue_.empty() && !stopped_) clock_->wait(wake_, lock, Clock::kNever);
      // Checked before the queue is touched, so a stop leaves the queued files on disk instead of
      // draining them.
      if (stopped_) return;
      path = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!upload(path)) return;
  }
}

bool LogFileUploader::upload(const std::string& path) {
  // The back-off is local to one file, so the next file begins at the base again. A base of 1000
  // with a cap of 5000 gives the bounds 1000, 2000, 4000, 5000, 5000.
  for (int64_t backoff = settings_.backoff_base_ms;; backoff = std::min(2 * backoff, settings_.backoff_cap_ms)) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!reachable_ && !stopped_) clock_->wait(wake_, lock, Clock::kNever);
      if (stopped_) return false;
    }
    std::optional<LogFileInfo> entry = model_->find_log_file(path);
    if (!entry) {  // given up meanwhile (the pending files' budget)
      unlink_file(path);
      return true;
    }
    if (settings_.accepts_upload_url && !settings_.accepts_upload_url(entry->upload_url)) {
      log_("Ledger: leaving " + path + " for " + entry->upload_url);
      // True moves the loop on to the next path. File and entry both stay, and this run does not
      // queue the path again.
      return true;
    }
    const bool gzip = begins_with(last_path_component(path), "up_");
    const int result = upload_log_file(entry->upload_url, path, gzip, &cancel_, log_);
    // These results are final, since repeating the request would not help. A 503 or a negative
    // transfer error goes on to the back-off below.
    if (result == 200 || (result >= 400 && result <= 499) || result == kUploadFileGone) {
      unlink_file(path);
      try {
        model_->remove_log_file(path);
      } catch (const ledger_model_exc&) {
        note_save_failure();
      }
      return true;
    }
    // The product needs 64 bits before the modulo. From state 1 the next state is 48271, which
    // under a back-off of 30000 gives a delay of 18271 ms.
    random_state_ = static_cast<uint32_t>(static_cast<uint64_t>(random_state_) * 48271 % kModulus);
    const int64_t delay_ms = backoff > 0 ? random_state_ % backoff : 0;
    const int64_t deadline = clock_->monotonic_ns() + delay_ms * 1000000;
    // `wake_` also signals new files and a returning network, so the wait repeats until the
    // deadline has really passed or a stop comes.
    std::unique_lock<std::mutex> lock(mutex_);
    while (clock_->monotonic_ns() < deadline && !stopped_) clock_->wait(wake_, lock, deadline);
    if (stopped_) return false;
  }
}

void LogFileUploader::start_scan() {
  std::vector<std::string> names;
  for (std::string& name : list_directory(folder_)) {
    if (begins_with(name, "up_") || begins_with(name, "upload_")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& name : names) queue_.push_back(join_path(folder_, name));
  // Names given in the scan's own second continue after the adopted files: with 3 of them, a file
  // closed in that second tries sequence 4 first. In a later second the count starts at 0.
  last_name_time_ = clock_->wall_ms() / 1000 % kNameTimeModulus;
  sequence_ = names.size();
  ready_ = true;
  wake_.notify_all();
}

void LogFileUploader::log_file_closed(const std::string& path) {
  // Waiting for the scan keeps a freshly renamed file from being both listed by it and queued
  // here. The lock is then held to the end: if the loop could pop the path before `add_log_file`,
  // it would find no entry and delete the file.
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ready_ && !stopped_) clock_->wait(wake_, lock, Clock::kNever);
  const int64_t t = clock_->wall_ms() / 1000 % kNameTimeModulus;
  sequence_ = t == last_name_time_ ? sequence_ + 1 : 0;
  last_name_time_ = t;
  std::string new_path = give_name(path);
  if (!new_path.empty()) {
    queue_.push_back(new_path);
    wake_.notify_all();
  } else {
    // Recorded all the same: its number is taken, and the next start drops the entry.
    new_path = join_path(folder_, closed_file_name(t, sequence_));
  }
  const std::string url = next_upload_url();
  try {
    model_->add_log_file(new_path, url);
  } catch (const ledger_model_exc&) {
    note_save_failure();
  }
  keep_within_budget();
}

std::string LogFileUploader::give_name(const std::string& path) {
  // A second has 1000 distinct names, so 1000 attempts try each once. On success `sequence_` stays
  // at the number used, and the next file of that second starts one above it.
  for (int attempt = 0; attempt < 1000; ++attempt, ++sequence_) {
    const std::string new_path = join_path(folder_, closed_file_name(last_name_time_, sequence_));
    if (rename_no_replace(path, new_path) == 0) return new_path;
    if (errno != EEXIST) {
      log_("Ledger: could not rename " + path + " to " + new_path + ": " + std::strerror(errno));
      return "";
    }
  }
  log_("Ledger: no free name for " + path);
  return "";
}

// Works from the front of the model's list. With a limit of 100 and files of 50, 40 and 30 bytes,
// the total of 120 drops to 70 after the first deletion. `queue_` is not touched; `upload` notices
// the missing entry or file by itself.
void LogFileUploader::keep_within_budget() {
  if (settings_.max_pending_bytes <= 0) return;
  std::vector<LogFileInfo> pending = model_->log_file_info_list();
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const LogFileInfo& info : pending) total += sizes.emplace_back(file_size(info.file_path));
  size_t deleted = 0;
  int64_t freed = 0;
  // The newest file stays whatever its size.
  for (size_t i = 0; i + 1 < pending.size() && total > settings_.max_pending_bytes; ++i) {
    unlink_file(pending[i].file_path);
    try {
      model_->remove_log_file(pending[i].file_path);
    } catch (const ledger_model_exc&) {
      note_save_failure();
    }
    total -= sizes[i];
    freed += sizes[i];
    ++deleted;
  }
  if (deleted > 0) {
    log_("Ledger: deleted " + std::to_string(deleted) + " pending log files (" + std::to_string(freed) +
         " bytes) past the limit of " + std::to_string(settings_.max_pending_bytes) + " bytes");
  }
}

void LogFileUploader::set_reachable() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reachable_) {
    reachable_ = true;
    wake_.notify_all();
  }
}

void LogFileUploader::set_unreachable() {
  std::lock_guard<std::mutex> lock(mutex_);
  // No wake-up is needed, as no wait ends on the network going away.
  reachable_ = false;
}

void LogFileUploader::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_) {
    stopped_ = true;
    // Atomic because the transfer polls it without `mutex_`.
    cancel_ = true;
    wake_.notify_all();
  }
}

std::string LogFileUploader::next_upload_url() {
  try {
    model_->increment_log_file_count();
  } catch (const ledger_model_exc&) {
    note_save_failure();
  }
  // `log_file_closed` gets here holding `mutex_`, so the callback must not call back into `stop`,
  // `set_reachable` or anything else that locks it.
  return url_callback_(model_->log_file_count());
}

void LogFileUploader::note_save_failure() { log_("Ledger: could not save " + model_->model_file_path()); }

}  // namespace libledger
