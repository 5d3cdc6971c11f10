#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

const std::chrono::seconds kStartDeadline(20);

void trust_authority(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  if (!bio) throw std::runtime_error("out of memory reading the server's authority");
  brelt::X509Ptr authority(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!authority) throw std::runtime_error("the server's authority is not a certificate");
  // The store takes its own reference; a certificate already there is no failure.
  if (X509_STORE_add_cert(SSL_CTX_get_cert_store(brelt::TlsFilter::default_context()), authority.get()) != 1)
    throw std::runtime_error("the server's authority cannot be trusted");
}

// One line to the socket at `path`, one line back; empty when the socket is not there yet.
std::string ask_line(const std::string& path, const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string out = line + "\n";
    if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size())) {
      char c;
      while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
  }
  close(fd);
  return answer;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::string& state_directory)
    : control_path_(state_directory + "/control.sock") {
  const std::string log = state_directory + "/sync-server.log";
  // Made before the fork: the child only calls what is safe between fork and exec.
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) throw std::runtime_error("cannot write " + log);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(log_fd);
    throw std::runtime_error("cannot start the sync server");
  }
  if (pid_ == 0) {
    // A run program that dies any way at all takes the server with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    execl(program.c_str(), program.c_str(), "--state", state_directory.c_str(), "--control",
          control_path_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(log_fd);

  const auto end = std::chrono::steady_clock::now() + kStartDeadline;
  std::string answer;
  while ((answer = ask_line(control_path_, R"({"op":"address"})")).empty()) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the sync server stopped at its start; see " + log);
    }
    if (std::chrono::steady_clock::now() > end)
      throw std::runtime_error("the sync server did not answer within 20 s; see " + log);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string error;
  const jsonette::Json address = jsonette::Json::parse(answer, error);
  port_ = static_cast<uint16_t>(address["port"].int_value());
  resource_port_ = static_cast<uint16_t>(address["resource_port"].int_value());
  if (port_ == 0 || resource_port_ == 0) throw std::runtime_error("the sync server gave no address: " + answer);
  trust_authority(read_file(state_directory + "/authority.pem"));
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

jsonette::Json ServerProcess::ask(const jsonette::Json& command) const {
  const std::string answer = ask_line(control_path_, command.dump());
  std::string error;
  jsonette::Json parsed = jsonette::Json::parse(answer, error);
  if (parsed["ok"] != jsonette::Json(true))
    throw std::runtime_error("the sync server refused " + command.dump() + ": " + answer);
  return parsed;
}

}  // namespace kestrun_run
