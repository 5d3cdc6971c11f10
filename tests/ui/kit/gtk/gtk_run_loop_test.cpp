// The program's run loop on GLib's main context: work posted from another thread wakes the
// context and runs on the main thread in order; timers fire when due and not before.
#include "ui/kit/gtk/gtk_run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui/kit/gtk/backend.h"

namespace kui::gtk {
namespace {

TEST(GtkRunLoopTest, PostsFromAnotherThreadRunInOrderOnTheMainContext) {
  std::shared_ptr<GtkRunLoop> loop = GtkRunLoop::create();
  int turns = 0;
  loop->setTurnObserver([&] { ++turns; });
  std::vector<int> ran;
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<bool> wrongThread{false};
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      loop->post([&, i] {
        if (std::this_thread::get_id() != main) wrongThread = true;
        ran.push_back(i);
      });
    }
  });
  poster.join();
  ASSERT_TRUE(runUntil([&] { return ran.size() == 100; }, std::chrono::seconds(30)));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
  EXPECT_FALSE(wrongThread);
  EXPECT_GE(turns, 1);
}

TEST(GtkRunLoopTest, ATimerFiresWhenDueAndACancelledOneNever) {
  std::shared_ptr<GtkRunLoop> loop = GtkRunLoop::create();
  Duration scheduled = loop->now();
  std::optional<Duration> firedAt;
  bool cancelledRan = false;
  loop->performAfter(std::chrono::milliseconds(30), [&] { firedAt = loop->now(); });
  TimerId cancelled = loop->performAfter(std::chrono::milliseconds(10), [&] { cancelledRan = true; });
  EXPECT_TRUE(loop->cancel(cancelled));
  ASSERT_TRUE(runUntil([&] { return firedAt.has_value(); }, std::chrono::seconds(30)));
  EXPECT_GE(*firedAt - scheduled, std::chrono::milliseconds(30));
  EXPECT_FALSE(cancelledRan);
  EXPECT_FALSE(loop->nextDue());
}

}  // namespace
}  // namespace kui::gtk
