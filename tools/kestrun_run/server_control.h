// A running local sync server (tools/sync_server) as the run program reaches it, whoever started
// it: through the control socket in its state directory (control.sock), which answers where the
// server listens and what the application signs in with. Once reached, the server's certification
// authority (authority.pem there, made at its first start) is added to the network library's
// default TLS context, the seam through which test programs trust their servers. The
// application's own trust (its built-in roots) is not touched otherwise.
//
// Every wait is bounded: a server that accepts a connection but never answers cannot hold the
// caller.
//
// Threads: one owner thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "jsonette/json.h"

namespace kestrun_run {

class ServerControl {
 public:
  // The server whose state is in `stateDirectory`; nothing is asked yet. Throws
  // std::runtime_error when the directory's path is too long for a Unix socket's.
  explicit ServerControl(const std::string& stateDirectory);

  // Asks for the server's address until it answers, then trusts its authority. `check` runs
  // between tries and may throw to give up (a server process that died); throws
  // std::runtime_error when no answer comes within `deadline` or the answer holds no address.
  void reach(std::chrono::seconds deadline, const std::function<void()>& check = [] {});

  // The control socket's path, where a server started for this state directory is told to listen.
  const std::string& controlPath() const { return controlPath_; }
  // Known once reached.
  uint16_t port() const { return port_; }
  uint16_t resourcePort() const { return resourcePort_; }
  // One command on the control socket (tools/sync_server/control_socket.h) and its answer within
  // `timeout`; throws std::runtime_error when the socket fails, the time runs out or the answer is
  // not {"ok":true,...}.
  jsonette::Json ask(const jsonette::Json& command,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  std::string stateDirectory_;
  std::string controlPath_;
  uint16_t port_ = 0;
  uint16_t resourcePort_ = 0;
};

}  // namespace kestrun_run
