/*
 * Runs a NotificationCenter on a real core thread and checks who hears a post, where and in what
 * order. Listeners made by record() append "tag:name" to a mutex-guarded list on the core thread.
 * A test registers them under keys, posts, then calls delivered(), which waits for the queued
 * deliveries and empties the list, so each expectation covers only the posts since the last call.
 */
#include "core/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace libkestrun {
namespace {

class NotificationCenterTest : public ::testing::Test {
 protected:
  // A listener that records "<tag>:<name>" and whether it ran on the core thread.
  NotificationListener record(const std::string& tag) {
    return [this, tag](const std::string& name, const jsonette::Json&) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(tag + ":" + name);
      if (!thread_.is_current_thread()) off_core_thread_ = true;
    };
  }

  // Every notification posted before this call has been delivered when it returns.
  std::vector<std::string> delivered() {
    // The empty closure queues behind the deliveries already posted, so waiting for it waits for
    // them too.
    thread_.post_sync([] {});
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(calls_, {});
  }

  // Only the address matters: it identifies a registration, and the integers behind it are never
  // read.
  void* key(int i) { return &keys_[i]; }

  int keys_[4] = {};
  // Written by the listeners on the core thread: declared before it, so that a delivery still
  // queued as the fixture ends finds them.
  std::mutex mutex_;
  std::vector<std::string> calls_;
  // Sticky: once a recorded call runs off the core thread, it stays true for the rest of the test.
  bool off_core_thread_ = false;
  brelt::UvThread thread_{true};
  // Built on thread_, so it is declared after it and destroyed before it.
  NotificationCenter center_{thread_};
};

using Calls = std::vector<std::string>;

TEST_F(NotificationCenterTest, ListenersOfANameOnlyHearThatName) {
  center_.listen("a", key(0), record("first"));
  center_.listen("a", key(0), record("second"));  // same key: replaces
  center_.listen("b", key(1), record("b"));
  center_.listen_all(record("all"));

  center_.post_notification("a", jsonette::Json(1));
  // The listen_all listener comes first although it was registered last, and "first" is gone
  // because "second" took over its key.
  EXPECT_EQ(delivered(), (Calls{"all:a", "second:a"}));
  center_.post_notification("c", nullptr);
  EXPECT_EQ(delivered(), (Calls{"all:c"}));
}

TEST_F(NotificationCenterTest, RemovingKeysStopsOnlyThoseListeners) {
  center_.listen("a", key(0), record("k0"));
  center_.listen("a", key(1), record("k1"));
  center_.stop_listening("a", key(0));
  center_.post_notification("a", nullptr);
  EXPECT_EQ(delivered(), (Calls{"k1:a"}));

  center_.stop_listening("a", key(1));
  center_.stop_listening("never", key(1));  // unknown name: nothing to do
  center_.post_notification("a", nullptr);
  EXPECT_EQ(delivered(), Calls{});

  for (const char* name : {"x", "y", "z"}) center_.listen(name, key(2), record("k2"));
  center_.listen("x", key(3), record("k3"));
  // Without a name the key is dropped under x, y and z alike; key 3 under x stays.
  center_.stop_listening(key(2));
  for (const char* name : {"x", "y", "z"}) center_.post_notification(name, nullptr);
  EXPECT_EQ(delivered(), (Calls{"k3:x"}));
}

TEST_F(NotificationCenterTest, PostsFromAnyThreadAreDeliveredOnTheCoreThreadWithTheirPayload) {
  std::vector<int> payloads;
  // Appends without a lock: the test reads the vector only after the poster has joined and the
  // core thread has caught up.
  center_.listen("n", key(0), [&](const std::string&, const jsonette::Json& payload) {
    EXPECT_TRUE(thread_.is_current_thread());
    payloads.push_back(payload["i"].int_value());
  });
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) center_.post_notification("n", jsonette::Json::object{{"i", i}});
  });
  poster.join();
  // The join ends the posting and this wait ends the delivering; without it the size check could
  // run too early.
  thread_.post_sync([] {});
  ASSERT_EQ(payloads.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(payloads[i], i);
}

TEST_F(NotificationCenterTest, AListenerThatRemovesItselfDoesNotStopTheOthers) {
  // Removes its own registration while the post is still being handed out, so the center must cope
  // with its listeners changing mid-delivery.
  auto self_removing = [this](const std::string& name, const jsonette::Json& payload) {
    record("self")(name, payload);
    center_.stop_listening(name, key(0));
  };
  center_.listen("a", key(0), self_removing);
  center_.listen("a", key(1), record("other"));
  center_.listen("a", key(2), record("third"));

  center_.post_notification("a", nullptr);
  Calls first = delivered();
  // Sorted because the order among listeners of one name is not part of what is checked here.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (Calls{"other:a", "self:a", "third:a"}));
  center_.post_notification("a", nullptr);
  Calls second = delivered();
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, (Calls{"other:a", "third:a"}));
}

TEST_F(NotificationCenterTest, APostFromACoreClosureIsDeliveredAfterTheClosureEnds) {
  center_.listen("a", key(0), record("listener"));
  // Already on the core thread, the post must still queue its delivery instead of calling the
  // listener at once, so "closure:end" is recorded first.
  thread_.post_sync([this] {
    center_.post_notification("a", nullptr);
    record("closure")("end", nullptr);
  });
  EXPECT_EQ(delivered(), (Calls{"closure:end", "listener:a"}));
}

TEST_F(NotificationCenterTest, AnObserverListensUntilItIsDestroyed) {
  { NotificationObserver empty; }  // never touches a center
  NotificationObserver kept;
  {
    NotificationObserver observer = center_.observe("a", record("observer"));
    center_.post_notification("a", nullptr);
    EXPECT_EQ(delivered(), (Calls{"observer:a"}));
    // Moves the registration into the outer object, so it outlives the inner scope, while the one
    // for "a" ends with it.
    kept = center_.observe("b", record("kept"));
  }
  center_.post_notification("a", nullptr);
  center_.post_notification("b", nullptr);
  EXPECT_EQ(delivered(), (Calls{"kept:b"}));

  kept = NotificationObserver();  // ends the registration it held
  center_.post_notification("b", nullptr);
  EXPECT_EQ(delivered(), Calls{});
  EXPECT_FALSE(off_core_thread_);
}

TEST_F(NotificationCenterTest, TheProcessWideInstanceForwards) {
  // A second center on the same thread, separate from center_, so delivered() still waits for its
  // deliveries.
  auto center = std::make_shared<NotificationCenter>(thread_);
  notification_center_set_instance(center);
  notification_center_listen("a", key(0), record("k0"));
  notification_center_post_notification("a", nullptr);
  EXPECT_EQ(delivered(), (Calls{"k0:a"}));
  notification_center_stop_listening(key(0));
  notification_center_listen("b", key(1), record("k1"));
  notification_center_stop_listening("b", key(1));
  notification_center_post_notification("a", nullptr);
  notification_center_post_notification("b", nullptr);
  EXPECT_EQ(delivered(), Calls{});
  // The process-wide pointer would otherwise keep a center whose thread ends with the fixture.
  notification_center_set_instance(nullptr);
}

}  // namespace
}  // namespace libkestrun
