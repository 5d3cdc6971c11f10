// The server environment of a local sync server on this machine: its sync port and its HTTPS
// endpoints under "localhost", the name its test certificate carries, and the key it checks
// signatures with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sync/server_env.h"

namespace kestrun_test {

// The base of the server's HTTPS side, where the trace and the daily pictures also go.
inline std::string local_server_base(uint16_t resource_port) {
  return "https://localhost:" + std::to_string(resource_port);
}

inline libkestrun::ServerEnv local_server_env(uint16_t port, uint16_t resource_port,
                                              const std::vector<unsigned char>& key) {
  libkestrun::ServerEnv env;
  env.host = "localhost";
  env.port = std::to_string(port);
  const std::string base = local_server_base(resource_port);
  env.attachment_download_url = base + "/service/mail/attachment_download";
  env.body_url = base + "/service/mail/body";
  env.text_body_url = base + "/service/mail/text_body";
  env.object_download_url = base + "/s3_download";
  env.shared_link_url = base + "/s";
  env.upload_url = base + "/upload";
  env.signing_key.assign(key.begin(), key.end());
  return env;
}

}  // namespace kestrun_test
