#include "e2e/support/event_records.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/kestrun_run/run_environment.h"
#include "tools/sync_server/log_file_sink.h"

namespace e2e {

namespace fs = std::filesystem;

// File-local; a named namespace, as the test program compiles in unity batches.
namespace event_records {

// The ledger's log files: the current one, and the closed ones waiting for upload ("up_..." or
// "upload_..."); the folder holds its model file and a cache tag besides.
bool isLogFile(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == "logfile_current" || name.rfind("up_", 0) == 0 || name.rfind("upload_", 0) == 0;
}

// The files the ledger adopts as "upload_..." hold plain text (log_file_uploader.h); the others
// are chains of gzip streams.
bool isPlainLogFile(const fs::path& path) { return path.filename().string().rfind("upload_", 0) == 0; }

// The ledger ends each record with a new line.
constexpr char kDelimiter[] = "\n";

std::string readLogFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open the log file " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read the log file " + path.string());
  return bytes;
}

jsonette::Json dataOf(const std::string& record) {
  std::string error;
  return jsonette::Json::parse(record, error)["data"];
}

}  // namespace event_records

std::string ledgerFolder(const std::string& profile) {
  return profile + "/" + kestrun_run::kCachesFolder + "/" + kestrun_run::kLedgerFolder;
}

std::set<std::string> ledgerRecords(const std::string& profile) {
  std::set<std::string> records;
  const fs::path folder = ledgerFolder(profile);
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error == std::errc::no_such_file_or_directory) return records;
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    if (!entry->is_regular_file() || !event_records::isLogFile(entry->path())) continue;
    const std::optional<std::vector<std::string>> read = sync_server::log_file_records(
        event_records::readLogFile(entry->path()), !event_records::isPlainLogFile(entry->path()),
        event_records::kDelimiter);
    if (!read)
      throw std::runtime_error("the log file " + entry->path().string() + " is no whole chain of gzip streams");
    records.insert(read->begin(), read->end());
  }
  if (error)
    throw std::runtime_error("cannot list the ledger folder " + folder.string() + ": " + error.message());
  return records;
}

std::set<std::string> uploadedRecords(const kestrun_run::ServerControl& server) {
  std::set<std::string> records;
  const jsonette::Json answer = server.ask(jsonette::Json::object{{"op", "log_files"}});
  for (const jsonette::Json& file : answer["files"].array_items()) {
    if (file["status"].int_value() != 200) continue;
    if (!file["readable"].bool_value())
      throw std::runtime_error("the server cannot read the log file posted to " + file["path"].string_value());
    for (const jsonette::Json& record : file["records"].array_items()) records.insert(record.string_value());
  }
  return records;
}

std::string eventOf(const std::string& record) { return event_records::dataOf(record)["event_type"].string_value(); }

std::string extraOf(const std::string& record, const std::string& key) {
  const jsonette::Json value = event_records::dataOf(record)["extra_data"][key];
  return value.is_null() ? "" : value.dump();
}

}  // namespace e2e
