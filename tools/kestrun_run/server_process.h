// The local sync server (tools/sync_server) in a process of its own, as the run program starts it:
// its control socket answers where it listens and what the application signs in with, and its
// certification authority, made at its first start, is added to the network library's default
// TLS context, the seam through which test programs trust their servers. The application's own
// trust (its built-in roots) is not touched otherwise.
//
// Every wait is bounded: a server that accepts a connection but never answers, or that does not
// stop when told, cannot hold the run program.
//
// Threads: one owner thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "jsonette/json.h"

namespace kestrun_run {

class ServerProcess {
 public:
  // Runs `program` over a fresh state in `stateDirectory` (its output goes to sync-server.log
  // there) and waits until its control socket answers. The server is told to stop when this
  // process dies. Throws std::runtime_error when it does not answer within `startDeadline`, having
  // stopped it.
  ServerProcess(const std::string& program, const std::string& stateDirectory,
                std::chrono::seconds startDeadline = std::chrono::seconds(20));
  // Stops the server (stop()).
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return port_; }
  uint16_t resourcePort() const { return resourcePort_; }
  // One command on the control socket (tools/sync_server/control_socket.h) and its answer within
  // `timeout`; throws std::runtime_error when the socket fails, the time runs out or the answer is
  // not {"ok":true,...}.
  jsonette::Json ask(const jsonette::Json& command,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  // SIGTERM, a few seconds to exit, then SIGKILL; reaped in every case. Later calls do nothing.
  void stop();

  std::string controlPath_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  uint16_t resourcePort_ = 0;
};

}  // namespace kestrun_run
