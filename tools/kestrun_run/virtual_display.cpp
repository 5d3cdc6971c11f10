#include "virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace kestrun_run {

namespace {

using Clock = std::chrono::steady_clock;

// How long the program inside has to quit after a stop signal before the group is killed.
const std::chrono::seconds kStopDeadline(15);
const std::chrono::milliseconds kPoll(50);
// How long what is left of the group has to die once killed.
const std::chrono::seconds kKilledDeadline(5);

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStop(int signal) { stopSignal = signal; }

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The pid the program inside wrote; 0 while it has written none.
pid_t programPid(const std::string& pidFile) {
  std::ifstream in(pidFile);
  long pid = 0;
  return in >> pid && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// SIGINT and SIGTERM noted for the wait loop while it lasts; the earlier handling is restored after.
class StopSignals {
 public:
  StopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &savedInt_);
    sigaction(SIGTERM, &action, &savedTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGTERM, &savedTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedTerm_ {};
};

// This process adopts the orphans of what it starts while it lasts (the X server and the bus, once
// xvfb-run is gone), so that it can reap them; the earlier setting is restored after.
class AdoptsOrphans {
 public:
  AdoptsOrphans() {
    if (prctl(PR_GET_CHILD_SUBREAPER, &saved_) != 0 || prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
      throw std::runtime_error(std::string("cannot adopt the virtual display's processes: ") +
                               std::strerror(errno));
  }
  // Restoring a setting read a moment ago cannot fail.
  ~AdoptsOrphans() { (void)prctl(PR_SET_CHILD_SUBREAPER, saved_); }
  AdoptsOrphans(const AdoptsOrphans&) = delete;
  AdoptsOrphans& operator=(const AdoptsOrphans&) = delete;

 private:
  int saved_ = 0;
};

std::vector<std::string> command(const VirtualDisplayRun& run) {
  // Runs beside the tests of real windows: each looks for a free display from a number of its own.
  const int first = 200 + static_cast<int>(std::random_device{}() % 20000);
  // A common desktop screen, wide enough for the main window's wide size; no key repeats, as the
  // walk types through the typing tool, which a loaded machine may hold up within a key.
  std::vector<std::string> words = {"xvfb-run",
                                    "--auto-servernum",
                                    "--server-num=" + std::to_string(first),
                                    "--auth-file=" + run.authFile,
                                    "--server-args=-screen 0 1920x1080x24 -nolisten tcp -r",
                                    "dbus-run-session",
                                    "--"};
  words.insert(words.end(), run.arguments.begin(), run.arguments.end());
  return words;
}

}  // namespace

bool displayNamed() { return named("DISPLAY") || named("WAYLAND_DISPLAY"); }

int runInVirtualDisplay(const VirtualDisplayRun& run) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GSK_RENDERER", "cairo", 1);
  // No GPU here: without this GDK loads the software GL driver at the display's opening.
  setenv("GDK_DEBUG", "gl-disable", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  std::remove(run.pidFile.c_str());

  std::vector<std::string> words = command(run);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Noted from before the fork, so that no signal between the fork and the wait is lost.
  StopSignals signals;
  const AdoptsOrphans adopts;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("cannot start xvfb-run: no pipe");
  const pid_t group = fork();
  if (group < 0) throw std::runtime_error(std::string("cannot start xvfb-run: ") + std::strerror(errno));
  if (group == 0) {
    setpgid(0, 0);
    // The child starts with the handling the run program had before.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (run.handedDown >= 0 && fcntl(run.handedDown, F_SETFD, 0) != 0) {
      static const char kMessage[] = "kestrun_run: cannot hand the descriptor down to the virtual display\n";
      (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
      _exit(127);
    }
    execvp(argv[0], argv.data());
    const int error = errno;
    (void)!write(ready[1], &error, sizeof error);
    _exit(127);
  }
  setpgid(group, group);  // also here, so that the group exists before it is signalled
  close(ready[1]);
  int execError = 0;
  const bool failed = read(ready[0], &execError, sizeof execError) == sizeof execError;
  close(ready[0]);
  if (failed) {
    waitpid(group, nullptr, 0);
    throw std::runtime_error(std::string("cannot run xvfb-run: ") + std::strerror(execError));
  }

  auto killAt = Clock::now() + run.limit;
  int forwarded = 0;
  for (;;) {
    siginfo_t info{};
    // Not reaped yet: the group keeps its id until what is left of it has been killed below.
    if (waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == group)
      break;
    if (stopSignal != 0 && forwarded == 0) {
      if (const pid_t program = programPid(run.pidFile); program != 0) {
        forwarded = stopSignal;
        kill(program, forwarded);
      }
      killAt = std::min(killAt, Clock::now() + kStopDeadline);
    }
    if (Clock::now() >= killAt) killpg(group, SIGKILL);
    std::this_thread::sleep_for(kPoll);
  }
  // What is left of the group: xvfb-run does not wait for the X server it ends, which holds what
  // was handed down until it is gone.
  killpg(group, SIGKILL);
  int status = 0;
  waitpid(group, &status, 0);
  // The rest are this process's children by now (AdoptsOrphans), reaped once they die.
  const auto givenUpAt = Clock::now() + kKilledDeadline;
  for (;;) {
    const pid_t reaped = waitpid(-group, nullptr, WNOHANG);
    if (reaped < 0 && errno == ECHILD) break;
    if (reaped > 0) continue;
    if (Clock::now() >= givenUpAt) {
      std::fprintf(stderr, "kestrun_run: a process of the virtual display did not die when killed\n");
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kestrun_run
