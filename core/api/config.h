// What the host decides about the core before it exists: where the data lives, how the database
// is opened, who the device is and which servers to use. A plain value, filled once by the host
// and handed by value to the core facade, which passes each field to the components that need it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/sync/device_type.h"
#include "core/sync/server_env.h"

namespace libkestrun {

// The network state at start-up.
enum InternetConnectionType : int32_t {
  INTERNET_CONNECTION_NONE = 0,
  INTERNET_CONNECTION_CELLULAR = 1,
  INTERNET_CONNECTION_WIFI = 2,
};

// Where the protocol trace is posted when it is uploaded.
inline constexpr char kDefaultSanityDumpUrl[] = "https://diagnostics.kestrun.net/sanity/dump";
// Where the daily empty-inbox pictures live: "<date>.json" and "<date>.jpg" under this prefix.
inline constexpr char kDefaultZeroInboxBaseUrl[] = "https://media.kestrun.net:443/kestrun-zero-inbox/";

struct Config {
  ServerEnv server_env;
  std::string database_name;
  bool in_memory_database = false;  // a shared in-memory database instead of a file
  bool encrypt_database = true;     // key the database with the per-install key
  DeviceType device_type = DEVICE_TYPE_NONE;
  std::string bundle_id;
  std::string app_version;
  // The key-value store, the database file, the protocol trace, the empty-inbox picture and the
  // install marker; also used when the database is in memory.
  std::string data_directory;
  std::string resource_directory;  // root of the attachment and icon files
  InternetConnectionType connection_type = INTERNET_CONNECTION_NONE;
  // The diagnostics endpoint of the protocol trace (a multipart POST of the trace file).
  std::string sanity_dump_url = kDefaultSanityDumpUrl;
  // The base URL of the empty-inbox pictures (ends with "/").
  std::string zero_inbox_base_url = kDefaultZeroInboxBaseUrl;
  // How much decrypted database each of the core's two connections may keep in memory; empty for
  // the store's default, 16 MiB each. Only pages read take room. A limit below 0 or past
  // CppSQLite3DB::kMaxPageCacheBytes fails the start with CPPSQLITE_ERROR naming it.
  std::optional<int64_t> database_page_cache_bytes;
  // How much the keyed pages that every connection of the process shares may take (each page
  // counts twice: as stored and in the clear); empty for the store's default, 16 MiB, and 0 keeps
  // nothing. The core's reader meets them again after each commit of its writer, which empties
  // its own cache. A limit below 0 fails the start the same way.
  std::optional<int64_t> decrypted_page_cache_bytes;
};

}  // namespace libkestrun
