// The benchmarks' memory probe: a case runs in a new process of this program, so it neither
// inherits this process's locks nor its resident high-water mark, and a case that never ends,
// even one whose descendant keeps its output open, is stopped at its bound instead of holding the
// run, or when the program measuring it is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "bench/case_process.h"

namespace {

constexpr size_t kGrowth = size_t{64} << 20;

std::mutex& sharedLock() {
  static std::mutex lock;
  return lock;
}

// A block of `bytes`, every page written, so that all of it is resident.
std::vector<char> residentBlock(size_t bytes) { return std::vector<char>(bytes, 1); }

// Starts this program's case `name` as a child sharing this process's output and group.
void startCase(const std::string& name) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
  std::string flag = bench::kCaseFlag + name;
  char* const argv[] = {self, flag.data(), nullptr};
  pid_t child = 0;
  posix_spawn(&child, self, nullptr, nullptr, argv, environ);
}

const bool kCasesRegistered = [] {
  auto& cases = bench::cases();
  cases["takes_lock"] = {nullptr, [] { std::lock_guard<std::mutex> hold(sharedLock()); }};
  cases["grows"] = {nullptr, [] {
                      const std::vector<char> block = residentBlock(kGrowth);
                      volatile long sum = std::accumulate(block.begin(), block.end(), 0L);
                      (void)sum;
                    }};
  cases["sleeps"] = {nullptr, [] {
                       for (;;) pause();
                     }};
  cases["measures_a_sleeper"] = {nullptr, [] { bench::measure_case("sleeps", std::chrono::seconds(600)); }};
  cases["hangs_leaving_a_sleeper"] = {nullptr, [] {
                                        startCase("sleeps");
                                        for (;;) pause();
                                      }};
  return true;
}();

// A fork would copy the lock as this thread holds it and wait on it for ever; a new process
// starts with it free.
TEST(CaseProcessTest, CaseRunsWhileThisProcessHoldsALockItTakes) {
  std::lock_guard<std::mutex> hold(sharedLock());
  const bench::Peak peak = bench::measure_case("takes_lock", std::chrono::seconds(120));
  EXPECT_GT(peak.before_mib, 0);
  EXPECT_GE(peak.after_mib, peak.before_mib);
}

// This process first grows by twice what the case does: marks read here, or inherited by a fork,
// would be at least that.
TEST(CaseProcessTest, MarksAreTheCasesOwn) {
  const std::vector<char> ballast = residentBlock(2 * kGrowth);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double ownPeakMib = static_cast<double>(usage.ru_maxrss) / 1024.0;

  const bench::Peak peak = bench::measure_case("grows", std::chrono::seconds(120));
  ASSERT_GT(peak.before_mib, 0);
  // All of the case's block, but for pages its process had already touched.
  EXPECT_GT(peak.after_mib - peak.before_mib, 56.0);
  EXPECT_LT(peak.after_mib, ownPeakMib - 32.0);
  EXPECT_EQ(ballast[kGrowth], 1);
}

TEST(CaseProcessTest, FailedCasesGiveNoMarks) {
  const struct {
    const char* name;
    int limitSeconds;
  } cases[] = {
      {"no_such_case", 120},
      {"sleeps", 1},
      // Its descendant keeps the output open after the case is stopped: the probe neither waits
      // for the output's end nor leaves the descendant running.
      {"hangs_leaving_a_sleeper", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bench::Peak peak = bench::measure_case(c.name, std::chrono::seconds(c.limitSeconds));
    EXPECT_EQ(peak.before_mib, -1);
    EXPECT_EQ(peak.after_mib, -1);
  }
}

// The children of `parent` now, from the process table.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    char state = 0;
    long ppid = 0;
    if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 &&
        ppid == parent && state != 'Z') {
      children.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

template <class Pred>
bool waitFor(Pred done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A measuring program killed as a time-out or Ctrl-C kills it takes its case with it, although the
// case leads a process group of its own.
TEST(CaseProcessTest, ACaseEndsWithTheProgramMeasuringIt) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string flag = std::string(bench::kCaseFlag) + "measures_a_sleeper";
  char* const argv[] = {self, flag.data(), nullptr};
  pid_t measuring = 0;
  ASSERT_EQ(posix_spawn(&measuring, self, nullptr, nullptr, argv, environ), 0);
  std::optional<pid_t> sleeper;
  EXPECT_TRUE(waitFor([&] {
    const std::vector<pid_t> children = childrenOf(measuring);
    if (!children.empty()) sleeper = children.front();
    return sleeper.has_value();
  }));
  ASSERT_EQ(kill(measuring, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(measuring, &status, 0), measuring);
  ASSERT_TRUE(sleeper);
  EXPECT_TRUE(waitFor([&] { return ended(*sleeper); })) << "the case outlived its measuring program";
  if (!ended(*sleeper)) kill(*sleeper, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  bench::run_case_if_asked(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
