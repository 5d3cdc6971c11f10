// Running one case of a benchmark program in a process of its own, to read the resident memory
// it reaches without the high-water mark of the program that measures it.
//
// The process is new, started from this program's own file, never a fork: a fork of a process
// that runs LevelDB or the core thread copies locks that threads it does not inherit held, and can
// wait on them for ever. The process and whatever it starts form a process group of their own,
// bounded in time as one: at the bound the whole group is killed, and its output is read only
// while it runs, so a descendant that keeps the output open cannot hold the measure either. Being
// in a group of its own, the case would not die with a measuring program that is killed (by a
// time-out, or Ctrl-C in a terminal): it is killed when that program ends, and runs only while the
// program that started it is still there.
//
// A program registers its cases before main and calls run_case_if_asked first thing in main.
// Everything here runs on the measuring program's own thread.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// A case a program can run alone in a process of its own: `prepare` (may be empty) makes what
// the work needs, then `work` runs once.
struct Case {
  std::function<void()> prepare;
  std::function<void()> work;
};

// The cases of this program, by name; registered before main runs.
inline std::map<std::string, Case>& cases() {
  static std::map<std::string, Case> registry;
  return registry;
}

inline constexpr char kCaseFlag[] = "--kestrun_case=";
// The measuring process's id, which a case checks is still its parent.
inline constexpr char kParentFlag[] = "--kestrun_parent=";

// The resident high-water mark of the process whose status file is `status` ("/proc/self/status",
// "/proc/<pid>/status"), in KiB; -1 when it cannot be read. Not getrusage's ru_maxrss: Linux
// carries that figure across an exec, so a process started by posix_spawn from a larger one
// reports its parent's peak.
inline long high_water_kib(const std::string& status = "/proc/self/status") {
  std::FILE* file = std::fopen(status.c_str(), "r");
  if (file == nullptr) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(file);
  return kib;
}

// Starts this process's resident high-water mark again from its resident set now (Linux 4.0 on).
inline bool reset_high_water() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

// When the command line names a case (kCaseFlag), runs it, prints its resident marks in KiB on
// one line ("kestrun-peak <before> <after>": what the preparation left, and the peak while the
// work ran) and ends the process: 0 when it ran, 2 when there is no such case or its marks cannot
// be read. Otherwise returns.
inline void run_case_if_asked(int argc, char** argv) {
  pid_t parent = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kParentFlag, 0) == 0) parent = static_cast<pid_t>(std::atol(arg.c_str() + sizeof kParentFlag - 1));
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kCaseFlag, 0) != 0) continue;
    auto found = cases().find(arg.substr(sizeof kCaseFlag - 1));
    if (found == cases().end()) _exit(2);
    // Dies with the measuring process; one that is gone already (it died before the request took
    // hold) leaves this process a child of another.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || (parent != 0 && getppid() != parent)) _exit(2);
    if (found->second.prepare) found->second.prepare();
    // The mark starts again from what the preparation left, so that it is the work's peak and not
    // the preparation's passing one (building a mailbox, say); without that, no figure at all.
    if (!reset_high_water()) {
      std::fprintf(stderr, "the resident high-water mark cannot be reset; no peak is reported\n");
      _exit(2);
    }
    const long before = high_water_kib();
    found->second.work();
    const long after = high_water_kib();
    if (before < 0 || after < 0) _exit(2);
    std::printf("kestrun-peak %ld %ld\n", before, after);
    std::fflush(stdout);
    _exit(0);  // no static destructor runs: the case's objects may hold threads
  }
}

// Waits up to `limit` for `child`; kills it when it takes longer. True when it ended well.
inline bool wait_bounded(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      std::fprintf(stderr, "a measured case took longer than %llds and was stopped\n",
                   static_cast<long long>(limit.count()));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The resident set of a case's process, in MiB: when its work began (what its preparation left)
// and at its peak while the work ran. The preparation's own passing peak is in neither.
struct Peak {
  double before_mib = -1;
  double after_mib = -1;
};

namespace detail {

// Owns the descriptors of a pipe; both ends close on exec.
struct Pipe {
  int fds[2] = {-1, -1};
  bool open() { return pipe2(fds, O_CLOEXEC) == 0; }
  void close_end(int end) {
    if (fds[end] >= 0) close(fds[end]);
    fds[end] = -1;
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
};

// Appends what the pipe holds now, without waiting; false at its end or on an error.
inline bool read_available(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Reads `child`'s output until it ends or `limit` passes, then kills its process group (which
// ends what it started) and reaps it. True when it exited with 0.
inline bool collect_bounded(pid_t child, int fd, std::chrono::seconds limit, std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool reading = true;
  int status = 0;
  for (;;) {
    if (reading) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 20) > 0) reading = read_available(fd, output);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Seen ended but not yet reaped, the child's id still names its group, which is killed below.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_pid == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "a measured case took longer than %llds and was stopped\n",
                   static_cast<long long>(limit.count()));
      kill(-child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
  }
  // What the case wrote before it exited is in the pipe; a descendant may hold it open longer,
  // and is ended with the group.
  if (reading) read_available(fd, output);
  kill(-child, SIGKILL);
  pid_t reaped;
  while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace detail

// Runs this program's file again with `arguments`, leading a process group of its own, and reads
// its standard output into `output` until it ends, at most `limit` (collect_bounded: the group is
// killed at the bound and once the process ended). `spawned`, when given, is set to the monotonic
// time just before the spawn. True when the process exited with 0. The process dies with this
// program only when it asks to (end_with_parent): its group gets no terminal's signals.
inline bool run_self_bounded(std::vector<std::string> arguments, std::chrono::seconds limit,
                             std::string& output, std::chrono::steady_clock::time_point* spawned = nullptr) {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return false;
  self.resize(static_cast<size_t>(length));
  std::vector<char*> argv{self.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  detail::Pipe pipe;
  if (!pipe.open() || fcntl(pipe.fds[0], F_SETFL, O_NONBLOCK) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  pid_t child = 0;
  // The child's output is the pipe, and it leads a process group of its own.
  int failed = posix_spawn_file_actions_adddup2(&actions, pipe.fds[1], STDOUT_FILENO);
  if (failed == 0) failed = posix_spawnattr_setpgroup(&attributes, 0);
  if (failed == 0) failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  if (failed == 0 && spawned != nullptr) *spawned = std::chrono::steady_clock::now();
  if (failed == 0) failed = posix_spawn(&child, self.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  pipe.close_end(1);
  if (failed != 0) return false;
  return detail::collect_bounded(child, pipe.fds[0], limit, output);
}

// For a process run_self_bounded started: dies when the program that started it does, which
// killed by a time-out or Ctrl-C would otherwise leave it running in its own group.
inline void end_with_parent() {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(2);
}

// Runs the case `name` in a new process started from this program's file, at most `limit` long.
// Empty marks (-1) when it failed.
inline Peak measure_case(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(900)) {
  Peak peak;
  std::string line;
  const bool ended =
      run_self_bounded({kCaseFlag + name, kParentFlag + std::to_string(getpid())}, limit, line);
  long before = 0, after = 0;
  const size_t mark = line.rfind("kestrun-peak ");
  if (ended && mark != std::string::npos &&
      std::sscanf(line.c_str() + mark, "kestrun-peak %ld %ld", &before, &after) == 2) {
    peak.before_mib = static_cast<double>(before) / 1024.0;
    peak.after_mib = static_cast<double>(after) / 1024.0;
  }
  return peak;
}

// The peak resident set of a process while it runs the case's work once, in MiB; -1 when it failed.
inline double peak_mib_of_case(const std::string& name) { return measure_case(name).after_mib; }

// How far the case's work raised its process's resident set above what its preparation left, in
// MiB; -1 when it failed.
inline double growth_mib_of_case(const std::string& name) {
  const Peak peak = measure_case(name);
  return peak.after_mib < 0 ? -1 : peak.after_mib - peak.before_mib;
}

}  // namespace bench
