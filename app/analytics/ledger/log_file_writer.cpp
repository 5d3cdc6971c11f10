#include "app/analytics/ledger/log_file_writer.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "app/analytics/ledger/file_functions.h"

namespace libledger {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
// Longer intervals are taken as this one (about 31 years), and negative ones (no flush) as 0, so
// that neither the interval nor a deadline overflows.
constexpr int64_t kMaxIntervalSeconds = 1000000000;
// How long the first message of a burst waits for the rest (real time, whatever the clock).
constexpr std::chrono::milliseconds kGatherTime{1};
// A burst buffer larger than this is let go of once written, not kept for the next burst.
constexpr size_t kKeptBurstCapacity = 1u << 20;

int64_t add_saturating(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? Clock::kNever - 1 : -Clock::kNever;
  return std::min(sum, Clock::kNever - 1);
}

// Writes all of `text`; errors of gzip writes are ignored, as the file is best effort.
void write_all(gzFile file, std::string_view text) {
  constexpr size_t kChunk = 1u << 30;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    gzwrite(file, text.data() + at, static_cast<unsigned>(std::min(kChunk, text.size() - at)));
  }
}

}  // namespace

LogFileWriter::LogFileWriter(LedgerModel* model, const std::string& folder, std::string delimiter,
                             int64_t flush_interval_s, int64_t max_file_size, LogFileWriterDelegate* delegate,
                             std::shared_ptr<Clock> clock, LogFunction log)
    : model_(model),
      delegate_(delegate),
      clock_(clock_or_system(std::move(clock))),
      log_(log_or_stderr(std::move(log))),
      delimiter_(std::move(delimiter)),
      path_(folder + "/logfile_current"),
      flush_enabled_(flush_interval_s > 0),
      flush_interval_ns_(std::clamp(flush_interval_s, int64_t{0}, kMaxIntervalSeconds) * kNanosPerSecond),
      max_file_size_(max_file_size) {}

LogFileWriter::~LogFileWriter() {
  if (file_) gzclose(file_);
}

void LogFileWriter::log(std::string_view message) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_) {
    const bool first = !drop_noted_;
    drop_noted_ = true;
    lock.unlock();
    if (first) log_("Ledger: the log file cannot be written; messages are dropped");
    return;
  }
  // The loop takes the whole queue each time it wakes and waits only when the queue is empty, so
  // only the first message of a burst wakes it; and only once the lock is let go, so that it does
  // not wake just to wait for the lock.
  const bool was_empty = queued_sizes_.empty();
  // The size first, taken back if the bytes cannot be added: a size without its bytes, or bytes
  // without a size, would shift every later record of the burst.
  queued_sizes_.push_back(message.size());
  try {
    queued_text_.append(message);
  } catch (...) {
    queued_sizes_.pop_back();
    throw;
  }
  lock.unlock();
  if (was_empty) wake_.notify_one();
}

void LogFileWriter::force_upload(int64_t delay_ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t candidate = add_saturating(clock_->monotonic_ns(), delay_ns);
  if (!forced_ || candidate < forced_deadline_ns_) {
    forced_ = true;
    forced_deadline_ns_ = candidate;
    wake_.notify_all();
  }
}

void LogFileWriter::unforce_upload() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (forced_) {
    forced_ = false;
    wake_.notify_all();
  }
}

void LogFileWriter::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_) {
    stopped_ = true;
    wake_.notify_all();
  }
}

void LogFileWriter::run() {
  trim_current_file();
  file_ = gzopen(path_.c_str(), "ab");
  std::unique_lock<std::mutex> lock(mutex_);
  if (file_ && flush_enabled_) {
    const int64_t last = model_->last_flush_time_utc_ms();
    if (last <= 0) {
      restart_flush_schedule();
    } else {
      const int64_t interval_ms = flush_interval_ns_ / 1000000;
      const int64_t elapsed_ms = clock_->wall_ms() - last;
      const int64_t remaining_ms = elapsed_ms < 0 ? interval_ms : std::clamp(interval_ms - elapsed_ms, int64_t{0}, interval_ms);
      flush_deadline_ns_ = clock_->monotonic_ns() + remaining_ms * 1000000;
    }
  }
  bool failed = file_ == nullptr;
  std::string burst_text;
  std::vector<size_t> burst_sizes;
  while (!failed) {
    if (queued_sizes_.empty()) {
      if (unfinished_) {
        // The end of a burst: finish the gzip stream, so that everything so far reads back whole.
        lock.unlock();
        gzflush(file_, Z_FINISH);
        unfinished_ = false;
        lock.lock();
      }
      while (queued_sizes_.empty() && !stopped_ && !failed) {
        const int64_t deadline = next_deadline();
        clock_->wait(wake_, lock, deadline);
        if (deadline == Clock::kNever || clock_->monotonic_ns() < deadline) continue;
        failed = !rotate_file();
        if (failed) break;
        if (flush_enabled_) restart_flush_schedule();
        forced_ = false;
      }
      if (failed || queued_sizes_.empty()) break;  // failed, or stopped with nothing left to write
      // Woken by the first message of a burst: let the rest of it gather before taking the
      // queue. Producers that find the queue non-empty wake nobody, so a burst costs its
      // producers one wake and the file one finished stream, not one of each per message.
      wake_.wait_for(lock, kGatherTime, [this] { return stopped_; });
    }
    // Everything queued is taken at once, so producers meet the lock once per burst, not once
    // per message; the messages are written in order as before.
    burst_text.swap(queued_text_);
    burst_sizes.swap(queued_sizes_);
    lock.unlock();
    size_t at = 0;
    for (const size_t size : burst_sizes) {
      if (!failed) write_message(std::string_view(burst_text).substr(at, size), &failed);
      at += size;
    }
    // Kept for the next burst but when one large burst left outsized buffers behind.
    if (burst_text.capacity() > kKeptBurstCapacity) std::string().swap(burst_text);
    if (burst_sizes.capacity() > kKeptBurstCapacity / sizeof(size_t)) std::vector<size_t>().swap(burst_sizes);
    burst_text.clear();
    burst_sizes.clear();
    lock.lock();
  }
  ended_ = true;
  std::string().swap(queued_text_);
  std::vector<size_t>().swap(queued_sizes_);
  lock.unlock();
  if (file_) gzclose(file_);
  file_ = nullptr;
}

void LogFileWriter::trim_current_file() {
  std::string text;
  if (read_gzip_file(path_, &text) != 0) return;
  size_t keep = text.size();
  if (!delimiter_.empty()) {
    size_t last = text.rfind(delimiter_);
    keep = last == std::string::npos ? 0 : last + delimiter_.size();
  }
  text.resize(keep);
  size_ = static_cast<int64_t>(keep);
  // Rewritten through a temporary file and a rename, so that a crash meanwhile loses no record;
  // always, because a stream a crash cut short would swallow what is appended after it.
  const std::string temporary = path_ + ".tmp";
  gzFile out = gzopen(temporary.c_str(), "wb");
  if (!out) return;
  write_all(out, text);
  if (gzclose(out) != Z_OK || rename(temporary.c_str(), path_.c_str()) != 0) {
    log_("Ledger: could not rewrite " + path_ + "; appending to it as it is");
    unlink(temporary.c_str());
  }
}

void LogFileWriter::write_message(std::string_view message, bool* failed) {
  const int64_t n = static_cast<int64_t>(message.size() + delimiter_.size());
  if (max_file_size_ > 0 && size_ > 0 && size_ + n > max_file_size_ && !rotate_by_size()) {
    *failed = true;
    return;
  }
  write_all(file_, message);
  write_all(file_, delimiter_);
  size_ += n;
  unfinished_ = true;
  if (max_file_size_ > 0 && size_ > max_file_size_ && !rotate_by_size()) *failed = true;
}

bool LogFileWriter::rotate_by_size() {
  if (!rotate_file()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (flush_enabled_) restart_flush_schedule();
  return true;
}

bool LogFileWriter::rotate_file() {
  if (size_ <= 0) return true;
  gzclose(file_);
  file_ = nullptr;
  delegate_->log_file_closed(path_);
  size_ = 0;
  unfinished_ = false;
  file_ = gzopen(path_.c_str(), "wb");
  if (!file_) log_("Ledger: could not reopen " + path_ + "; the writer ends");
  return file_ != nullptr;
}

void LogFileWriter::restart_flush_schedule() {
  flush_deadline_ns_ = clock_->monotonic_ns() + flush_interval_ns_;
  try {
    model_->set_last_flush_time_utc_ms(clock_->wall_ms());
  } catch (const ledger_model_exc&) {
    log_("Ledger: could not save " + model_->model_file_path());
  }
}

int64_t LogFileWriter::next_deadline() const {
  if (flush_enabled_ && forced_) return std::min(forced_deadline_ns_, flush_deadline_ns_);
  if (flush_enabled_) return flush_deadline_ns_;
  if (forced_) return forced_deadline_ns_;
  return Clock::kNever;
}

}  // namespace libledger
