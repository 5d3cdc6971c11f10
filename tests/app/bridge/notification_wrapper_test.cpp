// The relay of the core's notifications to callbacks on the main queue, over a whole core.
#include "app/bridge/notification_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::NotificationWrapper;

constexpr char kOne[] = "com.kestrun.test.one";
constexpr char kTwo[] = "com.kestrun.test.two";

// The wrapper is created on the core that the base class has already set up. Unlike the relay's
// methods, its registrations belong to the object, so each test starts without any.
class NotificationWrapperTest : public CoreFixture {
 protected:
  // Payloads are written with dump(), so strings keep their quotes and a post without a payload
  // reads as null.
  NotificationWrapper::Callback recorder(const std::string& tag) {
    return [this, tag](const std::string& name, const Json& payload) {
      heard.push_back(tag + " " + name + " " + payload.dump());
    };
  }

  // The fixture holds the wrapper through this pointer, and one test resets it to see what happens
  // to deliveries still queued.
  std::shared_ptr<NotificationWrapper> wrapper = NotificationWrapper::create(*core_);
  std::vector<std::string> heard;
  int a = 0;
  int b = 0;
};

TEST_F(NotificationWrapperTest, CallbacksRunOnTheMainQueueOncePerObserver) {
  wrapper->listen_to_notification(kOne, &a, recorder("a-earlier"));
  wrapper->listen_to_notification(kOne, &a, recorder("a"));
  wrapper->listen_to_notification(kOne, &b, recorder("b"));
  // Posting only queues the delivery. The callbacks run inside drain(), which is why heard must
  // still be empty on the next line.
  post(kOne, Json::object{{"n", 1}});
  EXPECT_TRUE(heard.empty()) << "delivered before the main queue ran";
  drain();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{R"(a com.kestrun.test.one {"n":1})",
                                             R"(b com.kestrun.test.one {"n":1})"}));
}

// Stopping by observer covers all its names at once: both deliveries for &a are already queued and
// both must be dropped, while the one for &b goes through.
TEST_F(NotificationWrapperTest, NothingReachesAnObserverThatStoppedWhileItsDeliveryWasQueued) {
  wrapper->listen_to_notification(kOne, &a, recorder("a"));
  wrapper->listen_to_notification(kTwo, &a, recorder("a"));
  wrapper->listen_to_notification(kOne, &b, recorder("b"));
  post(kOne);
  post(kTwo);
  wrapper->stop_listening(&a);
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"b com.kestrun.test.one null"}));

  // A second round after the stop adds one line, from &b under kOne, to the one already there,
  // which makes two.
  post(kOne);
  post(kTwo);
  drain();
  EXPECT_EQ(heard.size(), 2u) << "the core still relays to the stopped observer";
}

// kOne is posted once before the stop and once after it. Neither may arrive, so the name-specific
// stop also drops what was queued.
TEST_F(NotificationWrapperTest, StoppingOneNameKeepsTheObserversOtherNames) {
  wrapper->listen_to_notification(kOne, &a, recorder("a"));
  wrapper->listen_to_notification(kTwo, &a, recorder("a"));
  post(kOne);
  wrapper->stop_listening_to_notification(kOne, &a);
  post(kOne);
  post(kTwo);
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"a com.kestrun.test.two null"}));

  // The last name gone, the observer is gone; stopping again, or an unknown observer, is harmless.
  wrapper->stop_listening_to_notification(kTwo, &a);
  wrapper->stop_listening_to_notification(kTwo, &a);
  wrapper->stop_listening(&b);
  post(kTwo);
  drain();
  // Still the one line from the first drain: the last post found no registration.
  EXPECT_EQ(heard.size(), 1u);
}

// The callback is looked up when the delivery runs, not stored with it when posted, so "later"
// receives a post made while "earlier" was registered.
TEST_F(NotificationWrapperTest, ACallbackThatReplacedAnEarlierOneGetsTheDeliveriesOnTheirWay) {
  wrapper->listen_to_notification(kOne, &a, recorder("earlier"));
  post(kOne);
  wrapper->listen_to_notification(kOne, &a, recorder("later"));
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"later com.kestrun.test.one null"}));
}

// Two posts are queued before either callback runs. On "x" the callback of &a stops itself and
// that of &b puts the recorder in its own place. On "y" &a is silent and the recorder answers, so
// calls ends at 2.
TEST_F(NotificationWrapperTest, ACallbackMayStopOrRegisterAgainFromInsideItsOwnCall) {
  int calls = 0;
  wrapper->listen_to_notification(kOne, &a, [&](const std::string&, const Json&) {
    ++calls;
    wrapper->stop_listening(&a);
  });
  wrapper->listen_to_notification(kOne, &b, [&](const std::string& name, const Json& payload) {
    ++calls;
    // Replaces the callback that is running at this moment. The lines after it still use its
    // captures and arguments, so the wrapper has to keep the running callback alive until it
    // returns.
    wrapper->listen_to_notification(kOne, &b, recorder("b-next"));
    wrapper->stop_listening_to_notification(kTwo, &b);
    heard.push_back("b-first " + name + " " + payload.dump());
  });
  post(kOne, "x");
  post(kOne, "y");
  drain();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(heard, (std::vector<std::string>{R"(b-first com.kestrun.test.one "x")",
                                             R"(b-next com.kestrun.test.one "y")"}));
}

// Queued deliveries must not keep the wrapper alive or call through it once its owner has let go.
TEST_F(NotificationWrapperTest, DeliveriesQueuedForAReleasedWrapperAreDropped) {
  wrapper->listen_to_notification(kOne, &a, recorder("a"));
  post(kOne);
  wrapper.reset();
  drain();
  EXPECT_TRUE(heard.empty());
}

// The posts alternate between two names, with i as payload, so the expected 0, 1, 2 shows one
// order across names and not merely within each.
TEST_F(NotificationWrapperTest, DeliveriesKeepTheCoresOrder) {
  wrapper->listen_to_notification(kOne, &a, recorder("a"));
  wrapper->listen_to_notification(kTwo, &a, recorder("a"));
  for (int i = 0; i < 3; ++i) {
    libkestrun::notification_center_post_notification(i % 2 == 0 ? kOne : kTwo, i);
  }
  // The posts above go straight to the notification center, so an empty task is run on the core
  // after them and before the main queue is drained.
  run_on(*core_, [] {});
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"a com.kestrun.test.one 0", "a com.kestrun.test.two 1",
                                             "a com.kestrun.test.one 2"}));
}

}  // namespace
}  // namespace kestrun_test
