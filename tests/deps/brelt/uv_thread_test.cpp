/*
 * Checks the order, thread and lifetime rules of closures posted to a UvThread, and the ordering
 * of stable_priority_queue by itself. Where a test needs a known backlog, a Blocker parks the loop
 * thread inside a closure while the test posts, and the release lets the queue drain. Closures
 * report through a Recorder or atomics, which the test reads once a post_sync, a join or a wait
 * has shown that they are done. The remaining tests cover dropped closures, the thread pool and
 * exceptions.
 */
#include "brelt/uv_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "brelt/semaphore.h"
#include "brelt/stable_priority_queue.h"
#include "support/wait.h"

namespace brelt {
namespace {

// Records the order in which closures ran on the loop thread.
class Recorder {
 public:
  void add(std::string s) {
    std::lock_guard<std::mutex> lock(mutex_);
    order_.push_back(std::move(s));
  }
  // Returns a copy made under the lock, so the caller can compare it while the loop thread goes on
  // adding.
  std::vector<std::string> order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> order_;
};

// Holds the loop thread inside a closure until released, so that posts queue up behind it.
class Blocker {
 public:
  // Returns once the loop thread is inside the closure, so whatever is posted next has to queue.
  // The closure uses this object's semaphores: release() must be called before the Blocker goes
  // out of scope, or the loop thread stays stuck.
  explicit Blocker(UvThread& thread) {
    thread.post([this] {
      entered_.notify();
      release_.wait();
    });
    entered_.wait();
  }
  void release() { release_.notify(); }

 private:
  Semaphore entered_;
  Semaphore release_;
};

TEST(StablePriorityQueue, PopsByPriorityThenPushOrder) {
  // The high entries 5 and 6 come out first, then 3 with priority 7, then 2 and 4, which share
  // priority 5 and keep their push order, and the low entries 1 and 7 last.
  stable_priority_queue<int> q;
  q.push_low(1);
  q.push_custom(2, 5);
  q.push_custom(3, 7);
  q.push_custom(4, 5);
  q.push_high(5);
  q.push_high(6);
  q.push_low(7);
  std::vector<int> popped;
  while (!q.empty()) {
    popped.push_back(q.top());
    q.pop();
  }
  EXPECT_EQ(popped, (std::vector<int>{5, 6, 3, 2, 4, 1, 7}));
}

TEST(StablePriorityQueue, TakeAllResetsSequence) {
  stable_priority_queue<int> q;
  q.push_high(1);
  q.push_high(2);
  EXPECT_EQ(q.counter(), 2u);
  EXPECT_EQ(q.take_all().size(), 2u);
  EXPECT_TRUE(q.empty());
  // Numbering starts again after take_all: this push brings the counter to 1, not 3.
  q.push_low(3);
  EXPECT_EQ(q.counter(), 1u);
}

TEST(StablePriorityQueue, TakenEntriesRankAsTheyWouldHavePopped) {
  stable_priority_queue<int> q;
  q.push_low(1);
  q.push_custom(2, 5);
  q.push_high(3);
  q.push_low(4);
  q.push_custom(5, 7);
  q.push_high(6);
  auto taken = q.take_all();
  // The comparator is true when its first argument ranks below its second, as a heap expects.
  // Swapping the arguments sorts the highest rank to the front, which is the order of popping.
  std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
    return stable_priority_queue<int>::highest_priority()(b, a);
  });
  std::vector<int> order;
  for (const auto& entry : taken) order.push_back(std::get<0>(entry));
  EXPECT_EQ(order, (std::vector<int>{3, 6, 5, 2, 1, 4}));
}

TEST(UvThread, QueuedClosuresRunByPriorityThenPostingOrder) {
  UvThread thread(true);
  Recorder rec;
  Blocker blocker(thread);
  thread.post_low([&] { rec.add("low"); });
  thread.post_custom([&] { rec.add("5a"); }, 5);
  thread.post_custom([&] { rec.add("7"); }, 7);
  thread.post_custom([&] { rec.add("5b"); }, 5);
  thread.post([&] { rec.add("high1"); });
  thread.post([&] { rec.add("high2"); });
  thread.post([&] { rec.add("high3"); });
  blocker.release();
  thread.post_sync([] {});
  // The return of post_sync does not show that the lower priorities have run, so the test waits
  // for all seven entries. The closures refer to rec, which is destroyed before the thread.
  ASSERT_TRUE(kestrun_test::wait_until([&] { return rec.order().size() == 7; }));
  EXPECT_EQ(rec.order(), (std::vector<std::string>{"high1", "high2", "high3", "7", "5a", "5b", "low"}));
}

TEST(UvThread, ClosurePostedDuringDrainOvertakesLowerPriorities) {
  UvThread thread(true);
  Recorder rec;
  Blocker blocker(thread);
  thread.post([&] {
    rec.add("first");
    // Posted while "low" is already queued. A drain that worked through a batch taken beforehand
    // would give first, low, posted-inside.
    thread.post([&] { rec.add("posted-inside"); });
  });
  thread.post_low([&] { rec.add("low"); });
  blocker.release();
  ASSERT_TRUE(kestrun_test::wait_until([&] { return rec.order().size() == 3; }));
  EXPECT_EQ(rec.order(), (std::vector<std::string>{"first", "posted-inside", "low"}));
}

TEST(UvThread, PostSyncOnLoopThreadRunsInline) {
  UvThread thread(true);
  Recorder rec;
  thread.post_sync([&] {
    EXPECT_TRUE(thread.is_current_thread());
    thread.post([&] { rec.add("queued"); });
    // Waiting for the queue here would block the very thread that has to drain it, so the call
    // runs at once and overtakes "queued", which was posted before it.
    thread.post_sync([&] { rec.add("inline"); });
    rec.add("after-inline");
  });
  // Called from the test's thread, this waits behind "queued", so the order is complete when it is
  // read.
  thread.post_sync([] {});
  EXPECT_EQ(rec.order(), (std::vector<std::string>{"inline", "after-inline", "queued"}));
  EXPECT_FALSE(thread.is_current_thread());
}

TEST(UvThread, PostSyncFromAnotherThreadWaitsBehindEarlierHighPriorityWork) {
  UvThread thread(true);
  Recorder rec;
  Blocker blocker(thread);
  thread.post([&] { rec.add("earlier"); });
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    thread.post_sync([&] { rec.add("sync"); });
    returned = true;
  });
  // Gives the caller time to post and block. If it starts late, the next check still holds, so a
  // slow machine cannot fail the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  blocker.release();
  caller.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(rec.order(), (std::vector<std::string>{"earlier", "sync"}));
}

TEST(UvThread, ClearDropsQueuedClosuresOutsideTheLock) {
  UvThread thread(true);
  std::atomic<int> ran{0};
  Blocker blocker(thread);
  // The closure's captured state posts from its destructor: destroying it under the queue lock
  // would deadlock.
  struct PostsOnDestroy {
    UvThread* thread;
    std::atomic<int>* ran;
    ~PostsOnDestroy() {
      // The posted closure runs after this object is gone, so it takes a copy of the pointer
      // instead of reaching through the object.
      auto* r = ran;
      thread->post([r] { *r += 100; });
    }
  };
  // Shared ownership makes the destructor run once, when the last copy of the closure goes,
  // however often the closure is copied on its way into the queue.
  auto guard = std::make_shared<PostsOnDestroy>(&thread, &ran);
  thread.post([&ran, guard] { ran += 1; });
  thread.post_low([&ran] { ran += 1; });
  // Leaves the queued closure as the last owner, so that clear() is what triggers the destructor.
  guard.reset();
  thread.clear();
  blocker.release();
  thread.post_sync([] {});
  EXPECT_EQ(ran.load(), 100);  // only the closure posted by the destructor ran
}

TEST(UvThread, ClearKeepsWhatPostSyncCallersWaitFor) {
  UvThread thread(true);
  Blocker blocker(thread);
  std::atomic<bool> ran{false};
  std::thread caller([&] { thread.post_sync([&] { ran = true; }); });
  // Lets the caller queue its closure before clear() is called. A closure queued later would run
  // too, so the delay decides what is covered and not whether the test passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  thread.clear();
  blocker.release();
  caller.join();  // would hang forever if the waited-for closure had been dropped
  EXPECT_TRUE(ran.load());
}

TEST(UvThread, DestructionDropsQueuedClosuresAndJoins) {
  std::atomic<int> ran{0};
  std::atomic<bool> dropped{false};
  auto thread = std::make_unique<UvThread>(true);
  Blocker blocker(*thread);
  // The loop stays blocked until the queued closure has been dropped, so it cannot run first.
  struct SignalsOnDestroy {
    std::atomic<bool>* dropped;
    ~SignalsOnDestroy() { *dropped = true; }
  };
  auto probe = std::make_shared<SignalsOnDestroy>(&dropped);
  thread->post([&ran, probe] { ++ran; });
  // From here the queued closure holds the last reference, so dropped turns true when that closure
  // is destroyed.
  probe.reset();
  // The test's thread will be inside the destructor, waiting for a loop that is still blocked, so
  // another thread has to release it. The result of wait_until is not checked: if it gives up, the
  // release still follows and the test fails below instead of hanging.
  std::thread releaser([&] {
    kestrun_test::wait_until([&] { return dropped.load(); });
    blocker.release();
  });
  thread.reset();
  releaser.join();
  EXPECT_TRUE(dropped.load());
  EXPECT_EQ(ran.load(), 0);
}

TEST(UvThread, NeverStartedThreadIsDestroyedWithoutWaiting) {
  // With false no loop is created, so the destructor has no thread to join.
  UvThread thread(false);
  EXPECT_EQ(thread.get_loop(), nullptr);
}

TEST(UvThread, PostToThreadPoolRunsAfterWorkOnLoop) {
  UvThread thread(true);
  // Both flags start at the value the test rejects, so a callback that did not run cannot pass for
  // one that ran on the right thread.
  std::atomic<bool> work_on_loop{true};
  std::atomic<bool> after_on_loop{false};
  std::atomic<bool> done{false};
  thread.post_to_thread_pool([&] { work_on_loop = thread.is_current_thread(); },
                             [&] {
                               after_on_loop = thread.is_current_thread();
                               // Set last, so both flags are final once the test sees it.
                               done = true;
                             });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return done.load(); }));
  EXPECT_FALSE(work_on_loop.load());
  EXPECT_TRUE(after_on_loop.load());
}

// A closure, a deferred call or pool work that throws does not end the process: what escapes is
// logged and the loop runs on; post_sync hands the exception to its caller.
TEST(UvThread, ThrowsFromClosuresTimersAndPoolWorkAreLoggedAndTheLoopGoesOn) {
  UvThread thread(true);
  Recorder recorder;
  Semaphore done;
  // Starts before the first post, since a closure may log as soon as it is queued.
  testing::internal::CaptureStderr();
  thread.post([] { throw std::runtime_error("closure failed"); });
  thread.post([&] { recorder.add("next closure"); });
  TimerHandle deferred =
      thread.defer(std::chrono::milliseconds(0), [] { throw std::logic_error("timer failed"); });
  thread.post_to_thread_pool([] { throw std::runtime_error("work failed"); },
                             [&] {
                               recorder.add("after work");
                               // Comes before the throw, as nothing after it would run and
                               // done.wait() would not return.
                               done.notify();
                               throw std::runtime_error("after work failed");
                             });
  done.wait();
  // The loop thread ends the callback, and logs its throw, before it takes this; the timer of delay
  // 0 has fired by then too.
  thread.post_sync([] {});
  EXPECT_THROW(thread.post_sync([] { throw std::out_of_range("sync call failed"); }), std::out_of_range);
  // Shows that the loop still takes work after an exception was handed to a caller.
  thread.post_sync([&] { recorder.add("after the sync call"); });
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(recorder.order(),
            (std::vector<std::string>{"next closure", "after work", "after the sync call"}));
  // Each line is looked for separately, because the timer and the pool work finish in no fixed
  // order.
  for (const char* line :
       {"brelt::guard: a closure of the loop: closure failed", "brelt::guard: a deferred call: timer failed",
        "brelt::guard: work of the thread pool: work failed",
        "brelt::guard: the end of work of the thread pool: after work failed"}) {
    EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
  }
}

}  // namespace
}  // namespace brelt
