#include "brelt/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "brelt/uv_thread.h"
#include "support/wait.h"

namespace brelt {
namespace {

using namespace std::chrono_literals;

// Returns once a call deferred by `delay` from now has run. libuv runs timers in the order they
// fall due, so every timer due before it has fired by then.
void wait_past(UvThread& thread, std::chrono::milliseconds delay) {
  std::atomic<bool> passed{false};
  TimerHandle sentinel = thread.defer(delay, [&] { passed = true; });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return passed.load(); }));
}

TEST(TimerHandle, DeferZeroRunsOnALaterIterationNotInline) {
  UvThread thread(true);
  std::atomic<bool> ran{false};
  bool ran_inline = true;
  TimerHandle handle;
  thread.post_sync([&] {
    handle = thread.defer(0ms, [&] { ran = true; });
    ran_inline = ran.load();
  });
  EXPECT_FALSE(ran_inline);
  ASSERT_TRUE(kestrun_test::wait_until([&] { return ran.load(); }));
  thread.post_sync([&] { handle = TimerHandle(); });
}

TEST(TimerHandle, DroppedHandleNeverCallsAndDestroysStateOnLoop) {
  UvThread thread(true);
  std::atomic<bool> called{false};
  std::atomic<bool> destroyed_on_loop{false};
  struct Probe {
    UvThread* thread;
    std::atomic<bool>* flag;
    ~Probe() { *flag = thread->is_current_thread(); }
  };
  {
    auto probe = std::make_shared<Probe>(&thread, &destroyed_on_loop);
    TimerHandle handle = thread.defer(10s, [&called, probe] { called = true; });
    probe.reset();
  }
  thread.post_sync([] {});
  EXPECT_FALSE(called.load());
  EXPECT_TRUE(destroyed_on_loop.load());
}

TEST(TimerHandle, AssigningANewDeferCancelsThePrevious) {
  UvThread thread(true);
  std::atomic<int> first{0}, second{0};
  TimerHandle member;
  // Both made in one turn of the loop, so the first cannot fire before it is replaced.
  thread.post_sync([&] {
    member = thread.defer(20ms, [&] { ++first; });
    member = thread.defer(1ms, [&] { ++second; });
  });
  wait_past(thread, 40ms);
  EXPECT_EQ(second.load(), 1);
  EXPECT_EQ(first.load(), 0);
  member = TimerHandle();  // releasing after the call ran calls nothing more
  EXPECT_EQ(second.load(), 1);
}

TEST(TimerHandle, CallMayDestroyItsOwnHandle) {
  UvThread thread(true);
  std::atomic<bool> done{false};
  auto handle = std::make_unique<TimerHandle>();
  // Made on the loop thread, so the call cannot fire before the handle is stored.
  thread.post_sync([&] {
    *handle = thread.defer(1ms, [&] {
      handle.reset();
      done = true;
    });
  });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return done.load(); }));
  thread.post_sync([] {});
  EXPECT_EQ(handle, nullptr);
}

TEST(TimerHandle, SecondsAreConverted) {
  UvThread thread(true);
  std::atomic<bool> called{false}, passed{false};
  TimerHandle handle, sentinel;
  // Started in one turn of the loop, from one clock reading: the shorter fires first.
  thread.post_sync([&] {
    handle = thread.defer(std::chrono::seconds(1), [&] { called = true; });
    sentinel = thread.defer(50ms, [&] { passed = true; });
  });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return passed.load(); }));
  EXPECT_FALSE(called.load());
}

// Runs a Timer owned by the loop thread; the timer is made and dropped there.
class TimerTest : public ::testing::Test {
 protected:
  void make(uint64_t timeout_ms, bool repeat) {
    thread_.post_sync([&] { timer_.emplace(thread_.get_loop(), timeout_ms, repeat, [this] { ++fired_; }); });
  }
  void on_loop(const std::function<void()>& fn) { thread_.post_sync(fn); }
  void TearDown() override {
    on_loop([&] {
      timer_->stop();
      timer_.reset();
    });
  }

  UvThread thread_{true};
  std::optional<Timer> timer_;
  std::atomic<int> fired_{0};
};

TEST_F(TimerTest, OneShotFiresOnceAndStaysRunningUntilStopped) {
  make(10, false);
  on_loop([&] { timer_->start(); });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return fired_.load() == 1; }));
  wait_past(thread_, 40ms);
  EXPECT_EQ(fired_.load(), 1);
  bool running = false;
  on_loop([&] { running = timer_->is_running(); });
  EXPECT_TRUE(running);
  on_loop([&] {
    timer_->stop();
    running = timer_->is_running();
  });
  EXPECT_FALSE(running);
}

TEST_F(TimerTest, RepeatingTimerFiresAgain) {
  make(5, true);
  on_loop([&] { timer_->start(); });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return fired_.load() >= 3; }));
}

TEST_F(TimerTest, StartOnceOnARepeatingTimerFiresOnlyOnce) {
  make(1000, true);
  on_loop([&] { timer_->start_once(10); });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return fired_.load() == 1; }));
  wait_past(thread_, 50ms);
  EXPECT_EQ(fired_.load(), 1);
}

TEST_F(TimerTest, StartRestartsFromTheFullTimeout) {
  make(100, false);
  std::atomic<int> fired_before_full_timeout{-1};
  TimerHandle restart, check;
  // Restarted 60 ms in; the first start would fire 40 ms later, the restart 100 ms later.
  on_loop([&] {
    timer_->start();
    restart = thread_.defer(60ms, [&] {
      timer_->start();
      check = thread_.defer(70ms, [&] { fired_before_full_timeout = fired_.load(); });
    });
  });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return fired_.load() == 1; }));
  EXPECT_EQ(fired_before_full_timeout.load(), 0);
}

TEST(TimerDestruction, StartedTimerIsLoggedOnceAndStopped) {
  for (bool fired_first : {false, true}) {
    UvThread thread(true);
    std::optional<Timer> timer;
    std::atomic<bool> fired{false};
    testing::internal::CaptureStderr();
    thread.post_sync([&] {
      timer.emplace(thread.get_loop(), 1, false, [&] { fired = true; });
      timer->start();
    });
    if (fired_first) {
      ASSERT_TRUE(kestrun_test::wait_until([&] { return fired.load(); }));
    }
    thread.post_sync([&] { timer.reset(); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brelt::Timer: calling destructor on timer without stopping it first\n")
        << "fired first: " << fired_first;
  }
}

TEST(UvThreadShutdown, OpenHandleLogsAndDestructorReturns) {
  testing::internal::CaptureStderr();
  auto* leaked = new uv_timer_t;
  {
    UvThread thread(true);
    thread.post_sync([&] { uv_timer_init(thread.get_loop(), leaked); });
    // The loop stays allocated for the open handle, by design, and reachable: the leak checker
    // reports neither.
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "brelt::UvThread: Error destroying event loop\n");
}

}  // namespace
}  // namespace brelt
