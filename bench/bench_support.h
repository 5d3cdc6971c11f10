// What the benchmark programs share: the rows of a generated mailbox; the peak resident set of one
// run of a case, read from a process of its own; process CPU time; and a reporter that prints each
// of our cases' ratio to the bare one of the same size at the end of the run.
//
// A case's memory is measured in a new process started from this program's own file (not a fork:
// a fork of a process that runs LevelDB or the core thread may wait for ever on a lock that a
// thread it did not inherit held), and every such process and every program is given a bound of
// time, so a benchmark run cannot hang.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/store/email_record.h"
#include "core/store/item_record.h"

extern char** environ;

namespace bench {

// The modification time of conversation 0; conversation i is i seconds newer.
constexpr int64_t kBaseTime = 1700000000000LL;

// Conversation i of a generated mailbox, in `state`, with `emails` e-mails: of account "account-a"
// or (odd i) "account-b", newer i newer, with a subject, a preview and one sender. Each benchmark
// sets what its own mix needs on top.
inline libkestrun::internal::Item sample_item(int i, libkestrun::ItemState state, int emails) {
  libkestrun::internal::Item item;
  item.set_ITEMID("item-" + std::to_string(i) + "-6F9619FF-8B86-D011-B42D-00C04FC964FF");
  item.set_ACCOUNTID(i % 2 ? "account-b" : "account-a");
  item.set_STATE(state);
  item.set_EMAILCOUNT(emails);
  item.set_THREADHASEMAILS(true);
  item.set_MODIFIEDAT(kBaseTime + 1000LL * i);
  item.set_THREADTIMESTAMP(kBaseTime + 1000LL * i);
  item.set_SUBJECT("Subject of conversation " + std::to_string(i));
  item.set_THREADPREVIEW(std::string(120, 'p'));
  item.set_THREADSENDERS(R"({"ann@example.com":{"name":"Ann","short_display_name":"Ann"}})");
  item.set_THREADRECEIVERS(R"({"me@example.com":{"name":"Me","short_display_name":"Me"}})");
  return item;
}

// E-mail `n` of conversation i (whose id is `itemID`), created n milliseconds after the
// conversation's time.
inline libkestrun::internal::Email sample_email(int i, int n, const std::string& itemID) {
  libkestrun::internal::Email email;
  email.set_EMAILID("email-" + std::to_string(i) + "-" + std::to_string(n));
  email.set_ACCOUNTID(i % 2 ? "account-b" : "account-a");
  email.set_PARENTITEMID(itemID);
  email.set_CREATEDAT(kBaseTime + 1000LL * i + n);
  email.set_PREVIEW(std::string(120, 'e'));
  return email;
}

// CPU time of every thread of this process, in seconds: what the work costs wherever it runs
// (the core thread, the worker pool, libuv's pool), and nothing of another process's.
inline double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The peak resident set of this process so far, in MiB.
inline double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A case a program can run alone in a process of its own: `prepare` makes what the work needs,
// then `work` runs once.
struct Case {
  std::function<void()> prepare;
  std::function<void()> work;
};

// The cases of this program, by name; registered before main's bench::main runs.
inline std::map<std::string, Case>& cases() {
  static std::map<std::string, Case> registry;
  return registry;
}

inline constexpr char kCaseFlag[] = "--kestrun_case=";

// Waits up to `limit` for `child`; kills it when it takes longer. True when it ended well.
inline bool wait_bounded(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      std::fprintf(stderr, "a measured case took longer than %llds and was stopped\n",
                   static_cast<long long>(limit.count()));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The resident high-water marks of a case's process, in MiB: when its work began (after its
// preparation) and when it ended.
struct Peak {
  double before_mib = -1;
  double after_mib = -1;
};

// Runs the case `name` in a new process started from this program's file, at most `limit` long.
// Empty marks (-1) when it failed.
inline Peak measure_case(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(900)) {
  Peak peak;
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return peak;
  self.resize(static_cast<size_t>(length));
  int fds[2];
  if (pipe(fds) != 0) return peak;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string flag = kCaseFlag + name;
  char* const argv[] = {self.data(), flag.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return peak;
  }
  // The child ends its output with one line of marks; read while waiting so that it never blocks.
  std::string line;
  std::thread reader([&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<size_t>(n));
  });
  const bool ended = wait_bounded(child, limit);
  reader.join();
  close(fds[0]);
  long before = 0, after = 0;
  const size_t mark = line.rfind("kestrun-peak ");
  if (ended && mark != std::string::npos &&
      std::sscanf(line.c_str() + mark, "kestrun-peak %ld %ld", &before, &after) == 2) {
    peak.before_mib = static_cast<double>(before) / 1024.0;
    peak.after_mib = static_cast<double>(after) / 1024.0;
  }
  return peak;
}

// The peak resident set of a process that runs the case once, in MiB; -1 when it failed.
inline double peak_mib_of_case(const std::string& name) { return measure_case(name).after_mib; }

// How far the case's work raised its process's resident set above what its preparation left, in
// MiB; -1 when it failed.
inline double growth_mib_of_case(const std::string& name) {
  const Peak peak = measure_case(name);
  return peak.after_mib < 0 ? -1 : peak.after_mib - peak.before_mib;
}

// Prints the runs as the console does, then, for each pair of an "ours" and a "bare" benchmark
// of the same arguments, the ratio of their times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, std::vector<std::string> scaling)
      : pairs_(std::move(pairs)), scaling_(std::move(scaling)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [ours, bare] : pairs_) {
      for (const auto& [name, time] : times_) {
        if (name != ours && name.rfind(ours + "/", 0) != 0) continue;
        const std::string rest = name.substr(ours.size());
        auto other = times_.find(bare + rest);
        if (other == times_.end() || other->second <= 0) continue;
        std::printf("ratio %s / %s%s: %.2fx\n", name.c_str(), bare.c_str(), rest.c_str(), time / other->second);
      }
    }
    // A benchmark of several sizes (its first argument): each size against the smallest.
    for (const std::string& scaled : scaling_) {
      std::map<long, std::pair<std::string, double>> sizes;
      for (const auto& [name, time] : times_) {
        if (name.rfind(scaled + "/", 0) == 0) sizes[std::atol(name.c_str() + scaled.size() + 1)] = {name, time};
      }
      if (sizes.size() < 2 || sizes.begin()->second.second <= 0) continue;
      for (auto it = std::next(sizes.begin()); it != sizes.end(); ++it) {
        std::printf("ratio %s / %s: %.2fx\n", it->second.first.c_str(), sizes.begin()->second.first.c_str(),
                    it->second.second / sizes.begin()->second.second);
      }
    }
    std::fflush(stdout);
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::vector<std::string> scaling_;
  std::map<std::string, double> times_;
};

// A benchmark program's main: runs one case alone when asked to (see measure_case), else the
// benchmarks, printing at the end each (ours, bare) pair's ratio and each `scaling` benchmark's
// ratio of a size to its smallest. `arguments` go before the command line's, which may override
// them.
inline int main(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
                std::vector<std::string> scaling = {}, std::vector<std::string> arguments = {}) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kCaseFlag, 0) != 0) continue;
    auto found = cases().find(arg.substr(sizeof kCaseFlag - 1));
    if (found == cases().end()) return 2;
    if (found->second.prepare) found->second.prepare();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    found->second.work();
    getrusage(RUSAGE_SELF, &after);
    std::printf("kestrun-peak %ld %ld\n", before.ru_maxrss, after.ru_maxrss);
    std::fflush(stdout);
    _exit(0);  // no static destructor runs: the case's objects may hold threads
  }
  std::vector<char*> args(argv, argv + argc);
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) args.insert(args.begin() + 1, it->data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter(std::move(pairs), std::move(scaling));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
