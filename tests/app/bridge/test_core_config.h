// The settings of a core made for tests and benchmarks: no server (the configured one refuses
// connections) and an in-memory database. Needs no test framework, so benchmarks use it too.
#pragma once

#include <string>

#include "core/api/api.h"

namespace kestrun_test {

inline libkestrun::Config testCoreConfig(const std::string& directory) {
  libkestrun::Config config;
  config.server_env.host = "127.0.0.1";
  config.server_env.port = "1";
  config.server_env.signing_key.assign(32, 0x5a);
  config.database_name = "kestrun.db";
  config.in_memory_database = true;
  config.device_type = libkestrun::DEVICE_TYPE_MACOS;
  config.bundle_id = "com.kestrun.test";
  config.app_version = "1.0";
  config.data_directory = directory;
  config.resource_directory = directory;
  config.sanity_dump_url = "https://127.0.0.1:1/sanity/dump";
  config.zero_inbox_base_url = "https://127.0.0.1:1/kestrun-zero-inbox/";
  return config;
}

}  // namespace kestrun_test
