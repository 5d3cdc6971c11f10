// The user notification manager: what a conversation's notification says (its newest unread
// sender), finding and clearing an item's notifications among others, and the launch notification.
#include <set>

#include "notification_fixture.h"

namespace notification_test {
namespace {

// A conversation of the sample account with three e-mails: Hana's, the user's reply, Hana's answer.
constexpr char kRecipe[] = "item-acct-example-com-004";
constexpr char kRecipeSubject[] = "Recipe you asked for";

std::string emailOf(const std::string& itemID, int index) {
  return "email-" + itemID.substr(std::strlen("item-")) + "-" + std::to_string(index);
}

kui::UserNotification notificationFor(const std::optional<std::string>& itemID, const std::string& identifier) {
  kui::UserNotification notification;
  notification.identifier = identifier;
  if (itemID) notification.userInfo = Json::object{{UserNotificationManager::kItemIDKey, *itemID}};
  return notification;
}

TEST_F(NotificationTest, AConversationsNotificationNamesItsNewestUnreadSender) {
  syncWith(2, true);
  struct Case {
    std::set<int> unread;  // which of the three e-mails are unread
    std::optional<std::string> subtitle;
  };
  const Case cases[] = {
      {{2}, "Hana to me"},
      {{1}, "Me to Hana"},
      // The newest of the unread ones, not the first.
      {{0, 1}, "Me to Hana"},
      {{0, 1, 2}, "Hana to me"},
      // All read: no notification.
      {{}, std::nullopt},
  };
  auto manager = UserNotificationManager::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle.value_or("none"));
    kestrun_test::FinishedRecorder changed;
    for (int i = 0; i < 3; ++i) {
      if (c.unread.count(i))
        Api::unreadEmailWithID(emailOf(kRecipe, i), changed.block());
      else
        Api::readEmailWithID(emailOf(kRecipe, i), changed.block());
    }
    ASSERT_TRUE(drain_calls(changed, 3));
    settle();
    services_->removeAllDeliveredNotifications();

    const std::optional<kestrun::Item> item = Api::itemWithID(kRecipe);
    ASSERT_TRUE(item);
    manager->deliverNotificationForItem(*item);
    const std::vector<kui::UserNotification> shown = delivered();
    if (!c.subtitle) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, kRecipeSubject);
    EXPECT_EQ(shown[0].subtitle, *c.subtitle);
    EXPECT_EQ(shown[0].informativeText, item->previewText());
    EXPECT_EQ(shown[0].userInfo, Json(Json::object{{"itemID", kRecipe}}));
  }
}

TEST_F(NotificationTest, AnItemsNotificationsAreFoundAndClearedAmongOthers) {
  syncWith(2, true);
  const std::vector<std::string> unread = unreadInboxIDs();
  ASSERT_GE(unread.size(), 2u);
  const std::string a = unread[0];
  const std::string b = unread[1];
  auto manager = UserNotificationManager::instance();
  // The manager itself does not hold back a second notification of an item; the notifier does.
  for (const std::string& id : {a, b, a}) manager->deliverNotificationForItem(*Api::itemWithID(id));
  // Notifications that are not an item's: no id, and an id that is not text.
  services_->deliverNotification(notificationFor(std::nullopt, "other"));
  kui::UserNotification numbered = notificationFor(std::nullopt, "numbered");
  numbered.userInfo = Json::object{{"itemID", 4}};
  services_->deliverNotification(numbered);
  ASSERT_EQ(deliveredItemIDs(), (std::vector<std::string>{a, b, a, "none", "none"}));

  const std::vector<kui::UserNotification> ofA = manager->getNotificationsWithItemID(a);
  ASSERT_EQ(ofA.size(), 2u);
  EXPECT_NE(ofA[0].identifier, ofA[1].identifier);
  EXPECT_EQ(ofA[0], delivered()[0]);
  EXPECT_EQ(ofA[1], delivered()[2]);
  EXPECT_TRUE(manager->getNotificationsWithItemID("item-nowhere").empty());
  EXPECT_TRUE(manager->getNotificationsWithItemID("").empty());

  manager->clearNotificationsWithItemID(a);
  EXPECT_EQ(deliveredItemIDs(), (std::vector<std::string>{b, "none", "none"}));
  manager->clearNotificationsForItemsWithIDs({"item-nowhere", b, a});
  EXPECT_EQ(deliveredItemIDs(), (std::vector<std::string>{"none", "none"}));
}

TEST(UserNotificationManagerTest, KeepsOneLaunchNotificationUntilConsumedOrReplaced) {
  UserNotificationManager::reset();
  auto manager = UserNotificationManager::instance();
  EXPECT_EQ(manager->launchItemID(), std::nullopt);

  // The delegate knows only the item's id.
  manager->registerLaunchNotification(std::optional<std::string>("item-1"));
  EXPECT_EQ(manager->launchItemID(), "item-1");
  // A notification replaces it; one without an item id keeps none.
  manager->registerLaunchNotification(notificationFor("item-2", "n2"));
  EXPECT_EQ(manager->launchItemID(), "item-2");
  EXPECT_EQ(manager->launchNotification()->identifier, "n2");
  manager->registerLaunchNotification(notificationFor(std::nullopt, "n3"));
  EXPECT_TRUE(manager->launchNotification());
  EXPECT_EQ(manager->launchItemID(), std::nullopt);

  manager->registerLaunchNotification(notificationFor("item-4", "n4"));
  manager->consumeLaunchNotification();
  EXPECT_FALSE(manager->launchNotification());
  manager->registerLaunchNotification(notificationFor("item-5", "n5"));
  manager->registerLaunchNotification(std::optional<std::string>());
  EXPECT_FALSE(manager->launchNotification());

  // The shared manager lives until reset, as a process does.
  manager->registerLaunchNotification(notificationFor("item-6", "n6"));
  EXPECT_EQ(UserNotificationManager::instance()->launchItemID(), "item-6");
  UserNotificationManager::reset();
  EXPECT_EQ(UserNotificationManager::instance()->launchItemID(), std::nullopt);
}

}  // namespace
}  // namespace notification_test
