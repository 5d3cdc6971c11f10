// The writer's delegate and the ledger's uploader. A closed log file is renamed "up_" + the
// "%.12lld%.4d" text of the wall-clock second (modulo 10^12) and a sequence within that second
// (modulo 1000), queued, and recorded in the model with the URL of its number. The upload loop
// posts the queued files one at a time in order: a file whose upload ended for good (200, 4xx, or
// gone) is deleted and dropped from the model; any other result is retried for the same file after
// a random delay (Park-Miller, multiplier 48271) below a back-off that doubles from the base to
// the cap. A file recorded for a URL the settings do not accept is passed over and kept. Files
// named "upload_..." are adopted at start and posted without content-encoding.
//
// A closed file never replaces another: a name in use (a wall clock set back) takes the next
// sequence number. Pending files are kept within `max_pending_bytes`: past it the oldest are
// deleted with their entries, files kept for another URL included, and the loop skips a queued
// path the model no longer knows.
//
// States: constructed (a closing file waits for the start scan); ready; then idle, waiting for
// the network, uploading, backing off; stopped (final). `stop` ends a request in progress at once;
// its file stays, for the next start.
//
// Threads: `run` on the uploader's own thread (start scan, loop, requests); `log_file_closed` on
// the writer's (perhaps under the writer's mutex); the rest on any. `mutex_` guards the queue, the
// three flags, the last name time and the sequence; requests, deletions and the loop's model calls
// run without it. Lock order: writer, uploader, model.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "app/analytics/ledger/ledger_model.h"
#include "app/analytics/ledger/ledger_settings.h"
#include "app/analytics/ledger/log_file_writer.h"

namespace libledger {

class LogFileUploader : public LogFileWriterDelegate {
 public:
  // `model` is not owned and outlives the uploader. Touches no file.
  LogFileUploader(LedgerModel* model, std::string folder, UrlCallback url_callback, LedgerSettings settings = {});
  ~LogFileUploader() override = default;
  LogFileUploader(const LogFileUploader&) = delete;
  LogFileUploader& operator=(const LogFileUploader&) = delete;

  // The start scan, then the upload loop; returns when stopped. Called once.
  void run();
  void log_file_closed(const std::string& path) override;
  void set_reachable();
  // An upload in progress goes on; the next one waits.
  void set_unreachable();
  void stop();
  // Counts one more closed file and answers its URL.
  std::string next_upload_url();

 private:
  void start_scan();
  // Uploads one queued file until it is done for good; false when stopped.
  bool upload(const std::string& path);
  // Renames the closed file to a free "up_" name; the new path, or empty when the rename failed.
  // Caller holds mutex_.
  std::string give_name(const std::string& path);
  // Deletes the oldest pending files past the budget. Caller holds mutex_.
  void keep_within_budget();
  // Logs a failed model save; the in-memory state stays changed and the thread goes on.
  void note_save_failure();

  LedgerModel* const model_;
  const std::string folder_;
  const UrlCallback url_callback_;
  const LedgerSettings settings_;
  const std::shared_ptr<Clock> clock_;
  const LogFunction log_;
  uint32_t random_state_;  // the uploader's thread alone
  std::atomic<bool> cancel_{false};  // set with stopped_, read by a request in progress

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopped_ = false;
  bool ready_ = false;
  bool reachable_ = true;
  int64_t last_name_time_ = 0;
  uint64_t sequence_ = 0;
};

}  // namespace libledger
