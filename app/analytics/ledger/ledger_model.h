// The ledger's small persistent state, the file "ledger_model.info" in the log folder: the closed
// log files still waiting for upload with the URL each goes to, how many log files have been
// closed since the file was first made, and the wall-clock time of the last rotation of the
// current log file.
//
// The file is one gzip stream of a JSON object:
//   {"last_flush_time_utc_ms": <ms, -1 = never>, "ledger_model_data_version": 0,
//    "log_file_count": <n>, "log_file_info_list": [{"file_path": ..., "upload_url": ...}, ...]}
// It is rewritten whole after every change, through "ledger_model.info.tmp" and a rename, so the
// previous file stays whole until the new one is in place. A reader takes any member order, plain
// (uncompressed) text, and reads a missing or mistyped member as 0, an empty list or "".
//
// At construction the model is reconciled with the folder: every file named "up_..." or
// "upload_..." becomes an entry (with the URL given for adopted files), and entries whose file is
// gone are dropped.
//
// Threads: any. `mutex_` guards every field and is held for each whole operation, saves included;
// it is the library's innermost lock (no call leaves the model while it is held).
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace libledger {

// A failure to read or save the model file. The in-memory change of a failed save stays made.
class ledger_model_exc : public std::exception {};

struct LogFileInfo {
  LogFileInfo(std::string file_path, std::string upload_url)
      : file_path(std::move(file_path)), upload_url(std::move(upload_url)) {}
  std::string file_path;  // the folder joined with the file's name
  std::string upload_url;
};

class LedgerModel {
 public:
  // Loads the folder's model file, or writes a new one when there is none, and reconciles it with
  // the folder (`url` for adopted files). Throws `ledger_model_exc` for a file that is not a model
  // or a new file that cannot be saved, and std::runtime_error("Could not open file at path: " +
  // path) for one that exists but cannot be opened.
  LedgerModel(const std::string& folder, const std::string& url);
  virtual ~LedgerModel() = default;
  LedgerModel(const LedgerModel&) = delete;
  LedgerModel& operator=(const LedgerModel&) = delete;

  std::vector<LogFileInfo> log_file_info_list();
  int64_t log_file_count();
  int64_t last_flush_time_utc_ms();
  // The first entry of exactly this path.
  std::optional<LogFileInfo> find_log_file(const std::string& path);

  // Each change saves the file and throws `ledger_model_exc` when that fails.
  void add_log_file(const std::string& path, const std::string& url);
  // Erases the first entry of the path; nothing is saved when there is none.
  void remove_log_file(const std::string& path);
  void increment_log_file_count();
  void set_last_flush_time_utc_ms(int64_t ms);

  const std::string& model_file_path() const { return model_file_path_; }

 private:
  void load(const std::string& text);   // caller holds mutex_
  void reconcile(const std::string& url);  // caller holds mutex_
  void save();                          // caller holds mutex_

  const std::string folder_;
  const std::string model_file_path_;
  std::mutex mutex_;
  std::vector<LogFileInfo> log_file_info_list_;
  int64_t log_file_count_ = 0;
  int64_t last_flush_time_utc_ms_ = -1;
};

}  // namespace libledger
