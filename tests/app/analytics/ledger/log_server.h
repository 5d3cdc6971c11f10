// The local sync server in process, whose HTTPS side keeps the log files posted to
// "/logfile/<install id>", trusted through the default TLS context as the ledger's uploads are.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_trust_anchors.h"
#include "support/wait.h"
#include "tools/sync_server/sync_server.h"

namespace ledger_test {

class LogServer {
 public:
  explicit LogServer(const std::string& state_directory, uint16_t resource_port = 0) {
    signal(SIGPIPE, SIG_IGN);
    sync_server::ServerOptions options;
    options.state_directory = state_directory;
    options.hmac_key = {'k', 'e', 'y'};
    options.resource_port = resource_port;
    server_ = std::make_unique<sync_server::SyncServer>(options);
    kestrun_test::trust_authority_pem(server_->authority_pem());
  }

  uint16_t port() { return server_->resource_port(); }
  // The URL of the log files of install `id`.
  std::string url(const std::string& id) { return "https://localhost:" + std::to_string(port()) + "/logfile/" + id; }
  sync_server::ResourceServer& resources() { return server_->resources(); }
  std::vector<sync_server::KeptLogFile> kept() { return resources().log_files().kept(); }
  bool wait_for_kept(size_t count) {
    return kestrun_test::wait_until([&] { return kept().size() >= count; });
  }

 private:
  std::unique_ptr<sync_server::SyncServer> server_;
};

// Lines a ledger logged, from any thread.
class LogLines {
 public:
  libledger::LogFunction function() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& prefix) {
    for (const std::string& line : lines()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace ledger_test
