// The main thread's queue and timers on the headless run loop's virtual clock.
#include "ui/kit/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/kit/headless/headless_run_loop.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/timer.h"

namespace {

using namespace std::chrono_literals;
using kui::Duration;
using kui::MainQueue;
using kui::Timer;
using kui::testing::ScopedMainLoop;

// The four workers wait on go so that their posts overlap. Each closure appends only to its own
// thread's vector, and seen needs no lock because drain() runs the closures on the test's own
// thread.
TEST(RunLoopTest, PostsFromFourThreadsKeepEachThreadsOrderAndLoseNone) {
  ScopedMainLoop loop;
  constexpr int kThreads = 4;
  constexpr int kPosts = 10000;
  // Sized before any thread starts, so the outer vector never reallocates while closures refer to
  // it.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPosts; ++i) MainQueue::post([&seen, t, i] { seen[t].push_back(i); });
    });
  }
  go = true;
  // The main thread runs work while the others are still posting.
  size_t ran = 0;
  // drain() returns how much work it ran, so the loop ends once the sum reaches 4 * 10000 = 40000.
  while (ran < kThreads * kPosts) {
    ran += loop->drain();
    std::this_thread::yield();
  }
  for (std::thread& thread : threads) thread.join();
  // With the posters joined and all 40000 posts counted, anything still queued would be a
  // duplicate.
  EXPECT_EQ(loop->drain(), 0u);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts)) << "thread " << t;
    // Order is checked within one thread's posts only; how the threads interleave is left open.
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(RunLoopTest, ADelayedPerformFiresWhenItsTimeHasComeAndNotBefore) {
  ScopedMainLoop loop;
  int fired = 0;
  MainQueue::performAfter(kui::seconds(0.08), [&] { ++fired; });
  // One step short of the due time, then exactly on it: 79 + 1 = 80 ms, so the due time itself
  // counts as due.
  loop->advance(79ms);
  EXPECT_EQ(fired, 0);
  loop->advance(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(loop->now(), 80ms);

  // A new loop, with its clock at 0, takes over as the main one. This time a single advance lands
  // on the due time; fired carries over from above, hence 2.
  ScopedMainLoop fresh;
  MainQueue::performAfter(kui::seconds(0.08), [&] { ++fired; });
  fresh->advance(80ms);
  EXPECT_EQ(fired, 2);
}

TEST(RunLoopTest, CancelledWorkNeverRuns) {
  ScopedMainLoop loop;
  std::vector<std::string> ran;
  kui::TimerId cancelled = MainQueue::performAfter(10ms, [&] { ran.push_back("cancelled"); });
  int owner = 0;
  // The address of a local serves as the owner, a key by which cancelAll() finds both pieces of
  // work.
  MainQueue::performAfter(20ms, [&] { ran.push_back("owned 1"); }, &owner);
  MainQueue::performAfter(30ms, [&] { ran.push_back("owned 2"); }, &owner);
  MainQueue::performAfter(30ms, [&] { ran.push_back("other"); });
  EXPECT_TRUE(MainQueue::cancel(cancelled));
  // A second cancel of the same id finds nothing left and reports false.
  EXPECT_FALSE(MainQueue::cancel(cancelled));
  EXPECT_EQ(MainQueue::cancelAll(&owner), 2u);
  // Goes well past 30 ms, so work missing from ran was cancelled and not merely still waiting.
  loop->advance(1s);
  EXPECT_EQ(ran, std::vector<std::string>{"other"});

  // A timer destroyed before its time, and one invalidated, never fire.
  int fired = 0;
  {
    Timer timer = Timer::scheduled(10ms, false, [&] { ++fired; });
    EXPECT_TRUE(timer.isValid());
  }
  Timer invalidated = Timer::scheduled(10ms, false, [&] { ++fired; });
  invalidated.invalidate();
  EXPECT_FALSE(invalidated.isValid());
  loop->advance(1s);
  EXPECT_EQ(fired, 0);
}

TEST(RunLoopTest, ARepeatingTimerFiresOncePerIntervalUntilInvalidated) {
  ScopedMainLoop loop;
  std::vector<Duration> fireTimes;
  Timer timer = Timer::scheduled(100ms, true, [&] { fireTimes.push_back(loop->now()); });
  loop->advance(1000ms);
  ASSERT_EQ(fireTimes.size(), 10u);
  // The first firing comes one interval after scheduling, not at once: i = 0 gives 100 ms and i =
  // 9 gives 1000 ms, the very end of the advance, which is included.
  for (size_t i = 0; i < fireTimes.size(); ++i) EXPECT_EQ(fireTimes[i], Duration(100ms) * (i + 1));
  EXPECT_TRUE(timer.isValid());
  timer.invalidate();
  loop->advance(1000ms);
  EXPECT_EQ(fireTimes.size(), 10u);

  // A repeating timer may cancel itself from its own work.
  int count = 0;
  // Declared before the call because the closure captures it by reference and reads it only when
  // it fires, after the assignment.
  kui::TimerId id = 0;
  id = loop->repeatEvery(10ms, [&] {
    if (++count == 3) loop->cancel(id);
  });
  // One second has room for 100 firings at 10 ms; the cancel during the third holds count at 3.
  loop->advance(1s);
  EXPECT_EQ(count, 3);
}

TEST(RunLoopTest, WorkPostedByWorkRunsInTheSameAdvanceInTimeOrder) {
  ScopedMainLoop loop;
  std::vector<std::string> order;
  // Duration counts microseconds, so dividing by 1000 gives milliseconds: 15000 becomes "A+5@15".
  auto at = [&](const std::string& name) { order.push_back(name + "@" + std::to_string(loop->now().count() / 1000)); };
  MainQueue::performAfter(30ms, [&] { at("C"); });
  MainQueue::performAfter(10ms, [&] {
    at("A");
    MainQueue::post([&] { at("A-post"); });
    // A delay set by running work counts from the time that work runs: 10 + 5 = 15, and the one
    // nested in it 15 + 100 = 115.
    MainQueue::performAfter(5ms, [&] {
      at("A+5");
      MainQueue::performAfter(100ms, [&] { at("late"); });
    });
    MainQueue::performAfter(20ms, [&] { at("A+20"); });  // due at 30 with C: C was scheduled first
  });
  MainQueue::performAfter(10ms, [&] { at("B"); });  // the same time as A: after A, before A's posts
  loop->advance(50ms);
  EXPECT_EQ(order, (std::vector<std::string>{"A@10", "B@10", "A-post@10", "A+5@15", "C@30", "A+20@30"}));
  EXPECT_EQ(loop->now(), 50ms);
  // 50 + 65 = 115, exactly when the remaining work falls due.
  loop->advance(65ms);
  EXPECT_EQ(order.back(), "late@115");
}

TEST(RunLoopTest, DrainRunsOnlyWhatIsDueNow) {
  ScopedMainLoop loop;
  std::vector<int> ran;
  MainQueue::post([&] { ran.push_back(1); });
  MainQueue::performAfter(0ms, [&] { ran.push_back(2); });
  MainQueue::performAfter(1ms, [&] { ran.push_back(3); });
  // A zero delay is due at once, behind the earlier post. drain() leaves the clock at 0, so the 1
  // ms work stays queued and is what nextDue() reports.
  EXPECT_EQ(loop->drain(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(loop->nextDue(), Duration(1ms));
}

TEST(RunLoopTest, WorkThatThrowsIsLoggedAndDroppedAndTheLoopGoesOn) {
  ScopedMainLoop loop;
  kui::testing::LogCapture log;
  int after = 0;
  // The log names what was thrown, a std::exception or not.
  MainQueue::post([] { throw std::runtime_error("broken"); });
  MainQueue::post([] { throw 7; });
  MainQueue::post([&] { ++after; });
  // Work that throws still counts as run: two that threw and one that returned.
  EXPECT_EQ(loop->drain(), 3u);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(log.messages(kui::LogLevel::kError),
            (std::vector<std::string>{"run loop work threw std::runtime_error: broken", "run loop work threw int"}));
}

// Work posted from another thread for an owner: the queue holds the owner only weakly, the work
// runs on the main thread with a live owner and is dropped for one released before its turn.
TEST(RunLoopTest, WorkForAnOwnerRunsOnlyWhileTheOwnerLives) {
  ScopedMainLoop loop;
  auto kept = std::make_shared<std::string>("kept");
  auto released = std::make_shared<std::string>("released");
  const std::weak_ptr<std::string> watch = released;
  std::vector<std::pair<std::string, std::thread::id>> ran;
  std::thread poster([&] {
    // The braces copy both pointers, and the copies last until the loop ends. Joining the thread
    // before released.reset() therefore leaves the queue as the only other place that could hold
    // the owner.
    for (const auto& owner : {kept, released}) {
      MainQueue::postToOwner(std::weak_ptr<std::string>(owner),
                             [&](const std::shared_ptr<std::string>& self) {
                               ran.emplace_back(*self, std::this_thread::get_id());
                             });
    }
  });
  poster.join();
  released.reset();
  EXPECT_TRUE(watch.expired()) << "the queued work keeps its owner alive";
  // Work dropped for a dead owner is counted too: 2 here, though only one closure ran.
  EXPECT_EQ(loop->drain(), 2u);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, std::thread::id>>{{"kept", std::this_thread::get_id()}}));
  EXPECT_EQ(kept.use_count(), 1);
}

TEST(RunLoopTest, WithoutAMainLoopTheQueueDropsWork) {
  kui::RunLoop::setMain(nullptr);
  bool ran = false;
  EXPECT_FALSE(MainQueue::post([&] { ran = true; }));
  // 0 stands for no work scheduled, as no loop is there to take it.
  EXPECT_EQ(MainQueue::performAfter(1ms, [&] { ran = true; }), 0u);
  Timer timer = Timer::scheduled(1ms, false, [&] { ran = true; });
  EXPECT_FALSE(timer.isValid());
  EXPECT_FALSE(ran);
}

TEST(RunLoopTest, SecondsRoundToTheNearestMicrosecond) {
  EXPECT_EQ(kui::seconds(0.08), Duration(80000));
  EXPECT_EQ(kui::seconds(0.27), Duration(270000));
  // Negative values and NaN become zero, while values too large for the count, infinity among
  // them, stop at Duration::max().
  EXPECT_EQ(kui::seconds(-1), Duration(0));
  EXPECT_EQ(kui::seconds(std::nan("")), Duration(0));
  EXPECT_EQ(kui::seconds(1e300), Duration::max());
  EXPECT_EQ(kui::seconds(std::numeric_limits<double>::infinity()), Duration::max());
}

TEST(RunLoopTest, WorkTooFarOffNeverFallsDue) {
  ScopedMainLoop loop;
  loop->advance(10ms);  // the clock no longer reads 0, so the sums would wrap round
  int fired = 0;
  MainQueue::performAfter(Duration::max(), [&] { ++fired; });
  MainQueue::performAfter(kui::seconds(1e300), [&] { ++fired; });
  loop->repeatEvery(Duration::max(), [&] { ++fired; });
  loop->repeatEvery(100ms, [&] { ++fired; });
  loop->advance(1000ms);
  // Only the 100 ms repeat fires. Started at 10 ms, it runs at 110, 210 and so on up to 1010,
  // where the advance ends: ten times.
  EXPECT_EQ(fired, 10);
}

}  // namespace
