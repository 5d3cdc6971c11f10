#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace kestrun_run {

namespace {

using Clock = std::chrono::steady_clock;

// How long a server told to stop has before it is killed.
const std::chrono::seconds kStopDeadline(5);

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::string& stateDirectory,
                             std::chrono::seconds startDeadline)
    : ServerControl(stateDirectory) {
  const std::string log = stateDirectory + "/sync-server.log";
  // Made before the fork: the child only calls what is safe between fork and exec.
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (logFd < 0) throw std::runtime_error("cannot write " + log);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(logFd);
    throw std::runtime_error("cannot start the sync server");
  }
  if (pid_ == 0) {
    // A run program that dies any way at all takes the server with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    execl(program.c_str(), program.c_str(), "--state", stateDirectory.c_str(), "--control",
          controlPath().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(logFd);

  try {
    reach(startDeadline, [&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the sync server stopped at its start; see " + log);
      }
    });
  } catch (const std::runtime_error& e) {
    // A server that stopped by itself said so, naming its log, already.
    const bool stoppedByItself = pid_ < 0;
    stop();
    if (stoppedByItself) throw;
    throw std::runtime_error(std::string(e.what()) + "; see " + log);
  } catch (...) {  // the constructor throws: no destructor stops the server
    stop();
    throw;
  }
}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto end = Clock::now() + kStopDeadline;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);  // a killed process always ends
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

}  // namespace kestrun_run
