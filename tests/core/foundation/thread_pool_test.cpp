#include "core/foundation/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/wait.h"

namespace libkestrun {
namespace {

TEST(ThreadPool, RunsPostedWorkOnItsWorkers) {
  thread_pool::start(2);
  std::atomic<int> ran{0};
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> on_caller{false};
  for (int i = 0; i < 100; ++i) {
    thread_pool::post([&] {
      if (std::this_thread::get_id() == caller) on_caller = true;
      ++ran;
    });
  }
  EXPECT_TRUE(kestrun_test::wait_until([&] { return ran == 100; }));
  thread_pool::stop();
  EXPECT_FALSE(on_caller);
}

TEST(ThreadPool, StopWaitsForRunningWorkAndDestroysQueuedWork) {
  thread_pool::start(1);
  std::atomic<bool> entered{false}, finished{false};
  thread_pool::post([&] {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return entered.load(); }));
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  thread_pool::post([captured = std::move(captured)] {});
  thread_pool::stop();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(watch.expired());  // run or dropped, but not kept past stop
}

TEST(ThreadPool, WorkPostedAfterStopNeverRuns) {
  thread_pool::start(2);
  thread_pool::stop();
  std::atomic<bool> ran{false};
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  thread_pool::post([&ran, captured = std::move(captured)] { ran = true; });
  thread_pool::stop();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired());

  thread_pool::start(2);  // a restarted pool runs new work
  thread_pool::post([&] { ran = true; });
  EXPECT_TRUE(kestrun_test::wait_until([&] { return ran.load(); }));
  thread_pool::stop();
}

// Posts `fn` from a thread of its own that belongs to `user`, as a core thread does.
void post_as(const void* user, std::function<void()> fn) {
  std::thread([&] {
    thread_pool::attach_thread(user);
    thread_pool::post(std::move(fn));
  }).join();
}

// Two cores share the pool: the first one's leaving waits for its running function, drops its
// queued one and its later posts, and leaves the workers running for the second.
TEST(ThreadPool, AUserThatLeavesEndsItsOwnWorkAndLeavesThePoolToTheOthers) {
  const int first = 0, second = 0;
  thread_pool::join(&first, 1);
  std::atomic<bool> entered{false}, release{false}, finished{false};
  post_as(&first, [&] {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return entered.load(); }));
  auto queued = std::make_shared<int>(0);
  std::weak_ptr<int> queued_watch = queued;
  std::atomic<bool> queued_ran{false};
  post_as(&first, [&queued_ran, queued = std::move(queued)] { queued_ran = true; });

  thread_pool::join(&second, 1);  // the worker runs already: none is added
  std::atomic<bool> second_ran{false};
  thread_pool::post([&] { second_ran = true; });  // from a thread of no core: the newest user's

  std::thread leaving([&] { thread_pool::leave(&first); });
  EXPECT_TRUE(kestrun_test::wait_until([&] { return queued_watch.expired(); })) << "its queued work goes";
  EXPECT_FALSE(finished) << "leave waits for the running function";
  release = true;
  leaving.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(queued_ran);

  auto late = std::make_shared<int>(0);
  std::weak_ptr<int> late_watch = late;
  post_as(&first, [late = std::move(late)] {});
  EXPECT_TRUE(late_watch.expired()) << "a post of a user that left is dropped at once";

  EXPECT_TRUE(kestrun_test::wait_until([&] { return second_ran.load(); })) << "the pool runs on";
  thread_pool::leave(&second);  // the last user stops the workers
}

}  // namespace
}  // namespace libkestrun
