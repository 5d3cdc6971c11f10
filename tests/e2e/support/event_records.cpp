#include "e2e/support/event_records.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/sync_server/log_file_sink.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The ledger's log files: the current one, and the closed ones waiting for upload ("up_..." or
// "upload_..."); the folder holds its model file and a cache tag besides.
bool isLogFile(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == "logfile_current" || name.rfind("up_", 0) == 0 || name.rfind("upload_", 0) == 0;
}

// The ledger ends each record with a new line.
constexpr char kDelimiter[] = "\n";

jsonette::Json dataOf(const std::string& record) {
  std::string error;
  return jsonette::Json::parse(record, error)["data"];
}

}  // namespace

std::string ledgerFolder(const std::string& profile) {
  // tools/kestrun_run: the caches' folder is the profile's "cache", the ledger's a folder in it.
  return profile + "/cache/Ledger Logfiles";
}

std::set<std::string> ledgerRecords(const std::string& profile) {
  std::set<std::string> records;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(ledgerFolder(profile), error)) {
    if (!entry.is_regular_file() || !isLogFile(entry.path())) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::vector<std::string> read = sync_server::gzip_records(bytes.str(), kDelimiter);
    records.insert(read.begin(), read.end());
  }
  return records;
}

std::set<std::string> uploadedRecords(const kestrun_run::ServerControl& server) {
  std::set<std::string> records;
  const jsonette::Json answer = server.ask(jsonette::Json::object{{"op", "log_files"}});
  for (const jsonette::Json& file : answer["files"].array_items()) {
    if (file["status"].int_value() != 200) continue;
    for (const jsonette::Json& record : file["records"].array_items()) records.insert(record.string_value());
  }
  return records;
}

std::string eventOf(const std::string& record) { return dataOf(record)["event_type"].string_value(); }

std::string extraOf(const std::string& record, const std::string& key) {
  const jsonette::Json value = dataOf(record)["extra_data"][key];
  return value.is_null() ? "" : value.dump();
}

}  // namespace e2e
