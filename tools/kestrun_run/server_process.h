// The local sync server (tools/sync_server) in a process of its own, as the run program starts it,
// reached through its control socket (server_control.h) once it answers.
//
// Every wait is bounded: a server that accepts a connection but never answers, or that does not
// stop when told, cannot hold the run program.
//
// Threads: one owner thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "server_control.h"

namespace kestrun_run {

class ServerProcess : public ServerControl {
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

 private:
  // SIGTERM, a few seconds to exit, then SIGKILL; reaped in every case. Later calls do nothing.
  void stop();

  pid_t pid_ = -1;
};

}  // namespace kestrun_run
