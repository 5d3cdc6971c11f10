// Calls that come when no core is installed: a block on the core thread that runs on while the core
// shuts down, a main-queue block left over at quit, a thread that calls while the main thread shuts
// the core down. Each does nothing and answers the empty value; the first is logged as a warning; a
// call under way keeps its core until it returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "brelt/semaphore.h"
#include "core/services/ks_http.h"
#include "ui/kit/main_queue.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::LibKestrun;

// What a late caller got from a few calls of each kind: a read, a count, a text, an action whose
// block must not run, and the release of rows.
struct LateAnswers {
  bool itemFound = true;
  int64_t items = -1;
  std::string locale = "unset";
  bool blockRan = false;
  bool connected = true;
};

// Makes the late calls; the rows are let go of on the calling thread.
LateAnswers callLate() {
  LateAnswers answers;
  answers.itemFound = Api::itemWithID("item-1").has_value();
  answers.items = Api::numberOfItems();
  answers.locale = Api::harnvikLocale();
  Api::archiveItemWithID("item-1", [&answers](const auto&) { answers.blockRan = true; });
  answers.connected = Api::isConnected();
  Api::disconnect();
  Api::releaseOnCoreThread({std::make_shared<const kestrun::KSQuerySection>()});
  return answers;
}

void expectEmpty(const LateAnswers& answers) {
  EXPECT_FALSE(answers.itemFound);
  EXPECT_EQ(answers.items, 0);
  EXPECT_EQ(answers.locale, "");
  EXPECT_FALSE(answers.blockRan);
  EXPECT_FALSE(answers.connected);
}

class CallsWithoutCoreTest : public BridgeTest {
 protected:
  // Installs a core that makes no HTTP exchange; `teardown` runs in the core's destructor.
  void install(std::function<void()> teardown = nullptr) {
    const std::string directory = dir_.file("core");
    std::filesystem::create_directories(directory);
    auto no_exchange = [](auto&&...) { return KSHttp::Response{}; };
    std::unique_ptr<libkestrun::Api> core = std::make_unique<libkestrun::Api>(
        LibKestrun::configuration(kestrun::CoreEnvironment{}, directory), libkestrun::Overrides{}, no_exchange,
        no_exchange, std::move(teardown));
    Api::setApi(core);
  }

  std::vector<std::string> late_call_warnings() const {
    std::vector<std::string> found = log_.messages(kui::LogLevel::kWarning);
    std::erase_if(found, [](const std::string& m) { return m.find("no core is installed") == std::string::npos; });
    return found;
  }
};

TEST_F(CallsWithoutCoreTest, ACoreThreadBlockThatCallsWhileTheCoreShutsDownGetsEmptyAnswers) {
  install();
  brelt::Semaphore gate;
  std::promise<LateAnswers> answered;
  // The block holds the core thread until the core is no longer installed, then calls.
  BridgeProbe::core().post([&] {
    gate.wait();
    answered.set_value(callLate());
  });
  std::thread opener([&gate] {
    wait_until([] { return !BridgeProbe::isInstalled(); });
    gate.notify();
  });
  Api::shutDown();
  opener.join();
  std::future<LateAnswers> answers = answered.get_future();
  ASSERT_EQ(answers.wait_for(std::chrono::seconds(0)), std::future_status::ready)
      << "the core's thread ran the block before it stopped";
  expectEmpty(answers.get());
  EXPECT_TRUE(log_.messages(kui::LogLevel::kError).empty());
  EXPECT_EQ(late_call_warnings(),
            std::vector<std::string>{"the bridge call itemWithID was made while no core is installed: it did "
                                     "nothing (later ones are not logged)"});
}

TEST_F(CallsWithoutCoreTest, AMainQueueBlockLeftOverAtQuitGetsEmptyAnswers) {
  install();
  std::optional<LateAnswers> answers;
  kui::MainQueue::post([&answers] { answers = callLate(); });
  Api::shutDown();
  ASSERT_TRUE(drain_until([&] { return answers.has_value(); })) << "waited for the main-queue block";
  expectEmpty(*answers);
  EXPECT_TRUE(log_.messages(kui::LogLevel::kError).empty());
  EXPECT_EQ(late_call_warnings().size(), 1u);

  // A core installed again serves calls, and the first late call after its shut-down is told again.
  install();
  EXPECT_TRUE(Api::isInstalled());
  EXPECT_FALSE(Api::hasAccounts());
  Api::shutDown();
  expectEmpty(callLate());
  EXPECT_EQ(late_call_warnings().size(), 2u);
}

// A call under way keeps the core: shut-down waits for it and destroys the core after it returns.
TEST_F(CallsWithoutCoreTest, ShutDownWaitsForACallUnderWayOnAnotherThread) {
  std::mutex mutex;
  std::vector<std::string> order;  // guarded by mutex
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(what);
  };
  install([&] { note("core destroyed"); });
  brelt::Semaphore entered;
  brelt::Semaphore gate;
  std::thread caller([&] {
    const bool ran = BridgeProbe::withCore("a test's call", [&](libkestrun::Api& core) {
      entered.notify();
      gate.wait();
      // The core still answers (its user manager is read): it has not been destroyed under the call.
      const bool answered = core.user_id().empty();
      note("call returned");
      return answered;
    });
    EXPECT_TRUE(ran);
  });
  entered.wait();
  std::thread opener([&gate] {
    wait_until([] { return !BridgeProbe::isInstalled(); });
    gate.notify();
  });
  Api::shutDown();
  opener.join();
  caller.join();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"call returned", "core destroyed"}));
}

// A thread that calls on and on while the main thread shuts the core down: every call either is
// served by the core or answers empty, and none outlives the core.
TEST_F(CallsWithoutCoreTest, CallsRacingShutDownAreServedOrAnswerEmpty) {
  install();
  std::atomic<int> served{0};
  std::thread caller([&served] {
    for (;;) {
      Api::releaseOnCoreThread({std::make_shared<const kestrun::KSQuerySection>()});
      const bool installed = BridgeProbe::isInstalled();
      const std::string user = Api::userID();
      EXPECT_TRUE(user.empty());  // never registered
      if (!installed) return;
      served.fetch_add(1);
    }
  });
  ASSERT_TRUE(wait_until([&served] { return served.load() >= 50; })) << "waited for calls served by the core";
  Api::shutDown();
  caller.join();
  EXPECT_FALSE(BridgeProbe::isInstalled());
  EXPECT_TRUE(log_.messages(kui::LogLevel::kError).empty());
}

}  // namespace
}  // namespace kestrun_test
