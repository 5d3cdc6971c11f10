// What the benchmark programs share: the rows of a generated mailbox; the peak resident set of one
// run of a case, read from a process of its own (case_process.h); process CPU time; and a reporter
// that prints each of our cases' ratio to the bare one of the same size at the end of the run.
// Every case's process and every program (make bench) is given a bound of time, so a benchmark
// run cannot hang.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "case_process.h"
#include "core/store/email_record.h"
#include "core/store/item_record.h"

namespace bench {

// Removes `folder` and what it holds when the program ends (std::exit or a return from main), for a
// state the program never destroys because the core's threads still run at its end. Processes
// that end by _exit keep it: only the process that made the folder should call this.
inline void remove_at_exit(const std::string& folder) {
  static std::vector<std::string>* folders = new std::vector<std::string>();
  folders->push_back(folder);
  if (folders->size() == 1) {
    std::atexit([] {
      for (const std::string& each : *folders) {
        std::error_code ignored;  // a file the core still writes may go while the folder goes
        std::filesystem::remove_all(each, ignored);
      }
    });
  }
}

// A folder of the program's own, /tmp/kestrun-<name>-XXXXXX, with "cache" and "config" folders
// that XDG_CACHE_HOME and XDG_CONFIG_HOME now name; removed when the program ends (remove_at_exit).
inline std::string private_home(const std::string& name) {
  std::string pattern = "/tmp/kestrun-" + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  remove_at_exit(pattern);
  for (const char* folder : {"cache", "config"}) std::filesystem::create_directories(pattern + "/" + folder);
  setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
  return pattern;
}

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

// The peak resident set so far of this process, or of the one whose status file is `status`, in
// MiB; -1 when it cannot be read.
inline double peak_rss_mib(const std::string& status = "/proc/self/status") {
  const long kib = high_water_kib(status);
  return kib < 0 ? -1 : static_cast<double>(kib) / 1024.0;
}

// Prints the runs as the console does, then, for each pair of an "ours" and a "bare" benchmark
// of the same arguments, the ratio of their times: of their mean times, or of the median a run
// reports as the counter `median` names, where it does (a few slow passes move a mean).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, std::vector<std::string> scaling,
                std::string median = "")
      : pairs_(std::move(pairs)), scaling_(std::move(scaling)), median_(std::move(median)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      auto counter = run.counters.find(median_);
      times_[run.benchmark_name()] = counter != run.counters.end() ? counter->second.value : run.GetAdjustedRealTime();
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
  std::string median_;
  std::map<std::string, double> times_;
};

// A benchmark program's main: runs one case alone when asked to (see measure_case), else the
// benchmarks, printing at the end each (ours, bare) pair's ratio and each `scaling` benchmark's
// ratio of a size to its smallest; of the medians the runs report as the counter `median` names,
// when given. `arguments` go before the command line's, which may override them.
inline int main(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
                std::vector<std::string> scaling = {}, std::vector<std::string> arguments = {},
                std::string median = "") {
  run_case_if_asked(argc, argv);
  std::vector<char*> args(argv, argv + argc);
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) args.insert(args.begin() + 1, it->data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter(std::move(pairs), std::move(scaling), std::move(median));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
