// Synchronous notifications with object filters, and observers that come and go during delivery.
#include "ui/kit/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kui::Notification;
using kui::NotificationCenter;

TEST(NotificationCenterTest, DeliversByNameAndObjectInTheOrderObserversWereAdded) {
  NotificationCenter center;
  int window1 = 0, window2 = 0;
  int me = 0, other = 0;
  std::vector<std::string> heard;
  // The addresses of these local ints serve only as identities: the first argument is the key that
  // removal goes by, the third the object a post must name to reach this observer.
  center.addObserver(&me, "WindowDidBecomeMain", &window1, [&](const Notification& n) {
    heard.push_back("window1 only: " + n.name);
  });
  center.addObserver(&me, "WindowDidBecomeMain", nullptr, [&](const Notification& n) {
    heard.push_back("any window: " + n.userInfo["why"].string_value());
  });
  center.addObserver(&other, "", nullptr, [&](const Notification& n) { heard.push_back("every name: " + n.name); });

  // Posted for window2, so the observer bound to window1 is passed over, while the two registered
  // with a null object hear it.
  center.post("WindowDidBecomeMain", &window2, jsonette::Json::object{{"why", "click"}});
  EXPECT_EQ(heard, (std::vector<std::string>{"any window: click", "every name: WindowDidBecomeMain"}));
  heard.clear();
  // No user info comes with this post, so the lookup of "why" adds nothing after the "any window:
  // " prefix.
  center.post("WindowDidBecomeMain", &window1);
  EXPECT_EQ(heard, (std::vector<std::string>{"window1 only: WindowDidBecomeMain", "any window: ",
                                             "every name: WindowDidBecomeMain"}));
  heard.clear();

  // Removing by name and object takes only the observers they match.
  center.removeObserver(&me, "WindowDidBecomeMain", &window1);
  center.post("WindowDidBecomeMain", &window1);
  EXPECT_EQ(heard, (std::vector<std::string>{"any window: ", "every name: WindowDidBecomeMain"}));
  heard.clear();
  // Removal by key alone takes what is left under &me; the observer under &other stays.
  center.removeObserver(&me);
  center.post("WindowDidBecomeMain", &window1);
  EXPECT_EQ(heard, (std::vector<std::string>{"every name: WindowDidBecomeMain"}));
}

TEST(NotificationCenterTest, AnObserverRemovedDuringDeliveryGetsNothingMore) {
  NotificationCenter center;
  int first = 0, second = 0, late = 0;
  std::vector<std::string> heard;
  // All three changes to the observer list happen inside a running delivery: one removes an
  // observer still waiting its turn, one the observer being called, and one adds a newcomer.
  center.addObserver(&first, "Tick", nullptr, [&](const Notification&) {
    heard.push_back("first");
    center.removeObserver(&second);
    center.removeObserver(&first);  // itself, while it runs
    center.addObserver(&late, "Tick", nullptr, [&](const Notification&) { heard.push_back("late"); });
  });
  center.addObserver(&second, "Tick", nullptr, [&](const Notification&) { heard.push_back("second"); });
  center.post("Tick");
  // The removed observer heard nothing; the one added then hears only the next notification.
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
  // The list is not cleared between posts, so "first" is left over from the first one and only
  // "late" is new.
  center.post("Tick");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
}

}  // namespace
