/*
 * Keeps the list of files awaiting upload in memory and mirrors it to a compressed JSON file.
 * Construction loads that file if there is one and then corrects the list against the folder's
 * contents. Each later change is made under the mutex and followed by a full save before the lock
 * is released. Getters return copies, so callers can walk the list without holding the lock. The
 * mutex is not recursive, so the private helpers must not call the public methods.
 */
#include "app/analytics/ledger/ledger_model.h"

#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <stdexcept>

#include "app/analytics/ledger/file_functions.h"
#include "jsonette/json.h"

namespace libledger {

using jsonette::Json;

LedgerModel::LedgerModel(const std::string& folder, const std::string& url)
    : folder_(folder), model_file_path_(join_path(folder, "ledger_model.info")) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  // On failure errno tells the cases apart: ENOENT means a first run, while anything else, such as
  // EACCES, must throw, since saving a fresh model could replace one that exists.
  if (read_gzip_file(model_file_path_, &text) == 0) {
    load(text);
    // Not saved here even when reconciling changed the list: the next change saves it.
    reconcile(url);
  } else if (errno == ENOENT) {
    reconcile(url);
    save();
  } else {
    throw std::runtime_error("Could not open file at path: " + model_file_path_);
  }
}

std::vector<LogFileInfo> LedgerModel::log_file_info_list() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_file_info_list_;
}

int64_t LedgerModel::log_file_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_file_count_;
}

int64_t LedgerModel::last_flush_time_utc_ms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_flush_time_utc_ms_;
}

std::optional<LogFileInfo> LedgerModel::find_log_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const LogFileInfo& info : log_file_info_list_) {
    if (info.file_path == path) return info;
  }
  return std::nullopt;
}

void LedgerModel::add_log_file(const std::string& path, const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Duplicates are not checked: a path added twice has two entries and needs two removals.
  log_file_info_list_.emplace_back(path, url);
  save();
}

void LedgerModel::remove_log_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(log_file_info_list_.begin(), log_file_info_list_.end(),
                            [&](const LogFileInfo& info) { return info.file_path == path; });
  if (found == log_file_info_list_.end()) return;
  log_file_info_list_.erase(found);
  save();
}

void LedgerModel::increment_log_file_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++log_file_count_;
  save();
}

void LedgerModel::set_last_flush_time_utc_ms(int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_flush_time_utc_ms_ = ms;
  save();
}

void LedgerModel::load(const std::string& text) {
  std::string error;
  Json root = Json::parse(text, error);
  if (!error.empty()) throw ledger_model_exc();
  last_flush_time_utc_ms_ = root["last_flush_time_utc_ms"].int64_value();
  log_file_count_ = root["log_file_count"].int64_value();
  for (const Json& entry : root["log_file_info_list"].array_items()) {
    log_file_info_list_.emplace_back(entry["file_path"].string_value(), entry["upload_url"].string_value());
  }
}

void LedgerModel::reconcile(const std::string& url) {
  std::set<std::string> present;
  // Both prefixes are needed because "upload_" does not begin with "up_"; for the same reason no
  // name is listed twice.
  for (const char* prefix : {"up_", "upload_"}) {
    for (const std::string& name : list_directory(folder_, std::string(prefix))) present.insert(join_path(folder_, name));
  }
  // Paths are compared as text. If the folder was given as "logs" and is now "./logs", the old
  // entries match nothing: their files are adopted again with `url` and the old entries are
  // dropped.
  std::set<std::string> listed;
  for (const LogFileInfo& info : log_file_info_list_) listed.insert(info.file_path);
  // The set is sorted by text, so adopted files follow the loaded entries in that order, with
  // "up_10" before "up_2".
  for (const std::string& path : present) {
    if (listed.count(path) == 0) log_file_info_list_.emplace_back(path, url);
  }
  std::erase_if(log_file_info_list_, [&](const LogFileInfo& info) { return present.count(info.file_path) == 0; });
}

void LedgerModel::save() {
  Json::array list;
  for (const LogFileInfo& info : log_file_info_list_) {
    list.push_back(Json::object{{"file_path", info.file_path}, {"upload_url", info.upload_url}});
  }
  const std::string text = Json(Json::object{{"ledger_model_data_version", 0},
                                             {"last_flush_time_utc_ms", static_cast<long long>(last_flush_time_utc_ms_)},
                                             {"log_file_count", static_cast<long long>(log_file_count_)},
                                             {"log_file_info_list", std::move(list)}})
                               .dump();
  const std::string temporary = model_file_path_ + ".tmp";
  gzFile file = gzopen(temporary.c_str(), "wb");
  if (!file) throw ledger_model_exc();
  // `gzwrite` returns 0 on error, and also for a zero length, hence the separate test for empty
  // text.
  bool written = text.empty() || gzwrite(file, text.data(), static_cast<unsigned>(text.size())) > 0;
  // Closing flushes the remaining compressed data, so its result counts as part of the write. It
  // stands first so that the file is closed even after a failed write.
  if (gzclose(file) != Z_OK || !written) throw ledger_model_exc();
  // Reached only once the temporary file is complete, so a failed save leaves the previous model
  // in place. A leftover temporary file is truncated by the next save.
  if (rename(temporary.c_str(), model_file_path_.c_str()) < 0) throw ledger_model_exc();
}

}  // namespace libledger
