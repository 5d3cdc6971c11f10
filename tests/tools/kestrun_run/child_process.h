// The run program as the tests start it: a child in a process group of its own, its output (both
// streams) in a file. The holder kills the group (the program and what it started there, the
// sync server among them) and reaps the child when it goes, on every path out of a test, failed
// assertions included. Every wait is bounded.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrun_run_test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The command lines (words joined by spaces) of the running processes that name `text` in theirs,
// with their pids.
inline std::vector<std::pair<pid_t, std::string>> processesNaming(const std::string& text) {
  std::vector<std::pair<pid_t, std::string>> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    std::string line = readFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    for (char& c : line) c = c == '\0' ? ' ' : c;
    if (line.find(text) != std::string::npos) found.emplace_back(pid, line);
  }
  closedir(proc);
  return found;
}

// On every way out of a test, kills the process groups of whatever still names `text` (the run
// program's virtual display lives in a group of its own, out of ChildProcess's reach).
class KillsWhatNames {
 public:
  explicit KillsWhatNames(std::string text) : text_(std::move(text)) {}
  ~KillsWhatNames() {
    for (const auto& [pid, line] : processesNaming(text_)) {
      const pid_t group = getpgid(pid);
      if (group > 0 && group != getpgrp()) killpg(group, SIGKILL);
      kill(pid, SIGKILL);
    }
  }
  KillsWhatNames(const KillsWhatNames&) = delete;
  KillsWhatNames& operator=(const KillsWhatNames&) = delete;

 private:
  std::string text_;
};

// A change to the environment a child gets: the variable set to the value, or removed without one.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

class ChildProcess {
 public:
  // Runs `arguments` with this process's environment, the display variables removed when
  // `withoutDisplay`, and `changes` made. The child starts with the default action for every
  // signal and none blocked, whatever this process inherited (a shell in the background starts
  // its children with SIGINT ignored).
  ChildProcess(std::vector<std::string> arguments, const std::string& output, bool withoutDisplay,
               const std::vector<EnvironmentChange>& changes = {}) {
    std::vector<EnvironmentChange> all = changes;
    if (withoutDisplay) {
      all.push_back({"DISPLAY", std::nullopt});
      all.push_back({"WAYLAND_DISPLAY", std::nullopt});
    }
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      bool changed = false;
      for (const EnvironmentChange& change : all) changed = changed || entry.rfind(change.name + "=", 0) == 0;
      if (!changed) environment.push_back(entry);
    }
    for (const EnvironmentChange& change : all)
      if (change.value) environment.push_back(change.name + "=" + *change.value);
    std::vector<char*> argv, envp;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      for (int number = 1; number < NSIG; ++number) sigaction(number, &byDefault, nullptr);  // fails, harmlessly, on those none may change
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (std::freopen(output.c_str(), "w", stdout) == nullptr) _exit(126);
      dup2(fileno(stdout), STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~ChildProcess() {
    if (pid_ <= 0 || status_) return;
    killpg(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }
  bool running() { return pid_ > 0 && poll() == std::nullopt; }
  // The exit status (128 + the signal that ended it) once it ended within `timeout`.
  std::optional<int> waitExit(std::chrono::seconds timeout) {
    std::optional<int> status;
    waitUntil([&] { return (status = poll()).has_value(); }, timeout);
    return status;
  }

 private:
  std::optional<int> poll() {
    if (status_) return status_;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_)
      return std::nullopt;
    // The group may outlive its first process; it is ended before the reaping frees its id.
    killpg(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace kestrun_run_test
