// The sync server's process as the run program holds it: a server that takes connections on its
// control socket but never answers cannot hold the start, and one that ignores SIGTERM is killed;
// either way it is reaped before the constructor throws.
#include "tools/kestrun_run/server_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/tools/kestrun_run/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Listens on the control socket and never accepts: connecting and sending succeed, no answer comes.
constexpr char kWedgedServer[] = R"(#!/usr/bin/python3
import os, signal, socket, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
control = sys.argv[sys.argv.index("--control") + 1]
listener = socket.socket(socket.AF_UNIX)
listener.bind(control)
listener.listen(16)
with open(os.path.join(os.path.dirname(control), "wedged.pid"), "w") as out:
    out.write(str(os.getpid()))
while True:
    time.sleep(1)
)";

TEST(ServerProcess, AServerThatNeverAnswersIsStoppedWithinTheBounds) {
  kestrun_test::TempDir dir;
  const std::string program = dir.file("wedged-server");
  std::ofstream(program) << kWedgedServer;
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const kestrun_run_test::KillsWhatNames leftovers(program);

  const auto start = std::chrono::steady_clock::now();
  try {
    kestrun_run::ServerProcess server(program, dir.path(), 2s);
    FAIL() << "a server that never answers was taken as started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("did not answer within 2 s"), std::string::npos) << e.what();
  }
  // The start's two seconds, then the few that SIGTERM has before SIGKILL.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  const pid_t pid = static_cast<pid_t>(std::atol(kestrun_run_test::readFile(dir.file("wedged.pid")).c_str()));
  ASSERT_GT(pid, 0) << "the wedged server never listened";
  // Reaped: the pid names no process, not even a zombie.
  EXPECT_NE(kill(pid, 0), 0);
}

}  // namespace
