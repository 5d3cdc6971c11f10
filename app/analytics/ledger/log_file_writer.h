// The ledger's current log file, "logfile_current" in the log folder, and the loop that appends to
// it. Producers on any thread queue text messages; the loop appends each message and the
// delimiter through a gzip stream and finishes the stream (Z_FINISH) whenever the queue runs dry,
// so the file is a chain of complete gzip streams, readable after a crash at any point. It closes
// the file (a rotation) and hands it to the delegate when:
//   - size: the uncompressed bytes would pass the maximum file size (a message larger than the
//     limit is written whole and the file closed right after it);
//   - time: the flush interval has run out since the last rotation (kept in the model, so the
//     schedule carries over restarts; a clock that went back gives the full interval);
//   - force: a forced deadline falls due (a later force never postpones an earlier one).
// An empty file is never handed on: its rotation only restarts the flush schedule.
//
// Hand-off: the first message of a burst wakes the loop, which lets the rest gather for a
// millisecond (real time) before it takes the whole queue; later messages of the burst wake
// nobody. Producers copy each message into one queue buffer with a list of sizes, which the loop
// swaps with its own and back; both keep their capacity, so a steady flow allocates nothing, and
// memory is freed on the thread that took it (buffers that one large burst grew past 1 MiB are
// let go of by the loop once written).
//
// At start, text after the last whole delimiter (a record a crash cut short) is dropped; every
// earlier record stays. The file is not rotated at stop: the next start continues it.
//
// States: not started; running (waiting or writing); ended (stopped with an empty queue, or the
// file could not be opened: later messages are dropped, the first drop logged).
//
// Threads: `run` on the writer's own thread; the rest on any. `mutex_` guards the stopped, ended
// and forced flags, both deadlines, the queue and the drop note; the file, its size and size
// rotations belong to the writer's thread. Deadline rotations run with `mutex_` held, so the
// delegate may be called under it and must never call back into the writer. Lock order: writer,
// uploader, model.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/analytics/ledger/clock.h"
#include "app/analytics/ledger/ledger_log.h"
#include "app/analytics/ledger/ledger_model.h"

namespace libledger {

class LogFileWriterDelegate {
 public:
  virtual ~LogFileWriterDelegate() = default;
  // The writer has closed the file at `path`; when this returns the file must have been moved
  // away, since the writer then makes the path anew, empty. Called on the writer's thread.
  virtual void log_file_closed(const std::string& path) = 0;
};

class LogFileWriter {
 public:
  // `model` and `delegate` are not owned and outlive the writer. A flush interval of 0 or less
  // closes no file by time; a maximum file size of 0 or less none by size.
  LogFileWriter(LedgerModel* model, const std::string& folder, std::string delimiter, int64_t flush_interval_s,
                int64_t max_file_size, LogFileWriterDelegate* delegate, std::shared_ptr<Clock> clock = nullptr,
                LogFunction log = nullptr);
  ~LogFileWriter();
  LogFileWriter(const LogFileWriter&) = delete;
  LogFileWriter& operator=(const LogFileWriter&) = delete;

  // Queues a copy of the message.
  void log(std::string_view message);
  // Closes the current file within `delay_ns` (0 or less: at once).
  void force_upload(int64_t delay_ns);
  void unforce_upload();
  // The loop writes what is queued, then ends.
  void stop();
  // The writer loop; returns when stopped, or at once when the file cannot be opened. Called once.
  void run();

 private:
  // Drops a record a crash cut short; sets `size_` to the bytes kept.
  void trim_current_file();
  // Appends one record, rotating by size before or after it; sets `failed` when a rotation fails.
  void write_message(std::string_view message, bool* failed);
  // A size rotation: the file, then the flush schedule under mutex_.
  bool rotate_by_size();
  // Closes, hands on and reopens a non-empty current file; false when it cannot be reopened.
  bool rotate_file();
  // Restarts the flush schedule and records the rotation time. Caller holds mutex_.
  void restart_flush_schedule();
  // The deadline the loop waits for. Caller holds mutex_.
  int64_t next_deadline() const;

  LedgerModel* const model_;
  LogFileWriterDelegate* const delegate_;
  const std::shared_ptr<Clock> clock_;
  const LogFunction log_;
  const std::string delimiter_;
  const std::string path_;
  const bool flush_enabled_;
  const int64_t flush_interval_ns_;
  const int64_t max_file_size_;

  std::mutex mutex_;
  std::condition_variable wake_;
  // The queue (see the hand-off above): the messages' bytes one after another, and their sizes.
  std::string queued_text_;
  std::vector<size_t> queued_sizes_;
  bool stopped_ = false;
  bool ended_ = false;
  bool drop_noted_ = false;
  bool forced_ = false;
  int64_t forced_deadline_ns_ = 0;
  int64_t flush_deadline_ns_ = 0;

  // The writer's thread alone.
  gzFile file_ = nullptr;
  int64_t size_ = 0;     // uncompressed bytes of the current file
  bool unfinished_ = false;  // bytes written since the last finished gzip stream
};

}  // namespace libledger
