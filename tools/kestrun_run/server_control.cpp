/*
 * Talks to the sync server over its Unix control socket, one connection for each question, with a
 * JSON line out and a JSON line back. reach() repeats the address question until an answer comes,
 * stores the two ports and then adds the server's authority to the process's default TLS context.
 * ask() sends any other command, once and without retrying. Both rest on askLine(), which reports
 * each kind of failure as an empty string and leaves it to the caller to try again or throw.
 */
#include "server_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <openssl/pem.h>

#include "brelt/tls_filter.h"
#include "brelt/trust_store.h"

namespace kestrun_run {

namespace {

using Clock = std::chrono::steady_clock;

void trustAuthority(const std::string& pem) {
  // The BIO reads from `pem` in place without copying it, so the string must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  if (!bio) throw std::runtime_error("out of memory reading the server's authority");
  brelt::X509Ptr authority(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!authority) throw std::runtime_error("the server's authority is not a certificate");
  // The store takes its own reference; a certificate already there is no failure.
  if (X509_STORE_add_cert(SSL_CTX_get_cert_store(brelt::TlsFilter::default_context()), authority.get()) != 1)
    throw std::runtime_error("the server's authority cannot be trusted");
}

// Waits for `events` on `fd` until `end`; false when the time runs out or the socket fails.
bool waitReady(int fd, short events, Clock::time_point end) {
  for (;;) {
    // Rounds down, so less than a millisecond left counts as time run out. The check below also
    // keeps a negative number from poll(), which would take it as a wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    // A signal cut the wait short; the next turn works out the time left afresh, so signals cannot
    // stretch the deadline.
    if (ready < 0 && errno == EINTR) continue;
    // An entry that reports only an error or a hang-up, without the wanted event, counts as
    // failure.
    return ready == 1 && (entry.revents & events) != 0;
  }
}

// One line to the socket at `path`, one line back, all before `end`; empty when the socket is not
// there yet, does not take the connection, or does not answer in time. The socket never blocks:
// a server that has called listen() takes connections even while it answers no one.
std::string askLine(const std::string& path, const std::string& line, Clock::time_point end) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the closing null too. It fits because the ServerControl constructor refuses longer
  // paths.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  std::string answer;
  bool complete = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string out = line + "\n";
    size_t sent = 0;
    while (sent < out.size() && waitReady(fd, POLLOUT, end)) {
      // May take only part of the line, hence the loop. MSG_NOSIGNAL turns a connection closed by
      // the server into an error here, where SIGPIPE would end the process.
      const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      if (n > 0) sent += static_cast<size_t>(n);
    }
    char buffer[4096];
    while (sent == out.size() && !complete && waitReady(fd, POLLIN, end)) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Zero means the server closed the connection before its newline; the part received is then
      // dropped, as `complete` is still false.
      if (n <= 0) break;
      // Only the new bytes need searching, as an earlier newline would have ended the loop. Pieces
      // "ab" and "c\nd" give "abc"; what follows the newline is discarded.
      const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', static_cast<size_t>(n)));
      answer.append(buffer,
                    newline != nullptr ? static_cast<size_t>(newline - buffer) : static_cast<size_t>(n));
      complete = newline != nullptr;
    }
  }
  close(fd);
  return complete ? answer : "";
}

// A file that cannot be opened reads as empty text, which trustAuthority() then rejects as no
// certificate.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ServerControl::ServerControl(const std::string& stateDirectory)
    : stateDirectory_(stateDirectory), controlPath_(stateDirectory + "/control.sock") {
  // Equality is refused as well, to leave room for the closing null: with Linux's 108 bytes, 107
  // characters are the longest path.
  if (controlPath_.size() >= sizeof(sockaddr_un::sun_path))
    throw std::runtime_error("the state directory's path is too long for the server's control socket (" +
                             std::to_string(controlPath_.size()) + " characters, at most " +
                             std::to_string(sizeof(sockaddr_un::sun_path) - 1) + "): " + controlPath_);
}

void ServerControl::reach(std::chrono::seconds deadline, const std::function<void()>& check) {
  const auto end = Clock::now() + deadline;
  std::string answer;
  // Each try may use all the time left. A missing socket fails at once and is tried again, while a
  // server that connects but stays silent can take the whole deadline in one try.
  while ((answer = askLine(controlPath_, R"({"op":"address"})", end)).empty()) {
    // Runs before the deadline is looked at, so the caller's own reason for giving up wins over
    // the general timeout.
    check();
    if (Clock::now() >= end)
      throw std::runtime_error("the sync server did not answer within " + std::to_string(deadline.count()) +
                               " s at " + controlPath_);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string error;
  const jsonette::Json address = jsonette::Json::parse(answer, error);
  port_ = static_cast<uint16_t>(address["port"].int_value());
  resourcePort_ = static_cast<uint16_t>(address["resource_port"].int_value());
  if (port_ == 0 || resourcePort_ == 0) throw std::runtime_error("the sync server gave no address: " + answer);
  trustAuthority(readFile(stateDirectory_ + "/authority.pem"));
}

jsonette::Json ServerControl::ask(const jsonette::Json& command, std::chrono::milliseconds timeout) const {
  const std::string answer = askLine(controlPath_, command.dump(), Clock::now() + timeout);
  if (answer.empty())
    throw std::runtime_error("the sync server did not answer " + command.dump() + " within " +
                             std::to_string(timeout.count()) + " ms");
  std::string error;
  jsonette::Json parsed = jsonette::Json::parse(answer, error);
  if (parsed["ok"] != jsonette::Json(true))
    throw std::runtime_error("the sync server refused " + command.dump() + ": " + answer);
  return parsed;
}

}  // namespace kestrun_run
