/*
 * Serves a control channel on a Unix socket from a single background thread. The thread accepts a
 * client, cuts its bytes into lines and hands each to run(), which finds the handler for its "op"
 * and returns the JSON line to send back. The constructor starts the thread once the socket
 * listens; the destructor shuts the socket down, then joins.
 */
#include "tools/sync_server/control_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/sync_server/control_commands.h"

namespace sync_server {

ControlSocket::ControlSocket(SyncServer& server, std::string path) : server_(server), path_(std::move(path)) {
  sockaddr_un address{};
  if (path_.size() >= sizeof(address.sun_path)) throw std::runtime_error("control socket path too long");
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  ::unlink(path_.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd_, 4) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot listen on the control socket " + path_);
  }
  thread_ = std::thread([this] { serve(); });
}

ControlSocket::~ControlSocket() {
  ::shutdown(fd_, SHUT_RDWR);
  // The shutdown above makes a waiting accept4() fail, which ends serve(); the descriptor is
  // closed after the join, so that the thread does not use a closed one.
  thread_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
}

void ControlSocket::serve() {
  for (;;) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      bool alive = true;
      // One read may hold several lines or part of one: after "a\nb", "a" is answered and "b"
      // waits in pending for its newline.
      for (size_t end; alive && (end = pending.find('\n')) != std::string::npos;) {
        std::string answer = run(pending.substr(0, end)) + "\n";
        pending.erase(0, end + 1);
        alive =
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
      }
      if (!alive) break;
    }
    ::close(client);
  }
}

std::string ControlSocket::run(const std::string& line) {
  JsonPtr command = json_parse(line);
  auto refuse = [](const std::string& why) {
    return json_text(JsonPtr(json_pack("{s:b, s:s}", "ok", 0, "error", why.c_str())).get());
  };
  const ControlHandler handler = control_handler(member_string(command.get(), "op"));
  if (handler == nullptr) return refuse("unknown op");
  JsonPtr answer(json_pack("{s:b}", "ok", 1));
  try {
    // A refusal is built as a new object, so members the handler already put into answer are
    // dropped.
    if (Refusal refusal = handler(server_, command.get(), answer.get())) return refuse(*refusal);
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  return json_text(answer.get());
}

}  // namespace sync_server
