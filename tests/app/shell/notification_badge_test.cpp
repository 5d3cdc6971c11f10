// The badge on the application's icon: its label by badge type, inbox count, notification setting
// and delivered notifications, and which of the core's notices refresh it. Over a core without a
// server whose store holds the inbox count a case needs.
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/lib_kestrun.h"
#include "app/shell/inbox_event_notifier.h"
#include "app/shell/user_notification_manager.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/notification_names.h"
#include "support/on_loop.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/core_fixture.h"

namespace notification_test {
namespace {

using jsonette::Json;
using kestrun::Api;
using kestrun::InboxEventNotifier;
using kestrun_test::BridgeProbe;

class BadgeTest : public kestrun_test::BridgeTest {
 protected:
  BadgeTest() { kestrun::UserNotificationManager::reset(); }
  ~BadgeTest() override {
    if (notifier_) notifier_->tearDown();
    notifier_.reset();
    kestrun::UserNotificationManager::reset();
  }

  // A core in a folder of its own whose one account has `activeCount` inbox conversations, counted
  // exactly; none reported when 0.
  void installCore(int activeCount) {
    if (notifier_) notifier_->tearDown();
    notifier_.reset();
    Api::shutDown();
    auto store = std::make_shared<libkestrun::MemoryStore>();
    if (activeCount > 0) {
      libkestrun::JsonKvStore counts(store);
      counts.set_json("kscounts.active.defaults.key", Json::object{{"acct-1", activeCount}});
      counts.set_json("kscounts.active.exact.defaults.key", Json::object{{"acct-1", true}});
    }
    libkestrun::Overrides overrides;
    overrides.kv_store = store;
    auto core = kestrun_test::newTestCore(dir_.file("core-" + std::to_string(++cores_)), std::move(overrides));
    Api::setApi(core);
  }

  void startNotifier(int badgeType, bool pushForNewMessages) {
    Api::setBadgeType(badgeType);
    Api::setPushEnabledForNewMessages(pushForNewMessages);
    settle();
    notifier_ = InboxEventNotifier::create();
  }

  void post(const std::string& name, const Json& payload = Json()) {
    libkestrun::notification_center_post_notification(name, payload);
    settle();
  }
  // Lets the core thread hand on what it has posted, then runs the main queue.
  void settle() {
    kestrun_test::run_on(BridgeProbe::core(), [] {});
    loop_->drain();
  }

  void deliverOne() {
    kui::UserNotification notification;
    notification.identifier = "one";
    notification.userInfo = Json::object{{"itemID", "item-1"}};
    services_->deliverNotification(notification);
  }

  std::shared_ptr<InboxEventNotifier> notifier_;
  int cores_ = 0;
};

TEST_F(BadgeTest, TheLabelFollowsTheBadgeType) {
  struct Case {
    int badgeType;
    int inboxCount;
    bool push;          // notifications of new messages
    bool delivered;     // one notification of the application is delivered
    bool newMessages;   // the refresh comes with new messages
    std::optional<std::string> label;
  };
  const Case cases[] = {
      // The count, shown from 1 on, whatever else holds.
      {1, 0, true, true, true, std::nullopt},
      {1, 7, false, false, false, "7"},
      {1, 7, true, true, true, "7"},
      // New mail, without notifications: only a refresh caused by new messages.
      {2, 7, false, false, true, "1"},
      {2, 7, false, true, false, std::nullopt},
      // New mail, with notifications: while one is delivered.
      {2, 0, true, true, false, "1"},
      {2, 0, true, false, true, std::nullopt},
      // No badge.
      {0, 7, true, true, true, std::nullopt},
      {3, 7, false, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.badgeType << " count " << c.inboxCount << " push " << c.push
                                    << " delivered " << c.delivered << " new " << c.newMessages);
    services_->removeAllDeliveredNotifications();
    installCore(c.inboxCount);
    startNotifier(c.badgeType, c.push);
    if (c.delivered) deliverOne();
    services_->setBadgeLabel("stale");
    notifier_->refreshBadgeCount(c.newMessages);
    EXPECT_EQ(services_->badgeLabel(), c.label);
  }
}

TEST_F(BadgeTest, NewMailSetsTheNewMailBadgeAndAnyOtherRefreshRemovesIt) {
  installCore(7);
  // The badge is set as the notifier starts.
  services_->setBadgeLabel("stale");
  startNotifier(1, false);
  EXPECT_EQ(services_->badgeLabel(), "7");

  installCore(0);
  startNotifier(2, false);
  EXPECT_EQ(services_->badgeLabel(), std::nullopt);
  for (const char* refresh : {libkestrun::kAnyPreferenceChanged, libkestrun::kAccountAddedLocally,
                              libkestrun::kAccountRemovedLocally, libkestrun::kAccountModifiedLocally,
                              libkestrun::kCountsUpdated}) {
    SCOPED_TRACE(refresh);
    post(libkestrun::kSyncReceivedNewMessages, Json::object{{"primaryCount", 2}});
    EXPECT_EQ(services_->badgeLabel(), "1");
    post(refresh);
    EXPECT_EQ(services_->badgeLabel(), std::nullopt);
  }

  // A notice without a new conversation refreshes nothing.
  services_->setBadgeLabel("stale");
  for (const Json& payload : {Json(Json::object{{"primaryCount", 0}, {"secondaryCount", 0}}), Json()}) {
    post(libkestrun::kSyncReceivedNewMessages, payload);
    EXPECT_EQ(services_->badgeLabel(), "stale");
  }
}

TEST_F(BadgeTest, ANotifierTornDownOrDroppedHearsNothingMore) {
  installCore(0);
  startNotifier(2, false);
  notifier_->tearDown();
  services_->setBadgeLabel("stale");
  post(libkestrun::kCountsUpdated);
  post(libkestrun::kSyncReceivedNewMessages, Json::object{{"primaryCount", 2}});
  EXPECT_EQ(services_->badgeLabel(), "stale");
  // Torn down twice is no fault.
  notifier_->tearDown();

  // Dropped without a tear-down: its listeners go with it.
  notifier_ = InboxEventNotifier::create();
  notifier_.reset();
  services_->setBadgeLabel("stale");
  post(libkestrun::kCountsUpdated);
  post(libkestrun::kSyncReceivedNewMessages, Json::object{{"primaryCount", 2}});
  EXPECT_EQ(services_->badgeLabel(), "stale");
}

}  // namespace
}  // namespace notification_test
